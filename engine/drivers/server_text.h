#pragma once
// What the two server drivers share: the 8-bit texts of a connection's character set,
// statements with :Name parameters turned into the positional ? form both client libraries
// take, a cursor over rows already read, and the seconds of an alias's timeout lines. Private to
// engine/drivers.
#include "engine/driver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace engine::servers {

// The whole number of seconds of the alias line `name`, `byDefault` when there is none; 0 means
// no bound. Throws engine::Error naming `driver` (INTRBASE, MSSQL), the line and its value when
// the value is not such a number.
int seconds(const ParamLines &params, const QString &name, int byDefault, const QString &driver);

// A connection character set by its server name (WIN1252, NONE, ISO8859_1, UTF8). NONE is
// read and written as Windows-1252: old installations keep those bytes in NONE databases.
class ServerCharset
{
public:
    // Throws engine::Error naming the character set when it is none of the above.
    explicit ServerCharset(const QString &charsetName);

    const QString &name() const { return m_name; }
    int maxBytesPerChar() const { return m_utf8 ? 4 : 1; }
    QString decode(const QByteArray &bytes) const;
    // Throws engine::Error quoting the text when a character has no code in the set: a text
    // is never written with a character silently replaced.
    QByteArray encode(const QString &text) const;

private:
    QString m_name;
    bool m_utf8 = false;
    bool m_latin1 = false;
};

// A statement whose :Name parameters (as the data components find them, sqlParameters() in
// core/sql_parameters.h) became '?', with the names in order of appearance. Only the names in
// `parameterNames` (any letter case) are parameters: a :Name of another kind, such as a
// variable inside a Firebird EXECUTE BLOCK, stays as written.
struct PositionalSql
{
    QString text;
    QStringList names;
};
PositionalSql toPositional(const QString &sql, const QStringList &parameterNames);

// A cursor over rows already in memory: a result read whole, the one row of a procedure, or
// none for a statement that returns no rows.
class ListCursor : public RowCursor
{
public:
    ListCursor(ColumnList columns, QList<QVariantList> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows))
    { }
    const ColumnList &columns() const override { return m_columns; }
    bool next() override { return ++m_at < m_rows.size(); }
    QVariant value(int column) const override { return m_rows.at(m_at).value(column); }

private:
    ColumnList m_columns;
    QList<QVariantList> m_rows;
    qsizetype m_at = -1;
};

} // namespace engine::servers
