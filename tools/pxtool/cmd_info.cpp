#include "tools/pxtool/commands.h"
#include "tools/pxtool/field_types.h"

#include "engine/paradox/table.h"
#include "paradox/append/journal.h"
#include "paradox/format/db_layout.h"

#include <QFile>
#include <QFileInfo>

namespace pxtool {

// Reads the header alone, so an encrypted or damaged-beyond-the-header table still shows it.
int runInfo(const QStringList &arguments)
{
    const Command &self = command("info");
    if (wantsHelp(arguments)) {
        writeOut(usage(self,
            QStringLiteral("Prints the table's level, code page, record count, "
                           "block size, whether it is keyed, and each field\n"
                           "with its name, type letter and size (decimals for "
                           "#). An append that did not finish, whose\njournal the "
                           "next open rolls back, is named first: the counts are then "
                           "not the\ntable's. So is a journal no open rolls back, and one "
                           "that puts nothing back\n(see 'pxtool journal').\n"))
                     .toUtf8());
        return 0;
    }
    const QString path = onlyFile(arguments);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw engine::Error(QStringLiteral("cannot open '%1': %2").arg(path, file.errorString()));
    namespace layout = engine::paradox::layout;
    QByteArray bytes = file.read(layout::HeaderSize + 2);
    const int headerSize
        = bytes.size() == layout::HeaderSize + 2 ? layout::u16At(bytes, layout::HeaderSize) : 0;
    file.seek(0);
    bytes = file.read(qMax(headerSize, layout::LongLayoutSize));
    const engine::paradox::TableHeader header
        = engine::paradox::decodeHeader(bytes, QFileInfo(path).fileName());

    QString text;
    const engine::paradox::JournalInspection journal = engine::paradox::inspectJournalLocked(path);
    const QString journalName = QFileInfo(journal.journal).fileName();
    if (journal.state == engine::paradox::JournalState::Whole) {
        if (journal.refusal.isEmpty())
            text += QStringLiteral("Unfinished append: %1, rolled back by the next open\n")
                        .arg(journalName);
        else
            text += QStringLiteral("Unfinished append: %1, which no open rolls back; see "
                                   "'pxtool journal'\n")
                        .arg(journalName);
    } else if (journal.state == engine::paradox::JournalState::Inert) {
        text += QStringLiteral("Journal: %1 puts nothing back (%2); the next open sets it aside\n")
                    .arg(journalName, journal.inert);
    }
    text += QStringLiteral("Level: %1 (version byte %2)\n")
                .arg(levelName(header.fileVersion))
                .arg(header.fileVersion);
    text += QStringLiteral("Code page: %1\n")
                .arg(header.codePage ? QString::number(header.codePage)
                                     : QStringLiteral("none stored"));
    text += QStringLiteral("Records: %1\n").arg(header.numRecords);
    text += QStringLiteral("Block size: %1 bytes\n").arg(header.blockSize);
    text += QStringLiteral("Blocks: %1 (first %2, last %3)\n")
                .arg(header.fileBlocks)
                .arg(header.firstBlock)
                .arg(header.lastBlock);
    text += QStringLiteral("Keyed: %1\n")
                .arg(header.primaryKeyFields > 0 ? QStringLiteral("yes, on the first %1 field(s)")
                                                       .arg(header.primaryKeyFields)
                                                 : QStringLiteral("no"));
    if (header.encrypted)
        text += QStringLiteral("Encrypted: yes\n");
    if (!header.sortOrderName.isEmpty())
        text += QStringLiteral("Sort order: %1\n").arg(header.sortOrderName);
    text += QStringLiteral("Fields: %1\n").arg(header.fields.size());
    int number = 0;
    for (const engine::paradox::FieldDesc &field : header.fields) {
        text += QStringLiteral("  %1  %2  %3  %4\n")
                    .arg(++number, 3)
                    .arg(field.name.isEmpty() ? QStringLiteral("(no name)") : field.name, -25)
                    .arg(typeLetter(field.type))
                    .arg(field.size);
    }
    writeOut(text.toUtf8());
    return 0;
}

} // namespace pxtool
