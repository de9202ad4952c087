// bench_pxtool_dump [ROWS]: `pxtool dump` of W1's Estoque (ROWS stock rows, default 1,000,000,
// written by pxlib) into /dev/null, against `cat` of the same file into /dev/null, both as
// child processes from a warm page cache. Three rounds, alternating; the best of each and the
// spread are printed. Goal: pxtool/cat 20 or less.
#include "bench/w1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double run(const QString &program, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        bench::w1::fail("child failed", program + ": " + process.readAllStandardError());
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    const bench::w1::Files w1 = bench::w1::prepare(dir.path(), rows);
    const QString table = QDir(w1.paradoxDir).filePath(QStringLiteral("Estoque.DB"));
    run(QStringLiteral("cat"), { table });

    std::vector<double> ours, cats;
    for (int round = 0; round < 3; ++round) {
        ours.push_back(run(QStringLiteral(PXTOOL_PATH), { QStringLiteral("dump"), table }));
        cats.push_back(run(QStringLiteral("cat"), { table }));
        std::printf(
            "round %d: pxtool dump %.3f s, cat %.3f s\n", round + 1, ours.back(), cats.back());
        std::fflush(stdout);
    }
    const auto [oursMin, oursMax] = std::minmax_element(ours.begin(), ours.end());
    const auto [catMin, catMax] = std::minmax_element(cats.begin(), cats.end());
    std::printf("pxtool dump of a %d-row Estoque: %.3f s (%.3f-%.3f), cat %.3f s (%.3f-%.3f), "
                "pxtool/cat %.1fx (goal <= 20x)\n",
        rows, *oursMin, *oursMin, *oursMax, *catMin, *catMin, *catMax, *oursMin / *catMin);
    return 0;
}
