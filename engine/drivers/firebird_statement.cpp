#include "drivers/firebird_statement.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstring>

namespace engine::firebird {

namespace {

// ISC_DATE counts days from 17 November 1858; ISC_TIME tenths of milliseconds from midnight.
const QDate DateBase(1858, 11, 17);

QDate toDate(ISC_DATE value)
{
    return DateBase.addDays(value);
}
QTime toTime(ISC_TIME value)
{
    return QTime::fromMSecsSinceStartOfDay(int(value / 10));
}
ISC_DATE fromDate(const QDate &date)
{
    return ISC_DATE(DateBase.daysTo(date));
}
ISC_TIME fromTime(const QTime &time)
{
    return ISC_TIME(time.msecsSinceStartOfDay()) * 10;
}

double scaled(qint64 value, short scale)
{
    // Dividing by an exact power of ten rounds once, to the double nearest the decimal.
    return scale < 0 ? double(value) / std::pow(10.0, -scale)
                     : double(value) * std::pow(10.0, scale);
}

} // namespace

Statement::Statement(
    const AttachmentPtr &attachment, isc_tr_handle *transaction, const QString &sql)
    : m_attachment(attachment)
{
    ISC_STATUS_ARRAY status;
    if (firebird::client().isc_dsql_allocate_statement(status, &attachment->db, &m_handle))
        throwStatus(status);
    const QByteArray text = attachment->codec.encode(sql);
    m_out.resize(16);
    if (firebird::client().isc_dsql_prepare(
            status, transaction, &m_handle, 0, text.constData(), SQL_DIALECT_V6, m_out.get()))
        throwStatus(status);
    if (m_out.count() > m_out.room()) {
        const int n = m_out.count();
        m_out.resize(n);
        if (firebird::client().isc_dsql_describe(status, &m_handle, SQLDA_VERSION1, m_out.get()))
            throwStatus(status);
    }
    m_in.resize(16);
    if (firebird::client().isc_dsql_describe_bind(status, &m_handle, SQLDA_VERSION1, m_in.get()))
        throwStatus(status);
    if (m_in.count() > m_in.room()) {
        const int n = m_in.count();
        m_in.resize(n);
        if (firebird::client().isc_dsql_describe_bind(
                status, &m_handle, SQLDA_VERSION1, m_in.get()))
            throwStatus(status);
    }
    m_out.allocate();

    const char item = isc_info_sql_stmt_type;
    char info[16];
    if (firebird::client().isc_dsql_sql_info(status, &m_handle, 1, &item, sizeof info, info))
        throwStatus(status);
    if (info[0] == isc_info_sql_stmt_type) {
        const short length = short(firebird::client().isc_vax_integer(info + 1, 2));
        m_type = int(firebird::client().isc_vax_integer(info + 3, length));
    }
}

Statement::~Statement()
{
    if (m_handle) {
        ISC_STATUS_ARRAY status;
        firebird::client().isc_dsql_free_statement(status, &m_handle, DSQL_drop);
    }
}

bool Statement::returnsRows() const
{
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

bool Statement::returnsOneRow() const
{
    return m_type == isc_info_sql_stmt_exec_procedure && m_out.count() > 0;
}

ColumnList Statement::columns(bool aliases) const
{
    ColumnList list;
    for (int i = 0; i < m_out.count(); ++i) {
        const XSQLVAR &var = m_out.at(i);
        ColumnInfo column;
        column.name = aliases && var.aliasname_length > 0
            ? m_attachment->codec.decode(QByteArray(var.aliasname, var.aliasname_length))
            : m_attachment->codec.decode(QByteArray(var.sqlname, var.sqlname_length));
        const short scale = var.sqlscale;
        switch (var.sqltype & ~1) {
        case SQL_TEXT:
        case SQL_VARYING:
            if ((var.sqlsubtype & 0xFF) == CharsetOctets) {
                column.kind = ColumnKind::Bytes;
                column.size = var.sqllen;
            } else {
                column.kind = ColumnKind::String;
                column.size = var.sqllen / m_attachment->codec.maxBytesPerChar();
            }
            break;
        case SQL_SHORT:
            column.kind = scale < 0 ? ColumnKind::Float : ColumnKind::SmallInt;
            break;
        case SQL_LONG:
        case SQL_INT64:
            column.kind = scale < 0 ? ColumnKind::Float : ColumnKind::Integer;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            column.kind = ColumnKind::Float;
            break;
        case SQL_TYPE_DATE:
            column.kind = ColumnKind::Date;
            break;
        case SQL_TYPE_TIME:
            column.kind = ColumnKind::Time;
            break;
        case SQL_TIMESTAMP:
            column.kind = ColumnKind::DateTime;
            break;
        case SQL_BOOLEAN:
            column.kind = ColumnKind::Boolean;
            break;
        case SQL_BLOB:
            column.kind = var.sqlsubtype == 1 ? ColumnKind::Memo : ColumnKind::Blob;
            break;
        default:
            throw Error(QCoreApplication::translate("Firebird",
                "column '%1' on '%2' has a type the driver cannot "
                "read (Firebird type %3)")
                            .arg(column.name, m_attachment->name)
                            .arg(var.sqltype & ~1));
        }
        list.append(column);
    }
    return list;
}

void Statement::bind(isc_tr_handle *transaction, const QVariantList &values)
{
    Q_ASSERT(values.size() == m_in.count());
    m_inData.assign(values.size(), {});
    m_inNulls.assign(size_t(qMax(m_in.count(), 1)), 0);
    for (int i = 0; i < m_in.count(); ++i) {
        XSQLVAR &var = m_in.at(i);
        const int described = var.sqltype & ~1;
        const QVariant &value = values.at(i);
        QByteArray &data = m_inData[i];
        var.sqlind = &m_inNulls[i];
        var.sqltype = short(described | 1);
        if (!value.isValid() || value.isNull()) {
            m_inNulls[i] = -1;
            data.fill(0, qMax<int>(var.sqllen, 8) + 2);
            var.sqldata = data.data();
            continue;
        }
        const bool toText = described == SQL_TEXT || described == SQL_VARYING;
        auto setText = [&](const QByteArray &bytes, short charset) {
            if (bytes.size() > 32765)
                throw Error(QCoreApplication::translate("Firebird",
                    "text parameter %1 on '%2' is longer than "
                    "32765 bytes")
                                .arg(i + 1)
                                .arg(m_attachment->name));
            data = bytes;
            var.sqltype = SQL_TEXT | 1;
            var.sqlsubtype = charset;
            var.sqlscale = 0;
            var.sqllen = short(bytes.size());
        };
        auto setFixed = [&](short type, const void *bytes, short size) {
            data = QByteArray(static_cast<const char *>(bytes), size);
            var.sqltype = short(type | 1);
            var.sqlscale = 0;
            var.sqlsubtype = 0;
            var.sqllen = size;
        };
        if (described == SQL_BLOB) {
            const QByteArray bytes = value.typeId() == QMetaType::QByteArray
                ? value.toByteArray()
                : m_attachment->codec.encode(value.toString());
            const ISC_QUAD id = writeBlob(transaction, bytes);
            data = QByteArray(reinterpret_cast<const char *>(&id), sizeof id);
            var.sqllen = sizeof id;
        } else {
            switch (value.typeId()) {
            case QMetaType::QString:
            case QMetaType::QChar:
                setText(m_attachment->codec.encode(value.toString()), m_attachment->charset);
                break;
            case QMetaType::QByteArray:
                setText(value.toByteArray(), toText ? short(var.sqlsubtype & 0xFF) : CharsetOctets);
                break;
            case QMetaType::Double:
            case QMetaType::Float: {
                const double number = value.toDouble();
                setFixed(SQL_DOUBLE, &number, sizeof number);
                break;
            }
            case QMetaType::Bool: {
                const char flag = value.toBool() ? 1 : 0;
                setFixed(SQL_BOOLEAN, &flag, 1);
                break;
            }
            case QMetaType::QDate: {
                const ISC_DATE date = fromDate(value.toDate());
                setFixed(SQL_TYPE_DATE, &date, sizeof date);
                break;
            }
            case QMetaType::QTime: {
                const ISC_TIME time = fromTime(value.toTime());
                setFixed(SQL_TYPE_TIME, &time, sizeof time);
                break;
            }
            case QMetaType::QDateTime: {
                // Zone-less: the date and the time as they read.
                const QDateTime dateTime = value.toDateTime();
                ISC_TIMESTAMP stamp;
                stamp.timestamp_date = fromDate(dateTime.date());
                stamp.timestamp_time = fromTime(dateTime.time());
                setFixed(SQL_TIMESTAMP, &stamp, sizeof stamp);
                break;
            }
            default:
                if (value.canConvert<qint64>() && value.typeId() != QMetaType::QVariantList) {
                    bool ok = false;
                    const qint64 number = value.toLongLong(&ok);
                    if (ok) {
                        setFixed(SQL_INT64, &number, sizeof number);
                        break;
                    }
                }
                throw Error(QCoreApplication::translate("Firebird",
                    "parameter %1 on '%2' is of a type the driver "
                    "cannot send (%3)")
                                .arg(i + 1)
                                .arg(m_attachment->name, QString::fromLatin1(value.typeName())));
            }
        }
        var.sqldata = data.data();
    }
}

QVariant Statement::value(isc_tr_handle *transaction, int column) const
{
    const XSQLVAR &var = m_out.at(column);
    if (*var.sqlind < 0)
        return QVariant();
    const char *data = var.sqldata;
    switch (var.sqltype & ~1) {
    case SQL_TEXT: {
        QByteArray bytes(data, var.sqllen);
        if ((var.sqlsubtype & 0xFF) == CharsetOctets)
            return bytes;
        // The transport pads CHAR(n) to its full length; the value never held the blanks.
        qsizetype end = bytes.size();
        while (end > 0 && bytes.at(end - 1) == ' ')
            --end;
        bytes.truncate(end);
        return m_attachment->codec.decode(bytes);
    }
    case SQL_VARYING: {
        short length;
        std::memcpy(&length, data, sizeof length);
        const QByteArray bytes(data + 2, length);
        if ((var.sqlsubtype & 0xFF) == CharsetOctets)
            return bytes;
        return m_attachment->codec.decode(bytes);
    }
    case SQL_SHORT: {
        short number;
        std::memcpy(&number, data, sizeof number);
        return var.sqlscale < 0 ? QVariant(scaled(number, var.sqlscale)) : QVariant(qint64(number));
    }
    case SQL_LONG: {
        ISC_LONG number;
        std::memcpy(&number, data, sizeof number);
        return var.sqlscale < 0 ? QVariant(scaled(number, var.sqlscale)) : QVariant(qint64(number));
    }
    case SQL_INT64: {
        ISC_INT64 number;
        std::memcpy(&number, data, sizeof number);
        return var.sqlscale < 0 ? QVariant(scaled(number, var.sqlscale)) : QVariant(qint64(number));
    }
    case SQL_FLOAT: {
        float number;
        std::memcpy(&number, data, sizeof number);
        return double(number);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double number;
        std::memcpy(&number, data, sizeof number);
        return number;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE date;
        std::memcpy(&date, data, sizeof date);
        return toDate(date);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME time;
        std::memcpy(&time, data, sizeof time);
        return toTime(time);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP stamp;
        std::memcpy(&stamp, data, sizeof stamp);
        return QDateTime(toDate(stamp.timestamp_date), toTime(stamp.timestamp_time), Qt::UTC);
    }
    case SQL_BOOLEAN:
        return bool(*data);
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        const QByteArray bytes = readBlob(transaction, id);
        if (var.sqlsubtype == 1)
            return m_attachment->codec.decode(bytes);
        return bytes;
    }
    }
    return QVariant();
}

void Statement::throwStatus(const ISC_STATUS *status) const
{
    m_attachment->note(status);
    if (stopRequested())
        throw StopError(m_attachment->reason(status));
    throw Error(m_attachment->reason(status));
}

ISC_QUAD Statement::writeBlob(isc_tr_handle *transaction, const QByteArray &bytes)
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    ISC_QUAD id {};
    if (firebird::client().isc_create_blob2(
            status, &m_attachment->db, transaction, &blob, &id, 0, nullptr))
        throwStatus(status);
    for (qsizetype at = 0; at < bytes.size(); at += 32768) {
        const auto size = ushort(qMin<qsizetype>(32768, bytes.size() - at));
        if (firebird::client().isc_put_segment(status, &blob, size, bytes.constData() + at)) {
            ISC_STATUS_ARRAY ignored;
            firebird::client().isc_cancel_blob(ignored, &blob);
            throwStatus(status);
        }
    }
    if (firebird::client().isc_close_blob(status, &blob))
        throwStatus(status);
    return id;
}

QByteArray Statement::readBlob(isc_tr_handle *transaction, ISC_QUAD id) const
{
    ISC_STATUS_ARRAY status;
    isc_blob_handle blob = 0;
    if (firebird::client().isc_open_blob2(
            status, &m_attachment->db, transaction, &blob, &id, 0, nullptr))
        m_attachment->raise(QCoreApplication::translate("Firebird", "cannot read a blob"), status);
    QByteArray bytes;
    char segment[32768];
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS result
            = firebird::client().isc_get_segment(status, &blob, &length, sizeof segment, segment);
        if (result == 0 || result == isc_segment) {
            bytes.append(segment, length);
            continue;
        }
        if (result == isc_segstr_eof)
            break;
        ISC_STATUS_ARRAY ignored;
        firebird::client().isc_close_blob(ignored, &blob);
        m_attachment->raise(QCoreApplication::translate("Firebird", "cannot read a blob"), status);
    }
    firebird::client().isc_close_blob(status, &blob);
    return bytes;
}

} // namespace engine::firebird
