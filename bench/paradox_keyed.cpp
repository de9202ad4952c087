// Appends 100,000 stock records into a keyed table of 1,000,000 rows that has one secondary
// index (on Produto), and the same records into the same table unkeyed, in one run, and
// prints the times and their ratio. Goal: keyed no more than 2 times the unkeyed time.
// The keyed table is built empty by createKeyedTable() and filled through the keyed appender
// (Ids ascending); the timed records take the next Ids, as a counter key gives them, while
// their Produto values land all over the index, whose blocks split where they land. Each
// append is written through to the system in both tables; the keyed ones go through the
// rollback journal. Random Ids for the timed records would split the table's full blocks past
// the 32767 blocks an index can name (keyed_insert.cpp); so would 2 KiB blocks.
// The processor time each side spends in the system is printed too: a keyed append makes
// system calls the unkeyed one does not (a journal, a second file and an index's blocks), and
// their share says how much of the ratio is left to the program's own work.
#include "bench/paradox_support.h"

#include "engine/error.h"
#include "engine/paradox/index_check.h"
#include "engine/paradox/keyed_create.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

using engine::paradox::FieldDesc;
using engine::paradox::FieldType;

QList<FieldDesc> keyedFields()
{
    return QList<FieldDesc> { { QStringLiteral("Id"), FieldType::Long, 4 } }
    + bench::estoqueFields();
}

QVariantList withId(qint64 id, const QVariantList &row)
{
    return QVariantList { id } + row;
}

struct Times
{
    double wall = 0;
    double user = 0;
    double system = 0;
};

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

Times appendAll(const QString &path, const QList<QVariantList> &rows)
{
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    engine::paradox::TableAppender table(path);
    for (const QVariantList &row : rows)
        table.append(row);
    table.close();
    const double wall = timer.nsecsElapsed() / 1e9;
    getrusage(RUSAGE_SELF, &after);
    return { wall, seconds(after.ru_utime) - seconds(before.ru_utime),
        seconds(after.ru_stime) - seconds(before.ru_stime) };
}

} // namespace

int run(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(argc, argv);
    } catch (const engine::Error &error) {
        std::fprintf(stderr, "bench_paradox_keyed: %s\n", error.what());
        return 1;
    }
}

int run(int argc, char **argv)
{
    const int existing = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int added = argc > 2 ? QByteArray(argv[2]).toInt() : 100000;
    QTemporaryDir dir;
    bench::EstoqueRows generator;
    // Code page 850 keeps the 'ascii' sort order, under which a text index can be kept. In 4 KiB
    // blocks every upper index record counts fewer than 32768 rows (409 .PX records of 51 rows,
    // 163 .Y records of 194), the most its 16-bit word is known to hold.
    const engine::paradox::CreateOptions options { 7, 850, 4, {} };

    QList<QVariantList> before;
    for (int i = 1; i <= existing; ++i)
        before << withId(2 * qint64(i), generator.next());
    QList<QVariantList> rows;
    for (int i = 1; i <= added; ++i)
        rows << withId(2 * qint64(existing) + i, generator.next());

    const QString keyed = dir.filePath(QStringLiteral("Keyed.DB"));
    const QString unkeyed = dir.filePath(QStringLiteral("Unkeyed.DB"));
    engine::paradox::createKeyedTable(keyed, keyedFields(), 1, { { { 1 }, false } }, options);
    engine::paradox::createTable(unkeyed, keyedFields(), options);
    const double buildKeyed = appendAll(keyed, before).wall;
    const double buildUnkeyed = appendAll(unkeyed, before).wall;

    // The first append of an appender checks the whole table first (each keyed file's chain,
    // its key order and its index), about what a scan of the table costs; the row takes ID 1,
    // which no other row has.
    QElapsedTimer first;
    first.start();
    {
        engine::paradox::TableAppender table(keyed);
        table.append(withId(1, generator.next()));
        table.close();
    }
    const double firstAppend = first.nsecsElapsed() / 1e9;
    first.restart();
    {
        engine::paradox::TableReader reader(keyed);
        while (reader.next()) { }
    }
    const double scan = first.nsecsElapsed() / 1e9;

    const Times unkeyedTime = appendAll(unkeyed, rows);
    const Times keyedTime = appendAll(keyed, rows);
    engine::paradox::verifyIndexes(keyed);

    std::printf("paradox keyed append, %d records into %d rows with one secondary index: keyed "
                "%.3f s, unkeyed %.3f s, keyed/unkeyed %.2fx (goal <= 2x); building the tables "
                "(ascending keys): keyed %.1f s, unkeyed %.1f s\n",
        added, existing, keyedTime.wall, unkeyedTime.wall, keyedTime.wall / unkeyedTime.wall,
        buildKeyed, buildUnkeyed);
    std::printf("  processor time, user + system: keyed %.3f + %.3f s, unkeyed %.3f + %.3f s; "
                "the keyed appends' system time alone is %.2fx the unkeyed appends' wall time\n",
        keyedTime.user, keyedTime.system, unkeyedTime.user, unkeyedTime.system,
        keyedTime.system / unkeyedTime.wall);
    std::printf("  the first append, with its check of the keyed table and its index: %.3f s; a "
                "scan of the table's rows: %.3f s\n",
        firstAppend, scan);
    return 0;
}
