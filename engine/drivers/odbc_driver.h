#pragma once
// The MSSQL driver's own rules that tests check without a server. Private to the engine; the
// driver itself is reached through openMssqlSession (core/builtin_drivers.h).
#include <QString>

class QSqlError;

namespace engine {
class ParamLines;
}

namespace engine::odbc {

// The ODBC manager a connection string is written for: Windows' own, whose SQL Server drivers
// take the port after the server ("host,1433") and read "}}" in a braced value as one '}', or
// unixODBC with FreeTDS, which takes PORT, TDS_Version and ClientCharset and reads a braced
// value as it stands up to the first "};".
enum class Manager { Windows, FreeTds };
#ifdef Q_OS_WIN
constexpr Manager ThisManager = Manager::Windows;
#else
constexpr Manager ThisManager = Manager::FreeTds;
#endif

// The DSN-less ODBC connection string from an alias's lines: ODBC DRIVER (default "SQL Server",
// the driver every Windows has, or FreeTDS's library), SERVER NAME or HOST, PORT, DATABASE NAME
// and, for FreeTDS only, TDS VERSION (tdsVersion). Every value is braced and every attribute
// ends in ';', so that no value can add attributes: for Windows with '}' doubled, for FreeTDS
// as it stands. The user name and the password are not part of it (loginString). Throws
// engine::Error when neither SERVER NAME nor HOST is given, for FreeTDS also for a value holding
// "};" (naming the line and the value) or a TDS VERSION tdsVersion refuses.
QString connectionString(const ParamLines &params, Manager manager = ThisManager);

// The TDS version to ask FreeTDS for: the alias's TDS VERSION when it is 7.0, 7.1, 7.2, 7.3
// or 7.4, and 7.4 when there is none or it says "auto". Any other value throws engine::Error
// naming it: FreeTDS bounds the login by its timeout only for these versions.
QString tdsVersion(const ParamLines &params);

// "UID={user};PWD={password};" to follow connectionString, braced as its values are for the
// same manager, so that a user name or a password with ';', '=', braces or any other character
// reaches the server as given; no UID without a user, no PWD when `withPassword` is false.
// Throws engine::Error, for FreeTDS only, for a user name or password holding "};", which it
// cannot be handed (the message names the user, never the password). Holds the password: wipe
// it once used.
QString loginString(
    const QString &user, const QString &password, bool withPassword, Manager manager = ThisManager);

// Seconds the whole connect may take: LOGIN TIMEOUT, default 10 (also for a value that is not
// a positive number).
int loginTimeout(const ParamLines &params);
// Seconds a statement or a fetch may wait for the server: TIMEOUT, default 60, 0 for no
// bound. Throws engine::Error for a value that is not a number of seconds.
int answerTimeout(const ParamLines &params);

// The connect options for Qt's ODBC driver: the login timeout in seconds (loginTimeout), since
// FreeTDS waits for minutes on a server that accepts and never answers.
QString connectOptions(const ParamLines &params);

// True when `error` shows the link to the server gone: SQLSTATE 08S01 (communication link
// failure), 08001 (no connection made), 08003 (connection not open) or 08007 (connection
// failed in a transaction), as a code on its own in the database text (where Qt's ODBC driver
// lists the records' SQLSTATEs), the driver text or nativeErrorCode(). The session is then lost
// (Session::lost) and the connection opens a new one on its next use.
bool isLinkFailure(const QSqlError &error);

} // namespace engine::odbc
