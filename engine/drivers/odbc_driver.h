#pragma once
// The MSSQL driver's own rules that tests check without a server. Private to the engine; the
// driver itself is reached through openMssqlSession (builtin.h).
#include <QString>

class QSqlError;

namespace engine {
class ParamLines;
}

namespace engine::odbc {

// The ODBC manager a connection string is written for: Windows' own, whose SQL Server drivers
// take the port after the server ("host,1433"), or unixODBC with FreeTDS, which takes PORT,
// TDS_Version and ClientCharset.
enum class Manager { Windows, FreeTds };
#ifdef Q_OS_WIN
constexpr Manager ThisManager = Manager::Windows;
#else
constexpr Manager ThisManager = Manager::FreeTds;
#endif

// The DSN-less ODBC connection string from an alias's lines: ODBC DRIVER (default "SQL Server",
// the driver every Windows has, or FreeTDS's library), SERVER NAME or HOST, PORT, DATABASE NAME
// and, for FreeTDS only, TDS VERSION. Every value is braced, '}' doubled, so that no value can
// add attributes. The user name and the password are never part of it. Throws engine::Error
// when neither SERVER NAME nor HOST is given.
QString connectionString(const ParamLines &params, Manager manager = ThisManager);

// The connect options for Qt's ODBC driver: the login timeout in seconds from LOGIN TIMEOUT
// (default 10), since FreeTDS waits for minutes on a server that accepts and never answers.
QString connectOptions(const ParamLines &params);

// True when `error` shows the link to the server gone: SQLSTATE 08S01 (communication link
// failure), 08001 (no connection made), 08003 (connection not open) or 08007 (connection
// failed in a transaction), as a code on its own in the database text (where Qt's ODBC driver
// lists the records' SQLSTATEs), the driver text or nativeErrorCode(). The session is then lost
// (Session::lost) and the connection opens a new one on its next use.
bool isLinkFailure(const QSqlError &error);

} // namespace engine::odbc
