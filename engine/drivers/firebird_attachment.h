#pragma once
// The INTRBASE driver's attachment and transactions: the handles every statement runs under,
// and how the server's status vectors become messages. Private to the driver's files; an
// attachment is shared (AttachmentPtr) by the session, its tables and its cursors.
#include "drivers/client_guard.h"
#include "drivers/firebird_client.h"
#include "drivers/server_text.h"
#include "engine/error.h"
#include "engine/stop.h"

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <memory>

namespace engine::firebird {

constexpr short CharsetNone = 0;
constexpr short CharsetOctets = 1;

// The character set id of a server character set's name; CharsetNone for one it does not know.
short charsetId(const QString &name);

// The status vector's lines as the server words them, "; " between them and without the
// leading "-" of the continuation lines or a final full stop.
QString statusText(const ISC_STATUS *status);

// Whether the status vector says the attachment itself is gone: the network link broke, the
// server or the database was shut down, or the handle is no longer valid. Any code of the
// vector counts, since the client library often puts the network code second, under a
// generic first line.
bool attachmentLost(const ISC_STATUS *status);

// The attachment, shared by the session, its tables and its cursors, so that a cursor left
// over by a caller never points at a detached database.
struct Attachment
{
    isc_db_handle db = 0;
    QString name; // as the messages name it: "host:path"
    servers::ServerCharset codec;
    short charset = CharsetNone;
    // Set by the first failure that says the link is gone; the connection then opens a new
    // attachment on its next use instead of failing on this one for good.
    bool lost = false;
    // Bounds every call after the attach (by TIMEOUT, when it is not 0) and cuts the call under
    // way short when the program is ending.
    std::unique_ptr<servers::CallWatchdog> watchdog;
    // OPEN MODE=READ ONLY: no transaction that may write is started.
    bool readOnly = false;

    Attachment(const QString &attachName, const servers::ServerCharset &textCodec)
        : name(attachName), codec(textCodec), charset(charsetId(textCodec.name()))
    { }
    ~Attachment()
    {
        if (db) {
            // Nothing is left to commit: a server that does not answer is not waited for long.
            const servers::CallWatchdog::Call call(watchdog.get(), std::chrono::seconds(5));
            ISC_STATUS_ARRAY status;
            firebird::client().isc_detach_database(status, &db);
        }
    }
    Attachment(const Attachment &) = delete;
    Attachment &operator=(const Attachment &) = delete;

    // One call to the server as the watchdog bounds it.
    servers::CallWatchdog::Call watch() { return servers::CallWatchdog::Call(watchdog.get()); }

    // A call the watchdog had to stop may have left a cancel behind for the next one.
    bool gone() const { return lost || (watchdog && watchdog->everActed()); }

    void note(const ISC_STATUS *status)
    {
        if (attachmentLost(status))
            lost = true;
    }

    // The server's text, or why the watchdog stopped the call.
    QString reason(const ISC_STATUS *status) const
    {
        if (watchdog && watchdog->actedOnCall()) {
            if (stopRequested())
                return QCoreApplication::translate(
                    "Firebird", "the call was cut short: the program is ending");
            return QCoreApplication::translate(
                "Firebird", "the server did not answer within %1 seconds")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(watchdog->limit()).count());
        }
        return statusText(status);
    }

    // What a failed call says, as the kind of failure it is: once the program is ending,
    // every failure is the stop's.
    [[noreturn]] void raise(const QString &what, const ISC_STATUS *status)
    {
        note(status);
        const QString message = QCoreApplication::translate("Firebird", "%1 on '%2': %3")
                                    .arg(what, name, reason(status));
        if (stopRequested())
            throw StopError(message);
        throw Error(message);
    }

    // Refuses a new call once the program is ending.
    void refuseWhenStopping() const
    {
        if (stopRequested())
            throw StopError(QCoreApplication::translate(
                "Firebird", "'%1': nothing more is asked of the server: the program is ending")
                                .arg(name));
    }
};
using AttachmentPtr = std::shared_ptr<Attachment>;

class Transaction
{
public:
    enum Mode { ReadSnapshot, Write };

    Transaction(const AttachmentPtr &attachment, Mode mode) : m_attachment(attachment), m_mode(mode)
    {
        attachment->refuseWhenStopping();
        if (mode == Write && attachment->readOnly)
            throw Error(QCoreApplication::translate(
                "Firebird", "'%1' is open read-only: nothing is written")
                            .arg(attachment->name));
        static const char readTpb[]
            = { isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait };
        // Appends wait a while for a row another writer holds, then give the server's
        // lock-conflict error rather than hang.
        static const char writeTpb[] = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
            isc_tpb_rec_version, isc_tpb_wait, isc_tpb_lock_timeout, 4, 30, 0, 0, 0 };
        const char *tpb = mode == ReadSnapshot ? readTpb : writeTpb;
        const short size = mode == ReadSnapshot ? sizeof readTpb : sizeof writeTpb;
        ISC_STATUS_ARRAY status;
        if (firebird::client().isc_start_transaction(
                status, &m_handle, 1, &attachment->db, size, tpb))
            attachment->raise(
                QCoreApplication::translate("Firebird", "cannot start a transaction"), status);
    }
    ~Transaction() { rollback(); }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    isc_tr_handle *handle() { return &m_handle; }
    // A write whose commit got no answer, the link lost or the call cut short, may have been
    // stored: that is an UncertainWriteError, since only reading again tells.
    void commit(const QString &what)
    {
        ISC_STATUS_ARRAY status;
        if (!m_handle || !firebird::client().isc_commit_transaction(status, &m_handle))
            return;
        m_attachment->note(status);
        const bool unanswered = m_attachment->lost
            || (m_attachment->watchdog && m_attachment->watchdog->actedOnCall());
        if (m_mode == Write && unanswered)
            throw UncertainWriteError(QStringLiteral("%1 on '%2': %3")
                                          .arg(what, m_attachment->name,
                                              QCoreApplication::translate("Firebird",
                                                  "the answer to the commit was lost, so the row "
                                                  "may have been stored (%1)")
                                                  .arg(m_attachment->reason(status))));
        m_attachment->raise(what, status);
    }
    void rollback()
    {
        if (m_handle) {
            ISC_STATUS_ARRAY status;
            if (firebird::client().isc_rollback_transaction(status, &m_handle))
                m_handle = 0;
        }
    }

private:
    AttachmentPtr m_attachment;
    Mode m_mode;
    isc_tr_handle m_handle = 0;
};

} // namespace engine::firebird
