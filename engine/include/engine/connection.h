#pragma once
// The named database connection: a driver or an alias, parameter lines, and the state the
// data components open through. Configuration may change only while the connection is
// closed. One Connection per database name; components find it through the pointer they are
// given, and it must outlive them.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace engine {

class DataSet;
class Session;

// NAME=VALUE lines, in the order added; names match without regard to letter case.
class ParamLines
{
public:
    void add(const QString &line); // "NAME=VALUE"; a line without '=' is a name with no value
    void clear();
    bool isEmpty() const { return m_lines.isEmpty(); }
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &name) const;
    // The value of the first line of that name; empty when there is none.
    QString value(const QString &name) const;
    // Lines of `overrides` replace the lines of the same name here; the rest are appended.
    ParamLines mergedWith(const ParamLines &overrides) const;

private:
    QStringList m_lines;
};

enum class TransIsolation { DirtyRead, ReadCommitted, RepeatableRead };

class Connection
{
public:
    explicit Connection(const QString &databaseName = QString());
    ~Connection();

    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name);

    // Driver and alias are two views of one text plus the aliased mark.
    QString driverName() const { return m_aliased ? QString() : m_driverOrAlias; }
    QString aliasName() const { return m_aliased ? m_driverOrAlias : QString(); }
    // Throw engine::Error while the connection is open.
    void setDriverName(const QString &name);
    void setAliasName(const QString &name);

    const ParamLines &params() const { return m_params; }
    // Throws engine::Error while the connection is open.
    ParamLines &editParams();

    bool loginPrompt() const { return m_loginPrompt; }
    void setLoginPrompt(bool on) { m_loginPrompt = on; }
    QString sessionName() const { return m_sessionName; }
    void setSessionName(const QString &name) { m_sessionName = name; }
    TransIsolation transIsolation() const { return m_transIsolation; }
    void setTransIsolation(TransIsolation level) { m_transIsolation = level; }
    bool keepConnection() const { return m_keepConnection; }
    void setKeepConnection(bool on) { m_keepConnection = on; }
    // A read-only connection hands its driver the line OPEN MODE=READ ONLY, over whatever
    // the alias says, and its tables refuse insert(). Throws engine::Error while open.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);

    // False also once the session has lost its link to the store (Session::lost).
    bool connected() const;
    // Resolves the alias (aliases.ini), merges the lines and opens the driver's session.
    // Throws engine::Error naming the alias, directory or server that failed; stays closed.
    // Opening an open connection does nothing; one whose session has lost its link is closed
    // first (its data sets with it) and opened anew with its current configuration.
    void open();
    // Closes the data sets open on it first (a started row is dropped), then the session.
    void close();
    // The open session, opening the connection first when it is closed.
    Session &session();

private:
    QString m_databaseName;
    QString m_driverOrAlias = QStringLiteral("STANDARD");
    bool m_aliased = false;
    ParamLines m_params;
    bool m_loginPrompt = false;
    QString m_sessionName = QStringLiteral("Default");
    TransIsolation m_transIsolation = TransIsolation::ReadCommitted;
    bool m_keepConnection = true;
    bool m_readOnly = false;
    std::unique_ptr<Session> m_session;

    // The open data sets, so that closing the connection never leaves one holding a cursor
    // of a session that is gone.
    friend class DataSet;
    QList<DataSet *> m_openDataSets;
};

} // namespace engine
