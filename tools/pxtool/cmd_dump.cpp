#include "tools/pxtool/commands.h"
#include "tools/pxtool/csv.h"

#include "engine/paradox/table.h"

namespace pxtool {

int runDump(const QStringList &arguments)
{
    const Command &self = command("dump");
    if (wantsHelp(arguments)) {
        writeOut(usage(self,
            QStringLiteral("Writes the records as CSV (RFC 4180, UTF-8, CRLF line ends): a "
                           "header row of field names,\nthen one line per record in the "
                           "table's own order. Numbers in the shortest form that\nreads "
                           "back to the same value, dates YYYY-MM-DD, times HH:MM:SS.mmm, "
                           "timestamps\nYYYY-MM-DD HH:MM:SS.mmm, logicals T/F, memos as "
                           "text, other blobs and bytes as lowercase\nhex; an empty "
                           "unquoted field is NULL. Years outside 0001..9999 as the table "
                           "holds them,\nin ISO 8601's expanded form: 0000 is 1 BC, -0001 "
                           "2 BC, +10000 the year after 9999.\nLike every open of a table, it "
                           "first rolls back an append that did not finish (a\njournal left "
                           "beside the table).\n\n"
                           "  --codepage N  read the text in code page N instead of the "
                           "header's\n"))
                     .toUtf8());
        return 0;
    }
    QStringList files;
    engine::paradox::OpenOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QString codePage;
        if (argument == QLatin1String("--codepage")) {
            if (i + 1 == arguments.size())
                throw UsageError(QStringLiteral("--codepage needs a number"));
            codePage = arguments.at(++i);
        } else if (argument.startsWith(QLatin1String("--codepage="))) {
            codePage = argument.mid(11);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(argument));
        } else {
            files.append(argument);
            continue;
        }
        bool ok = false;
        options.codePageOverride = codePage.toInt(&ok);
        if (!ok || options.codePageOverride <= 0)
            throw UsageError(
                QStringLiteral("code page '%1' is not a positive number").arg(codePage));
    }
    if (files.size() != 1)
        throw UsageError(QStringLiteral("expects one FILE"));

    engine::paradox::TableReader reader(files.first(), options);
    csv::writeTable(reader, writeOut);
    return 0;
}

} // namespace pxtool
