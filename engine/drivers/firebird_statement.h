#pragma once
// A prepared INTRBASE statement: its input and output descriptions, binding parameters and
// reading values, with the conversions between the server's types and Qt's. Private to the
// driver's files; a statement lives no longer than the transaction it was prepared under.
#include "drivers/firebird_attachment.h"
#include "engine/driver.h"

#include <QByteArray>
#include <QVariant>

#include <vector>

namespace engine::firebird {

// An XSQLDA of room for `count` variables, with a buffer for their values.
class Sqlda
{
public:
    explicit Sqlda(int count = 0) { resize(count); }
    XSQLDA *get() { return reinterpret_cast<XSQLDA *>(m_storage.data()); }
    const XSQLDA *get() const { return reinterpret_cast<const XSQLDA *>(m_storage.data()); }
    XSQLVAR &at(int i) { return get()->sqlvar[i]; }
    const XSQLVAR &at(int i) const { return get()->sqlvar[i]; }
    int count() const { return get()->sqld; }
    int room() const { return get()->sqln; }

    void resize(int count)
    {
        const int n = qMax(count, 1);
        m_storage.assign((XSQLDA_LENGTH(n) + sizeof(double) - 1) / sizeof(double), 0.0);
        get()->version = SQLDA_VERSION1;
        get()->sqln = short(n);
        get()->sqld = 0;
    }

    // Points every variable at room of its own in one buffer, each with a null indicator.
    void allocate()
    {
        size_t size = 0;
        std::vector<size_t> offsets;
        for (int i = 0; i < count(); ++i) {
            XSQLVAR &var = at(i);
            size = (size + 7) & ~size_t(7);
            offsets.push_back(size);
            size
                += (var.sqltype & ~1) == SQL_VARYING ? var.sqllen + 2 : qMax<size_t>(var.sqllen, 8);
        }
        m_data.assign(size / 8 + 1, 0);
        m_nulls.assign(size_t(qMax(count(), 1)), 0);
        for (int i = 0; i < count(); ++i) {
            XSQLVAR &var = at(i);
            var.sqltype |= 1;
            var.sqldata = reinterpret_cast<char *>(m_data.data()) + offsets[i];
            var.sqlind = &m_nulls[i];
        }
    }

private:
    std::vector<double> m_storage;
    std::vector<quint64> m_data;
    std::vector<short> m_nulls;
};

// One prepared statement with its output and input descriptions.
class Statement
{
public:
    Statement(const AttachmentPtr &attachment, isc_tr_handle *transaction, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool returnsRows() const;
    bool returnsOneRow() const;
    int parameterCount() const { return m_in.count(); }

    ColumnList columns(bool aliases) const;

    // Fills the input variables from `values`, one per parameter.
    void bind(isc_tr_handle *transaction, const QVariantList &values);

    XSQLDA *input() { return m_in.count() > 0 ? m_in.get() : nullptr; }
    XSQLDA *output() { return m_out.get(); }
    isc_stmt_handle *handle() { return &m_handle; }

    QVariant value(isc_tr_handle *transaction, int column) const;

    [[noreturn]] void throwStatus(const ISC_STATUS *status) const;

private:
    ISC_QUAD writeBlob(isc_tr_handle *transaction, const QByteArray &bytes);

    QByteArray readBlob(isc_tr_handle *transaction, ISC_QUAD id) const;

    AttachmentPtr m_attachment;
    isc_stmt_handle m_handle = 0;
    Sqlda m_out;
    Sqlda m_in;
    int m_type = 0;
    std::vector<QByteArray> m_inData;
    std::vector<short> m_inNulls;
};

} // namespace engine::firebird
