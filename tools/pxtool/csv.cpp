#include "tools/pxtool/csv.h"

#include "engine/error.h"
#include "engine/paradox/codec.h"

#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QStringDecoder>
#include <QTime>

namespace pxtool::csv {

QByteArray quote(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r')
        || bytes.contains('\n')) {
        bytes.replace("\"", "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

QByteArray formatValue(const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return quote(value.toString());
    case QMetaType::Double:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QByteArray::number(value.toLongLong());
    case QMetaType::Bool:
        return value.toBool() ? "T" : "F";
    case QMetaType::QDate:
        return engine::paradox::isoDate(value.toDate()).toLatin1();
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        return (engine::paradox::isoDate(dateTime.date()) + QLatin1Char(' ')
            + dateTime.time().toString(QStringLiteral("HH:mm:ss.zzz")))
            .toLatin1();
    }
    case QMetaType::QByteArray:
        return value.toByteArray().toHex();
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<engine::Decimal>())
        return value.value<engine::Decimal>().text.toLatin1();
    return quote(value.toString());
}

QByteArray formatLine(const QList<QByteArray> &fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += fields.at(i);
    }
    line += "\r\n";
    return line;
}

void writeRows(const QStringList &names, const std::function<bool()> &next,
    const std::function<QVariant(int)> &value, const std::function<void(const QByteArray &)> &write)
{
    QList<QByteArray> line;
    line.reserve(names.size());
    for (const QString &name : names)
        line.append(quote(name));
    QByteArray out = formatLine(line);
    while (next()) {
        line.clear();
        for (int i = 0; i < names.size(); ++i)
            line.append(formatValue(value(i)));
        out += formatLine(line);
        if (out.size() > 1 << 16) {
            write(out);
            out.clear();
        }
    }
    write(out);
}

Reader::Reader(QIODevice *device) : m_device(device)
{ }

bool Reader::next(QList<Field> &fields)
{
    fields.clear();
    QByteArray raw;
    char c = 0;
    if (!m_device->getChar(&c))
        return false;
    m_recordLine = m_line;

    QList<QByteArray> texts;
    QList<bool> quoted;
    bool inQuotes = false;
    bool wasQuoted = false;
    bool afterQuote = false;
    auto finishField = [&]() {
        texts.append(raw);
        quoted.append(wasQuoted);
        raw.clear();
        wasQuoted = false;
        afterQuote = false;
    };
    for (bool more = true; more; more = m_device->getChar(&c)) {
        if (inQuotes) {
            if (c == '"') {
                char following = 0;
                if (m_device->peek(&following, 1) == 1 && following == '"') {
                    m_device->getChar(&following);
                    raw += '"';
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                if (c == '\n')
                    ++m_line;
                raw += c;
            }
            continue;
        }
        if (c == ',') {
            finishField();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r') {
                char following = 0;
                if (m_device->peek(&following, 1) == 1 && following == '\n')
                    m_device->getChar(&following);
            }
            ++m_line;
            break;
        } else if (c == '"' && raw.isEmpty() && !wasQuoted) {
            inQuotes = true;
            wasQuoted = true;
        } else if (afterQuote) {
            throw engine::Error(QStringLiteral("line %1: text after the closing quote of field %2")
                                    .arg(m_recordLine)
                                    .arg(texts.size() + 1));
        } else {
            raw += c;
        }
    }
    if (inQuotes)
        throw engine::Error(QStringLiteral("line %1: quoted field %2 is not closed")
                                .arg(m_recordLine)
                                .arg(texts.size() + 1));
    finishField();

    for (qsizetype i = 0; i < texts.size(); ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        Field field;
        field.text = decoder(texts.at(i));
        if (decoder.hasError())
            throw engine::Error(
                QStringLiteral("line %1: field %2 is not UTF-8 text").arg(m_recordLine).arg(i + 1));
        field.quoted = quoted.at(i);
        fields.append(field);
    }
    return true;
}

QVariant parseValue(const Field &field, engine::ColumnKind kind)
{
    using engine::ColumnKind;
    if (field.isNull())
        return {};
    const QString &text = field.text;
    auto bad = [&](const char *what) {
        return engine::Error(QStringLiteral("'%1' is not %2").arg(text, QLatin1String(what)));
    };
    switch (kind) {
    case ColumnKind::String:
    case ColumnKind::Memo:
        return text;
    case ColumnKind::SmallInt:
    case ColumnKind::Integer:
    case ColumnKind::AutoInc: {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (!ok)
            throw bad("a whole number");
        return number;
    }
    case ColumnKind::Float:
    case ColumnKind::Currency: {
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            throw bad("a number");
        return number;
    }
    case ColumnKind::BCD: {
        bool ok = false;
        text.toDouble(&ok);
        if (!ok)
            throw bad("a decimal number");
        return QVariant::fromValue(engine::Decimal { text });
    }
    case ColumnKind::Boolean:
        if (text == QLatin1String("T"))
            return true;
        if (text == QLatin1String("F"))
            return false;
        throw bad("T or F");
    case ColumnKind::Date: {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid() || text.size() != 10)
            throw bad("a date (YYYY-MM-DD)");
        return date;
    }
    case ColumnKind::Time: {
        const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz"));
        if (!time.isValid())
            throw bad("a time (HH:MM:SS.mmm)");
        return time;
    }
    case ColumnKind::DateTime: {
        // Date and time apart, so no local-time rule can move a zone-less value.
        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
        const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss.zzz"));
        if (text.size() != 23 || text.at(10) != QLatin1Char(' ') || !date.isValid()
            || !time.isValid())
            throw bad("a timestamp (YYYY-MM-DD HH:MM:SS.mmm)");
        return QDateTime(date, time, Qt::UTC);
    }
    case ColumnKind::Bytes:
    case ColumnKind::FmtMemo:
    case ColumnKind::Blob:
    case ColumnKind::Graphic:
    case ColumnKind::Ole: {
        if (text.size() % 2 != 0)
            throw bad("hexadecimal bytes");
        for (QChar c : text) {
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                    || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
                throw bad("hexadecimal bytes");
        }
        return QByteArray::fromHex(text.toLatin1());
    }
    }
    return text;
}

} // namespace pxtool::csv
