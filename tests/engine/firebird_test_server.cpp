#include "tests/engine/firebird_test_server.h"

#include "drivers/firebird_client.h"
#include "engine/error.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

namespace testsupport {

namespace {

QString statusText(const ISC_STATUS *status)
{
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS *cursor = status;
    while (engine::firebird::client().fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines << QString::fromUtf8(buffer);
    return lines.join(QLatin1String("; "));
}

} // namespace

FirebirdServer FirebirdServer::fromEnvironment(QString *reason)
{
    FirebirdServer server;
    const QString file = qEnvironmentVariable("ZE_TEST_FIREBIRD");
    if (file.isEmpty()) {
        *reason = QStringLiteral("no Firebird test server: ZE_TEST_FIREBIRD is not set (run "
                                 "eval \"$(scripts/firebird-start)\")");
        return server;
    }
    if (!QFileInfo(file).isReadable()) {
        *reason = QStringLiteral("no Firebird test server: cannot read '%1'").arg(file);
        return server;
    }
    QSettings settings(file, QSettings::IniFormat);
    server.host = settings.value(QStringLiteral("server/host")).toString();
    server.port = settings.value(QStringLiteral("server/port"), 3050).toInt();
    server.user = settings.value(QStringLiteral("server/user")).toString();
    server.password = settings.value(QStringLiteral("server/password")).toString();
    server.folder = settings.value(QStringLiteral("server/folder")).toString();
    if (server.host.isEmpty() || server.folder.isEmpty())
        *reason = QStringLiteral("no Firebird test server: '%1' names no host or folder").arg(file);
    return server;
}

QString FirebirdServer::attachName(const QString &path) const
{
    return QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(path);
}

FirebirdDatabase::FirebirdDatabase(
    const FirebirdServer &server, const QString &prefix, const QString &charset)
    : m_server(server)
{
    const QString path
        = QStringLiteral("%1/%2-%3.fdb")
              .arg(server.folder, prefix)
              .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    m_attachName = server.attachName(path);
    const QByteArray sql = QStringLiteral("CREATE DATABASE '%1' USER '%2' PASSWORD '%3' "
                                          "PAGE_SIZE 8192 DEFAULT CHARACTER SET %4")
                               .arg(m_attachName, server.user, server.password, charset)
                               .toUtf8();
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (engine::firebird::client().isc_dsql_execute_immediate(
            status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr))
        throw engine::Error(QStringLiteral("cannot create test database '%1': %2")
                                .arg(m_attachName, statusText(status)));
    engine::firebird::client().isc_detach_database(status, &db);
}

FirebirdDatabase::~FirebirdDatabase()
{
    const QByteArray name = m_attachName.toUtf8();
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    const QByteArray user = m_server.user.toUtf8();
    const QByteArray password = m_server.password.toUtf8();
    dpb.append(char(isc_dpb_user_name)).append(char(user.size())).append(user);
    dpb.append(char(isc_dpb_password)).append(char(password.size())).append(password);
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    if (engine::firebird::client().isc_attach_database(
            status, short(name.size()), name.constData(), &db, short(dpb.size()), dpb.constData())
        == 0)
        engine::firebird::client().isc_drop_database(status, &db);
}

engine::ParamLines FirebirdDatabase::params(const QString &connectionCharset) const
{
    engine::ParamLines lines;
    lines.add(QStringLiteral("SERVER NAME=") + m_attachName);
    lines.add(QStringLiteral("USER NAME=") + m_server.user);
    lines.add(QStringLiteral("password=") + m_server.password);
    lines.add(QStringLiteral("CHARSET=") + connectionCharset);
    return lines;
}

} // namespace testsupport
