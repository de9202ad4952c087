// INTRBASE: an InterBase-compatible server (Firebird 3) through the client library's ISC API.
// Qt's QIBASE is not used: it attaches as UTF8 whatever the alias says, pads CHAR(n) to 4n
// characters and passes NUMERIC through double on the way in as well as out.
//
// Transactions: every statement and every appended row runs in a transaction of its own that
// ends before control returns (or, for a result, when its cursor ends), since the program
// starts none. A result streams under a read-only SNAPSHOT transaction, which fixes it at
// open: rows committed afterwards, our own appends included, stay out of it.
//
// Waiting: the attach gives up after LOGIN TIMEOUT seconds (the client library's connect
// timeout); every later call that has not returned after TIMEOUT seconds is cancelled and, if
// it still waits five seconds later, its link is closed from our side by a watchdog, so that a
// network path gone silent ends in an error instead of a wait as long as TCP keeps the link.
#include "engine/drivers/firebird_driver.h"

#include "engine/connection.h"
#include "engine/driver.h"
#include "engine/drivers/builtin.h"
#include "engine/drivers/client_guard.h"
#include "engine/drivers/firebird_client.h"
#include "engine/drivers/server_text.h"
#include "engine/error.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

namespace engine {

namespace firebird {

QString attachName(const QString &serverName)
{
    const QString name = serverName.trimmed();
    if (name.isEmpty())
        throw Error(QStringLiteral("INTRBASE: no database given (SERVER NAME is empty)"));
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

} // namespace firebird

namespace {

using servers::ListCursor;
using servers::ServerCharset;

constexpr short CharsetNone = 0;
constexpr short CharsetOctets = 1;

short charsetId(const QString &name)
{
    if (name == QLatin1String("WIN1252"))
        return 53;
    if (name == QLatin1String("ISO8859_1"))
        return 21;
    if (name == QLatin1String("UTF8"))
        return 4;
    return CharsetNone;
}

// The status vector's lines as the server words them, "; " between them and without the
// leading "-" of the continuation lines or a final full stop.
QString statusText(const ISC_STATUS *status)
{
    QStringList lines;
    char buffer[1024];
    const ISC_STATUS *cursor = status;
    while (firebird::client().fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        const QByteArray bytes(buffer);
        QString line = QString::fromUtf8(bytes);
        if (line.contains(QChar::ReplacementCharacter))
            line = ServerCharset(QStringLiteral("WIN1252")).decode(bytes);
        while (line.startsWith(QLatin1Char('-')))
            line.remove(0, 1);
        line = line.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    QString text = lines.join(QLatin1String("; "));
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("the server gave no reason") : text;
}

// Whether the status vector says the attachment itself is gone: the network link broke, the
// server or the database was shut down, or the handle is no longer valid. Any code of the
// vector counts, since the client library often puts the network code second, under a
// generic first line.
bool attachmentLost(const ISC_STATUS *status)
{
    static const ISC_STATUS lostCodes[] = { isc_network_error, isc_net_read_err, isc_net_write_err,
        isc_lost_db_connection, isc_conn_lost, isc_shutdown, isc_att_shutdown, isc_bad_db_handle };
    for (int i = 0; i < ISC_STATUS_LENGTH - 1 && status[i] != isc_arg_end;) {
        if (status[i] == isc_arg_gds
            && std::find(std::begin(lostCodes), std::end(lostCodes), status[i + 1])
                != std::end(lostCodes))
            return true;
        i += status[i] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// The attachment, shared by the session, its tables and its cursors, so that a cursor left
// over by a caller never points at a detached database.
struct Attachment
{
    isc_db_handle db = 0;
    QString name; // as the messages name it: "host:path"
    ServerCharset codec;
    short charset = CharsetNone;
    // Set by the first failure that says the link is gone; the connection then opens a new
    // attachment on its next use instead of failing on this one for good.
    bool lost = false;
    // Bounds every call after the attach; null when TIMEOUT is 0.
    std::unique_ptr<servers::CallWatchdog> watchdog;
    // OPEN MODE=READ ONLY: no transaction that may write is started.
    bool readOnly = false;

    Attachment(const QString &attachName, const ServerCharset &textCodec)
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
        if (watchdog && watchdog->actedOnCall())
            return QStringLiteral("the server did not answer within %1 seconds")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(watchdog->limit()).count());
        return statusText(status);
    }

    [[noreturn]] void raise(const QString &what, const ISC_STATUS *status)
    {
        note(status);
        throw Error(QStringLiteral("%1 on '%2': %3").arg(what, name, reason(status)));
    }
};
using AttachmentPtr = std::shared_ptr<Attachment>;

class Transaction
{
public:
    enum Mode { ReadSnapshot, Write };

    Transaction(const AttachmentPtr &attachment, Mode mode) : m_attachment(attachment)
    {
        if (mode == Write && attachment->readOnly)
            throw Error(
                QStringLiteral("'%1' is open read-only: nothing is written").arg(attachment->name));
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
            attachment->raise(QStringLiteral("cannot start a transaction"), status);
    }
    ~Transaction() { rollback(); }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    isc_tr_handle *handle() { return &m_handle; }
    void commit(const QString &what)
    {
        ISC_STATUS_ARRAY status;
        if (m_handle && firebird::client().isc_commit_transaction(status, &m_handle))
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
    isc_tr_handle m_handle = 0;
};

// An XSQLDA of room for `count` variables, with a buffer for their values.
class Sqlda
{
public:
    explicit Sqlda(int count = 0) { resize(count); }
    XSQLDA *get() { return reinterpret_cast<XSQLDA *>(m_storage.data()); }
    const XSQLDA *get() const { return reinterpret_cast<const XSQLDA *>(m_storage.data()); }
    XSQLVAR &at(int i) { return get()->sqlvar[i]; }
    const XSQLVAR &at(int i) const { return get()->sqlvar[i]; }
    int count() const { return get()->sqld; }
    int room() const { return get()->sqln; }

    void resize(int count)
    {
        const int n = qMax(count, 1);
        m_storage.assign((XSQLDA_LENGTH(n) + sizeof(double) - 1) / sizeof(double), 0.0);
        get()->version = SQLDA_VERSION1;
        get()->sqln = short(n);
        get()->sqld = 0;
    }

    // Points every variable at room of its own in one buffer, each with a null indicator.
    void allocate()
    {
        size_t size = 0;
        std::vector<size_t> offsets;
        for (int i = 0; i < count(); ++i) {
            XSQLVAR &var = at(i);
            size = (size + 7) & ~size_t(7);
            offsets.push_back(size);
            size
                += (var.sqltype & ~1) == SQL_VARYING ? var.sqllen + 2 : qMax<size_t>(var.sqllen, 8);
        }
        m_data.assign(size / 8 + 1, 0);
        m_nulls.assign(size_t(qMax(count(), 1)), 0);
        for (int i = 0; i < count(); ++i) {
            XSQLVAR &var = at(i);
            var.sqltype |= 1;
            var.sqldata = reinterpret_cast<char *>(m_data.data()) + offsets[i];
            var.sqlind = &m_nulls[i];
        }
    }

private:
    std::vector<double> m_storage;
    std::vector<quint64> m_data;
    std::vector<short> m_nulls;
};

// ISC_DATE counts days from 17 November 1858; ISC_TIME tenths of milliseconds from midnight.
const QDate DateBase(1858, 11, 17);

QDate toDate(ISC_DATE value)
{
    return DateBase.addDays(value);
}
QTime toTime(ISC_TIME value)
{
    return QTime::fromMSecsSinceStartOfDay(int(value / 10));
}
ISC_DATE fromDate(const QDate &date)
{
    return ISC_DATE(DateBase.daysTo(date));
}
ISC_TIME fromTime(const QTime &time)
{
    return ISC_TIME(time.msecsSinceStartOfDay()) * 10;
}

double scaled(qint64 value, short scale)
{
    // Dividing by an exact power of ten rounds once, to the double nearest the decimal.
    return scale < 0 ? double(value) / std::pow(10.0, -scale)
                     : double(value) * std::pow(10.0, scale);
}

// One prepared statement with its output and input descriptions.
class Statement
{
public:
    Statement(const AttachmentPtr &attachment, isc_tr_handle *transaction, const QString &sql)
        : m_attachment(attachment)
    {
        ISC_STATUS_ARRAY status;
        if (firebird::client().isc_dsql_allocate_statement(status, &attachment->db, &m_handle))
            throwStatus(status);
        const QByteArray text = attachment->codec.encode(sql);
        m_out.resize(16);
        if (firebird::client().isc_dsql_prepare(
                status, transaction, &m_handle, 0, text.constData(), SQL_DIALECT_V6, m_out.get()))
            throwStatus(status);
        if (m_out.count() > m_out.room()) {
            const int n = m_out.count();
            m_out.resize(n);
            if (firebird::client().isc_dsql_describe(
                    status, &m_handle, SQLDA_VERSION1, m_out.get()))
                throwStatus(status);
        }
        m_in.resize(16);
        if (firebird::client().isc_dsql_describe_bind(
                status, &m_handle, SQLDA_VERSION1, m_in.get()))
            throwStatus(status);
        if (m_in.count() > m_in.room()) {
            const int n = m_in.count();
            m_in.resize(n);
            if (firebird::client().isc_dsql_describe_bind(
                    status, &m_handle, SQLDA_VERSION1, m_in.get()))
                throwStatus(status);
        }
        m_out.allocate();

        const char item = isc_info_sql_stmt_type;
        char info[16];
        if (firebird::client().isc_dsql_sql_info(status, &m_handle, 1, &item, sizeof info, info))
            throwStatus(status);
        if (info[0] == isc_info_sql_stmt_type) {
            const short length = short(firebird::client().isc_vax_integer(info + 1, 2));
            m_type = int(firebird::client().isc_vax_integer(info + 3, length));
        }
    }
    ~Statement()
    {
        if (m_handle) {
            ISC_STATUS_ARRAY status;
            firebird::client().isc_dsql_free_statement(status, &m_handle, DSQL_drop);
        }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool returnsRows() const
    {
        return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
    }
    bool returnsOneRow() const
    {
        return m_type == isc_info_sql_stmt_exec_procedure && m_out.count() > 0;
    }
    int parameterCount() const { return m_in.count(); }

    ColumnList columns(bool aliases) const
    {
        ColumnList list;
        for (int i = 0; i < m_out.count(); ++i) {
            const XSQLVAR &var = m_out.at(i);
            ColumnInfo column;
            column.name = aliases && var.aliasname_length > 0
                ? m_attachment->codec.decode(QByteArray(var.aliasname, var.aliasname_length))
                : m_attachment->codec.decode(QByteArray(var.sqlname, var.sqlname_length));
            const short scale = var.sqlscale;
            switch (var.sqltype & ~1) {
            case SQL_TEXT:
            case SQL_VARYING:
                if ((var.sqlsubtype & 0xFF) == CharsetOctets) {
                    column.kind = ColumnKind::Bytes;
                    column.size = var.sqllen;
                } else {
                    column.kind = ColumnKind::String;
                    column.size = var.sqllen / m_attachment->codec.maxBytesPerChar();
                }
                break;
            case SQL_SHORT:
                column.kind = scale < 0 ? ColumnKind::Float : ColumnKind::SmallInt;
                break;
            case SQL_LONG:
            case SQL_INT64:
                column.kind = scale < 0 ? ColumnKind::Float : ColumnKind::Integer;
                break;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                column.kind = ColumnKind::Float;
                break;
            case SQL_TYPE_DATE:
                column.kind = ColumnKind::Date;
                break;
            case SQL_TYPE_TIME:
                column.kind = ColumnKind::Time;
                break;
            case SQL_TIMESTAMP:
                column.kind = ColumnKind::DateTime;
                break;
            case SQL_BOOLEAN:
                column.kind = ColumnKind::Boolean;
                break;
            case SQL_BLOB:
                column.kind = var.sqlsubtype == 1 ? ColumnKind::Memo : ColumnKind::Blob;
                break;
            default:
                throw Error(QStringLiteral("column '%1' on '%2' has a type the driver cannot "
                                           "read (Firebird type %3)")
                                .arg(column.name, m_attachment->name)
                                .arg(var.sqltype & ~1));
            }
            list.append(column);
        }
        return list;
    }

    // Fills the input variables from `values`, one per parameter.
    void bind(isc_tr_handle *transaction, const QVariantList &values)
    {
        Q_ASSERT(values.size() == m_in.count());
        m_inData.assign(values.size(), {});
        m_inNulls.assign(size_t(qMax(m_in.count(), 1)), 0);
        for (int i = 0; i < m_in.count(); ++i) {
            XSQLVAR &var = m_in.at(i);
            const int described = var.sqltype & ~1;
            const QVariant &value = values.at(i);
            QByteArray &data = m_inData[i];
            var.sqlind = &m_inNulls[i];
            var.sqltype = short(described | 1);
            if (!value.isValid() || value.isNull()) {
                m_inNulls[i] = -1;
                data.fill(0, qMax<int>(var.sqllen, 8) + 2);
                var.sqldata = data.data();
                continue;
            }
            const bool toText = described == SQL_TEXT || described == SQL_VARYING;
            auto setText = [&](const QByteArray &bytes, short charset) {
                if (bytes.size() > 32765)
                    throw Error(QStringLiteral("text parameter %1 on '%2' is longer than "
                                               "32765 bytes")
                                    .arg(i + 1)
                                    .arg(m_attachment->name));
                data = bytes;
                var.sqltype = SQL_TEXT | 1;
                var.sqlsubtype = charset;
                var.sqlscale = 0;
                var.sqllen = short(bytes.size());
            };
            auto setFixed = [&](short type, const void *bytes, short size) {
                data = QByteArray(static_cast<const char *>(bytes), size);
                var.sqltype = short(type | 1);
                var.sqlscale = 0;
                var.sqlsubtype = 0;
                var.sqllen = size;
            };
            if (described == SQL_BLOB) {
                const QByteArray bytes = value.typeId() == QMetaType::QByteArray
                    ? value.toByteArray()
                    : m_attachment->codec.encode(value.toString());
                const ISC_QUAD id = writeBlob(transaction, bytes);
                data = QByteArray(reinterpret_cast<const char *>(&id), sizeof id);
                var.sqllen = sizeof id;
            } else {
                switch (value.typeId()) {
                case QMetaType::QString:
                case QMetaType::QChar:
                    setText(m_attachment->codec.encode(value.toString()), m_attachment->charset);
                    break;
                case QMetaType::QByteArray:
                    setText(
                        value.toByteArray(), toText ? short(var.sqlsubtype & 0xFF) : CharsetOctets);
                    break;
                case QMetaType::Double:
                case QMetaType::Float: {
                    const double number = value.toDouble();
                    setFixed(SQL_DOUBLE, &number, sizeof number);
                    break;
                }
                case QMetaType::Bool: {
                    const char flag = value.toBool() ? 1 : 0;
                    setFixed(SQL_BOOLEAN, &flag, 1);
                    break;
                }
                case QMetaType::QDate: {
                    const ISC_DATE date = fromDate(value.toDate());
                    setFixed(SQL_TYPE_DATE, &date, sizeof date);
                    break;
                }
                case QMetaType::QTime: {
                    const ISC_TIME time = fromTime(value.toTime());
                    setFixed(SQL_TYPE_TIME, &time, sizeof time);
                    break;
                }
                case QMetaType::QDateTime: {
                    // Zone-less: the date and the time as they read.
                    const QDateTime dateTime = value.toDateTime();
                    ISC_TIMESTAMP stamp;
                    stamp.timestamp_date = fromDate(dateTime.date());
                    stamp.timestamp_time = fromTime(dateTime.time());
                    setFixed(SQL_TIMESTAMP, &stamp, sizeof stamp);
                    break;
                }
                default:
                    if (value.canConvert<qint64>() && value.typeId() != QMetaType::QVariantList) {
                        bool ok = false;
                        const qint64 number = value.toLongLong(&ok);
                        if (ok) {
                            setFixed(SQL_INT64, &number, sizeof number);
                            break;
                        }
                    }
                    throw Error(
                        QStringLiteral("parameter %1 on '%2' is of a type the driver "
                                       "cannot send (%3)")
                            .arg(i + 1)
                            .arg(m_attachment->name, QString::fromLatin1(value.typeName())));
                }
            }
            var.sqldata = data.data();
        }
    }

    XSQLDA *input() { return m_in.count() > 0 ? m_in.get() : nullptr; }
    XSQLDA *output() { return m_out.get(); }
    isc_stmt_handle *handle() { return &m_handle; }

    QVariant value(isc_tr_handle *transaction, int column) const
    {
        const XSQLVAR &var = m_out.at(column);
        if (*var.sqlind < 0)
            return QVariant();
        const char *data = var.sqldata;
        switch (var.sqltype & ~1) {
        case SQL_TEXT: {
            QByteArray bytes(data, var.sqllen);
            if ((var.sqlsubtype & 0xFF) == CharsetOctets)
                return bytes;
            // The transport pads CHAR(n) to its full length; the value never held the blanks.
            qsizetype end = bytes.size();
            while (end > 0 && bytes.at(end - 1) == ' ')
                --end;
            bytes.truncate(end);
            return m_attachment->codec.decode(bytes);
        }
        case SQL_VARYING: {
            short length;
            std::memcpy(&length, data, sizeof length);
            const QByteArray bytes(data + 2, length);
            if ((var.sqlsubtype & 0xFF) == CharsetOctets)
                return bytes;
            return m_attachment->codec.decode(bytes);
        }
        case SQL_SHORT: {
            short number;
            std::memcpy(&number, data, sizeof number);
            return var.sqlscale < 0 ? QVariant(scaled(number, var.sqlscale))
                                    : QVariant(qint64(number));
        }
        case SQL_LONG: {
            ISC_LONG number;
            std::memcpy(&number, data, sizeof number);
            return var.sqlscale < 0 ? QVariant(scaled(number, var.sqlscale))
                                    : QVariant(qint64(number));
        }
        case SQL_INT64: {
            ISC_INT64 number;
            std::memcpy(&number, data, sizeof number);
            return var.sqlscale < 0 ? QVariant(scaled(number, var.sqlscale))
                                    : QVariant(qint64(number));
        }
        case SQL_FLOAT: {
            float number;
            std::memcpy(&number, data, sizeof number);
            return double(number);
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double number;
            std::memcpy(&number, data, sizeof number);
            return number;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE date;
            std::memcpy(&date, data, sizeof date);
            return toDate(date);
        }
        case SQL_TYPE_TIME: {
            ISC_TIME time;
            std::memcpy(&time, data, sizeof time);
            return toTime(time);
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP stamp;
            std::memcpy(&stamp, data, sizeof stamp);
            return QDateTime(toDate(stamp.timestamp_date), toTime(stamp.timestamp_time), Qt::UTC);
        }
        case SQL_BOOLEAN:
            return bool(*data);
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, data, sizeof id);
            const QByteArray bytes = readBlob(transaction, id);
            if (var.sqlsubtype == 1)
                return m_attachment->codec.decode(bytes);
            return bytes;
        }
        }
        return QVariant();
    }

    [[noreturn]] void throwStatus(const ISC_STATUS *status) const
    {
        m_attachment->note(status);
        throw Error(m_attachment->reason(status));
    }

private:
    ISC_QUAD writeBlob(isc_tr_handle *transaction, const QByteArray &bytes)
    {
        ISC_STATUS_ARRAY status;
        isc_blob_handle blob = 0;
        ISC_QUAD id {};
        if (firebird::client().isc_create_blob2(
                status, &m_attachment->db, transaction, &blob, &id, 0, nullptr))
            throwStatus(status);
        for (qsizetype at = 0; at < bytes.size(); at += 32768) {
            const auto size = ushort(qMin<qsizetype>(32768, bytes.size() - at));
            if (firebird::client().isc_put_segment(status, &blob, size, bytes.constData() + at)) {
                ISC_STATUS_ARRAY ignored;
                firebird::client().isc_cancel_blob(ignored, &blob);
                throwStatus(status);
            }
        }
        if (firebird::client().isc_close_blob(status, &blob))
            throwStatus(status);
        return id;
    }

    QByteArray readBlob(isc_tr_handle *transaction, ISC_QUAD id) const
    {
        ISC_STATUS_ARRAY status;
        isc_blob_handle blob = 0;
        if (firebird::client().isc_open_blob2(
                status, &m_attachment->db, transaction, &blob, &id, 0, nullptr))
            m_attachment->raise(QStringLiteral("cannot read a blob"), status);
        QByteArray bytes;
        char segment[32768];
        for (;;) {
            unsigned short length = 0;
            const ISC_STATUS result = firebird::client().isc_get_segment(
                status, &blob, &length, sizeof segment, segment);
            if (result == 0 || result == isc_segment) {
                bytes.append(segment, length);
                continue;
            }
            if (result == isc_segstr_eof)
                break;
            ISC_STATUS_ARRAY ignored;
            firebird::client().isc_close_blob(ignored, &blob);
            m_attachment->raise(QStringLiteral("cannot read a blob"), status);
        }
        firebird::client().isc_close_blob(status, &blob);
        return bytes;
    }

    AttachmentPtr m_attachment;
    isc_stmt_handle m_handle = 0;
    Sqlda m_out;
    Sqlda m_in;
    int m_type = 0;
    std::vector<QByteArray> m_inData;
    std::vector<short> m_inNulls;
};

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
        throw Error(QStringLiteral("%1 on '%2': %3").arg(m_subject, m_attachment->name, text));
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
            throw Error(QStringLiteral("cannot open table '%1' on '%2': %3")
                            .arg(name, attachment->name, error.message()));
        }
        transaction.commit(QStringLiteral("cannot open table '%1'").arg(name));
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
            throw Error(QStringLiteral("cannot read table '%1' on '%2': %3")
                            .arg(m_name, m_attachment->name, error.message()));
        }
        return std::make_unique<FirebirdCursor>(m_attachment, std::move(transaction),
            std::move(statement), m_columns, QStringLiteral("cannot read table '%1'").arg(m_name));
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
        const QString what = QStringLiteral("cannot append a row to table '%1'").arg(m_name);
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
            throw Error(
                QStringLiteral("%1 on '%2': %3").arg(what, m_attachment->name, error.message()));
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
                throw Error(QStringLiteral("parameter '%1' has no value").arg(name));
            values.append(found->value);
        }

        const QString what = QStringLiteral("statement failed");
        const auto call = m_attachment->watch();
        auto transaction = std::make_unique<Transaction>(m_attachment, Transaction::ReadSnapshot);
        std::unique_ptr<Statement> statement;
        try {
            statement
                = std::make_unique<Statement>(m_attachment, transaction->handle(), positional.text);
            if (statement->parameterCount() != values.size())
                throw Error(QStringLiteral("the server counts %1 parameters, the statement "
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
        } catch (const Error &error) {
            throw Error(
                QStringLiteral("%1 on '%2': %3").arg(what, m_attachment->name, error.message()));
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

// A whole number of seconds from an alias line, `byDefault` when there is none.
int seconds(const ParamLines &params, const QString &name, int byDefault)
{
    const QString text = params.value(name).trimmed();
    if (text.isEmpty())
        return byDefault;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        throw Error(QStringLiteral("INTRBASE: %1 '%2' is not a number of seconds").arg(name, text));
    return value;
}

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
    attachment->readOnly = openModeReadOnly(params);
    const QString user = params.value(QStringLiteral("USER NAME"));
    const int loginTimeout = seconds(params, QStringLiteral("LOGIN TIMEOUT"), 15);
    const int answerTimeout = seconds(params, QStringLiteral("TIMEOUT"), 60);

    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    if (!user.isEmpty())
        appendItem(dpb, isc_dpb_user_name, user.toUtf8());
    appendItem(dpb, isc_dpb_lc_ctype, attachment->codec.name().toLatin1());
    // A server that takes the connection and never answers fails within this many seconds.
    const quint32 timeout = quint32(loginTimeout);
    const char timeoutBytes[4] = { char(timeout & 0xFF), char((timeout >> 8) & 0xFF),
        char((timeout >> 16) & 0xFF), char((timeout >> 24) & 0xFF) };
    appendItem(dpb, isc_dpb_connect_timeout, QByteArray(timeoutBytes, 4));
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
    {
        // The client installs handlers of its own at its first attach.
        const servers::KeepSignalHandling keep;
        result = firebird::client().isc_attach_database(status, short(path.size()),
            path.constData(), &attachment->db, short(dpb.size()), dpb.constData());
    }
    // The password leaves no copy in our memory once the server has it.
    servers::wipe(dpb, passwordAt);
    if (result) {
        attachment->db = 0;
        if (status[1] == isc_login)
            throw Error(QStringLiteral("login refused for user '%1' on '%2': %3")
                            .arg(user, name, statusText(status)));
        throw Error(
            QStringLiteral("cannot attach database '%1': %2").arg(name, statusText(status)));
    }
    if (answerTimeout > 0) {
        Attachment *target = attachment.get();
        const auto cancel = firebird::client().fb_cancel_operation;
        attachment->watchdog
            = std::make_unique<servers::CallWatchdog>(std::chrono::seconds(answerTimeout),
                std::chrono::seconds(5), [target, cancel](servers::CallWatchdog::Stage stage) {
                    // Raise asks the server to stop the request; abort closes our end of the link,
                    // which ends a wait that no answer will end.
                    ISC_STATUS_ARRAY ignored;
                    cancel(ignored, &target->db,
                        stage == servers::CallWatchdog::Stage::Cancel ? fb_cancel_raise
                                                                      : fb_cancel_abort);
                });
    }
    return std::make_unique<FirebirdSession>(std::move(attachment));
}

} // namespace engine
