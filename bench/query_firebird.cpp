// bench_query_firebird [ROWS]: the balance query over ROWS (default 1,000,000) stock rows on the
// Firebird test server (ZE_TEST_FIREBIRD, see tests/README.md), run through the INTRBASE
// driver's session with every value read, against isql-fb running the same statement on the
// same database and printing every row, each attaching anew. Both run three times, alternating; the
// best of each is compared. Goal: ratio 1.2 or less. Without a configured server it says so and
// ends.
#include "bench/balance_query.h"
#include "core/builtin_drivers.h"
#include "engine/connection.h"
#include "engine/driver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>

#include <cstdio>

using namespace engine;

namespace {

struct Server
{
    QString host, user, password, folder;
    int port = 3050;
};

// isql-fb takes the login from ISC_USER and ISC_PASSWORD, so the password is on no command
// line; the statements go in on standard input.
int runIsql(const Server &server, const QString &database, const QString &script, bool quiet)
{
    QProcess isql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ISC_USER"), server.user);
    environment.insert(QStringLiteral("ISC_PASSWORD"), server.password);
    isql.setProcessEnvironment(environment);
    isql.setStandardOutputFile(QProcess::nullDevice());
    if (quiet)
        isql.setStandardErrorFile(QProcess::nullDevice());
    else
        isql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments { QStringLiteral("-q"), QStringLiteral("-b") };
    if (!database.isEmpty())
        arguments << database;
    isql.start(QStringLiteral("isql-fb"), arguments);
    if (!isql.waitForStarted()) {
        std::fprintf(stderr, "cannot start isql-fb: %s\n", qPrintable(isql.errorString()));
        return -1;
    }
    isql.write(script.toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(-1);
    return isql.exitStatus() == QProcess::NormalExit ? isql.exitCode() : -1;
}

QString loadScript(int rows)
{
    return QStringLiteral(
        "CREATE TABLE Estoque (Produto VARCHAR(15), Quantidade DOUBLE PRECISION, Tipo "
        "VARCHAR(10), Chave1 VARCHAR(5), Data TIMESTAMP, Lote VARCHAR(20), Unidade DOUBLE "
        "PRECISION, Cancelado CHAR(1) DEFAULT 'F');\n"
        "CREATE TABLE Cad_Produtos (Produto VARCHAR(15), Grupo VARCHAR(5));\n"
        "CREATE TABLE Cad_Grupos (Grupo VARCHAR(5), Supergrupo VARCHAR(2));\n"
        "CREATE TABLE Cad_SuperGruposProdutos (Grupo VARCHAR(2), Descricao VARCHAR(50));\n"
        "COMMIT;\n"
        "SET TERM ^ ;\n"
        // 400 products in 40 groups under 10 supergroups (one group's missing), every
        // ninth product unregistered, 0-4 lots each, dates over three years.
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
        "  WHILE (I <= 10) DO BEGIN INSERT INTO Cad_SuperGruposProdutos VALUES "
        "(LPAD(:I, 2, '0'), 'Supergrupo ' || :I); I = I + 1; END\n"
        "  I = 1; WHILE (I <= 40) DO BEGIN INSERT INTO Cad_Grupos VALUES "
        "('G' || LPAD(:I, 4, '0'), LPAD(MOD(:I, 11) + 1, 2, '0')); I = I + 1; END\n"
        "  I = 1; WHILE (I <= 400) DO BEGIN IF (MOD(I, 9) <> 0) THEN INSERT INTO "
        "Cad_Produtos VALUES ('CAM-' || LPAD(:I, 5, '0'), 'G' || LPAD(MOD(:I, 40) + 1, "
        "4, '0')); I = I + 1; END\n"
        "END^\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE P INTEGER; BEGIN\n"
        "  WHILE (I < %1) DO BEGIN\n"
        "    P = MOD(I * 7919, 400) + 1;\n"
        "    INSERT INTO Estoque VALUES ('CAM-' || LPAD(:P, 5, '0'), MOD(:I * 31, 200) "
        "- 100 + 0.25, 'ENT', LPAD(MOD(:I, 100000), 5, '0'), DATEADD(MOD(:I * 13, 1095) "
        "DAY TO TIMESTAMP '2024-01-01 00:00:00'), IIF(MOD(:P, 5) = 0, NULL, 'L' || "
        "LPAD(:P, 5, '0') || '-' || MOD(:I, 4)), MOD(:I * 17, 50) - 25, "
        "IIF(MOD(:I, 23) = 0, 'T', 'F'));\n"
        "    I = I + 1;\n"
        "  END\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n")
        .arg(rows);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const QString file = qEnvironmentVariable("ZE_TEST_FIREBIRD");
    if (file.isEmpty() || !QFileInfo(file).isReadable()) {
        std::printf("skipped: no Firebird test server (ZE_TEST_FIREBIRD names no readable "
                    "connections file; run eval \"$(scripts/firebird-start)\")\n");
        return 0;
    }
    QSettings settings(file, QSettings::IniFormat);
    Server server;
    server.host = settings.value(QStringLiteral("server/host")).toString();
    server.port = settings.value(QStringLiteral("server/port"), 3050).toInt();
    server.user = settings.value(QStringLiteral("server/user")).toString();
    server.password = settings.value(QStringLiteral("server/password")).toString();
    server.folder = settings.value(QStringLiteral("server/folder")).toString();

    const QString database
        = QStringLiteral("%1/%2:%3/bench-query-%4.fdb")
              .arg(server.host)
              .arg(server.port)
              .arg(server.folder)
              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    std::printf("generating %d stock rows on the server...\n", rows);
    if (runIsql(server, QString(),
            QStringLiteral("CREATE DATABASE '%1' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;\n")
                .arg(database),
            false)
        != 0)
        return 1;
    const int loaded = runIsql(server, database, loadScript(rows), false);

    int result = loaded == 0 ? 0 : 1;
    if (loaded == 0) {
        ParamLines params;
        params.add(QStringLiteral("SERVER NAME=") + database);
        params.add(QStringLiteral("USER NAME=") + server.user);
        params.add(QStringLiteral("password=") + server.password);
        const QString text = bench::balanceQueryText();
        const QDateTime cutOff(QDate(2025, 6, 30), QTime(0, 0), Qt::UTC);
        const QString isqlText = QString(text).replace(QLatin1String(":Data"),
                                     QLatin1String("TIMESTAMP '2025-06-30 00:00:00'"))
            + QLatin1String(";\n");

        double bestOurs = 1e9, bestIsql = 1e9;
        int oursRows = 0;
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer timer;
            timer.start();
            // Attaching counts on both sides: isql-fb attaches on every run too.
            auto session = openInterbaseSession(params);
            auto cursor = session->execute(text, { { QStringLiteral("Data"), cutOff } });
            oursRows = 0;
            double checksum = 0;
            while (cursor->next()) {
                checksum += cursor->value(0).toString().size() + cursor->value(1).toString().size()
                    + cursor->value(2).toDouble() + cursor->value(3).toDouble();
                ++oursRows;
            }
            cursor.reset();
            session.reset();
            const double ours = timer.nsecsElapsed() / 1e9;
            timer.restart();
            if (runIsql(server, database, isqlText, false) != 0) {
                result = 1;
                break;
            }
            const double shell = timer.nsecsElapsed() / 1e9;
            bestOurs = qMin(bestOurs, ours);
            bestIsql = qMin(bestIsql, shell);
            std::printf(
                "round %d: INTRBASE session %.3f s (%d rows, checksum %.2f), isql-fb %.3f s\n",
                round + 1, ours, oursRows, checksum, shell);
        }
        if (result == 0)
            std::printf("balance query over %d rows on Firebird: INTRBASE session %.3f s, isql-fb "
                        "%.3f s, ratio %.2f (goal <= 1.2)\n",
                rows, bestOurs, bestIsql, bestOurs / bestIsql);
    }
    runIsql(server, database, QStringLiteral("DROP DATABASE;\n"), true);
    return result;
}
