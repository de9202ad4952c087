#include "tools/pxtool/commands.h"

#include "engine/paradox/index_check.h"

namespace pxtool {

// Reads only: the checker never writes, so it is safe on a table other programs have open.
int runCheck(const QStringList &arguments)
{
    const Command &self = command("check");
    if (wantsHelp(arguments)) {
        writeOut(usage(self,
            QStringLiteral("Checks the table's primary index (.PX) and its secondary indexes\n"
                           "against the data blocks: first keys, block numbers, counts, key\n"
                           "order and the rows each index holds. Prints one line per index\n"
                           "checked or skipped and one per problem; exits 1 when there is a\n"
                           "problem. Reads only: an append that did not finish (a journal left\n"
                           "beside the table) is reported as a problem, not rolled back; a\n"
                           "journal that puts nothing back (cut short, or its checksum wrong)\n"
                           "is noted, and the indexes are checked. 'pxtool journal' shows what\n"
                           "a journal holds.\n"))
                     .toUtf8());
        return 0;
    }
    const engine::paradox::IndexReport report = engine::paradox::checkIndexes(onlyFile(arguments));
    QByteArray out;
    for (const QString &line : report.checked)
        out += QStringLiteral("ok: %1\n").arg(line).toUtf8();
    for (const QString &line : report.skipped)
        out += QStringLiteral("skipped: %1\n").arg(line).toUtf8();
    for (const QString &line : report.problems)
        out += QStringLiteral("problem: %1\n").arg(line).toUtf8();
    for (const QString &line : report.notes)
        out += QStringLiteral("note: %1\n").arg(line).toUtf8();
    if (report.checked.isEmpty() && report.skipped.isEmpty() && report.problems.isEmpty())
        out += "no indexes\n";
    writeOut(out);
    return report.problems.isEmpty() ? 0 : 1;
}

} // namespace pxtool
