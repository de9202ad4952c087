/*
 * Maps driver names to the functions that open their sessions, and interprets the parameter that
 * selects read-only mode. Names are trimmed and upper-cased both when registering and when looking
 * up, so their spelling may differ in case.
 */
#include "engine/driver.h"

#include "core/builtin_drivers.h"
#include "engine/connection.h"
#include "engine/error.h"

#include <QCoreApplication>
#include <QHash>

namespace engine {

namespace {

// Built on first use, so the built-in drivers are there before any connection opens, also
// from static initialisers of other translation units.
QHash<QString, DriverFactory> &registry()
{
    static QHash<QString, DriverFactory> drivers {
        { QStringLiteral("STANDARD"), openStandardSession },
        { QStringLiteral("INTRBASE"), openInterbaseSession },
        { QStringLiteral("MSSQL"), openMssqlSession },
    };
    return drivers;
}

} // namespace

// A name already present gets the new factory, so a built-in driver can be replaced this way.
void registerDriver(const QString &name, DriverFactory factory)
{
    registry().insert(name.trimmed().toUpper(), std::move(factory));
}

bool openModeReadOnly(const ParamLines &params)
{
    // Inner runs of spaces shrink to one, so "read   only" is understood. An unset mode means
    // read/write; unknown text throws instead of quietly granting write access.
    const QString mode = params.value(QStringLiteral("OPEN MODE")).simplified();
    if (mode.isEmpty() || mode.compare(u"READ/WRITE", Qt::CaseInsensitive) == 0)
        return false;
    if (mode.compare(u"READ ONLY", Qt::CaseInsensitive) == 0)
        return true;
    throw Error(QCoreApplication::translate("Engine",
        "Parameter OPEN MODE has the value '%1': expected READ/WRITE or "
        "READ ONLY")
                    .arg(params.value(QStringLiteral("OPEN MODE"))));
}

std::unique_ptr<Session> openSession(const QString &driverName, const ParamLines &params)
{
    const auto found = registry().constFind(driverName.trimmed().toUpper());
    if (found == registry().constEnd())
        throw Error(
            QCoreApplication::translate("Engine", "Driver '%1' is not installed").arg(driverName));
    return (*found)(params);
}

} // namespace engine
