#include "tools/pxtool/commands.h"
#include "tools/pxtool/field_types.h"

#include "engine/paradox/table.h"

namespace pxtool {

namespace {

int numberOption(const QString &option, const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0)
        throw UsageError(QStringLiteral("%1 '%2' is not a positive number").arg(option, text));
    return value;
}

// NAME:TYPE[:SIZE], split from the right so that a name may hold a colon.
engine::paradox::FieldDesc parseField(const QString &text)
{
    QStringList parts = text.split(QLatin1Char(':'));
    engine::paradox::FieldDesc field;
    bool sized = false;
    if (parts.size() >= 3) {
        field.size = parts.last().toInt(&sized);
        if (sized)
            parts.removeLast();
    }
    if (parts.size() < 2 || parts.last().size() != 1)
        throw UsageError(QStringLiteral("field '%1' is not NAME:TYPE[:SIZE]").arg(text));
    const auto type = typeFromLetter(parts.last().at(0));
    if (!type)
        throw UsageError(
            QStringLiteral("field '%1': '%2' is not a type letter").arg(text, parts.last()));
    parts.removeLast();
    field.name = parts.join(QLatin1Char(':'));
    field.type = *type;
    return field;
}

} // namespace

int runCreate(const QStringList &arguments)
{
    const Command &self = command("create");
    if (wantsHelp(arguments)) {
        writeOut(usage(self,
            QStringLiteral("Creates an empty unkeyed table; an existing file of that "
                           "name is an error. Each --field\ngives one field in order:\n"
                           "  NAME:TYPE[:SIZE]  TYPE is one of A D S I $ N L M B F O G T "
                           "@ + # Y; SIZE is the\n"
                           "                    size byte as stored: bytes for A (1-255) "
                           "and Y, decimals for #,\n"
                           "                    leader + 10 for M B F O G; the fixed "
                           "types need none\n"
                           "  --level 7|4       table level (default 7); level 4 holds "
                           "A D S $ N M B F O G only\n"
                           "  --codepage N      code page of names and text (default "
                           "1252)\n"
                           "  --block-size K    block size in KiB (default 2)\n"
                           "Example: pxtool create Estoque.DB --field Produto:A:15 "
                           "--field Quantidade:N\n"))
                     .toUtf8());
        return 0;
    }
    QString file;
    QList<engine::paradox::FieldDesc> fields;
    engine::paradox::CreateOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        auto value = [&]() -> QString {
            if (i + 1 == arguments.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(argument));
            return arguments.at(++i);
        };
        if (argument == QLatin1String("--field"))
            fields << parseField(value());
        else if (argument == QLatin1String("--level"))
            options.level = numberOption(argument, value());
        else if (argument == QLatin1String("--codepage"))
            options.codePage = numberOption(argument, value());
        else if (argument == QLatin1String("--block-size"))
            options.blockSizeKiB = numberOption(argument, value());
        else if (argument.startsWith(QLatin1Char('-')))
            throw UsageError(QStringLiteral("unknown option '%1'").arg(argument));
        else if (file.isEmpty())
            file = argument;
        else
            throw UsageError(QStringLiteral("expects one FILE"));
    }
    if (file.isEmpty())
        throw UsageError(QStringLiteral("expects one FILE"));
    if (fields.isEmpty())
        throw UsageError(QStringLiteral("expects at least one --field"));
    engine::paradox::createTable(file, fields, options);
    return 0;
}

} // namespace pxtool
