// bench_paradox_folder [ROWS [APPENDS]]: APPENDS (default 53,307) zeroing entries appended one by
// one through TableAppender to W1's Estoque (ROWS rows, default 1,000,000, written by pxlib),
// opening and closing included, in a folder that holds the table alone and in one that also
// holds 1,000 files of other tables (the .DB, .PX, .X02, .Y02 and .VAL of 200 tables, as the
// larger system's data folder does). Three rounds, alternating, on fresh copies; the best of
// each and the spread are printed. Goal: crowded/alone 1.1 or less.
#include "bench/w1.h"
#include "engine/error.h"
#include "engine/paradox/table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

void copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        bench::w1::fail("cannot copy", from);
}

double appendEntries(const QString &path, int appends)
{
    const QDateTime cutoff(QDate(2025, 6, 30), QTime(0, 0), Qt::UTC);
    QElapsedTimer timer;
    timer.start();
    engine::paradox::TableAppender table(path);
    for (int i = 0; i < appends; ++i) {
        const int p = i % bench::w1::Products + 1;
        table.append({ QStringLiteral("CAM-%1").arg(p, 6, 10, QLatin1Char('0')), -1.25 * (i % 7),
            QStringLiteral("BLExtra"), QStringLiteral("BAL"), cutoff,
            QStringLiteral("L%1-%2").arg(p).arg(i % 4 + 1), -2.0, QVariant() });
    }
    table.close();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int appends = argc > 2 ? QByteArray(argv[2]).toInt() : 53307;
    QTemporaryDir dir;
    const QString source = bench::w1::prepare(dir.path(), rows).paradoxDir;

    const QString alone = dir.filePath(QStringLiteral("alone"));
    const QString crowded = dir.filePath(QStringLiteral("crowded"));
    QDir().mkpath(alone);
    QDir().mkpath(crowded);
    const QByteArray filler(2048, '\0');
    for (int t = 0; t < 200; ++t) {
        for (const char *suffix : { ".DB", ".PX", ".X02", ".Y02", ".VAL" }) {
            QFile file(QDir(crowded).filePath(QStringLiteral("TAB%1%2")
                                                  .arg(t, 3, 10, QLatin1Char('0'))
                                                  .arg(QLatin1String(suffix))));
            if (!file.open(QIODevice::WriteOnly) || file.write(filler) != filler.size())
                bench::w1::fail("cannot write", file.fileName());
        }
    }

    try {
        std::vector<double> alones, crowdeds;
        for (int round = 0; round < 3; ++round) {
            for (const QString &folder : { alone, crowded }) {
                const QString path = QDir(folder).filePath(QStringLiteral("Estoque.DB"));
                copyFile(QDir(source).filePath(QStringLiteral("Estoque.DB")), path);
                const double seconds = appendEntries(path, appends);
                (folder == alone ? alones : crowdeds).push_back(seconds);
            }
            std::printf("round %d: alone %.3f s, with 1,000 other files %.3f s\n", round + 1,
                alones.back(), crowdeds.back());
            std::fflush(stdout);
        }
        const auto [aloneMin, aloneMax] = std::minmax_element(alones.begin(), alones.end());
        const auto [crowdedMin, crowdedMax] = std::minmax_element(crowdeds.begin(), crowdeds.end());
        std::printf("%d appends into a %d-row Estoque: alone %.3f s (%.3f-%.3f), with 1,000 "
                    "other files %.3f s (%.3f-%.3f), crowded/alone %.2fx (goal <= 1.1x)\n",
            appends, rows, *aloneMin, *aloneMin, *aloneMax, *crowdedMin, *crowdedMin, *crowdedMax,
            *crowdedMin / *aloneMin);
    } catch (const engine::Error &error) {
        std::fprintf(stderr, "bench_paradox_folder: %s\n", error.what());
        return 1;
    }
    return 0;
}
