#pragma once
// The order Alpha values sort in under a table's sort order, as far as the stored order of real
// engine-written tables establishes it (FORMAT.md 10 and 10.1). A comparison the established
// facts do not decide comes back unordered, and writers refuse to place a key by it. Chosen by
// the sort-order name at the end of the header, never by the byte at 0x29 alone. Works on
// stored bytes only. Private to engine/paradox.
#include <QString>

#include <compare>

namespace engine::paradox {

struct TableHeader;

class Collation
{
public:
    enum class Kind {
        ByteOrder, // ascii, DBWINUS0, no name: plain byte value, NUL padding first
        AnsiIntl, // ANSIINTL: letters without regard to case, then small letter first
        Unknown, // any other order: nothing is placed by it
    };

    // The collation of a table whose header carries `sortOrderName` and `sortOrderByte` (0x29).
    static Collation forSortOrder(const QString &sortOrderName, int sortOrderByte);
    static Collation of(const TableHeader &header);

    Kind kind() const { return m_kind; }
    bool isByteOrder() const { return m_kind == Kind::ByteOrder; }
    bool isKnown() const { return m_kind != Kind::Unknown; }
    // The sort order as messages name it: 'ANSIINTL', or the byte when the header has no name.
    QString shownName() const;

    // Compares two Alpha fields of `size` bytes each (text up to the first NUL). Unordered when
    // this collation's established rules do not decide the pair.
    std::partial_ordering compare(const char *a, const char *b, int size) const;

private:
    Kind m_kind = Kind::Unknown;
    QString m_name;
    int m_byte = 0;
};

} // namespace engine::paradox
