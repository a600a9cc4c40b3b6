/*
 * Turns the logbook's code sets into texts and back. Member names give the translated long names,
 * and fixed tables give the short codes and the frequency labels. The four set-to-text converters
 * share one walk over a set's members in ordinal order; they differ only in separator, legend mark
 * and long-name function. Parsing a text into a set reads each comma-separated piece as a whole
 * integer and keeps only ordinals the enumeration has. The file also holds the retention start,
 * the mapping of master-data file names to their kind, and the ordinal-list helpers used for
 * storage.
 */
#include "VantorelConst.h"

#include "SprachenLib.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

// The members' names; the long names are made from them, so they must match
// the enumerations member for member.
constexpr std::array<QStringView, 8> kModellTypNamen = {
    u"fmt_Motorflugzeug", u"fmt_Segler", u"fmt_Hubschrauber", u"fmt_Multikopter",
    u"fmt_Luftschiff",    u"fmt_Ballon", u"fmt_Gleitschirm",  u"fmt_Rakete"};
constexpr std::array<QStringView, 5> kMotorTypNamen = {
    u"mt_Ohne", u"mt_Elektrisch", u"mt_Verbrenner", u"mt_Turbine", u"mt_Raketenantrieb"};
constexpr std::array<QStringView, 5> kGewichtsNamen = {
    u"gk_bis_250g", u"gk_bis_2kg", u"kg_bis_12kg", u"kg_bis_25kg", u"kg_bis_150kg"};
constexpr std::array<QStringView, 8> kFrequenzNamen = {u"f_2400MHz", u"f_35MHz",   u"f_40MHz",
                                                       u"f_868MHz",  u"f_1900MHz", u"f_5000MHz",
                                                       u"f_5800MHz", u"f_Sonstige"};
// Empty where a frequency shows its long name as label.
constexpr std::array<QStringView, 8> kFrequenzLabels = {u"2.4GHz", u"",       u"",       u"",
                                                        u"1.9GHz", u"5.0GHz", u"5.8GHz", u""};

// Each name table and short-code table must have exactly one entry per member. A member added to
// an enumeration without a name here stops the build instead of indexing past the end of the
// table.
static_assert(kModellTypNamen.size() == TEnumInfo<TFlugModellTyp>::Count);
static_assert(kMotorTypNamen.size() == TEnumInfo<TModellMotorTyp>::Count);
static_assert(kGewichtsNamen.size() == TEnumInfo<TGewichtsKlasse>::Count);
static_assert(kFrequenzNamen.size() == TEnumInfo<TFrequenz>::Count);
static_assert(ModellTypKurzCodes.size() == TEnumInfo<TFlugModellTyp>::Count);
static_assert(MotorTypKurzCodes.size() == TEnumInfo<TModellMotorTyp>::Count);
static_assert(StammArtDateiNamen.size() == TEnumInfo<TStammArt>::Count);

// Drops the four-character "fmt_" prefix, so fmt_Segler is looked up for translation as "Segler".
QString ModellTypLangname(TFlugModellTyp typ)
{
    return TranslateStr(kModellTypNamen[typ].mid(4).toString());
}

QString MotorTypLangname(TModellMotorTyp typ)
{
    // Drops the three-character "mt_" prefix, so mt_Verbrenner is translated as "Verbrenner".
    return TranslateStr(kMotorTypNamen[typ].mid(3).toString());
}

QString GewichtsLangname(TGewichtsKlasse klasse)
{
    // Both "gk_" and "kg_" are three characters long, so kg_bis_12kg becomes "bis_12kg" and then
    // "bis 12kg". Only the word "bis" is translated; the weight stays as written.
    QString name = kGewichtsNamen[klasse].mid(3).toString().replace(u'_', u' ');
    return name.replace(QStringLiteral("bis"), TranslateStr(QStringLiteral("bis")));
}

QString FrequenzLangname(TFrequenz frequenz, bool withLabels)
{
    // With labels, f_2400MHz shows "2.4GHz". f_35MHz has an empty label, so it falls through to
    // its long name "35MHz".
    if (withLabels && !kFrequenzLabels[frequenz].isEmpty())
        return kFrequenzLabels[frequenz].toString();
    QString name = kFrequenzNamen[frequenz].mid(2).toString().replace(u'_', u' ');
    // Only "Sonstige" is a word to translate; the other names are numbers with a unit.
    return name.replace(QStringLiteral("Sonstige"), TranslateStr(QStringLiteral("Sonstige")));
}

// The shared walk of the set-to-text converters: taken members in ordinal
// order, either as ordinals or as long names, the latter with the legend
// prefix when all members are asked for.
template <class E, class NameFn>
QString CodesToStr(TSet<E> codes, bool asNumbers, bool all, const QString &separator,
                   const QString &legendMark, NameFn longName)
{
    // With all set, the set's own members are ignored. Motor types with all and no numbers give
    // "0-" followed by the translated long name, then "1-" and so on. Motor types with all and
    // asNumbers give every ordinal: "0, 1, 2, 3, 4".
    const TSet<E> taken = all ? TSet<E>::All() : codes;
    QString result;
    bool first = true;
    for (E member : taken) {
        if (!first)
            result += separator;
        first = false;
        const QString ordinal = QString::number(static_cast<int>(member));
        if (asNumbers)
            result += ordinal;
        else
            result += (all ? ordinal + legendMark : QString()) + longName(member);
    }
    return result;
}

template <class E, std::size_t N>
QString CodesToShortStr(TSet<E> codes, const std::array<QStringView, N> &shortCodes)
{
    QString result;
    for (E member : codes) {
        if (!result.isEmpty())
            result += QStringLiteral(", ");
        // The iterator runs in ordinal order, so {fmt_Multikopter, fmt_Segler} gives "S, M"
        // however the set was built.
        result += shortCodes[member];
    }
    return result;
}

// Returns -1 for anything that is not a digit in the base. Letters count only in base 16, in
// either case.
int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (base == 16 && u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (base == 16 && u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value;
}

// Reads the whole piece as a 32-bit integer: leading blanks, an optional
// sign, decimal digits or "$"/"0x" and hexadecimal digits up to the end. Any
// other character, a trailing blank included, or an overflow fails.
std::optional<int> ReadWholeInteger(QStringView piece)
{
    qsizetype i = 0;
    while (i < piece.size() && piece[i] == u' ')
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    int base = 10;
    // The hex prefix may follow the sign, so " -$1F" and "-0x1f" both read as -31. A lone "0" is
    // decimal, because "0x" is only seen as a prefix when the "x" is actually there.
    if (i < piece.size() && piece[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < piece.size() && piece[i] == u'0' &&
               (piece[i + 1] == u'x' || piece[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A piece that holds only blanks, a sign or a prefix has no digits and fails.
    if (i >= piece.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < piece.size(); ++i) {
        const int digit = DigitValue(piece[i], base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Capping at 2^32 keeps the qint64 from overflowing on long digit runs. The exact int
        // range is checked after the sign is applied, so "-2147483648" is accepted while
        // "2147483648" is not.
        if (value > qint64(1) << 32)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

template <class E> TSet<E> StrToCodes(const QString &text)
{
    TSet<E> codes;
    if (text.isEmpty())
        return codes;
    // A piece such as "2 " (trailing blank), "x", or "9" for a five-member enumeration is dropped.
    // "0, 2" keeps both members because leading blanks are allowed. A repeated ordinal only sets
    // its bit again.
    for (QStringView piece : QStringView(text).split(u',')) {
        const std::optional<int> ordinal = ReadWholeInteger(piece);
        if (ordinal && *ordinal >= 0 && *ordinal < TSet<E>::Size)
            codes.Include(static_cast<E>(*ordinal));
    }
    return codes;
}

template <class E> E FirstMember(TSet<E> codes, E fallback)
{
    // Iteration starts at the lowest set bit, so {kg_bis_25kg, gk_bis_2kg} yields gk_bis_2kg.
    return codes.IsEmpty() ? fallback : *codes.begin();
}

const QString kArrow = QStringLiteral("->");

} // namespace

QString ModellTypCodesToStr(TFlugModellTypes codes, bool asNumbers, bool all,
                            const QString &separator)
{
    return CodesToStr(codes, asNumbers, all, separator, kArrow, ModellTypLangname);
}

QString MotorTypCodesToStr(TModellMotorTypes codes, bool asNumbers, bool all,
                           const QString &separator)
{
    return CodesToStr(codes, asNumbers, all, separator, QStringLiteral("-"), MotorTypLangname);
}

QString GewichtsCodesToStr(TGewichtsCodes codes, bool asNumbers, bool all)
{
    return CodesToStr(codes, asNumbers, all, QStringLiteral(", "), kArrow, GewichtsLangname);
}

QString FrequenzCodesToStr(TFrequenzCodes codes, bool asNumbers, bool all, bool withLabels)
{
    return CodesToStr(codes, asNumbers, all, QStringLiteral(", "), kArrow,
                      [withLabels](TFrequenz f) { return FrequenzLangname(f, withLabels); });
}

QString ModellTypCodesToShortStr(TFlugModellTypes codes)
{
    return CodesToShortStr(codes, ModellTypKurzCodes);
}

QString MotorTypCodesToShortStr(TModellMotorTypes codes)
{
    return CodesToShortStr(codes, MotorTypKurzCodes);
}

TFlugModellTypes StrToModellTypCodes(const QString &text)
{
    return StrToCodes<TFlugModellTyp>(text);
}

TModellMotorTypes StrToMotorTypCodes(const QString &text)
{
    return StrToCodes<TModellMotorTyp>(text);
}

TGewichtsCodes StrToGewichtsCodes(const QString &text)
{
    return StrToCodes<TGewichtsKlasse>(text);
}

TFrequenzCodes StrToFrequenzCodes(const QString &text)
{
    return StrToCodes<TFrequenz>(text);
}

TGewichtsKlasse GewichtsCodesToKlasse(TGewichtsCodes codes)
{
    return FirstMember(codes, kg_bis_12kg);
}

TFrequenz FrequenzCodesToFrequenz(TFrequenzCodes codes)
{
    return FirstMember(codes, f_2400MHz);
}

TDateTime GetAufbewahrungsBeginn()
{
    int year = 0;
    int month = 0;
    int day = 0;
    // Twenty-four months back from any day of year Y lands in year Y−2, so the result is 1 January
    // of Y−2.
    DecodeDate(IncMonth(Now(), -24), year, month, day);
    // In the years 1 and 2 that year lies before the first the flight log
    // holds: its first day is the start then, so that nothing is cleaned.
    return EncodeDate(std::max(year, 1), 1, 1);
}

TStammArt GetStammArtByFileName(const QString &fileName)
{
    // Names may come as Windows paths from peers as well as local ones.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole name.
    const QStringView name = QStringView(fileName).mid(slash + 1);
    if (!name.endsWith(u".qlw", Qt::CaseInsensitive))
        return sa_None;
    // sa_None is not tried, because its file name is empty. The stem is the file name up to its
    // first ".", such as "Vantorel_Orte", so "vantorel_orte_kopie.QLW" still counts as sa_Ort.
    for (TStammArt art : {sa_Ort, sa_Pilot, sa_Modell}) {
        const QStringView stem =
            StammArtDateiNamen[art].left(StammArtDateiNamen[art].indexOf(u'.'));
        if (!stem.isEmpty() && name.startsWith(stem, Qt::CaseInsensitive))
            return art;
    }
    return sa_None;
}

QString RemoveMinus(const QString &text)
{
    return QString(text).remove(u'-');
}

// The ordinal-list helpers fix asNumbers on, all off and ", " as the separator, so
// {fmt_Motorflugzeug, fmt_Hubschrauber} becomes "0, 2".
QString OrdinalList(TFlugModellTypes codes) { return ModellTypCodesToStr(codes, true, false, QStringLiteral(", ")); }

QString OrdinalList(TModellMotorTypes codes) { return MotorTypCodesToStr(codes, true, false, QStringLiteral(", ")); }

QString OrdinalList(TGewichtsCodes codes) { return GewichtsCodesToStr(codes, true, false); }

QString OrdinalList(TFrequenzCodes codes) { return FrequenzCodesToStr(codes, true, false, false); }
