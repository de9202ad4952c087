/*
 * Turns a connection's driver-or-alias text into an upper-case driver name and one merged list of
 * NAME=value lines. The driver comes either from the alias's section or from the text itself, and
 * it decides which settings section is read next; ParamLines::mergedWith then layers the three
 * sources.
 */
#include "core/aliases.h"

#include "engine/error.h"
#include "engine/ini_file.h"

#include <QCoreApplication>

namespace engine {

namespace {

const QString AliasesFileName = QStringLiteral("aliases.ini");

// The file is the administrator's, written on this machine: UTF-8.
ParamLines linesOf(const IniFile &file, const QByteArray &section, bool skipDriver)
{
    ParamLines lines;
    for (const auto &[name, value] : file.entries(section)) {
        // DRIVER picks the driver and is not a setting for it, so an alias's lines leave it out,
        // however it is capitalised.
        if (skipDriver && name.compare("DRIVER", Qt::CaseInsensitive) == 0)
            continue;
        lines.add(QString::fromUtf8(name) + u'=' + QString::fromUtf8(value));
    }
    return lines;
}

} // namespace

QString driverSettingsSection(const QString &driverName)
{
    const QString upper = driverName.toUpper();
    if (upper == u"STANDARD")
        return QStringLiteral("Driver PARADOX");
    return QStringLiteral("Driver ") + upper;
}

ResolvedConnection resolveConnection(
    const QString &driverOrAlias, bool aliased, const ParamLines &programLines)
{
    const QString path = findConfigFile(AliasesFileName);
    // With no file found an empty one stands in, so a connection naming its driver directly can
    // still go on with the program's lines; only an alias insists on the file.
    const IniFile file = path.isEmpty() ? IniFile() : IniFile::load(path);

    ResolvedConnection resolved;
    ParamLines aliasLines;
    if (aliased) {
        if (path.isEmpty())
            throw Error(QCoreApplication::translate(
                "Engine", "Alias '%1' is not configured: no zerar-estoque/%2 in %3")
                            .arg(driverOrAlias, AliasesFileName, configDirectoriesText()));
        const QByteArray section = driverOrAlias.toUtf8();
        if (!file.hasSection(section))
            throw Error(QCoreApplication::translate(
                "Engine", "Alias '%1' is not configured: no section [%1] in '%2'")
                            .arg(driverOrAlias, path));
        const auto driver = file.value(section, "DRIVER");
        if (!driver || driver->trimmed().isEmpty())
            throw Error(QCoreApplication::translate("Engine",
                "Alias '%1' names no driver: no DRIVER line in section "
                "[%1] of '%2'")
                            .arg(driverOrAlias, path));
        resolved.driverName = QString::fromUtf8(driver->trimmed()).toUpper();
        aliasLines = linesOf(file, section, true);
    } else {
        resolved.driverName = driverOrAlias.trimmed().toUpper();
    }

    // Needs the resolved name, so it comes after both branches: an alias with DRIVER=mssql reads
    // "Driver MSSQL" here.
    const ParamLines driverLines
        = linesOf(file, driverSettingsSection(resolved.driverName).toUtf8(), false);
    // The right-hand side wins each merge: X=1 from the driver, X=2 from the alias and X=3 from
    // the program leave X=3.
    resolved.params = driverLines.mergedWith(aliasLines).mergedWith(programLines);
    return resolved;
}

} // namespace engine
