// Child process of the appending tests. Appends rows (Text A, Number N) to a table:
//   paradox_append_child crash TABLE N TEXT NUMBER   one row; dies with _exit(77) right after
//                                                     the append's write N (exit 0 if the
//                                                     append makes fewer writes)
//   paradox_append_child append TABLE COUNT TAG      COUNT rows "TAG-i", i for i = 1..COUNT
//   paradox_append_child crash-keyed TABLE N ID       one row (ID, ID, "k", ID) of a table keyed
//                                                     on a Long ID (fk4), dying at write N
//   paradox_append_child keyed TABLE FIRST COUNT STEP COUNT such rows, IDs FIRST, FIRST+STEP...
//   paradox_append_child crash-employee TABLE N ID    one row of dbdemos' employee (keyed on EmpNo,
//                                                     indexed on LastName, FirstName), dying at N
//   paradox_append_child employee TABLE FIRST COUNT STEP  COUNT such rows
//   paradox_append_child crash-detail TABLE N ID      one row (ID, "CAM-01", ID % 7) of a stock
//                                                     table keyed on a Long ID with a link to a
//                                                     product register and a descending index
//                                                     on the quantity, dying at N
//   paradox_append_child crash-row TABLE N VALUE...   one row of any table, a value per field in
//                                                     the text rowFromText() reads, dying at N
//   paradox_append_child recover TABLE N              opens TABLE for reading, which rolls back
//                                                     a journal left beside it, dying at the
//                                                     rollback's write N; then reads every row
//   paradox_append_child lane TABLE LANE FIRST COUNT  COUNT rows of lane LANE (laneRow()) of a
//                                                     stress table, seq FIRST, FIRST+1, ...
//   paradox_append_child balance DIR COUNT            COUNT times the balance query and a count
//                                                     over DIR's Estoque, one line each read
//   paradox_append_child stop-reading TABLE           reads TABLE's first row, which takes the
//                                                     scan's lock, writes "reading" and stops
//                                                     there until its standard input ends
//   paradox_append_child stop-appending TABLE         takes TABLE's lock as an appender does,
//                                                     writes "appending" and stops there until
//                                                     its standard input ends
// Messages go to standard error; exit 1 on failure.
#include "tests/engine/paradox_child_rows.h"

#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"
#include "engine/paradox/table.h"
#include "paradox/files/file_io.h"
#include "tests/faulty_file_system.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <fcntl.h>

namespace {

using testsupport::FaultyFileSystem;

// Dies right after write `stopAt` of whatever the store writes from then on.
struct DieAtWrite
{
    explicit DieAtWrite(int stopAt) : disk(FaultyFileSystem::Fault::Exit, stopAt), use(disk) { }
    FaultyFileSystem disk;
    engine::paradox::FileSystemOverride use;
};

// Each read on one line: "balance" and Produto=Estoque/Volumes per row of the balance query, or
// "count" and COUNT(*), COUNT(DISTINCT Id); then it is flushed, so that a reader killed later
// leaves whole lines.
int readBalances(const QString &directory, int times)
{
    engine::Connection database(QStringLiteral("Confeccao"));
    database.setDriverName(QStringLiteral("STANDARD"));
    database.editParams().add(QStringLiteral("PATH=") + directory);
    database.open();
    const QList<engine::BoundParam> cutOff { { QStringLiteral("Data"),
        QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC) } };
    for (int i = 0; i < times; ++i) {
        QByteArray line = "balance";
        auto rows = database.session().execute(paradoxtest::balanceQuery(), cutOff);
        while (rows->next())
            line += ' ' + rows->value(0).toString().toUtf8() + '='
                + QByteArray::number(rows->value(2).toDouble(), 'g', 17) + '/'
                + QByteArray::number(rows->value(3).toDouble(), 'g', 17);
        std::printf("%s\n", line.constData());
        auto count = database.session().execute(
            QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT Id) FROM Estoque"), {});
        count->next();
        std::printf(
            "count %lld %lld\n", count->value(0).toLongLong(), count->value(1).toLongLong());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 5 && args.at(0) == QLatin1String("crash")) {
            engine::paradox::TableAppender table(args.at(1));
            const DieAtWrite dying(args.at(2).toInt());
            table.append({ args.at(3), args.at(4).toDouble() });
            table.close();
            return 0;
        }
        if (args.size() == 4 && args.at(0) == QLatin1String("append")) {
            engine::paradox::TableAppender table(args.at(1));
            const int count = args.at(2).toInt();
            for (int i = 1; i <= count; ++i)
                table.append({ QStringLiteral("%1-%2").arg(args.at(3)).arg(i), double(i) });
            table.close();
            return 0;
        }
        auto keyedRow = [](qint64 id) { return QVariantList { id, id, QStringLiteral("k"), id }; };
        if (args.size() == 4 && args.at(0) == QLatin1String("crash-keyed")) {
            engine::paradox::TableAppender table(args.at(1));
            const DieAtWrite dying(args.at(2).toInt());
            table.append(keyedRow(args.at(3).toLongLong()));
            table.close();
            return 0;
        }
        if (args.size() == 5 && args.at(0) == QLatin1String("keyed")) {
            engine::paradox::TableAppender table(args.at(1));
            const qint64 first = args.at(2).toLongLong(), step = args.at(4).toLongLong();
            for (int i = 0; i < args.at(3).toInt(); ++i)
                table.append(keyedRow(first + i * step));
            table.close();
            return 0;
        }
        // Mixed-case names, so that the case-insensitive index upper-cases them.
        auto employeeRow = [](qint64 id) {
            static const QStringList names { QStringLiteral("Silva"), QStringLiteral("souza"),
                QStringLiteral("ABREU"), QStringLiteral("Lima") };
            return QVariantList { id, names.at(id % names.size()), QStringLiteral("Ana %1").arg(id),
                QStringLiteral("1"), QVariant(), double(id) };
        };
        if (args.size() == 4 && args.at(0) == QLatin1String("crash-employee")) {
            engine::paradox::TableAppender table(args.at(1));
            const DieAtWrite dying(args.at(2).toInt());
            table.append(employeeRow(args.at(3).toLongLong()));
            table.close();
            return 0;
        }
        if (args.size() == 5 && args.at(0) == QLatin1String("employee")) {
            engine::paradox::TableAppender table(args.at(1));
            const qint64 first = args.at(2).toLongLong(), step = args.at(4).toLongLong();
            for (int i = 0; i < args.at(3).toInt(); ++i)
                table.append(employeeRow(first + i * step));
            table.close();
            return 0;
        }
        if (args.size() == 4 && args.at(0) == QLatin1String("crash-detail")) {
            engine::paradox::TableAppender table(args.at(1));
            const DieAtWrite dying(args.at(2).toInt());
            const qint64 id = args.at(3).toLongLong();
            table.append({ id, QStringLiteral("CAM-01"), double(id % 7) });
            table.close();
            return 0;
        }
        if (args.size() >= 3 && args.at(0) == QLatin1String("crash-row")) {
            engine::paradox::TableAppender table(args.at(1));
            const QVariantList row = paradoxtest::rowFromText(table.columns(), args.mid(3));
            const DieAtWrite dying(args.at(2).toInt());
            table.append(row);
            table.close();
            return 0;
        }
        if (args.size() == 3 && args.at(0) == QLatin1String("recover")) {
            const DieAtWrite dying(args.at(2).toInt());
            engine::paradox::TableReader reader(args.at(1));
            while (reader.next()) { }
            return 0;
        }
        if (args.size() == 5 && args.at(0) == QLatin1String("lane")) {
            engine::paradox::TableAppender table(args.at(1));
            const int lane = args.at(2).toInt(), first = args.at(3).toInt();
            for (int seq = first; seq < first + args.at(4).toInt(); ++seq)
                table.append(paradoxtest::laneRow(lane, seq));
            table.close();
            return 0;
        }
        if (args.size() == 3 && args.at(0) == QLatin1String("balance"))
            return readBalances(args.at(1), args.at(2).toInt());
        if (args.size() == 2
            && (args.at(0) == QLatin1String("stop-reading")
                || args.at(0) == QLatin1String("stop-appending"))) {
            // A reader whose output nobody takes, or a process that hangs, mid-way.
            const bool reading = args.at(0) == QLatin1String("stop-reading");
            std::optional<engine::paradox::TableReader> reader;
            std::unique_ptr<engine::paradox::io::FileLock> lock;
            int fd = -1;
            if (reading) {
                reader.emplace(args.at(1));
                reader->next();
            } else {
                fd = engine::paradox::io::openFile(args.at(1), O_RDWR);
                lock = std::make_unique<engine::paradox::io::FileLock>(fd, args.at(1));
            }
            std::puts(reading ? "reading" : "appending");
            std::fflush(stdout);
            char rest[256];
            while (std::fread(rest, 1, sizeof rest, stdin) > 0) { }
            lock.reset();
            if (fd >= 0)
                engine::paradox::io::closeFile(fd);
            return 0;
        }
        std::fprintf(stderr, "usage: paradox_append_child crash|append ...\n");
        return 1;
    } catch (const engine::Error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
