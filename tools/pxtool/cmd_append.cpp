#include "tools/pxtool/commands.h"
#include "tools/pxtool/csv.h"

#include "engine/paradox/table.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace pxtool {

int runAppend(const QStringList &arguments)
{
    const Command &self = command("append");
    if (wantsHelp(arguments)) {
        writeOut(usage(self,
            QStringLiteral("Reads CSV in the format 'pxtool dump' writes from standard "
                           "input: a header row of\nfield names, then one record a line. "
                           "Fields the header does not name are NULL. Each\nrecord is "
                           "stored before the next is read; a bad record stops the run "
                           "with its line\nand field, and the records before it "
                           "stay.\n\n"
                           "  --codepage N  write the text in code page N instead of the "
                           "header's\n"))
                     .toUtf8());
        return 0;
    }
    QString file;
    engine::paradox::OpenOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--codepage")) {
            if (i + 1 == arguments.size())
                throw UsageError(QStringLiteral("--codepage needs a number"));
            bool ok = false;
            options.codePageOverride = arguments.at(++i).toInt(&ok);
            if (!ok || options.codePageOverride <= 0)
                throw UsageError(
                    QStringLiteral("code page '%1' is not a positive number").arg(arguments.at(i)));
        } else if (argument.startsWith(QLatin1Char('-'))) {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(argument));
        } else if (file.isEmpty()) {
            file = argument;
        } else {
            throw UsageError(QStringLiteral("expects one FILE"));
        }
    }
    if (file.isEmpty())
        throw UsageError(QStringLiteral("expects one FILE"));

    engine::paradox::TableAppender table(file, options);
    const engine::ColumnList columns = table.columns();
    const QString name = QFileInfo(file).fileName();
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw engine::Error(
            QStringLiteral("cannot read standard input: %1").arg(input.errorString()));
    csv::Reader reader(&input);
    QList<csv::Field> fields;
    if (!reader.next(fields))
        throw engine::Error(QStringLiteral("standard input: no header row"));

    QList<int> target; // column of each CSV field
    for (const csv::Field &field : fields) {
        int found = -1;
        for (int c = 0; c < columns.size(); ++c) {
            if (columns.at(c).name.compare(field.text, Qt::CaseInsensitive) == 0)
                found = c;
        }
        if (found < 0)
            throw engine::Error(QStringLiteral("line %1: %2 has no field '%3'")
                                    .arg(reader.line())
                                    .arg(name, field.text));
        if (target.contains(found))
            throw engine::Error(QStringLiteral("line %1: field '%2' is named twice")
                                    .arg(reader.line())
                                    .arg(field.text));
        target << found;
    }

    int appended = 0;
    while (reader.next(fields)) {
        if (fields.size() != target.size())
            throw engine::Error(QStringLiteral("line %1: %2 fields where the header has %3; %4 "
                                               "records appended before it")
                                    .arg(reader.line())
                                    .arg(fields.size())
                                    .arg(target.size())
                                    .arg(appended));
        QVariantList values = table.newRecord();
        for (int i = 0; i < fields.size(); ++i) {
            const engine::ColumnInfo &column = columns.at(target.at(i));
            try {
                values[target.at(i)] = csv::parseValue(fields.at(i), column.kind);
            } catch (const engine::Error &error) {
                throw engine::Error(QStringLiteral("line %1, field '%2': %3; %4 records appended "
                                                   "before it")
                                        .arg(reader.line())
                                        .arg(column.name, error.message())
                                        .arg(appended));
            }
        }
        try {
            table.append(values);
        } catch (const engine::Error &error) {
            throw engine::Error(QStringLiteral("line %1: %2; %3 records appended before it")
                                    .arg(reader.line())
                                    .arg(error.message())
                                    .arg(appended));
        }
        ++appended;
    }
    table.close();
    writeOut(QStringLiteral("%1 records appended to %2\n").arg(appended).arg(name).toUtf8());
    return 0;
}

} // namespace pxtool
