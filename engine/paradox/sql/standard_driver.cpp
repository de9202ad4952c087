#include "core/builtin_drivers.h"
#include "engine/connection.h"
#include "engine/error.h"
#include "engine/paradox/table.h"
#include "paradox/append/lock_files.h"
#include "paradox/files/file_system.h"
#include "paradox/sql/statement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace engine {

namespace {

// Streams the records of one table file as they are stepped through. A table's cursor is
// stepped between the program's own appends to it (the zeroing run posts through the table it
// opened), so no lock is held between steps: each block is read under one of its own.
class ReaderCursor : public RowCursor
{
public:
    ReaderCursor(const QString &path, const paradox::OpenOptions &options)
        : m_reader(path, options, paradox::ScanMode::PerBlock), m_columns(m_reader.columns())
    { }
    const ColumnList &columns() const override { return m_columns; }
    bool next() override { return m_reader.next(); }
    QVariant value(int column) const override { return m_reader.value(column); }

private:
    paradox::TableReader m_reader;
    ColumnList m_columns;
};

class StandardTable : public TableHandle
{
public:
    StandardTable(const QString &name, const QString &path, const paradox::OpenOptions &options)
        : m_name(name), m_path(path), m_options(options)
    {
        paradox::TableReader reader(path, options);
        m_columns = reader.columns();
    }
    const ColumnList &columns() const override { return m_columns; }
    // The appender opens the table's files for writing and checks that it may append (no lock
    // of the engine's programs, no index it cannot keep), all before the first row is read.
    void prepareAppend() override
    {
        // An alias's own OPEN MODE=READ ONLY: the appender refuses in its words, before the
        // file is ever opened for writing.
        if (m_options.readOnly)
            appender();
        const QString problem = paradox::fileSystem().writeAccessProblem(m_path);
        if (!problem.isEmpty())
            throw Error(QCoreApplication::translate(
                "Paradox", "Table '%1' cannot be opened for writing: '%2': %3")
                            .arg(m_name, QDir::toNativeSeparators(m_path), problem));
        appender();
    }
    std::unique_ptr<RowCursor> scan() override
    {
        return std::make_unique<ReaderCursor>(m_path, m_options);
    }
    QVariantList newRow() const override { return appender().newRecord(); }
    void append(const QVariantList &row) override { appender().append(row); }

private:
    // Opened when the table is opened for appends or on the first insert, so a table that is
    // only read may sit in a read-only place.
    paradox::TableAppender &appender() const
    {
        if (!m_appender)
            m_appender = std::make_unique<paradox::TableAppender>(m_path, m_options);
        return *m_appender;
    }

    QString m_name;
    QString m_path;
    paradox::OpenOptions m_options;
    ColumnList m_columns;
    mutable std::unique_ptr<paradox::TableAppender> m_appender;
};

class StandardSession : public Session
{
public:
    StandardSession(const QString &directory, const paradox::OpenOptions &options)
        : m_directory(directory), m_options(options)
    { }
    std::unique_ptr<TableHandle> openTable(const QString &name) override
    {
        return std::make_unique<StandardTable>(
            name, paradoxTablePath(m_directory, name), m_options);
    }
    std::optional<QVariant> storedDefault(const QString &table, const QString &column) override
    {
        const QString path = paradoxTablePath(m_directory, table);
        const QVariantList values = paradox::newRecordOf(path, m_options);
        const ColumnList columns = paradox::TableReader(path, m_options).columns();
        for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i) {
            if (columns.at(i).name.compare(column, Qt::CaseInsensitive) == 0)
                return values.at(i);
        }
        throw Error(QCoreApplication::translate("Paradox",
            "Table '%1' has no column '%2': check that the settings name the stock "
            "system's tables")
                        .arg(table, column));
    }
    // What an appender checks first, before it writes: the engine's lock files.
    QString busyReason(const QString &table) override
    {
        try {
            paradox::checkNotLocked(paradoxTablePath(m_directory, table));
        } catch (const TableBusyError &busy) {
            return busy.message();
        }
        return QString();
    }
    std::unique_ptr<RowCursor> execute(const QString &sql, const QList<BoundParam> &params) override
    {
        // Made on the first statement: a session that only opens tables needs no SQL engine.
        if (!m_sql)
            m_sql = std::make_unique<ParadoxSql>(m_directory, m_options);
        return m_sql->execute(sql, params);
    }

private:
    QString m_directory;
    paradox::OpenOptions m_options;
    std::unique_ptr<ParadoxSql> m_sql;
};

bool parseBool(const ParamLines &params, const QString &name, bool byDefault)
{
    if (!params.contains(name))
        return byDefault;
    const QString value = params.value(name).trimmed();
    if (value.compare(u"TRUE", Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(u"FALSE", Qt::CaseInsensitive) == 0)
        return false;
    throw Error(QCoreApplication::translate(
        "Paradox", "Parameter %1 has the value '%2': expected TRUE or FALSE")
                    .arg(name, value));
}

} // namespace

std::unique_ptr<Session> openStandardSession(const ParamLines &params)
{
    const QString path = params.value(QStringLiteral("PATH")).trimmed();
    const QString directory = path.isEmpty() ? QDir::currentPath() : path;
    if (!QFileInfo(directory).isDir())
        throw Error(QCoreApplication::translate("Paradox", "Directory '%1' does not exist")
                        .arg(QDir::toNativeSeparators(directory)));
    // Without read or search permission the folder looks empty, and every table would be
    // "not found".
    const QString problem = paradox::fileSystem().directoryAccessProblem(directory);
    if (!problem.isEmpty())
        throw Error(QCoreApplication::translate("Paradox", "Directory '%1' cannot be read: %2")
                        .arg(QDir::toNativeSeparators(directory), problem));

    const QString defaultDriver = params.value(QStringLiteral("DEFAULT DRIVER")).trimmed();
    if (!defaultDriver.isEmpty() && defaultDriver.compare(u"PARADOX", Qt::CaseInsensitive) != 0)
        throw Error(QCoreApplication::translate("Paradox",
            "DEFAULT DRIVER '%1' is not supported: the directory store "
            "holds Paradox tables")
                        .arg(defaultDriver));

    paradox::OpenOptions options;
    options.bcdAsDecimal = parseBool(params, QStringLiteral("ENABLE BCD"), false);
    options.readOnly = openModeReadOnly(params);
    const QString codePage = params.value(QStringLiteral("CODEPAGE")).trimmed();
    if (!codePage.isEmpty()) {
        bool ok = false;
        options.codePageOverride = codePage.toInt(&ok);
        if (!ok || options.codePageOverride <= 0)
            throw Error(
                QCoreApplication::translate("Paradox", "CODEPAGE '%1' is not a code page number")
                    .arg(codePage));
    }
    const QString timeout = params.value(QStringLiteral("TIMEOUT")).trimmed();
    if (!timeout.isEmpty()) {
        bool ok = false;
        const int seconds = timeout.toInt(&ok);
        // Every wait has a bound, so no value waits for ever.
        if (!ok || seconds <= 0 || seconds > 24 * 3600)
            throw Error(QCoreApplication::translate("Paradox",
                "TIMEOUT '%1' is not a number of seconds from 1 to 86400: it bounds how long a "
                "table that another process of this program holds is waited for")
                            .arg(timeout));
        options.lockWaitMs = seconds * 1000;
    }
    return std::make_unique<StandardSession>(QFileInfo(directory).absoluteFilePath(), options);
}

} // namespace engine
