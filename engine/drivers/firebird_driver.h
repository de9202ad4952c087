#pragma once
// The INTRBASE driver's own rules that tests check without a server. Private to the engine;
// the driver itself is reached through openInterbaseSession (core/builtin_drivers.h).
#include <QString>

namespace engine::firebird {

// The name to attach, from the SERVER NAME line: "host:path" and "host/port:path" as given, a
// plain path (or a drive letter path) as the server on this machine ("localhost:path"), so
// that the client library never opens the file with its embedded engine, which would skip
// the login check. "\\host\path" becomes "host:path". Throws engine::Error when it is empty.
QString attachName(const QString &serverName);

// The TCP port an attach name reaches: the one it gives ("host/3051:path",
// "inet://host:3051/path"), 3050 when it gives none, 0 when it names a service.
int attachPort(const QString &attachName);

} // namespace engine::firebird
