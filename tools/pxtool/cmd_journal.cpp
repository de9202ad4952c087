#include "tools/pxtool/commands.h"

#include "paradox/append/journal.h"

#include <QFileInfo>

namespace pxtool {

namespace {

using engine::paradox::JournalInspection;
using engine::paradox::JournalState;

QString hex(qint64 offset)
{
    return QStringLiteral("0x%1").arg(offset, 0, 16);
}

QString describe(const JournalInspection &journal, const QString &table)
{
    const QString name = QFileInfo(journal.journal).fileName();
    if (journal.state == JournalState::None)
        return QStringLiteral("No journal beside %1: nothing to put back\n").arg(table);
    QString text = QStringLiteral("Journal: %1 (%2 bytes)\n").arg(name).arg(journal.size);
    if (journal.state == JournalState::Inert)
        return text
            + QStringLiteral("State: puts nothing back (%1): the table reads as it is, and the "
                             "next open of the table sets the journal aside\n")
                  .arg(journal.inert);
    text += journal.refusal.isEmpty()
        ? QStringLiteral("State: an append that did not finish; the next open of the table puts "
                         "its old bytes back\n")
        : QStringLiteral("State: an append that did not finish, which no open rolls back: %1\n")
              .arg(journal.refusal);
    text += QStringLiteral("Files:\n");
    for (const JournalInspection::File &file : journal.files) {
        text += QStringLiteral("  %1: %2 bytes before the append, %3 after, ")
                    .arg(file.name)
                    .arg(file.oldSize)
                    .arg(file.newSize);
        text += file.path.isEmpty() ? QStringLiteral("no such file of the table now\n")
                                    : QStringLiteral("%1 now\n").arg(file.size);
    }
    text += QStringLiteral("Would put back:\n");
    for (const JournalInspection::Range &range : journal.ranges) {
        const QString file = range.file >= 0 && range.file < journal.files.size()
            ? journal.files.at(range.file).name
            : QStringLiteral("file %1").arg(range.file);
        text += QStringLiteral("  %1 at %2, %3 bytes: ")
                    .arg(file, hex(range.offset))
                    .arg(range.old.size());
        switch (range.holds) {
        case JournalInspection::Range::Old:
            text += QStringLiteral("holds the old bytes already\n");
            break;
        case JournalInspection::Range::New:
            text += QStringLiteral("holds the append's bytes\n");
            break;
        case JournalInspection::Range::Mixed:
            text += QStringLiteral("holds some of the append's bytes\n");
            break;
        case JournalInspection::Range::Other:
            text += QStringLiteral("holds other bytes from %1 on (written since by someone "
                                   "else)\n")
                        .arg(hex(range.otherAt));
            break;
        case JournalInspection::Range::Missing:
            text += QStringLiteral("its file is not there\n");
            break;
        }
        constexpr qsizetype Shown = 16;
        if (!range.old.isEmpty())
            text += QStringLiteral("      old: %1%2\n")
                        .arg(QString::fromLatin1(range.old.left(Shown).toHex(' ')),
                            range.old.size() > Shown ? QStringLiteral(" ...") : QString());
    }
    return text;
}

} // namespace

int runJournal(const QStringList &arguments)
{
    const Command &self = command("journal");
    if (wantsHelp(arguments)) {
        writeOut(usage(self,
            QStringLiteral(
                "Shows the journal beside the table (FILE-journal), which an append that\n"
                "did not finish leaves: whether it holds a whole record, whether the next\n"
                "open of the table can put its old bytes back, and, range by range, what\n"
                "it would put back and what the files hold there now. Reads only.\n\n"
                "  --set-aside  keep a journal that no open can use under another name\n"
                "               (FILE-journal-aside-N) and remove it, so that the table\n"
                "               opens as it is now: for a journal whose files were written\n"
                "               since (another program wrote, a backup was put back) or\n"
                "               that puts nothing back. A journal that can still be rolled\n"
                "               back is left alone: open the table (pxtool dump) instead.\n"))
                     .toUtf8());
        return 0;
    }
    QStringList files;
    bool setAside = false;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--set-aside"))
            setAside = true;
        else if (argument.startsWith(QLatin1Char('-')))
            throw UsageError(QStringLiteral("unknown option '%1'").arg(argument));
        else
            files << argument;
    }
    if (files.size() != 1)
        throw UsageError(QStringLiteral("expects one FILE"));
    const QString path = files.first();
    const QString table = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile())
        throw engine::Error(QStringLiteral("cannot open '%1': no such table file").arg(path));
    if (!setAside) {
        writeOut(describe(engine::paradox::inspectJournalLocked(path), table).toUtf8());
        return 0;
    }
    JournalInspection found;
    const QString aside = engine::paradox::setUnusableJournalAside(path, &found);
    QString text = describe(found, table);
    if (!aside.isEmpty())
        text += QStringLiteral("Set aside as %1: the table now opens as it is\n")
                    .arg(QFileInfo(aside).fileName());
    writeOut(text.toUtf8());
    return 0;
}

} // namespace pxtool
