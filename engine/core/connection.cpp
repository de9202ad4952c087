/*
 * Holds a connection's settings and opens a driver session from them on demand. The setters only
 * store values, and throw while a live session exists; open() resolves what they stored into a
 * driver and its lines, and session() calls open() first, so using a closed connection connects
 * it. A session that reports itself lost counts as closed, and the next open() clears it away
 * before making another.
 */
#include "engine/connection.h"

#include "core/aliases.h"
#include "engine/dataset.h"
#include "engine/driver.h"
#include "engine/error.h"

#include <QCoreApplication>

namespace engine {

namespace {

QString nameOf(const QString &line)
{
    // A line without an equals sign is all name; "Open Mode = x" gives "Open Mode".
    const qsizetype equals = line.indexOf(u'=');
    return (equals < 0 ? line : line.left(equals)).trimmed();
}

bool sameName(const QString &line, const QString &name)
{
    return nameOf(line).compare(name.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

void ParamLines::add(const QString &line)
{
    m_lines.append(line);
}

void ParamLines::clear()
{
    m_lines.clear();
}

bool ParamLines::contains(const QString &name) const
{
    for (const QString &line : m_lines) {
        if (sameName(line, name))
            return true;
    }
    return false;
}

QString ParamLines::value(const QString &name) const
{
    // The first match wins, and its value is everything after the first equals sign, untrimmed:
    // "A=b=c" gives "b=c". A missing name and a line without an equals sign both give a null
    // string; contains() tells them apart.
    for (const QString &line : m_lines) {
        if (!sameName(line, name))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        return equals < 0 ? QString() : line.mid(equals + 1);
    }
    return QString();
}

ParamLines ParamLines::mergedWith(const ParamLines &overrides) const
{
    ParamLines merged = *this;
    for (const QString &line : overrides.m_lines) {
        const QString name = nameOf(line);
        bool replaced = false;
        // The index moves on only when a line stays, because removeAt shifts the next one into its
        // place. The first match is replaced where it stands and later duplicates go: A=1, B=2,
        // A=3 overridden by A=9 becomes A=9, B=2.
        for (qsizetype i = 0; i < merged.m_lines.size();) {
            if (!sameName(merged.m_lines.at(i), name)) {
                ++i;
            } else if (!replaced) {
                merged.m_lines[i++] = line;
                replaced = true;
            } else {
                merged.m_lines.removeAt(i);
            }
        }
        if (!replaced)
            merged.m_lines.append(line);
    }
    return merged;
}

Connection::Connection(const QString &databaseName) : m_databaseName(databaseName)
{ }

Connection::~Connection()
{
    close();
}

static void refuseWhileOpen(const Connection &connection, const char *what)
{
    if (!connection.connected())
        return;
    const QString subject = connection.databaseName().isEmpty() ? QStringLiteral("Connection")
                                                                : connection.databaseName();
    throw Error(
        QCoreApplication::translate("Engine", "%1: cannot change %2 while the connection is open")
            .arg(subject, QLatin1StringView(what)));
}

void Connection::setDatabaseName(const QString &name)
{
    refuseWhileOpen(*this, "DatabaseName");
    m_databaseName = name;
}

void Connection::setDriverName(const QString &name)
{
    refuseWhileOpen(*this, "DriverName");
    m_driverOrAlias = name;
    m_aliased = false;
}

void Connection::setAliasName(const QString &name)
{
    refuseWhileOpen(*this, "AliasName");
    m_driverOrAlias = name;
    m_aliased = true;
}

void Connection::setReadOnly(bool on)
{
    refuseWhileOpen(*this, "ReadOnly");
    m_readOnly = on;
}

ParamLines &Connection::editParams()
{
    // The check runs when the reference is handed out, not on each change made through it, so
    // fetch it again for every edit.
    refuseWhileOpen(*this, "Params");
    return m_params;
}

bool Connection::connected() const
{
    return m_session != nullptr && !m_session->lost();
}

void Connection::open()
{
    if (m_session && !m_session->lost())
        return;
    // A server that went away took the session with it; what was open on it is dead too.
    if (m_session)
        close();
    // A connection without driver or alias is the engine's default one, as a fresh
    // connection is.
    const QString driverOrAlias
        = m_driverOrAlias.isEmpty() && !m_aliased ? QStringLiteral("STANDARD") : m_driverOrAlias;
    if (m_aliased && driverOrAlias.trimmed().isEmpty())
        throw Error(
            QCoreApplication::translate("Engine", "%1: AliasName is empty")
                .arg(m_databaseName.isEmpty() ? QStringLiteral("Connection") : m_databaseName));
    ResolvedConnection resolved = resolveConnection(driverOrAlias, m_aliased, m_params);
    // Merged last, so it replaces an OPEN MODE line from the file or the program. m_params itself
    // is untouched, and turning ReadOnly off brings the earlier mode back at the next open.
    if (m_readOnly) {
        ParamLines readOnly;
        readOnly.add(QStringLiteral("OPEN MODE=READ ONLY"));
        resolved.params = resolved.params.mergedWith(readOnly);
    }
    // If this or the resolving above throws, m_session stays empty and a later open() starts
    // afresh.
    m_session = openSession(resolved.driverName, resolved.params);
}

void Connection::close()
{
    // Closing a data set unregisters it, so work on a copy.
    const QList<DataSet *> open = m_openDataSets;
    // Data sets close while the session object still exists; it is destroyed last.
    for (DataSet *dataSet : open)
        dataSet->close();
    m_openDataSets.clear();
    m_session.reset();
}

Session &Connection::session()
{
    open();
    // The reference is good until the next close(), including the one open() makes for a lost
    // session.
    return *m_session;
}

} // namespace engine
