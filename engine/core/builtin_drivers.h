#pragma once
// The drivers the engine brings, by the names the connection uses for them. Kept as plain
// functions, called from the registry, so a static link cannot drop them.
#include "engine/driver.h"

namespace engine {

// STANDARD: a directory of Paradox tables; SQL through an embedded SQLite.
std::unique_ptr<Session> openStandardSession(const ParamLines &params);
// INTRBASE: an InterBase-compatible server through the Firebird client library.
std::unique_ptr<Session> openInterbaseSession(const ParamLines &params);
// MSSQL: SQL Server through Qt's ODBC driver and FreeTDS.
std::unique_ptr<Session> openMssqlSession(const ParamLines &params);

} // namespace engine
