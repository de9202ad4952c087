#include "drivers/firebird_attachment.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace engine::firebird {

using servers::ServerCharset;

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
    return text.isEmpty() ? QCoreApplication::translate("Firebird", "the server gave no reason")
                          : text;
}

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

} // namespace engine::firebird
