#include "paradox/format/collation.h"

#include "engine/paradox/table.h"

#include <array>
#include <cstring>

#include <QCoreApplication>

namespace engine::paradox {

namespace {

using Kind = Collation::Kind;

// The sort orders whose Alpha order is established, by the name the header ends with. Each
// fact comes from every adjacent pair of records in which an Alpha field decides the order, in
// the keyed files and maintained secondary indexes of real engine-written tables (FORMAT.md
// 10.1, ../shared/fixtures/paradox-real).
struct SortOrderFact
{
    const char *name;
    Kind kind;
};

constexpr SortOrderFact Established[] = {
    // 82,421 pairs, no exception: NUL padding first (AARON < AARONSBURG), space < '-' < '.',
    // digits < capitals < small letters.
    { "ascii", Kind::ByteOrder },
    // Code page 1252, 10,648 pairs, no exception, accented letters included: in
    // univendas/BancoDados/Vendas.XG1 (Titular) ZÉLIA < ÉRICA, LETICIA < LETÍCIA, JOYCE < JOÃO;
    // case too: Gensys < frereer (univendas Senha.DB).
    { "DBWINUS0", Kind::ByteOrder },
    // apolo/BandoDados/ApoloDic.XG3, 601 mixed-case identifiers: see AnsiIntlWeights.
    { "ANSIINTL", Kind::AnsiIntl },
};

// ANSIINTL compares text by these weights first, letters without regard to case (21 pairs that
// byte order would reverse: Cidade < CNPJ, Vendas.DB < VenEsto.DB, Indicacao < INFOBLOB), the
// end of the text before anything (a prefix before its extensions: Cel < Celular), '.' before
// letters (Agenda.DB < AgendaProced.DB), digits in code order (UNITS1 < UNITS2). The blank and
// the order of blank, '.', digits and letters among themselves follow their codes, which is
// consistent with every pair seen. Every other byte, the bytes of 0x80 and above first of all,
// has no established place: Unplaced. Two values are placed only where they differ in bytes
// that have one.
constexpr quint8 Unplaced = 0xFF;
constexpr quint8 EndOfText = 0;

constexpr std::array<quint8, 256> ansiIntlWeights()
{
    std::array<quint8, 256> w {};
    for (quint8 &weight : w)
        weight = Unplaced;
    w[0] = EndOfText;
    quint8 next = 1;
    w[' '] = next++;
    w['.'] = next++;
    for (char c = '0'; c <= '9'; ++c)
        w[quint8(c)] = next++;
    for (char c = 'A'; c <= 'Z'; ++c) {
        w[quint8(c)] = next;
        w[quint8(c - 'A' + 'a')] = next++;
    }
    return w;
}

constexpr std::array<quint8, 256> AnsiIntlWeights = ansiIntlWeights();

bool isSmallLetter(char c)
{
    return c >= 'a' && c <= 'z';
}

std::partial_ordering compareAnsiIntl(const char *a, const char *b, int size)
{
    const int la = int(qstrnlen(a, size));
    const int lb = int(qstrnlen(b, size));
    // Letters without regard to case, up to the first place where the weights differ. The same
    // byte in the same place weighs the same in both, whatever its weight, so it decides
    // nothing; where the bytes differ, both must have an established place.
    for (int i = 0;; ++i) {
        const quint8 ca = i < la ? quint8(a[i]) : 0;
        const quint8 cb = i < lb ? quint8(b[i]) : 0;
        if (ca == cb) {
            if (ca == 0)
                break;
            continue;
        }
        const quint8 wa = AnsiIntlWeights[ca];
        const quint8 wb = AnsiIntlWeights[cb];
        if (wa == Unplaced || wb == Unplaced)
            return std::partial_ordering::unordered;
        if (wa != wb)
            return wa < wb ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    // Values that differ in case only: the small letter first, decided inside the field (Cep
    // with OBJID 328 and 630 before CEP with 260; every Codpac before every CodPac). That the
    // first place where the case differs decides is consistent with those pairs.
    for (int i = 0; i < la; ++i) {
        if (a[i] != b[i])
            return isSmallLetter(a[i]) ? std::partial_ordering::less
                                       : std::partial_ordering::greater;
    }
    return std::partial_ordering::equivalent;
}

} // namespace

Collation Collation::forSortOrder(const QString &sortOrderName, int sortOrderByte)
{
    Collation c;
    c.m_name = sortOrderName;
    c.m_byte = sortOrderByte;
    if (sortOrderName.isEmpty()) {
        // Level-3 tables and some 4.x ones keep no name, with byte 0x00; their keys are in byte
        // order (163 deciding pairs). A nameless table with another byte is not established.
        c.m_kind = sortOrderByte == 0 ? Kind::ByteOrder : Kind::Unknown;
        return c;
    }
    // By the name, not the byte: a table named ANHEBREW carries 0x4C, the byte of DBWINUS0.
    for (const SortOrderFact &fact : Established) {
        if (sortOrderName.compare(QLatin1StringView(fact.name), Qt::CaseInsensitive) == 0)
            c.m_kind = fact.kind;
    }
    return c;
}

Collation Collation::of(const TableHeader &header)
{
    return forSortOrder(header.sortOrderName, header.sortOrder);
}

QString Collation::shownName() const
{
    if (m_name.isEmpty())
        return QCoreApplication::translate("Paradox", "with no name and byte 0x%1")
            .arg(m_byte, 2, 16, QLatin1Char('0'));
    return QStringLiteral("'%1'").arg(m_name);
}

std::partial_ordering Collation::compare(const char *a, const char *b, int size) const
{
    switch (m_kind) {
    case Kind::ByteOrder:
        // NUL-padded, so a prefix sorts before its extensions.
        return std::memcmp(a, b, size_t(size)) <=> 0;
    case Kind::AnsiIntl:
        return compareAnsiIntl(a, b, size);
    case Kind::Unknown:
        break;
    }
    return std::memcmp(a, b, size_t(size)) == 0 ? std::partial_ordering::equivalent
                                                : std::partial_ordering::unordered;
}

} // namespace engine::paradox
