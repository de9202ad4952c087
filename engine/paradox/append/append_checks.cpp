#include "paradox/append/appender_state.h"

#include <QCoreApplication>

namespace engine::paradox {

QStringList indexAndCheckFiles(const QString &path)
{
    const QFileInfo info(path);
    const QString base = QRegularExpression::escape(info.completeBaseName());
    static const QString suffixes = QStringLiteral("(PX|VAL|[XY][0-9A-F]{2}|[XY]G[0-9A-F])");
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.%2$").arg(base, suffixes), QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    const QStringList names = fileSystem().fileNames(info.absolutePath());
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch())
            found << name;
    }
    std::stable_sort(found.begin(), found.end(),
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return found;
}

void checkAppendable(const QString &path, const TableHeader &header, const QByteArray &headerBytes)
{
    const QString table = tableName(path);
    const bool keyed = header.fileType == file_type::KeyedTable;
    if (!isTableFile(header.fileType) || keyed != (header.primaryKeyFields > 0))
        throw FormatError(QCoreApplication::translate("Paradox",
            "%1: file type %2 with %3 key fields is not a table this "
            "program appends to")
                              .arg(table)
                              .arg(header.fileType)
                              .arg(header.primaryKeyFields));
    if (header.encrypted)
        throw Error(
            QCoreApplication::translate("Paradox", "%1: cannot append to an encrypted table")
                .arg(table));
    if (headerBytes.size() > WriteProtected && headerBytes.at(WriteProtected) != 0)
        throw Error(
            QCoreApplication::translate("Paradox", "%1: cannot append to a write-protected table")
                .arg(table));
    if (keyed) {
        const KeyOrder order(header.fields.mid(0, header.primaryKeyFields), Collation::of(header));
        if (!order.known())
            throw Error(QCoreApplication::translate("Paradox",
                "%1: cannot append: the key holds text, and the order of "
                "text under the table's sort order %2 is not established "
                "(only that of 'ascii', 'DBWINUS0', 'ANSIINTL' and of "
                "tables with no sort-order name is), so the row could "
                "land out of key order")
                            .arg(table, Collation::of(header).shownName()));
    }
    // The .VAL is applied by the appender (validity.h), the .PX maintained with the rows and
    // the secondary indexes of a keyed table too (secondary_index.h decides which it can keep).
    // Those of an unkeyed table are of the kind the engine does not maintain (types 3 and 6).
    QStringList companions = indexAndCheckFiles(path);
    bool hasPrimary = false;
    companions.removeIf([&](const QString &name) {
        const QString suffix = QFileInfo(name).suffix();
        if (suffix.compare(QLatin1String("PX"), Qt::CaseInsensitive) == 0) {
            hasPrimary = true;
            return keyed;
        }
        if (keyed
            && (suffix.startsWith(QLatin1Char('X'), Qt::CaseInsensitive)
                || suffix.startsWith(QLatin1Char('Y'), Qt::CaseInsensitive)))
            return true;
        return suffix.compare(QLatin1String("VAL"), Qt::CaseInsensitive) == 0;
    });
    if (keyed && !hasPrimary)
        throw FormatError(QCoreApplication::translate(
            "Paradox", "%1: keyed, but its primary index (.PX) is missing")
                              .arg(table));
    if (!companions.isEmpty())
        throw Error(QCoreApplication::translate("Paradox",
            "%1: cannot append while %2 exists: the secondary indexes of "
            "an unkeyed table are of the kind the engine does not "
            "maintain, and the row would leave them stale")
                        .arg(table, companions.join(QStringLiteral(", "))));
}

} // namespace engine::paradox
