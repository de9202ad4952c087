#include "tools/pxtool/commands.h"
#include "tools/pxtool/csv.h"

#include "engine/connection.h"
#include "engine/driver.h"

#include <QDateTime>

namespace pxtool {

namespace {

// A value given on the command line: a date or a date and time becomes a date-time, so that
// it compares with date columns; everything else is text, which SQLite turns into a number
// where it meets a numeric column and the directory store refuses where it meets a date.
QVariant parameterValue(const QString &text)
{
    for (const char *format : { "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd" }) {
        const QDateTime dateTime = QDateTime::fromString(text, QLatin1String(format));
        if (dateTime.isValid())
            return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
    }
    return text;
}

} // namespace

int runQuery(const QStringList &arguments)
{
    const Command &self = command("query");
    if (wantsHelp(arguments)) {
        writeOut(usage(self,
            QStringLiteral("Runs one SQL statement on the Paradox tables of DIR, as the "
                           "program's connection does\n(tables named without extension are "
                           "NAME.DB, found without regard to letter case), and\nwrites the "
                           "result as CSV in the format of 'pxtool dump'. A statement "
                           "without rows\n(INSERT) writes nothing; rows are only ever "
                           "appended.\n\n"
                           "  --param NAME=VALUE  the value of :NAME; YYYY-MM-DD or "
                           "YYYY-MM-DD HH:MM:SS is a date-time,\n"
                           "                      anything else text\n"
                           "  --codepage N        read and write text in code page N "
                           "instead of the header's\n\n"
                           "Date-time columns compare with date-time parameters, or with "
                           "julianday('YYYY-MM-DD');\na date column compared with a text "
                           "(a quoted date, a parameter in another form) is\nan error.\n"))
                     .toUtf8());
        return 0;
    }
    QStringList positional;
    QList<engine::BoundParam> params;
    engine::ParamLines lines;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString value;
        if (argument == QLatin1String("--param") || argument == QLatin1String("--codepage")) {
            if (i + 1 == arguments.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(argument));
            value = arguments.at(++i);
        } else if (argument.startsWith(QLatin1String("--param="))
            || argument.startsWith(QLatin1String("--codepage="))) {
            value = argument.mid(argument.indexOf(QLatin1Char('=')) + 1);
        } else if (argument.startsWith(QLatin1String("--"))) {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(argument));
        } else {
            positional.append(argument);
            continue;
        }
        if (argument.startsWith(QLatin1String("--codepage"))) {
            lines.add(QStringLiteral("CODEPAGE=") + value);
            continue;
        }
        const qsizetype equals = value.indexOf(QLatin1Char('='));
        if (equals <= 0)
            throw UsageError(QStringLiteral("--param '%1' is not NAME=VALUE").arg(value));
        QString name = value.left(equals);
        if (name.startsWith(QLatin1Char(':')))
            name.remove(0, 1);
        params.append({ name, parameterValue(value.mid(equals + 1)) });
    }
    if (positional.size() != 2)
        throw UsageError(QStringLiteral("expects DIR and one SQL statement"));
    lines.add(QStringLiteral("PATH=") + positional.at(0));
    lines.add(QStringLiteral("DEFAULT DRIVER=PARADOX"));
    lines.add(QStringLiteral("ENABLE BCD=FALSE"));

    std::unique_ptr<engine::Session> session
        = engine::openSession(QStringLiteral("STANDARD"), lines);
    std::unique_ptr<engine::RowCursor> cursor = session->execute(positional.at(1), params);
    const engine::ColumnList &columns = cursor->columns();
    if (columns.isEmpty())
        return 0;
    QStringList names;
    for (const engine::ColumnInfo &column : columns)
        names.append(column.name);
    csv::writeRows(
        names, [&] { return cursor->next(); }, [&](int i) { return cursor->value(i); }, writeOut);
    return 0;
}

} // namespace pxtool
