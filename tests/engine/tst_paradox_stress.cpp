// Processes appending to a keyed table with a secondary index, killed at random moments and
// started again, while other processes run the balance query and a count over it in a loop.
// Every read must be the table at one moment: each lane's rows 1..k, counted once, with k no
// lower than an earlier read's; and the table at the end must be whole to pxlib and the checker.
#include "engine/paradox/index_check.h"
#include "engine/paradox/table.h"
#include "tests/engine/paradox_child_rows.h"
#include "tests/engine/paradox_write_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

using namespace paradoxtest;

namespace {

constexpr int Lanes = 3;
constexpr int Readers = 2;
constexpr int Seconds = 6;

QString child()
{
    return QStringLiteral(ZE_APPEND_CHILD);
}

// The rows each lane has in the table, which must be its rows 1..k: k per lane.
QMap<QString, int> committed(const QString &estoque, QString *problem)
{
    QMap<QString, QList<int>> seqs;
    for (const QVariantList &row : readOurs(estoque).values)
        seqs[row.at(1).toString()] << int(row.at(7).toDouble());
    QMap<QString, int> counts;
    for (auto it = seqs.begin(); it != seqs.end(); ++it) {
        QList<int> list = it.value();
        std::sort(list.begin(), list.end());
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i) != i + 1 && problem->isEmpty())
                *problem = QStringLiteral("%1 holds row %2 where row %3 belongs")
                               .arg(it.key())
                               .arg(list.at(i))
                               .arg(i + 1);
        }
        counts.insert(it.key(), int(list.size()));
    }
    return counts;
}

} // namespace

class TestParadoxStress : public QObject
{
    Q_OBJECT

private slots:
    void killedAppendersAndReaders();
};

void TestParadoxStress::killedAppendersAndReaders()
{
    QTemporaryDir dir;
    makeStressTables(dir.path(), Lanes);
    const QString estoque = QDir(dir.path()).filePath(QStringLiteral("Estoque.DB"));
    QRandomGenerator random(20240617);

    std::vector<std::unique_ptr<QProcess>> appenders(Lanes + 1);
    QList<int> next(Lanes + 1, 1);
    auto start = [&](int lane) {
        auto process = std::make_unique<QProcess>();
        process->start(child(),
            { QStringLiteral("lane"), estoque, QString::number(lane), QString::number(next[lane]),
                QStringLiteral("1000000") });
        appenders[size_t(lane)] = std::move(process);
    };
    for (int lane = 1; lane <= Lanes; ++lane)
        start(lane);
    std::vector<std::unique_ptr<QProcess>> readers;
    for (int i = 0; i < Readers; ++i) {
        readers.push_back(std::make_unique<QProcess>());
        readers.back()->start(
            child(), { QStringLiteral("balance"), dir.path(), QStringLiteral("1000000") });
    }

    // A lane killed at any moment starts again after the rows it has in the table, which an
    // open for reading has rolled back to what it committed.
    QElapsedTimer timer;
    timer.start();
    int kills = 0;
    while (timer.elapsed() < Seconds * 1000) {
        QThread::msleep(random.bounded(50, 300));
        const int lane = 1 + int(random.bounded(Lanes));
        QProcess &process = *appenders[size_t(lane)];
        process.waitForFinished(0);
        QVERIFY2(process.state() != QProcess::NotRunning,
            qPrintable(QStringLiteral("LANE%1 stopped: %2")
                           .arg(lane)
                           .arg(QString::fromLocal8Bit(process.readAllStandardError()))));
        process.kill();
        QVERIFY(process.waitForFinished(30000));
        ++kills;
        QString problem;
        const QMap<QString, int> counts = committed(estoque, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        next[lane] = counts.value(QStringLiteral("LANE%1").arg(lane)) + 1;
        start(lane);
    }
    for (int lane = 1; lane <= Lanes; ++lane) {
        appenders[size_t(lane)]->kill();
        QVERIFY(appenders[size_t(lane)]->waitForFinished(30000));
    }
    for (auto &reader : readers) {
        reader->kill();
        QVERIFY(reader->waitForFinished(30000));
    }

    QString problem;
    const QMap<QString, int> final = committed(estoque, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    int total = 0;
    for (int count : final)
        total += count;
    QVERIFY2(total > 100, qPrintable(QString::number(total)));
    QCOMPARE(pxlibDisagreement(estoque), QString());
    QList<QByteArray> viaIndex;
    QCOMPARE(pxlibThroughIndex(estoque, viaIndex), QString());
    QCOMPARE(viaIndex, readOurs(estoque).raw);
    const engine::paradox::IndexReport report = engine::paradox::checkIndexes(estoque);
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(report.checked.size(), 3);

    // Each reader's reads, in the order it made them: a balance of rows 1..k for each lane, k
    // never below the same reader's last; a count of distinct rows, never below its last
    // balance's rows.
    int reads = 0;
    for (auto &reader : readers) {
        QCOMPARE(QString::fromLocal8Bit(reader->readAllStandardError()), QString());
        QMap<QString, qint64> seen;
        qint64 lastCount = 0, lastBalance = 0;
        const QList<QByteArray> lines = reader->readAllStandardOutput().split('\n');
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) { // the last may be cut short
            // trimmed(): the child's lines end in CR LF on Windows.
            const QList<QByteArray> words = lines.at(i).trimmed().split(' ');
            if (words.first() == "count") {
                QCOMPARE(words.size(), 3);
                const qint64 count = words.at(1).toLongLong();
                QCOMPARE(words.at(2).toLongLong(), count);
                QVERIFY2(count >= lastCount && count >= lastBalance && count <= total,
                    lines.at(i).constData());
                lastCount = count;
                continue;
            }
            QCOMPARE(words.first(), QByteArray("balance"));
            ++reads;
            qint64 rows = 0;
            for (qsizetype w = 1; w < words.size(); ++w) {
                const QList<QByteArray> pair = words.at(w).split('=');
                const QList<QByteArray> sums = pair.at(1).split('/');
                const qint64 k = sums.at(0).toLongLong();
                QVERIFY2(QByteArray::number(k) == sums.at(0)
                        && sums.at(1) == QByteArray::number(k * (k + 1) / 2),
                    lines.at(i).constData());
                QVERIFY2(k >= seen.value(QString::fromLatin1(pair.at(0)))
                        && k <= final.value(QString::fromLatin1(pair.at(0))),
                    lines.at(i).constData());
                seen[QString::fromLatin1(pair.at(0))] = k;
                rows += k;
            }
            QVERIFY2(rows >= lastCount, lines.at(i).constData());
            lastBalance = rows;
        }
    }
    QVERIFY2(reads >= 10, qPrintable(QString::number(reads)));
    qInfo("%d kills, %d rows, %d balance reads", kills, total, reads);
}

QTEST_GUILESS_MAIN(TestParadoxStress)
#include "tst_paradox_stress.moc"
