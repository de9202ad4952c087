#pragma once
// The Firebird test server that scripts/firebird-start configures, as its connections file
// (named by ZE_TEST_FIREBIRD) describes it, and fresh databases on it for one test run each.
// Tests QSKIP with skipReason() when no server is configured.
#include "engine/connection.h"

#include <QString>

namespace testsupport {

struct FirebirdServer
{
    QString host;
    int port = 3050;
    QString user;
    QString password;
    QString folder; // where the server may create databases

    // The configured server; empty host with `reason` set when there is none.
    static FirebirdServer fromEnvironment(QString *reason);
    // "host/port:path"
    QString attachName(const QString &path) const;
};

// A database made for one test, dropped again when this goes.
class FirebirdDatabase
{
public:
    // Creates "<folder>/<prefix>-<random>.fdb" with the given default character set.
    // Throws engine::Error with the server's text when the server refuses.
    FirebirdDatabase(const FirebirdServer &server, const QString &prefix, const QString &charset);
    ~FirebirdDatabase();
    FirebirdDatabase(const FirebirdDatabase &) = delete;
    FirebirdDatabase &operator=(const FirebirdDatabase &) = delete;

    const QString &attachName() const { return m_attachName; }
    // SERVER NAME, USER NAME, PASSWORD and CHARSET lines for the INTRBASE driver.
    engine::ParamLines params(const QString &connectionCharset = QStringLiteral("WIN1252")) const;

private:
    FirebirdServer m_server;
    QString m_attachName;
};

} // namespace testsupport
