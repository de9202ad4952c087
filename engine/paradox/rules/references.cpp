/*
 * Decodes the referential-integrity section of a .VAL file and later tests a stored record against
 * the tables it refers to. decodeLinks() appends the links to a ValidityChecks; the
 * ReferenceChecks constructor turns them, and the fields with lookup tables, into 0-based
 * positions and refuses what no row could make checkable. check() then cuts the linked bytes out
 * of the record by the offsets the constructor worked out, opens the other table as a
 * LookedUpTable and asks it for the key, or goes through its rows. Values are matched as stored
 * bytes, not as decoded values, so field types and sizes have to be compared before the bytes are.
 */
#include "paradox/rules/references.h"

#include "engine/error.h"
#include "paradox/files/file_system.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/header.h"
#include "paradox/format/val_layout.h"
#include "paradox/index/primary_index.h"
#include "paradox/read/dead_append.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <cstring>
#include <optional>

namespace engine::paradox {

namespace {

using namespace layout;
// The referential-integrity section of a .VAL (FORMAT.md 12.1, its layout verified on 26 files).
using namespace layout::val;

// The scan stops at `size`, so a name that fills its whole area and has no NUL is decoded in full
// instead of running on into the next part of the record.
QString nulTerminated(const char *p, int size, const TextCodec &text)
{
    return text.decode(QByteArrayView(p, qstrnlen(p, size)));
}

// An Alpha field is blank by its first byte alone, whatever follows it; any other type only when
// its whole stored width is zero. checkRecord() in validity.cpp applies the same rule, and the two
// must agree on what NULL is.
bool isBlank(const FieldDesc &field, const char *bytes)
{
    if (field.type == FieldType::Alpha)
        return bytes[0] == 0;
    for (int i = 0; i < storedSize(field); ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// A Long and an autoincrement field store their values the same way (FORMAT.md 4): a detail's
// Long refers to a master's autoincrement key (leonhad-joins' fk1 to primary).
bool sameKind(const FieldDesc &a, const FieldDesc &b)
{
    // Mapping both sides lets Long match AutoInc in either direction, while any other type matches
    // only itself. Sizes are not looked at here; the callers compare storedSize() as well.
    auto kind = [](FieldType t) { return t == FieldType::AutoInc ? FieldType::Long : t; };
    return kind(a.type) == kind(b.type);
}

// Gives a field for error messages as its name and type letter, the letter being picked by the
// type's numeric code: code 1 gives A, code 5 gives $. Codes without a letter have '?' in the
// table, so the positions in the string must not shift.
QString described(const FieldDesc &field)
{
    static const char letters[] = "?ADSI$N??L??MBFOG???T@+#Y";
    const int code = int(field.type);
    // sizeof counts the closing NUL as well, hence the 1 taken off: the string has 25 letters, so
    // code 24 gives Y and code 25 falls back to '?'.
    const QChar letter = code < int(sizeof letters) - 1 ? QLatin1Char(letters[code]) : QChar('?');
    if (field.type == FieldType::Alpha || field.type == FieldType::Bytes)
        return QCoreApplication::translate("Paradox", "'%1' (%2%3)")
            .arg(field.name)
            .arg(letter)
            .arg(field.size);
    return QCoreApplication::translate("Paradox", "'%1' (%2)").arg(field.name).arg(letter);
}

// The field a stored field number names: its 1-based position, not its field id (FORMAT.md
// 12.1: a real table whose ids differ from its positions links by position).
std::optional<int> namedField(const TableHeader &table, int number)
{
    // In a table of 3 fields the numbers 1 to 3 give 0 to 2, while 0 and 4 give no field.
    if (number < 1 || number > table.fields.size())
        return std::nullopt;
    return number - 1;
}

// A table read for one lookup: opened read-only and held under a shared lock of the .DB, which
// every appender of ours takes exclusively for each append, so that no append of ours is seen
// half-done.
class LookedUpTable
{
public:
    LookedUpTable(const QString &path, const OpenOptions &options)
        : m_path(path), m_name(QFileInfo(path).fileName())
    {
        // Opened outside the try block: when the open itself fails there is no descriptor to close
        // yet.
        m_fd = fileSystem().open(path, OpenMode::Read);
        try {
            // The lock comes before the first read, so the header, and the block count and record
            // size in it, belong to the same state of the table as the blocks that holdsKey()
            // reads later.
            lockClean(options);
            // The length of the whole header stands in its fixed part, so that part is read first.
            // Only a header longer than that is read a second time in full, from offset 0.
            const QByteArray fixed = fileSystem().readAt(m_fd, 0, FixedPartSize, path);
            const int headerSize = u16At(fixed, HeaderSize);
            m_header = detail::decodeHeader(
                headerSize > FixedPartSize ? fileSystem().readAt(m_fd, 0, headerSize, path) : fixed,
                m_name, 0);
            if (m_header.encrypted)
                throw Error(QCoreApplication::translate("Paradox", "%1: the table is encrypted")
                                .arg(m_name));
        } catch (...) {
            // A constructor that throws does not get its destructor run, so the descriptor has to
            // be given back here or it would leak. The lock was taken on that descriptor and is
            // let go before it is closed, as in the destructor.
            m_lock.unlock();
            fileSystem().close(m_fd);
            throw;
        }
    }
    ~LookedUpTable()
    {
        m_lock.unlock();
        if (m_fd >= 0)
            fileSystem().close(m_fd);
    }
    // The object owns an open descriptor and a lock on it; a copy would close the same descriptor
    // a second time.
    LookedUpTable(const LookedUpTable &) = delete;
    LookedUpTable &operator=(const LookedUpTable &) = delete;

    const TableHeader &header() const { return m_header; }
    const QString &name() const { return m_name; }

    // Whether a row's key is `key` (the stored bytes of the key fields), found through the
    // primary index; where the table's collation does not decide a comparison on the way down,
    // by reading every row.
    bool holdsKey(const QByteArray &key) const
    {
        // completeBaseName() drops only the last suffix, so a table A.B.DB has its index looked
        // for as A.B.PX in the table's own folder.
        const QFileInfo info(m_path);
        const QString px = findFile(info.absolutePath(), info.completeBaseName() + ".PX");
        if (px.isEmpty())
            throw FormatError(QCoreApplication::translate(
                "Paradox", "%1: keyed, but its primary index (.PX) is missing")
                                  .arg(m_name));
        // The index is read while this object holds the shared lock on the .DB, so an append of
        // ours cannot come between reading the index and reading the block it names.
        const PrimaryIndex index = PrimaryIndex::read(px);
        const KeyOrder order(
            m_header.fields.mid(0, m_header.primaryKeyFields), Collation::of(m_header));
        // The comparisons below read key.size() bytes from the start of each record, so a key of
        // another length would match on part of the key or on bytes beyond it. Such a key is an
        // error, not a key that is absent.
        if (order.keySize() != key.size())
            throw FormatError(
                QCoreApplication::translate("Paradox", "%1: a key of %2 bytes for one of %3")
                    .arg(m_name)
                    .arg(key.size())
                    .arg(order.keySize()));
        // The result has three meanings here: 0 says that no block can hold the key, a negative
        // number that the way down could not be decided, and a positive one names the single data
        // block to search.
        const int block = index.findDataBlock(key.constData(), order);
        if (block == 0)
            return false;
        // The scan needs no ordering, only equality of bytes, so it gives an answer where the
        // collation does not. The key fields are the first fields of the table, which is why the
        // comparison starts at the first byte of the record.
        if (block < 0)
            return anyRecord([&](const char *record) {
                return std::memcmp(record, key.constData(), size_t(key.size())) == 0;
            });
        // The number comes from another file, the index, so it is held against the table's own
        // block count before an offset is worked out from it.
        if (block > m_header.fileBlocks)
            throw FormatError(
                QCoreApplication::translate("Paradox", "%1: %2 names data block %3 of %4")
                    .arg(m_name, QFileInfo(px).fileName())
                    .arg(block)
                    .arg(m_header.fileBlocks));
        const qint64 start = blockOffset(m_header.headerSize, m_header.blockSize, block);
        const QByteArray head = fileSystem().readAt(m_fd, start, BlockHeaderSize, m_path);
        const int addDataSize = storedAddDataSize(head.constData());
        // A negative size marks a block without records, so the key is not in it.
        if (addDataSize < 0)
            return false;
        // The stored size is one record short of the bytes in use: with records of 40 bytes, a
        // stored 80 stands for 120 bytes, which is three records.
        const int count = countedRecords(addDataSize, m_header.recordSize);
        // The size must be a whole number of records, and the records together with the block
        // header must fit the block; otherwise the read below would run into the next block. The
        // product is taken in 64 bits so that it cannot overflow before it is compared.
        if (addDataSize % m_header.recordSize != 0
            || BlockHeaderSize + qint64(count) * m_header.recordSize > m_header.blockSize)
            throw FormatError(
                QCoreApplication::translate("Paradox", "%1: block %2 counts %3 bytes of records")
                    .arg(m_name)
                    .arg(block)
                    .arg(addDataSize + m_header.recordSize));
        const QByteArray rows = fileSystem().readAt(
            m_fd, start + BlockHeaderSize, qint64(count) * m_header.recordSize, m_path);
        // The rows of the block are compared one after another for exact equality of the key
        // bytes; the collation served only to find the block.
        for (int i = 0; i < count; ++i) {
            if (std::memcmp(rows.constData() + qint64(i) * m_header.recordSize, key.constData(),
                    size_t(key.size()))
                == 0)
                return true;
        }
        return false;
    }

    // Whether `matches` holds for a record, reading them all in the table's order.
    template <typename Matches> bool anyRecord(Matches matches) const
    {
        // The reader is made from the path and goes through the table by itself, not through m_fd.
        // It stops at the first match, so only a value that is absent costs a pass over the whole
        // table.
        TableReader reader(m_path);
        while (reader.next()) {
            if (matches(reader.rawRecord().constData()))
                return true;
        }
        return false;
    }

private:
    // The shared lock, with no unfinished append of ours beside the table (dead_append.h): a
    // dead append is rolled back as an open for writing would, since a run may append to this
    // table's details without ever opening the table itself.
    void lockClean(const OpenOptions &options)
    {
        // Built once and shared by all lookups, since the lambdas capture nothing. The first
        // wording is for a journal this user may not put back, the second for one that is found
        // again after repeated rollbacks.
        static const DeadAppendWords words {
            [](const QString &table, const QString &journal, const QString &reason) {
                return QCoreApplication::translate("Paradox",
                    "%1: an append to it that did not finish left '%2', which must be put back "
                    "before its rows can be looked up, and this user cannot write the table "
                    "(%3); open the table once as a user who may write its folder and files")
                    .arg(table, journal, reason);
            },
            [](const QString &table, const QString &journal, int rollbacks) {
                return QCoreApplication::translate("Paradox",
                    "%1: '%2' holds an unfinished append again after %3 rollbacks; another "
                    "process may be appending to the table and dying each time")
                    .arg(table, journal)
                    .arg(rollbacks);
            },
        };
        lockWithoutDeadAppend(m_lock, m_fd, m_path, options.lockWaitMs, words);
    }

    QString m_path;
    QString m_name;
    // Stays -1 until the open succeeds, which is the value the destructor tests before closing.
    int m_fd = -1;
    io::SharedLock m_lock;
    TableHeader m_header;
};

} // namespace

// Walks two lists that follow each other: a count and that many fixed-size links in which this
// table is the detail, then a count of groups, each with a head that tells how many references
// follow it. `offset` moves on only past bytes that need() has checked. A throw leaves the links
// read so far in `checks`, so a caller has to drop it then, as decodeValidity() does with its
// local one.
void decodeLinks(const QByteArray &bytes, qint64 offset, qint64 end, const QString &fileName,
    const TableHeader &table, const TextCodec &text, ValidityChecks &checks)
{
    // Builds the error and leaves the throwing to the caller; the offset is shown in hexadecimal.
    auto fail = [&](const QString &what, qint64 at) {
        return FormatError(QCoreApplication::translate("Paradox", "%1: %2 at offset 0x%3")
                               .arg(fileName, what)
                               .arg(at, 0, 16));
    };
    // Has to be called before each record is read, because the pointer `p` taken into the bytes
    // has no bounds of its own. The offset reported is the end of the file, where the missing
    // bytes would have begun.
    auto need = [&](qint64 size, const QString &what) {
        if (offset + size > bytes.size())
            throw fail(
                QCoreApplication::translate("Paradox", "%1 ends early").arg(what), bytes.size());
    };
    need(2, QCoreApplication::translate("Paradox", "the referential-integrity section"));
    const int details = u16At(bytes, int(offset));
    offset += 2;
    for (int i = 0; i < details; ++i) {
        need(DetailSize, QCoreApplication::translate("Paradox", "link %1").arg(i + 1));
        const char *p = bytes.constData() + offset;
        DetailLink link;
        link.name = nulTerminated(p + DetailName, LinkNameSize, text);
        link.masterTable = nulTerminated(p + DetailMaster, DetailMasterEnd - DetailMaster, text);
        // Only the value 1 is read as cascading; any other rule is kept as not cascading and is
        // not refused.
        link.cascade = u16At(p + DetailRule) == 1;
        link.index = u16At(p + DetailIndex);
        const int count = u16At(p + DetailCount);
        // The count governs the reads from two arrays of fixed length, this table's numbers and
        // the master's, so it is held to their capacity before either is touched. A link of 0
        // fields is refused too, as it would join nothing.
        if (count < 1 || count > MaxLinkedFields)
            throw fail(QCoreApplication::translate("Paradox", "link '%1' joins %2 fields")
                           .arg(link.name)
                           .arg(count),
                offset + DetailCount);
        for (int k = 0; k < count; ++k) {
            const int own = u16At(p + DetailFields + FieldNumberSize * k);
            // This table's numbers can be checked at once, since its header is at hand, and the
            // ReferenceChecks constructor indexes the fields on the strength of that. The master's
            // numbers are kept as stored, because the master is not open here; check() holds them
            // against its key.
            if (own < 1 || own > table.fields.size())
                throw fail(QCoreApplication::translate(
                               "Paradox", "link '%1' names field %2 of a table with %3")
                               .arg(link.name)
                               .arg(own)
                               .arg(table.fields.size()),
                    offset + DetailFields + FieldNumberSize * k);
            link.fields << own;
            link.masterFields << u16At(p + DetailMasterFields + FieldNumberSize * k);
        }
        checks.details << link;
        offset += DetailSize;
    }
    need(2, QCoreApplication::translate("Paradox", "the master references"));
    const int groups = u16At(bytes, int(offset));
    offset += 2;
    for (int g = 0; g < groups; ++g) {
        need(GroupHeadSize, QCoreApplication::translate("Paradox", "master group %1").arg(g + 1));
        const int references = u16At(bytes, int(offset + GroupReferences));
        offset += GroupHeadSize;
        for (int r = 0; r < references; ++r) {
            need(ReferenceSize,
                QCoreApplication::translate("Paradox", "master reference %1").arg(r + 1));
            const char *p = bytes.constData() + offset;
            // The references of all groups go into one list in file order, so which group a
            // reference stood in is not kept.
            checks.masters << MasterReference { nulTerminated(
                                                    p + ReferenceName, LinkNameSize, text),
                nulTerminated(p + ReferenceDetail, ReferenceDetailEnd - ReferenceDetail, text) };
            offset += ReferenceSize;
        }
    }
    // In every file seen the field list follows the links at once; anything else is a layout
    // this program does not know.
    if (offset != end)
        throw fail(QCoreApplication::translate("Paradox",
                       "the referential-integrity records end at 0x%1, the field list "
                       "starts")
                       .arg(offset, 0, 16),
            end);
}

ReferenceChecks::ReferenceChecks(const ValidityChecks &checks, const QString &tablePath,
    const TableHeader &table, const OpenOptions &options)
    : m_directory(QFileInfo(tablePath).absolutePath()),
      m_tableName(QFileInfo(tablePath).fileName()),
      m_table(table),
      m_options(options)
{
    // Running sum of the stored sizes, giving the place of each field in a record: fields of 4, 20
    // and 8 bytes begin at 0, 4 and 24. check() reads the record by these offsets, so the record
    // must be laid out by this same header.
    int offset = 0;
    for (const FieldDesc &field : table.fields) {
        m_offsets << offset;
        offset += storedSize(field);
    }
    // Both separators are refused on every platform. An empty name is refused as well, so that
    // each name kept here can be looked up in the table's folder.
    auto plainName = [&](const QString &name, const QString &what) {
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            throw ValidityCheckError(QCoreApplication::translate("Paradox",
                "%1: %2 names the table '%3', which is not a "
                "file name in the table's folder; only such "
                "tables are read")
                                         .arg(m_tableName, what, name));
    };
    for (const DetailLink &stored : checks.details) {
        const QString what
            = QCoreApplication::translate("Paradox", "the link '%1'").arg(stored.name);
        plainName(stored.masterTable, what);
        Link link;
        link.name = stored.name;
        link.master = stored.masterTable;
        // A link carried by a single-field index joins that index's field. Where its own
        // numbers name another, which of the two the engine goes by is not known.
        if (stored.index > 0 && stored.index < FirstCompositeIndex
            && (stored.fields.size() != 1 || stored.fields.first() != stored.index)) {
            QStringList named;
            for (int number : stored.fields)
                named << QStringLiteral("'%1'").arg(table.fields.at(number - 1).name);
            // The index number has not been checked against the table, so a field name is given
            // only when it lies in range; otherwise the bare number is shown.
            const QString carrier = stored.index <= table.fields.size()
                ? QStringLiteral("'%1'").arg(table.fields.at(stored.index - 1).name)
                : QString::number(stored.index);
            throw ValidityCheckError(
                QCoreApplication::translate("Paradox",
                    "%1: %2 is kept by the index on the field %3 but names %4; which of them "
                    "the link joins is not known, so no row is appended past it")
                    .arg(m_tableName, what, carrier, named.join(QStringLiteral(", "))));
        }
        for (qsizetype k = 0; k < stored.fields.size(); ++k) {
            // decodeLinks() has refused numbers past the table's fields.
            const std::optional<int> field = namedField(table, stored.fields.at(k));
            // An assertion may be compiled out, so the dereferences below rest on the checks
            // having been decoded against this same table header.
            Q_ASSERT(field);
            if (table.fields.at(*field).type == FieldType::AutoInc)
                throw ValidityCheckError(QCoreApplication::translate("Paradox",
                    "%1: %2 joins the autoincrement field '%3', whose value is "
                    "given only as the row is written")
                                             .arg(m_tableName, what, table.fields.at(*field).name));
            link.fields << *field;
            // Made 0-based without a range check, as the master's header is not known yet. A
            // stored 0 becomes -1, which equals no key position, so check() refuses the link as
            // not naming the primary key.
            link.masterFields << stored.masterFields.at(k) - 1;
        }
        m_links << link;
    }
    for (const FieldCheck &check : checks.checks) {
        if (check.lookupTable.isEmpty())
            continue;
        // A check's field is already a 0-based index, unlike the numbers in a link, so nothing is
        // taken off it here.
        const FieldDesc &field = table.fields.at(check.field);
        const QString what = QCoreApplication::translate("Paradox", "Field '%1'").arg(field.name);
        plainName(check.lookupTable, what);
        if (field.type == FieldType::AutoInc)
            throw ValidityCheckError(QCoreApplication::translate("Paradox",
                "%1: %2 is an autoincrement field with a lookup table, and its "
                "value is given only as the row is written")
                                         .arg(m_tableName, what));
        m_lookups << Lookup { check.field, check.lookupTable };
    }
}

// Goes through the links first and then the lookups, and throws at the first that fails; a normal
// return means that all of them hold. `record` is the row in stored form, and each other table is
// opened anew for each link or lookup.
void ReferenceChecks::check(const QByteArray &record, const TextCodec &codec) const
{
    // Text for messages only; the lookups work on the stored bytes.
    auto shown = [&](int field, const char *bytes) {
        const FieldDesc &desc = m_table.fields.at(field);
        const QVariant value = decodeField(desc, bytes, codec, m_options);
        if (!value.isValid())
            return QStringLiteral("NULL");
        if (desc.type == FieldType::Alpha)
            return QStringLiteral("'%1'").arg(value.toString());
        // 17 significant digits are enough to tell any two doubles apart, so the message shows the
        // value that was really looked for.
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 17);
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(Qt::ISODate);
        return value.toString();
    };
    // Opens the master or lookup table at `path` for `look`; its own failures come back with
    // the subject first. `name` becomes the table's file name as it is spelt in the folder.
    auto readOther
        = [&](const QString &path, const QString &what, QString &name, const auto &look) {
              // The handler that takes any Error stands last, since the first one that fits is
              // used. A ValidityCheckError thrown by `look` already names its subject and passes
              // unchanged; a general failure to read the other table becomes one, because a
              // reference that cannot be checked refuses the row.
              try {
                  // The table lives until `look` has returned, and its shared lock with it, so the
                  // header checks and the search see one state of the table.
                  const LookedUpTable table(path, m_options);
                  // Set before `look` runs, because the lambdas passed in capture this same
                  // variable for their messages.
                  name = table.name();
                  return look(table);
              } catch (const ValidityCheckError &) {
                  throw;
              } catch (const StopError &) {
                  throw; // the program is ending: the row is not refused, it is not written
              } catch (const TableBusyError &error) {
                  // A busy table says nothing about the row, so it has a handler of its own and is
                  // not turned into a ValidityCheckError here as other failures are.
                  throwWithMessage(error,
                      QCoreApplication::translate("Paradox", "%1: %2 cannot be checked: %3")
                          .arg(m_tableName, what, error.message()));
              } catch (const Error &error) {
                  throw ValidityCheckError(
                      QCoreApplication::translate("Paradox", "%1: %2 cannot be checked: %3")
                          .arg(m_tableName, what, error.message()));
              }
          };

    for (const Link &link : m_links) {
        const QString what = QCoreApplication::translate("Paradox", "the link '%1'").arg(link.name);
        // Stays true only while every linked field is blank. A link of two fields with one filled
        // in is still looked up, with the blank one as zero bytes in the key.
        bool blank = true;
        QByteArray key;
        QStringList values;
        for (int field : link.fields) {
            const FieldDesc &desc = m_table.fields.at(field);
            const char *bytes = record.constData() + m_offsets.at(field);
            blank = blank && isBlank(desc, bytes);
            // The key is the stored bytes of the linked fields put together in link order: a field
            // of 4 bytes and one of 10 give a key of 14. It equals the start of a master record
            // only if the link names the master's key fields in their own order, which is tested
            // below before the key is used.
            key.append(bytes, storedSize(desc));
            values << shown(field, bytes);
        }
        // Decided so: a detail row with no value in any linked field refers to nothing, as a
        // NULL foreign key in SQL.
        if (blank)
            continue;
        const QString masterPath = findFile(m_directory, link.master);
        if (masterPath.isEmpty())
            throw ValidityCheckError(QCoreApplication::translate("Paradox",
                "%1: %2 needs its master table '%3', which "
                "is missing")
                                         .arg(m_tableName, what, link.master));
        QString masterName = link.master;
        const bool found
            = readOther(masterPath, what, masterName, [&](const LookedUpTable &master) {
                  const TableHeader &h = master.header();
                  // File type 0 is taken as the keyed kind. The link must name all of the key
                  // fields and in order: for a key of two fields the positions 0, 1 pass, while 1,
                  // 0 or just 0 are refused.
                  bool isKey = h.fileType == 0 && h.primaryKeyFields == link.masterFields.size();
                  for (qsizetype k = 0; isKey && k < link.masterFields.size(); ++k)
                      isKey = link.masterFields.at(k) == k;
                  if (!isKey)
                      throw ValidityCheckError(QCoreApplication::translate("Paradox",
                          "%1: %2 refers to fields of '%3' that "
                          "are not its primary key")
                                                   .arg(m_tableName, what, masterName));
                  // The test above has shown that masterFields.at(k) equals k, so the master's
                  // field can be taken by k itself. Type and width must both agree, since equal
                  // bytes mean equal values only then; an Alpha of 10 against an Alpha of 12 is
                  // refused here.
                  for (qsizetype k = 0; k < link.fields.size(); ++k) {
                      const FieldDesc &own = m_table.fields.at(link.fields.at(k));
                      const FieldDesc &theirs = h.fields.at(k);
                      if (!sameKind(own, theirs) || storedSize(own) != storedSize(theirs))
                          throw ValidityCheckError(QCoreApplication::translate("Paradox",
                              "%1: %2 joins field %3 to the field %4 of '%5', of "
                              "another type or size")
                                                       .arg(m_tableName, what, described(own),
                                                           described(theirs), masterName));
                  }
                  return master.holdsKey(key);
              });
        if (!found)
            throw ValidityCheckError(
                QCoreApplication::translate("Paradox",
                    "%1: %2 needs a row of its master table "
                    "'%3' with the key %4, and there is none")
                    .arg(m_tableName, what, masterName, values.join(QStringLiteral(", "))));
    }

    for (const Lookup &lookup : m_lookups) {
        const FieldDesc &desc = m_table.fields.at(lookup.field);
        const char *bytes = record.constData() + m_offsets.at(lookup.field);
        // A blank value needs no row in the lookup table; whether the field may be blank at all is
        // for checkRecord() in validity.cpp.
        if (isBlank(desc, bytes))
            continue;
        const QString what = QCoreApplication::translate("Paradox", "Field '%1'").arg(desc.name);
        const QString path = findFile(m_directory, lookup.table);
        if (path.isEmpty())
            throw ValidityCheckError(QCoreApplication::translate("Paradox",
                "%1: %2 takes its values from the lookup "
                "table '%3', which is missing")
                                         .arg(m_tableName, what, lookup.table));
        QString tableName = lookup.table;
        const bool found = readOther(path, what, tableName, [&](const LookedUpTable &table) {
            const TableHeader &h = table.header();
            // The value is looked for in the first field whatever the lookup table's key is, and
            // that field starts at byte 0 of the record, where the comparisons below read.
            const FieldDesc &first = h.fields.first();
            const bool text = desc.type == FieldType::Alpha && first.type == FieldType::Alpha;
            // Two Alpha fields may differ in width, as their padding is dealt with below; any
            // other pair must agree in both kind and size.
            if (!text && (!sameKind(desc, first) || storedSize(desc) != storedSize(first)))
                throw ValidityCheckError(QCoreApplication::translate("Paradox",
                    "%1: %2 takes its values from the "
                    "first field %3 of the lookup table "
                    "'%4', of another type or size")
                                             .arg(m_tableName, what, described(first), tableName));
            // Text of any width is the same text up to its NUL padding.
            QByteArray value(bytes, storedSize(desc));
            if (text)
                value.truncate(qstrnlen(bytes, storedSize(desc)));
            // Text longer than the lookup field cannot be stored in it, so it is absent; this also
            // keeps the resize below from cutting the value short. Other types have equal sizes by
            // now and do not end here.
            if (value.size() > storedSize(first))
                return false;
            // With a key of just one field the first field is the whole key, so the index can
            // answer. The text is padded with NULs to the field's width, as holdsKey() demands: US
            // for a field of 5 becomes US and three NULs.
            if (h.fileType == 0 && h.primaryKeyFields == 1) {
                QByteArray key = value;
                key.resize(storedSize(first), '\0');
                return table.holdsKey(key);
            }
            // Without a key, or with one of several fields, the value alone is not a full key, so
            // the rows are read one by one.
            return table.anyRecord([&](const char *r) {
                if (!text)
                    return std::memcmp(r, value.constData(), size_t(value.size())) == 0;
                // The lengths are compared as well, or US would be found in a row that holds USA.
                return qstrnlen(r, storedSize(first)) == size_t(value.size())
                    && std::memcmp(r, value.constData(), size_t(value.size())) == 0;
            });
        });
        if (!found)
            throw ValidityCheckError(
                QCoreApplication::translate("Paradox",
                    "%1: %2 value %3 is not in the lookup table "
                    "'%4'")
                    .arg(m_tableName, what, shown(lookup.field, bytes), tableName));
    }
}

} // namespace engine::paradox
