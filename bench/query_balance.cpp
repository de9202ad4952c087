// bench_query_balance [ROWS ...]: the balance query on W1 with ROWS stock rows (by default
// 1,000,000 and 100,000), through engine::Query on the directory store, against the sqlite3
// shell running the same statement on the same rows in a native SQLite file, dates as Julian
// days. Both run as child processes, five times each, alternating; the best time of each (ours
// timed inside its process, the shell's whole process), the spread and each one's peak memory
// are printed, and the ratio of CPU time, less disturbed by other work on the machine. Goals:
// ours/shell 0.8 or less, and our peak memory the same at every size.
#include "bench/balance_query.h"
#include "bench/child_process.h"
#include "bench/w1.h"
#include "engine/connection.h"
#include "engine/dataset.h"
#include "engine/error.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace engine;

namespace {

// In the child: the query as the zeroing run opens it, every row read; prints the row count
// and the time it took, from before the connection to after the last row (the loading of the
// Qt libraries, some 8 ms before main(), is the process's, not the query's).
int runOurs(const QString &dir)
{
    QElapsedTimer timer;
    timer.start();
    try {
        Connection connection("Confeccao");
        connection.editParams().add("PATH=" + dir);
        Query query("QEstoque", &connection);
        Field *produto = query.addField("QEstoqueProduto", "Produto", FieldKind::String, 15);
        Field *lote = query.addField("QEstoqueLote", "Lote", FieldKind::String, 20);
        Field *estoque = query.addField("QEstoqueEstoque", "Estoque", FieldKind::Float);
        Field *volumes = query.addField("QEstoqueVolumes", "Volumes", FieldKind::Float);
        query.setSql(stock::LinhasQEstoque());
        query.paramByName("Data").setAsDateTime(
            QDateTime(QDate(2025, 6, 30), QTime(0, 0), Qt::UTC));
        query.prepare();
        query.open();
        int rows = 0;
        double check = 0;
        for (; !query.eof(); query.next()) {
            check += estoque->asFloat() + volumes->asFloat() + produto->asString().size()
                + lote->asString().size();
            ++rows;
        }
        query.close();
        std::printf("%d %lld %.17g\n", rows, static_cast<long long>(timer.nsecsElapsed()), check);
    } catch (const Error &error) {
        std::fprintf(stderr, "bench_query_balance: %s\n", error.what());
        return 1;
    }
    return 0;
}

void compare(int rows)
{
    QTemporaryDir scratch;
    const bench::w1::Files w1 = bench::w1::prepare(scratch.path(), rows);
    const QByteArray script = ".parameter set :Data "
        + QByteArray::number(bench::w1::CutoffJulian, 'f', 1) + "\n"
        + bench::balanceQueryText().toUtf8() + ";\n";
    std::vector<double> ours, shell, oursCpu, shellCpu;
    double oursPeak = 0, shellPeak = 0;
    int oursRows = 0, shellRows = 0;
    for (int round = 0; round < 5; ++round) {
        const bench::ChildRun a = bench::runChild(
            { QCoreApplication::applicationFilePath(), QStringLiteral("--ours"), w1.paradoxDir });
        const bench::ChildRun b
            = bench::runChild({ QStringLiteral("sqlite3"), w1.sqliteFile }, script);
        ours.push_back(a.output.split(' ').value(1).toLongLong() / 1e9);
        shell.push_back(b.seconds);
        oursCpu.push_back(a.cpuSeconds);
        shellCpu.push_back(b.cpuSeconds);
        oursPeak = qMax(oursPeak, a.peakMiB);
        shellPeak = qMax(shellPeak, b.peakMiB);
        oursRows = a.output.split(' ').value(0).toInt();
        shellRows = int(b.output.count('\n'));
        std::printf(
            "round %d: engine::Query %.3f s (CPU %.3f s), sqlite3 shell %.3f s (CPU %.3f s)\n",
            round + 1, a.seconds, a.cpuSeconds, b.seconds, b.cpuSeconds);
        std::fflush(stdout);
    }
    const auto [oursMin, oursMax] = std::minmax_element(ours.begin(), ours.end());
    const auto [shellMin, shellMax] = std::minmax_element(shell.begin(), shell.end());
    std::printf("balance query over %d rows (%d result rows, shell %d): engine::Query %.3f s "
                "(%.3f-%.3f, peak %.1f MiB), sqlite3 shell %.3f s (%.3f-%.3f, peak %.1f MiB), "
                "ratio %.2f, of CPU time %.2f (goal <= 0.8)\n",
        rows, oursRows, shellRows, *oursMin, *oursMin, *oursMax, oursPeak, *shellMin, *shellMin,
        *shellMax, shellPeak, *oursMin / *shellMin,
        *std::min_element(oursCpu.begin(), oursCpu.end())
            / *std::min_element(shellCpu.begin(), shellCpu.end()));
    std::fflush(stdout);
    if (oursRows != shellRows)
        bench::w1::fail("result rows differ", QString::number(oursRows - shellRows));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--ours")
        return runOurs(QString::fromLocal8Bit(argv[2]));
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = { 1000000, 100000 };
    for (int rows : std::as_const(sizes))
        compare(rows);
    return 0;
}
