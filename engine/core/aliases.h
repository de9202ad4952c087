#pragma once
// The engine's configuration on the machine: aliases and the drivers' own settings, kept in
// aliases.ini in the folder zerar-estoque of the configuration folders of the machine
// (findConfigFile). The file is read anew each time a connection opens, so an edited file
// takes effect without restarting the program. Layout and examples: engine/README.md.
#include "engine/connection.h"

#include <QString>

namespace engine {

// What a connection opens: the driver and the lines handed to it.
struct ResolvedConnection
{
    QString driverName; // upper case: STANDARD, INTRBASE, MSSQL
    ParamLines params;
};

// The driver and its lines for a connection whose driver-or-alias text is `driverOrAlias`:
// the driver's settings section, then the alias's own lines (when `aliased`), then
// `programLines`, each later line replacing an earlier one of the same name.
// Throws engine::Error naming the alias when no aliases.ini is found, when the file has no
// section of that name, or when the section names no driver.
ResolvedConnection resolveConnection(
    const QString &driverOrAlias, bool aliased, const ParamLines &programLines);

// The section holding a driver's own settings: "Driver PARADOX" for STANDARD (its tables are
// Paradox tables), "Driver <NAME>" for the others.
QString driverSettingsSection(const QString &driverName);

} // namespace engine
