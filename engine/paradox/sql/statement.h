#pragma once
// SQL on a directory of Paradox tables: an embedded SQLite whose tables are virtual tables
// over the table files, made on first mention. Each statement sees the files as they are
// when it runs, and a SELECT's rows are read to the end before execute() returns, so later
// appends cannot change them. Private to the STANDARD driver; engine/README.md tells more.
#include "engine/driver.h"
#include "engine/paradox/table.h"

#include <QString>

#include <memory>

namespace engine {

// The file of table `name` in `directory`: a name without an extension is NAME.DB, found
// without regard to letter case. Throws engine::Error naming the table and the directory when
// there is no such file or the name is not a plain file name.
QString paradoxTablePath(const QString &directory, const QString &name);

class ParadoxSql
{
public:
    // Throws engine::Error with SQLite's text when the engine cannot start.
    ParadoxSql(const QString &directory, const paradox::OpenOptions &options);
    ~ParadoxSql();
    ParadoxSql(const ParadoxSql &) = delete;
    ParadoxSql &operator=(const ParadoxSql &) = delete;

    // Runs one statement. Throws engine::Error with SQLite's text for a statement it refuses,
    // the reader's and appender's own errors (their types kept) for the table files, a
    // parameter the statement names that `params` lacks, a date, time or date-time column
    // compared with a text, and, when options.readOnly, an INSERT and a table left with an
    // append that did not finish.
    std::unique_ptr<RowCursor> execute(const QString &sql, const QList<BoundParam> &params);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace engine
