// INTRBASE: an InterBase-compatible server (Firebird 3) through the client library's ISC API.
// Qt's QIBASE is not used: it attaches as UTF8 whatever the alias says, pads CHAR(n) to 4n
// characters and passes NUMERIC through double on the way in as well as out.
//
// Transactions: every statement and every appended row runs in a transaction of its own that
// ends before control returns (or, for a result, when its cursor ends), since the program
// starts none. A result streams under a read-only SNAPSHOT transaction, which fixes it at
// open: rows committed afterwards, our own appends included, stay out of it.
//
// Waiting: the whole attach gives up after LOGIN TIMEOUT seconds, its sockets closed by a
// watchdog where the client library's own bound (the first answer only) does not reach; every
// later call that has not returned after TIMEOUT seconds is cancelled and, if it still waits
// TIMEOUT seconds (five at most) later, its link is closed from our side by a watchdog, so that
// a network path gone silent ends in an error instead of a wait as long as TCP keeps the link.
// The program's stop (engine/stop.h) does the same at once.
#include "drivers/firebird_driver.h"

#include "core/builtin_drivers.h"
#include "drivers/client_guard.h"
#include "drivers/firebird_client.h"
#include "drivers/firebird_statement.h"
#include "drivers/server_text.h"
#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>

namespace engine {

namespace firebird {

QString attachName(const QString &serverName)
{
    const QString name = serverName.trimmed();
    if (name.isEmpty())
        throw Error(QCoreApplication::translate(
            "Firebird", "INTRBASE: no database given (SERVER NAME is empty)"));
    if (name.startsWith(QLatin1String("\\\\"))) {
        const qsizetype slash = name.indexOf(QLatin1Char('\\'), 2);
        if (slash > 2)
            return name.mid(2, slash - 2) + QLatin1Char(':') + name.mid(slash + 1);
    }
    if (name.startsWith(QLatin1String("inet://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("inet4://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("inet6://"), Qt::CaseInsensitive))
        return name;
    // A host is what stands before the first colon, when it is longer than a drive letter
    // and holds no path separator of its own ("host/3051" names a port).
    static const QRegularExpression withHost(QStringLiteral("^[^:\\\\/]{2,}(/[0-9A-Za-z_]+)?:"));
    static const QRegularExpression ipv6Host(
        QStringLiteral("^\\[[0-9A-Fa-f:.]+\\](/[0-9A-Za-z_]+)?:"));
    if (withHost.match(name).hasMatch() || ipv6Host.match(name).hasMatch())
        return name;
    return QStringLiteral("localhost:") + name;
}

int attachPort(const QString &attachName)
{
    // inet://host:port/path and host/port:path give it; with none, the default port.
    static const QRegularExpression inetPort(
        QStringLiteral("^inet[46]?://(\\[[^\\]]*\\]|[^:/]*):([0-9]+)/"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hostPort(
        QStringLiteral("^(\\[[^\\]]*\\]|[^:/\\\\]+)/([0-9]+):"));
    for (const QRegularExpression *form : { &inetPort, &hostPort }) {
        const QRegularExpressionMatch match = form->match(attachName);
        if (match.hasMatch())
            return match.captured(2).toInt();
    }
    static const QRegularExpression hostService(QStringLiteral("^[^:/]+/[^:]+:"));
    if (!attachName.startsWith(QLatin1String("inet"), Qt::CaseInsensitive)
        && hostService.match(attachName).hasMatch())
        return 0; // a service's name: its port is not known here
    return 3050;
}

} // namespace firebird

namespace {

using firebird::Attachment;
using firebird::AttachmentPtr;
using firebird::Statement;
using firebird::statusText;
using firebird::Transaction;
using servers::ListCursor;
using servers::ServerCharset;

// Rows of a statement, fetched as they are stepped through, under the transaction that
// fixed them.
class FirebirdCursor : public RowCursor
{
public:
    FirebirdCursor(const AttachmentPtr &attachment, std::unique_ptr<Transaction> transaction,
        std::unique_ptr<Statement> statement, ColumnList columns, QString subject)
        : m_attachment(attachment),
          m_transaction(std::move(transaction)),
          m_statement(std::move(statement)),
          m_columns(std::move(columns)),
          m_subject(std::move(subject))
    { }
    ~FirebirdCursor() override { finish(); }

    const ColumnList &columns() const override { return m_columns; }

    bool next() override
    {
        if (!m_statement)
            return false;
        m_attachment->refuseWhenStopping();
        const auto call = m_attachment->watch();
        ISC_STATUS_ARRAY status;
        const ISC_STATUS result = firebird::client().isc_dsql_fetch(
            status, m_statement->handle(), SQLDA_VERSION1, m_statement->output());
        if (result == 0) {
            m_row.clear();
            for (int i = 0; i < m_columns.size(); ++i)
                m_row.append(m_statement->value(m_transaction->handle(), i));
            return true;
        }
        if (result == 100) {
            finish();
            return false;
        }
        m_attachment->note(status);
        const QString text = m_attachment->reason(status);
        finish();
        const QString message = QCoreApplication::translate("Firebird", "%1 on '%2': %3")
                                    .arg(m_subject, m_attachment->name, text);
        if (stopRequested())
            throw StopError(message);
        throw Error(message);
    }

    QVariant value(int column) const override { return m_row.value(column); }

private:
    void finish()
    {
        const auto call = m_attachment->watch();
        if (m_statement) {
            ISC_STATUS_ARRAY status;
            firebird::client().isc_dsql_free_statement(status, m_statement->handle(), DSQL_close);
            m_statement.reset();
        }
        if (m_transaction) {
            ISC_STATUS_ARRAY status;
            firebird::client().isc_commit_transaction(status, m_transaction->handle());
            m_transaction.reset();
        }
    }

    AttachmentPtr m_attachment;
    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<Statement> m_statement;
    ColumnList m_columns;
    QString m_subject;
    QVariantList m_row;
};

QString quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

class FirebirdTable : public TableHandle
{
public:
    FirebirdTable(const AttachmentPtr &attachment, const QString &name)
        : m_attachment(attachment), m_name(name)
    {
        const auto call = attachment->watch();
        Transaction transaction(attachment, Transaction::ReadSnapshot);
        try {
            Statement describe(attachment, transaction.handle(), selectText());
            m_columns = describe.columns(false);
        } catch (const Error &error) {
            throwWithMessage(error,
                QCoreApplication::translate("Firebird", "cannot open table '%1' on '%2': %3")
                    .arg(name, attachment->name, error.message()));
        }
        transaction.commit(
            QCoreApplication::translate("Firebird", "cannot open table '%1'").arg(name));
    }

    const ColumnList &columns() const override { return m_columns; }

    std::unique_ptr<RowCursor> scan() override
    {
        const auto call = m_attachment->watch();
        auto transaction = std::make_unique<Transaction>(m_attachment, Transaction::ReadSnapshot);
        std::unique_ptr<Statement> statement;
        try {
            statement
                = std::make_unique<Statement>(m_attachment, transaction->handle(), selectText());
            ISC_STATUS_ARRAY status;
            if (firebird::client().isc_dsql_execute(
                    status, transaction->handle(), statement->handle(), SQLDA_VERSION1, nullptr))
                statement->throwStatus(status);
        } catch (const Error &error) {
            throwWithMessage(error,
                QCoreApplication::translate("Firebird", "cannot read table '%1' on '%2': %3")
                    .arg(m_name, m_attachment->name, error.message()));
        }
        return std::make_unique<FirebirdCursor>(m_attachment, std::move(transaction),
            std::move(statement), m_columns,
            QCoreApplication::translate("Firebird", "cannot read table '%1'").arg(m_name));
    }

    // The server gives a new row its defaults when the row is inserted, so none are known
    // here: every column reads NULL until the program sets it.
    QVariantList newRow() const override
    {
        QVariantList row;
        row.resize(m_columns.size());
        return row;
    }

    // Inserts only the columns that hold a value, so that the server's DEFAULT applies to
    // the others (Cancelado DEFAULT 'F', say); a NULL the program set is a NULL it did not.
    void append(const QVariantList &row) override
    {
        Q_ASSERT(row.size() == m_columns.size());
        QString key(m_columns.size(), QLatin1Char('0'));
        QVariantList values;
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i < row.size() && row.at(i).isValid() && !row.at(i).isNull()) {
                key[i] = QLatin1Char('1');
                values.append(row.at(i));
            }
        }
        const QString what
            = QCoreApplication::translate("Firebird", "cannot append a row to table '%1'")
                  .arg(m_name);
        const auto call = m_attachment->watch();
        Transaction transaction(m_attachment, Transaction::Write);
        try {
            Statement &insert = insertStatement(key, transaction.handle());
            insert.bind(transaction.handle(), values);
            ISC_STATUS_ARRAY status;
            if (firebird::client().isc_dsql_execute(
                    status, transaction.handle(), insert.handle(), SQLDA_VERSION1, insert.input()))
                insert.throwStatus(status);
        } catch (const Error &error) {
            throwWithMessage(error,
                QCoreApplication::translate("Firebird", "%1 on '%2': %3")
                    .arg(what, m_attachment->name, error.message()));
        }
        transaction.commit(what);
    }

private:
    QString selectText() const { return QStringLiteral("SELECT * FROM ") + quoted(m_name); }

    Statement &insertStatement(const QString &key, isc_tr_handle *transaction)
    {
        auto found = m_inserts.find(key);
        if (found != m_inserts.end())
            return *found->second;
        QStringList names;
        QStringList marks;
        for (int i = 0; i < key.size(); ++i) {
            if (key.at(i) == QLatin1Char('1')) {
                names.append(quoted(m_columns.at(i).name));
                marks.append(QStringLiteral("?"));
            }
        }
        const QString sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_name))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(m_name), names.join(QLatin1String(", ")),
                      marks.join(QLatin1String(", ")));
        auto statement = std::make_unique<Statement>(m_attachment, transaction, sql);
        Statement &result = *statement;
        m_inserts.emplace(key, std::move(statement));
        return result;
    }

    AttachmentPtr m_attachment;
    QString m_name;
    ColumnList m_columns;
    std::map<QString, std::unique_ptr<Statement>> m_inserts;
};

class FirebirdSession : public Session
{
public:
    explicit FirebirdSession(AttachmentPtr attachment) : m_attachment(std::move(attachment)) { }

    bool lost() const override { return m_attachment->gone(); }

    std::unique_ptr<TableHandle> openTable(const QString &name) override
    {
        return std::make_unique<FirebirdTable>(m_attachment, resolveTableName(name));
    }

    // The column's DEFAULT, or its domain's, as the server keeps its source text: a quoted
    // literal is the value, none or DEFAULT NULL is NULL, anything else (CURRENT_DATE, a
    // number) is left untold.
    std::optional<QVariant> storedDefault(const QString &table, const QString &column) override
    {
        auto cursor = execute(
            QStringLiteral("SELECT CAST(COALESCE(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) AS "
                           "VARCHAR(2000)) FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON "
                           "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE "
                           "TRIM(rf.RDB$RELATION_NAME) = :Tabela AND "
                           "UPPER(TRIM(rf.RDB$FIELD_NAME)) = UPPER(:Coluna)"),
            { BoundParam { QStringLiteral("Tabela"), resolveTableName(table) },
                BoundParam { QStringLiteral("Coluna"), column } });
        if (!cursor->next())
            throw Error(QCoreApplication::translate("Firebird",
                "Table '%1' has no column '%2': check that the settings name the stock "
                "system's tables")
                            .arg(table, column));
        const QVariant source = cursor->value(0);
        if (source.isNull() || !source.isValid())
            return QVariant();
        static const QRegularExpression literal(
            QStringLiteral("^\\s*DEFAULT\\s+'((?:[^']|'')*)'\\s*$"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression null(
            QStringLiteral("^\\s*DEFAULT\\s+NULL\\s*$"), QRegularExpression::CaseInsensitiveOption);
        const QString text = source.toString();
        if (const QRegularExpressionMatch m = literal.match(text); m.hasMatch())
            return m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
        if (null.match(text).hasMatch())
            return QVariant();
        return std::nullopt;
    }

    std::unique_ptr<RowCursor> execute(const QString &sql, const QList<BoundParam> &params) override
    {
        QStringList names;
        for (const BoundParam &param : params)
            names.append(param.name);
        const servers::PositionalSql positional = servers::toPositional(sql, names);
        QVariantList values;
        for (qsizetype i = 0; i < positional.names.size(); ++i) {
            const QString &name = positional.names.at(i);
            if (i < params.size() && params.at(i).name.compare(name, Qt::CaseInsensitive) == 0) {
                values.append(params.at(i).value);
                continue;
            }
            const auto found
                = std::find_if(params.cbegin(), params.cend(), [&](const BoundParam &p) {
                      return p.name.compare(name, Qt::CaseInsensitive) == 0;
                  });
            if (found == params.cend())
                throw Error(QCoreApplication::translate("Firebird", "parameter '%1' has no value")
                                .arg(name));
            values.append(found->value);
        }

        const QString what = QCoreApplication::translate("Firebird", "statement failed");
        const auto call = m_attachment->watch();
        auto transaction = std::make_unique<Transaction>(m_attachment, Transaction::ReadSnapshot);
        std::unique_ptr<Statement> statement;
        try {
            statement
                = std::make_unique<Statement>(m_attachment, transaction->handle(), positional.text);
            if (statement->parameterCount() != values.size())
                throw Error(QCoreApplication::translate("Firebird",
                    "the server counts %1 parameters, the statement "
                    "names %2")
                                .arg(statement->parameterCount())
                                .arg(values.size()));
            if (statement->returnsRows()) {
                statement->bind(transaction->handle(), values);
                ISC_STATUS_ARRAY status;
                if (firebird::client().isc_dsql_execute(status, transaction->handle(),
                        statement->handle(), SQLDA_VERSION1, statement->input()))
                    statement->throwStatus(status);
                ColumnList columns = statement->columns(true);
                return std::make_unique<FirebirdCursor>(m_attachment, std::move(transaction),
                    std::move(statement), std::move(columns), what);
            }
            // Anything else writes: a transaction of its own, committed before returning.
            transaction->commit(what);
            transaction = std::make_unique<Transaction>(m_attachment, Transaction::Write);
            statement->bind(transaction->handle(), values);
            ISC_STATUS_ARRAY status;
            QList<QVariantList> rows;
            ColumnList columns;
            if (statement->returnsOneRow()) {
                if (firebird::client().isc_dsql_execute2(status, transaction->handle(),
                        statement->handle(), SQLDA_VERSION1, statement->input(),
                        statement->output()))
                    statement->throwStatus(status);
                columns = statement->columns(true);
                QVariantList row;
                for (int i = 0; i < columns.size(); ++i)
                    row.append(statement->value(transaction->handle(), i));
                rows.append(row);
            } else if (firebird::client().isc_dsql_execute(status, transaction->handle(),
                           statement->handle(), SQLDA_VERSION1, statement->input())) {
                statement->throwStatus(status);
            }
            transaction->commit(what);
            return std::make_unique<ListCursor>(std::move(columns), std::move(rows));
        } catch (const UncertainWriteError &) {
            throw;
        } catch (const Error &error) {
            throwWithMessage(error,
                QCoreApplication::translate("Firebird", "%1 on '%2': %3")
                    .arg(what, m_attachment->name, error.message()));
        }
    }

private:
    // Unquoted names are stored upper-cased, so "Estoque" finds ESTOQUE; a table created
    // with a quoted name of that exact spelling comes first.
    QString resolveTableName(const QString &name)
    {
        auto cursor = execute(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                             "WHERE UPPER(TRIM(RDB$RELATION_NAME)) = UPPER(:Name)"),
            { BoundParam { QStringLiteral("Name"), name } });
        QStringList found;
        while (cursor->next())
            found.append(cursor->value(0).toString());
        if (found.contains(name))
            return name;
        if (found.contains(name.toUpper()))
            return name.toUpper();
        return found.isEmpty() ? name : found.first();
    }

    AttachmentPtr m_attachment;
};

void appendItem(QByteArray &dpb, char item, const QByteArray &value)
{
    dpb.append(item);
    dpb.append(char(qMin<qsizetype>(value.size(), 255)));
    dpb.append(value.left(255));
}

} // namespace

std::unique_ptr<Session> openInterbaseSession(const ParamLines &params)
{
    const QString name = firebird::attachName(params.value(QStringLiteral("SERVER NAME")));
    const QString charset = params.contains(QStringLiteral("CHARSET"))
            && !params.value(QStringLiteral("CHARSET")).trimmed().isEmpty()
        ? params.value(QStringLiteral("CHARSET"))
        : QStringLiteral("WIN1252");
    auto attachment = std::make_shared<Attachment>(name, ServerCharset(charset));
    attachment->refuseWhenStopping();
    attachment->readOnly = openModeReadOnly(params);
    const QString user = params.value(QStringLiteral("USER NAME"));
    const int loginTimeout
        = servers::seconds(params, QStringLiteral("LOGIN TIMEOUT"), 15, QStringLiteral("INTRBASE"));
    const int answerTimeout
        = servers::seconds(params, QStringLiteral("TIMEOUT"), 60, QStringLiteral("INTRBASE"));

    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    if (!user.isEmpty())
        appendItem(dpb, isc_dpb_user_name, user.toUtf8());
    appendItem(dpb, isc_dpb_lc_ctype, attachment->codec.name().toLatin1());
    // The library's own bound on the first answer; ours (below) comes first. A connect timeout
    // of 0 would make the library give up at once ("connection rejected by remote interface"),
    // so LOGIN TIMEOUT=0, no bound of ours, sends none and leaves the library its default.
    if (loginTimeout > 0) {
        const quint32 timeout = quint32(loginTimeout) + 2;
        const char timeoutBytes[4] = { char(timeout & 0xFF), char((timeout >> 8) & 0xFF),
            char((timeout >> 16) & 0xFF), char((timeout >> 24) & 0xFF) };
        appendItem(dpb, isc_dpb_connect_timeout, QByteArray(timeoutBytes, 4));
    }
    const qsizetype passwordAt = dpb.size();
    if (params.contains(QStringLiteral("PASSWORD"))) {
        // The connection keeps the password in its lines, to attach again after a lost link;
        // the copies made on the way to the client library go as soon as it has the bytes.
        QString text = params.value(QStringLiteral("PASSWORD"));
        QByteArray bytes = text.toUtf8();
        servers::wipe(text);
        appendItem(dpb, isc_dpb_password, bytes);
        servers::wipe(bytes);
    }

    ISC_STATUS_ARRAY status;
    const QByteArray path = attachment->codec.encode(name);
    ISC_STATUS result;
    bool silent = false;
    QElapsedTimer waited;
    {
        // The client library bounds only the wait for the server's first answer: a link that
        // goes silent later in the attach (the login exchange, the encryption handshake, the
        // attach itself) would be waited on as long as TCP keeps it. So the whole attach runs
        // under a watchdog that closes the sockets it opened, at LOGIN TIMEOUT or at once when
        // the program is ending; the library's own bound comes later, to leave the first word
        // to ours.
        const servers::SocketCutter sockets(firebird::attachPort(name));
        servers::CallWatchdog guard(std::chrono::seconds(loginTimeout), std::chrono::seconds(1),
            [&sockets](servers::CallWatchdog::Stage) { sockets.cut(); });
        const servers::CallWatchdog::Call call(&guard);
        waited.start();
        // The client installs handlers of its own at its first attach.
        const servers::KeepSignalHandling keep;
        result = firebird::client().isc_attach_database(status, short(path.size()),
            path.constData(), &attachment->db, short(dpb.size()), dpb.constData());
        silent = guard.actedOnCall();
    }
    // The password leaves no copy in our memory once the server has it.
    servers::wipe(dpb, passwordAt);
    if (result) {
        attachment->db = 0;
        if (stopRequested())
            throw StopError(QCoreApplication::translate(
                "Firebird", "the attach to '%1' was given up: the program is ending")
                                .arg(name));
        // The library words a server that takes the connection and never answers as
        // "connection rejected by remote interface"; what happened is the silence.
        if (silent
            || (loginTimeout > 0 && status[1] == isc_connect_reject
                && waited.elapsed() >= loginTimeout * 1000 - 500))
            throw Error(QCoreApplication::translate("Firebird",
                "cannot attach database '%1': the server did not answer within %2 seconds "
                "(LOGIN TIMEOUT of the alias); check that the server is running and that the "
                "network reaches it")
                            .arg(name)
                            .arg(loginTimeout));
        if (status[1] == isc_login)
            throw Error(
                QCoreApplication::translate("Firebird", "login refused for user '%1' on '%2': %3")
                    .arg(user, name, statusText(status)));
        throw Error(QCoreApplication::translate("Firebird", "cannot attach database '%1': %2")
                        .arg(name, statusText(status)));
    }
    Attachment *target = attachment.get();
    const auto cancel = firebird::client().fb_cancel_operation;
    const auto grace = answerTimeout > 0
        ? std::min(std::chrono::seconds(answerTimeout), std::chrono::seconds(5))
        : std::chrono::seconds(5);
    attachment->watchdog = std::make_unique<servers::CallWatchdog>(
        std::chrono::seconds(answerTimeout), grace,
        [target, cancel](servers::CallWatchdog::Stage stage) {
            // Raise asks the server to stop the request; abort closes our end of the link,
            // which ends a wait that no answer will end.
            ISC_STATUS_ARRAY ignored;
            cancel(ignored, &target->db,
                stage == servers::CallWatchdog::Stage::Cancel ? fb_cancel_raise : fb_cancel_abort);
        });
    return std::make_unique<FirebirdSession>(std::move(attachment));
}

} // namespace engine
