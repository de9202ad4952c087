/*
 * Reads the rules that a table's .VAL file sets for its fields and applies them to new records.
 * readValidity() finds the file and decodeValidity() turns its bytes into a ValidityChecks,
 * leaving the links to decodeLinks(). applyDefaults() fills values that are still null, while
 * checkRecord() tests a record already in stored form for required fields, limits and pictures.
 * Limits and defaults stay in the field's stored form, so they can be compared with record bytes
 * directly or decoded like them. A picture is parsed into a tree of Node and matched by functions
 * that hand the rest of the match on as a continuation.
 */
#include "paradox/rules/validity.h"

#include "engine/error.h"
#include "paradox/files/file_system.h"
#include "paradox/format/db_layout.h"
#include "paradox/format/field_codec.h"
#include "paradox/format/header.h"
#include "paradox/format/val_layout.h"
#include "paradox/index/primary_index.h"
#include "paradox/rules/references.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTime>

#include <cstring>
#include <functional>

namespace engine::paradox {

namespace {

using layout::u16At;
using layout::u32At;
// The .VAL's layout (FORMAT.md 12); where the links end, references.cpp says.
using namespace layout::val;

FormatError formatError(const QString &fileName, const QString &what, qint64 offset)
{
    return FormatError(QCoreApplication::translate("Paradox", "%1: %2 at offset 0x%3")
                           .arg(fileName, what)
                           .arg(offset, 0, 16));
}

// mid() cuts the area short where the bytes end, and an area without a NUL is decoded whole.
QString nulTerminated(const QByteArray &bytes, qint64 offset, qint64 size, const TextCodec &text)
{
    const QByteArray area = bytes.mid(offset, size);
    const qsizetype nul = area.indexOf('\0');
    return text.decode(nul < 0 ? area : area.left(nul));
}

} // namespace

// Reads the fixed header, then the checks, which vary in length and can only be found by walking
// them in order, then the links at an offset the header gives. Any inconsistency throws, so a
// caller gets either the complete set or nothing.
ValidityChecks decodeValidity(const QByteArray &bytes, const QString &fileName,
    const TableHeader &table, quint32 tableStamp, const TextCodec &text)
{
    // This one test covers all the header reads below, up to the first check.
    if (bytes.size() < FirstCheck)
        throw formatError(
            fileName, QCoreApplication::translate("Paradox", "header ends early"), bytes.size());
    // Through quint8, because a plain char may be signed and a byte of 128 or more would then come
    // out negative.
    const int level = quint8(bytes.at(Level));
    if (level < FirstLevel)
        throw formatError(fileName,
            QCoreApplication::translate("Paradox",
                "level %1 validity checks are of the older kind, "
                "which this program does not read")
                .arg(level),
            Level);
    ValidityChecks checks;
    checks.tableStamp = u32At(bytes, Stamp);
    checks.hiFieldId = u16At(bytes, HiFieldId);
    checks.hasReferentialIntegrity = u16At(bytes, ReferentialIntegrity) != 0;
    // A stamp of 0 in the .VAL is not compared at all. Any other must equal the table's, because
    // the checks name fields by position and hold values in stored form, and both would be misread
    // after a change of structure.
    if (checks.tableStamp != 0 && checks.tableStamp != tableStamp)
        throw FormatError(QCoreApplication::translate("Paradox",
            "%1: the validity checks are out of date: they were made "
            "for table stamp 0x%2, the table holds 0x%3")
                              .arg(fileName)
                              .arg(checks.tableStamp, 8, 16, QLatin1Char('0'))
                              .arg(tableStamp, 8, 16, QLatin1Char('0')));

    const int count = quint8(bytes.at(CheckCount));
    qint64 offset = FirstCheck;
    for (int i = 0; i < count; ++i) {
        if (offset + CheckHeaderSize > bytes.size())
            throw formatError(fileName,
                QCoreApplication::translate("Paradox", "check %1 ends early").arg(i + 1),
                bytes.size());
        const char *p = bytes.constData() + offset;
        FieldCheck check;
        // Already 0-based, hence the 1 added for the message below. It cannot be negative coming
        // from a single byte, so the upper bound is the only one to test.
        check.field = quint8(p[CheckField]);
        const int pictureLength = quint8(p[CheckPictureLength]);
        check.required = p[CheckRequired] != 0;
        if (check.field >= table.fields.size())
            throw formatError(fileName,
                QCoreApplication::translate("Paradox", "check %1 names field %2 of a table with %3")
                    .arg(i + 1)
                    .arg(check.field + 1)
                    .arg(table.fields.size()),
                offset);
        // Only whether each of these slots is zero matters here: a nonzero one says that the part
        // is present after the check's header. The numbers themselves are not used as positions.
        const bool hasLookup = u32At(p + CheckLookup) != 0;
        const bool hasMinimum = u32At(p + CheckMinimum) != 0;
        const bool hasMaximum = u32At(p + CheckMaximum) != 0;
        const bool hasDefault = u32At(p + CheckDefault) != 0;
        const bool hasPicture = u32At(p + CheckPicture) != 0;
        const FieldDesc &field = table.fields.at(check.field);
        const int size = storedSize(field);
        // The optional parts follow the header without gaps, in the order lookup table, minimum,
        // maximum, default, picture. For a field of 4 bytes with a minimum, a maximum and a
        // picture of length 6 they take 14 bytes, and the next check starts right after them.
        offset += CheckHeaderSize;
        // Checks that the part is there, moves `offset` past it and returns where it began. Since
        // each call advances the shared offset, the calls below must stay in file order and must
        // not be made for a part that is absent.
        auto take = [&](qint64 length, const QString &what) {
            if (offset + length > bytes.size())
                throw formatError(fileName,
                    QCoreApplication::translate("Paradox", "the %1 of field '%2' ends early")
                        .arg(what, field.name),
                    bytes.size());
            const qint64 at = offset;
            offset += length;
            return at;
        };
        // The name takes the full LookupNameSize in the file, however short it is, so the offset
        // moves by that much and not by the length of the text.
        if (hasLookup) {
            const qint64 at
                = take(LookupNameSize, QCoreApplication::translate("Paradox", "lookup table"));
            check.lookupTable = nulTerminated(bytes, at, LookupNameSize, text);
        }
        // Limits and defaults are copied as stored, `size` bytes each and not decoded, which is
        // the form that KeyOrder and decodeField() are given in checkRecord().
        if (hasMinimum)
            check.minimum
                = bytes.mid(take(size, QCoreApplication::translate("Paradox", "minimum")), size);
        if (hasMaximum)
            check.maximum
                = bytes.mid(take(size, QCoreApplication::translate("Paradox", "maximum")), size);
        if (hasDefault)
            check.defaultValue
                = bytes.mid(take(size, QCoreApplication::translate("Paradox", "default")), size);
        if (hasPicture) {
            // A length of 0 has to stop here, as the test for the terminator below would otherwise
            // look at the byte before the picture.
            if (pictureLength == 0)
                throw formatError(fileName,
                    QCoreApplication::translate("Paradox", "the picture of field '%1' has length 0")
                        .arg(field.name),
                    offset);
            const qint64 at
                = take(pictureLength, QCoreApplication::translate("Paradox", "picture"));
            // The length includes the closing NUL, so the picture ## is stored with length 3.
            if (bytes.at(at + pictureLength - 1) != '\0')
                throw formatError(fileName,
                    QCoreApplication::translate(
                        "Paradox", "the picture of field '%1' is not terminated")
                        .arg(field.name),
                    at);
            check.picture = nulTerminated(bytes, at, pictureLength, text);
        }
        checks.checks << check;
    }
    // The same header word is both the flag and the offset of the section, 0 meaning that there is
    // none. The field list's offset is where the section has to end, and decodeLinks() refuses any
    // other end.
    if (checks.hasReferentialIntegrity)
        decodeLinks(bytes, u16At(bytes, ReferentialIntegrity), u16At(bytes, FieldList), fileName,
            table, text, checks);
    return checks;
}

ValidityChecks readValidity(
    const QString &tablePath, const TableHeader &table, quint32 tableStamp, const TextCodec &text)
{
    const QFileInfo info(tablePath);
    const QString path
        = findFile(info.absolutePath(), info.completeBaseName() + QStringLiteral(".VAL"));
    // A table without a .VAL has no rules: the empty result makes applyDefaults() and
    // checkRecord() pass over every field.
    if (path.isEmpty())
        return {};
    return decodeValidity(
        fileSystem().readWholeFile(path), QFileInfo(path).fileName(), table, tableStamp, text);
}

// Gives one value for each field, in the table's order: the default where the .VAL has one,
// otherwise a null QVariant.
QVariantList newRecordOf(const QString &path, const OpenOptions &options)
{
    const TableReader reader(path, options);
    const TableHeader &header = reader.header();
    // The .VAL carries a copy of the table's structure stamp (level 4 and later only).
    FileSystem &files = fileSystem();
    // The stamp is computed from the raw start of the header, so the file is opened here a second
    // time besides the reader. The guard closes it on every way out, also when decoding the .VAL
    // throws.
    const int fd = files.open(path, OpenMode::Read);
    const auto closeFd = qScopeGuard([fd] { fileSystem().close(fd); });
    QByteArray fixed(layout::StampEnd, Qt::Uninitialized);
    // readUpTo() may deliver fewer bytes than asked for. The array was created uninitialised, so
    // it is cut to what was really read before the stamp is computed from it.
    fixed.truncate(files.readUpTo(fd, 0, fixed.data(), fixed.size(), path));
    const quint32 stamp = layout::structureStamp(fixed);
    const TextCodec codec(reader.textCodePage());
    const ValidityChecks checks = readValidity(path, header, stamp, codec);
    QVariantList values;
    for (qsizetype i = 0; i < header.fields.size(); ++i)
        values << QVariant();
    applyDefaults(checks, header, codec, options, values);
    return values;
}

// The picture language as a tree, matched by backtracking: values are at most 255 characters
// and pictures short, and the alternatives and optional parts of a picture need it.
struct Picture::Node
{
    // The first five kinds take one character each and need no further data. Literal uses
    // `literal`; Sequence and Choice use all of their children; Optional and Repeat have exactly
    // one child, and Repeat alone uses `times`.
    enum class Kind {
        Digit,
        Letter,
        UpperLetter,
        Any,
        UpperAny,
        Literal,
        Sequence,
        Choice,
        Optional,
        Repeat
    };
    Kind kind = Kind::Literal;
    QChar literal;
    int times = -1; // Repeat: -1 for "any number"
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

using Node = Picture::Node;
using Continuation = std::function<bool(qsizetype)>;

// Recursive descent in three levels: a choice is made of sequences, a sequence of items, and an
// item in braces or brackets holds a choice again. All of them share m_pos, and each leaves it
// just behind what it has read. An instance is good for a single parse(), since the position is
// not set back.
class PictureParser
{
public:
    explicit PictureParser(const QString &picture) : m_text(picture) { }

    std::unique_ptr<Node> parse()
    {
        auto root = choice();
        // choice() takes the commas and sequence() stops only at a comma or a closing bracket or
        // brace, so what is left over here begins with a closing one that was never opened.
        if (m_pos < m_text.size())
            fail(QCoreApplication::translate("Paradox", "unexpected '%1'").arg(m_text.at(m_pos)));
        // The picture A,B is refused, while {A,B} passes, because its comma belongs to the choice
        // inside the braces.
        if (root->children.size() > 1)
            // Outside braces and brackets a comma may be meant as a character of its own; which
            // the engine takes it for is not known, so such a picture is not checked at all.
            fail(QCoreApplication::translate("Paradox", "a comma outside braces or brackets"));
        return root;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw FormatError(QCoreApplication::translate("Paradox", "picture '%1' cannot be read: %2")
                              .arg(m_text, why));
    }

    // Holds at least one child, even for empty text. An alternative may be empty as well: {A,}
    // matches A or nothing.
    std::unique_ptr<Node> choice()
    {
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Choice;
        node->children.push_back(sequence());
        while (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(',')) {
            ++m_pos;
            node->children.push_back(sequence());
        }
        return node;
    }

    // Stops in front of a comma or a closing character without taking it; the caller decides
    // whether it fits there.
    std::unique_ptr<Node> sequence()
    {
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Sequence;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char(',') || c == QLatin1Char(']') || c == QLatin1Char('}'))
                break;
            node->children.push_back(item());
        }
        return node;
    }

    std::unique_ptr<Node> item()
    {
        // sequence() calls only while characters remain, so this is reached from a repetition with
        // nothing after it, such as a picture that ends in *.
        if (m_pos >= m_text.size())
            fail(QCoreApplication::translate("Paradox", "it ends inside a repetition"));
        const QChar c = m_text.at(m_pos++);
        auto node = std::make_unique<Node>();
        switch (c.unicode()) {
        case '#':
            node->kind = Node::Kind::Digit;
            break;
        case '?':
            node->kind = Node::Kind::Letter;
            break;
        case '&':
            node->kind = Node::Kind::UpperLetter;
            break;
        case '@':
            node->kind = Node::Kind::Any;
            break;
        case '!':
            node->kind = Node::Kind::UpperAny;
            break;
        case ';':
            // The character after ; stands for itself, so ;# matches a # and not a digit.
            if (m_pos >= m_text.size())
                fail(QCoreApplication::translate("Paradox", "it ends after ';'"));
            node->literal = m_text.at(m_pos++);
            break;
        case '*': {
            node->kind = Node::Kind::Repeat;
            // The digits right after * are always read as the count: *3# is three digits, and *#
            // leaves `times` at -1 for any number. isDigit() accepts the digits of other scripts
            // too, so the bound keeps the count to ASCII.
            qsizetype start = m_pos;
            while (m_pos < m_text.size() && m_text.at(m_pos).isDigit()
                && m_text.at(m_pos).unicode() < 0x80)
                ++m_pos;
            if (m_pos > start)
                node->times = m_text.mid(start, m_pos - start).toInt();
            // The repetition covers just the next item, which may be a group: *2{AB} matches ABAB,
            // while *2AB matches AAB.
            node->children.push_back(item());
            break;
        }
        case '[':
        case '{': {
            // Braces only group, so they become a Sequence with the choice as its single child;
            // brackets also let the group be left out.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('}');
            node->kind = c == QLatin1Char('[') ? Node::Kind::Optional : Node::Kind::Sequence;
            node->children.push_back(choice());
            if (m_pos >= m_text.size() || m_text.at(m_pos) != close)
                fail(QCoreApplication::translate("Paradox", "'%1' is not closed").arg(c));
            ++m_pos;
            break;
        }
        // sequence() stops before these characters, so they get here only straight after a
        // repetition, as in *, where there is nothing to repeat.
        case ']':
        case '}':
        case ',':
            fail(QCoreApplication::translate("Paradox", "unexpected '%1'").arg(c));
        default:
            node->literal = c;
            break;
        }
        return node;
    }

    QString m_text;
    qsizetype m_pos = 0;
};

// Also true for characters without case, such as digits and punctuation. So ! accepts a 7 or a
// dash, and & has to ask for a letter as well.
bool isUpper(QChar c)
{
    return c.toUpper() == c;
}

// Tries `node` at `pos` and calls `next` with the position after it; the result is true only if
// `next` accepts too. A node that can match in several ways tries another when `next` says no, and
// that is the whole of the backtracking.
bool match(const Node &node, const QString &value, qsizetype pos, const Continuation &next);

bool matchFrom(const Node &sequence, size_t index, const QString &value, qsizetype pos,
    const Continuation &next)
{
    // When all children have matched, what follows the sequence is tried. Otherwise the remaining
    // children become the continuation of this one, so a failure further on returns into it and
    // lets it try another way.
    if (index == sequence.children.size())
        return next(pos);
    return match(*sequence.children[index], value, pos,
        [&](qsizetype after) { return matchFrom(sequence, index + 1, value, after, next); });
}

bool matchRepeat(
    const Node &node, int done, const QString &value, qsizetype pos, const Continuation &next)
{
    // A counted repetition goes on only at exactly its count: *2# on 12 matches twice and then
    // hands on position 2.
    if (node.times >= 0 && done == node.times)
        return next(pos);
    // Any number of repetitions: try one more first, as typing would, but never one that
    // consumes nothing, which would loop.
    const bool more = match(*node.children.front(), value, pos, [&](qsizetype after) {
        // Applies to an unbounded repetition only. A counted one ends by its count, so its item
        // may match nothing, as in *2[A] on an empty value.
        if (node.times < 0 && after == pos)
            return false;
        return matchRepeat(node, done + 1, value, after, next);
    });
    // An unbounded repetition takes as much as it can and gives back when the rest fails: for *##
    // on 123 the star first takes all three digits, the last # finds none, and the star settles
    // for two. A counted repetition must not stop early, hence the test of `times`.
    return more || (node.times < 0 && next(pos));
}

// The bound is tested first, so a value that ends too early fails without a character being read
// beyond it.
bool matchOne(const QString &value, qsizetype pos, const Continuation &next, bool (*accepts)(QChar))
{
    return pos < value.size() && accepts(value.at(pos)) && next(pos + 1);
}

bool match(const Node &node, const QString &value, qsizetype pos, const Continuation &next)
{
    using Kind = Node::Kind;
    switch (node.kind) {
    case Kind::Digit:
        return matchOne(value, pos, next,
            [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    case Kind::Letter:
        return matchOne(value, pos, next, [](QChar c) { return c.isLetter(); });
    case Kind::UpperLetter:
        return matchOne(value, pos, next, [](QChar c) { return c.isLetter() && isUpper(c); });
    case Kind::Any:
        return matchOne(value, pos, next, [](QChar) { return true; });
    case Kind::UpperAny:
        return matchOne(value, pos, next, [](QChar c) { return isUpper(c); });
    case Kind::Literal:
        return pos < value.size() && value.at(pos) == node.literal && next(pos + 1);
    case Kind::Sequence:
        return matchFrom(node, 0, value, pos, next);
    case Kind::Choice:
        // An alternative counts only if the rest matches after it. For {A,AB}C on ABC, A is tried
        // first, C then fails against B, and the second alternative succeeds.
        for (const auto &option : node.children) {
            if (match(*option, value, pos, next))
                return true;
        }
        return false;
    case Kind::Optional:
        // Tried with the part present first, and without it only if that leads to no full match.
        return match(*node.children.front(), value, pos, next) || next(pos);
    case Kind::Repeat:
        return matchRepeat(node, 0, value, pos, next);
    }
    return false;
}

// Wording of a value for messages only; nothing is compared by this text.
QString shown(const FieldDesc &field, const QVariant &value)
{
    switch (field.type) {
    case FieldType::Alpha:
        return QStringLiteral("'%1'").arg(value.toString());
    case FieldType::Date:
        return value.toDate().toString(Qt::ISODate);
    case FieldType::Time:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case FieldType::Timestamp:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case FieldType::Logical:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return value.toString();
    }
}

bool allZero(const char *bytes, int size)
{
    for (int i = 0; i < size; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

} // namespace

// Parses at once and lets the parser's FormatError through, so a constructed Picture has a
// complete tree.
Picture::Picture(const QString &picture) : m_root(PictureParser(picture).parse())
{ }
// These are defined here, below Node, because destroying the tree needs the complete type.
Picture::~Picture() = default;
Picture::Picture(Picture &&) noexcept = default;
Picture &Picture::operator=(Picture &&) noexcept = default;

bool Picture::matches(const QString &value) const
{
    // The last continuation asks for the end of the value: ## on 123 gets as far as position 2 and
    // is refused, since the length is 3.
    return match(*m_root, value, 0, [&](qsizetype end) { return end == value.size(); });
}

// Works on decoded values, before there is a record, and changes only those that are null. A null
// given on purpose looks the same as one left out, so it takes the default too.
void applyDefaults(const ValidityChecks &checks, const TableHeader &table, const TextCodec &text,
    const OpenOptions &options, QVariantList &values)
{
    for (const FieldCheck &check : checks.checks) {
        // The list may be shorter than the table; a default for a field beyond its end is left out
        // and the list does not grow.
        if (check.defaultValue.isEmpty() || check.field >= values.size())
            continue;
        if (values.at(check.field).isValid())
            continue;
        values[check.field] = decodeField(
            table.fields.at(check.field), check.defaultValue.constData(), text, options);
    }
}

// Tests each check in the order required, limits, picture and throws at the first failure. Lookup
// tables and links are not tested here; ReferenceChecks does that with the same stored form of the
// record.
void checkRecord(const ValidityChecks &checks, const TableHeader &table, const TextCodec &text,
    const OpenOptions &options, const QString &tableName, const QByteArray &record)
{
    QList<int> offsets;
    int offset = 0;
    for (const FieldDesc &field : table.fields) {
        offsets << offset;
        offset += storedSize(field);
    }
    // The reads below take their offsets on trust, so the record must be exactly as long as the
    // stored sizes of the table's fields together.
    Q_ASSERT(record.size() == offset);

    for (const FieldCheck &check : checks.checks) {
        const FieldDesc &field = table.fields.at(check.field);
        const int size = storedSize(field);
        const char *bytes = record.constData() + offsets.at(check.field);
        const QString subject
            = QCoreApplication::translate("Paradox", "%1: Field '%2'").arg(tableName, field.name);
        // Alpha NULL is a first byte of 0, every other fixed-size NULL is all zeros (5.2).
        const bool empty = field.type == FieldType::Alpha ? bytes[0] == 0 : allZero(bytes, size);
        if (empty) {
            if (check.required)
                throw ValidityCheckError(
                    QCoreApplication::translate("Paradox", "%1 is required").arg(subject));
            // A blank field that is not required passes: neither the limits nor the picture apply
            // to NULL.
            continue;
        }
        if (!check.minimum.isEmpty() || !check.maximum.isEmpty()) {
            // An order over this one field with the table's collation, so text is held against its
            // limits by the table's sort order and not by plain byte values.
            const KeyOrder order({ field }, Collation::of(table));
            // Without a known order there is no answer, so the row is refused and does not pass
            // unchecked.
            if (!order.known())
                throw ValidityCheckError(QCoreApplication::translate("Paradox",
                    "%1 has a minimum or maximum that cannot be checked under "
                    "the sort order %2")
                                             .arg(subject, order.collation().shownName()));
            const QVariant value = decodeField(field, bytes, text, options);
            auto compared = [&](const QByteArray &limit, const QString &what) {
                const std::partial_ordering c = order.compare(bytes, limit.constData());
                // An unordered result is neither below nor above 0, so without this test a value
                // that cannot be compared would slip past both limits.
                if (c == std::partial_ordering::unordered)
                    throw ValidityCheckError(
                        QCoreApplication::translate("Paradox",
                            "%1 value %2 cannot be compared with its %3 %4: the "
                            "order of its characters under the sort order %5 is "
                            "not established")
                            .arg(subject, shown(field, value), what,
                                shown(field, decodeField(field, limit.constData(), text, options)),
                                order.collation().shownName()));
                return c;
            };
            // Both limits are inclusive: with a minimum of 10 and a maximum of 20, the values 10
            // and 20 pass, while 9 and 21 are refused.
            if (!check.minimum.isEmpty()
                && compared(check.minimum, QCoreApplication::translate("Paradox", "minimum")) < 0)
                throw ValidityCheckError(
                    QCoreApplication::translate("Paradox", "%1 value %2 is below the minimum %3")
                        .arg(subject, shown(field, value),
                            shown(field,
                                decodeField(field, check.minimum.constData(), text, options))));
            if (!check.maximum.isEmpty()
                && compared(check.maximum, QCoreApplication::translate("Paradox", "maximum")) > 0)
                throw ValidityCheckError(
                    QCoreApplication::translate("Paradox", "%1 value %2 is above the maximum %3")
                        .arg(subject, shown(field, value),
                            shown(field,
                                decodeField(field, check.maximum.constData(), text, options))));
        }
        if (!check.picture.isEmpty()) {
            QString form;
            // The picture is matched against the text of the decoded value, so it is tried only on
            // the types listed here; a picture on any other type refuses a value that is not
            // blank.
            switch (field.type) {
            case FieldType::Alpha:
            case FieldType::Short:
            case FieldType::Long:
            case FieldType::AutoInc:
                form = decodeField(field, bytes, text, options).toString();
                break;
            default:
                // The text the engine matches a date, time or fraction against depends on
                // the machine's settings.
                throw ValidityCheckError(QCoreApplication::translate("Paradox",
                    "%1 has the picture '%2', which cannot "
                    "be checked on a field of this type")
                                             .arg(subject, check.picture));
            }
            bool matches = false;
            try {
                // The picture is parsed anew for each record, so one that cannot be read shows up
                // only here, when a field has a value. The parser's error is turned into a
                // ValidityCheckError that names the table and the field, and the row is refused.
                matches = Picture(check.picture).matches(form);
            } catch (const FormatError &error) {
                throw ValidityCheckError(
                    QCoreApplication::translate("Paradox", "%1 cannot be checked: %2")
                        .arg(subject, error.message()));
            }
            if (!matches)
                throw ValidityCheckError(
                    QCoreApplication::translate("Paradox",
                        "%1 value %2 does not match the picture "
                        "'%3'")
                        .arg(subject, shown(field, decodeField(field, bytes, text, options)),
                            check.picture));
        }
    }
}

} // namespace engine::paradox
