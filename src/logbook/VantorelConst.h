// The logbook's code enumerations (model types, motor types, weight classes,
// frequencies, master-data kinds, server mode), their sets, the fixed code
// tables, and the stateless routines that turn code sets into texts and back.
#pragma once

#include "DateTimeUtils.h"

#include <QString>
#include <QStringView>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <iterator>

// The ordinal of every member is what is stored and exchanged: never reorder.

enum TSftpMode { ftp_None, ftp_Today, ftp_More };

enum TModellMotorTyp { mt_Ohne, mt_Elektrisch, mt_Verbrenner, mt_Turbine, mt_Raketenantrieb };

enum TFlugModellTyp {
    fmt_Motorflugzeug,
    fmt_Segler,
    fmt_Hubschrauber,
    fmt_Multikopter,
    fmt_Luftschiff,
    fmt_Ballon,
    fmt_Gleitschirm,
    fmt_Rakete
};

enum TGewichtsKlasse { gk_bis_250g, gk_bis_2kg, kg_bis_12kg, kg_bis_25kg, kg_bis_150kg };

enum TFrequenz {
    f_2400MHz,
    f_35MHz,
    f_40MHz,
    f_868MHz,
    f_1900MHz,
    f_5000MHz,
    f_5800MHz,
    f_Sonstige
};

enum TStammArt { sa_None, sa_Ort, sa_Pilot, sa_Modell };

// Number of members of each enumeration that has a set type.
template <class E> struct TEnumInfo;
template <> struct TEnumInfo<TModellMotorTyp> {
    static constexpr int Count = 5;
};
template <> struct TEnumInfo<TFlugModellTyp> {
    static constexpr int Count = 8;
};
template <> struct TEnumInfo<TGewichtsKlasse> {
    static constexpr int Count = 5;
};
template <> struct TEnumInfo<TFrequenz> {
    static constexpr int Count = 8;
};
template <> struct TEnumInfo<TStammArt> {
    static constexpr int Count = 4;
};

// The member with the given ordinal, or def for an ordinal outside the
// enumeration (a hand-edited or foreign file).
template <class E> constexpr E OrdinalOrDefault(qint64 ordinal, E def)
{
    return ordinal >= 0 && ordinal < TEnumInfo<E>::Count ? static_cast<E>(ordinal) : def;
}

// A set of members of one enumeration as a bit mask; iterates its members in
// ordinal order. Ordinals outside the enumeration are never held.
template <class E> class TSet {
  public:
    using Mask = std::uint32_t;
    static constexpr int Size = TEnumInfo<E>::Count;
    static_assert(Size > 0 && Size <= 32, "TSet holds at most 32 members");

    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members)
    {
        for (E member : members)
            Include(member);
    }

    static constexpr TSet All() { return FromMask(FullMask()); }
    static constexpr TSet FromMask(Mask mask)
    {
        TSet set;
        set.fMask = mask & FullMask();
        return set;
    }
    constexpr Mask ToMask() const { return fMask; }

    constexpr bool Contains(E member) const { return InRange(member) && (fMask & Bit(member)); }
    constexpr TSet &Include(E member)
    {
        if (InRange(member))
            fMask |= Bit(member);
        return *this;
    }
    constexpr TSet &Exclude(E member)
    {
        if (InRange(member))
            fMask &= ~Bit(member);
        return *this;
    }
    constexpr void Clear() { fMask = 0; }
    constexpr bool IsEmpty() const { return fMask == 0; }
    constexpr int Count() const { return std::popcount(fMask); }

    friend constexpr bool operator==(TSet a, TSet b) = default;
    friend constexpr TSet operator|(TSet a, TSet b) { return FromMask(a.fMask | b.fMask); }
    friend constexpr TSet operator&(TSet a, TSet b) { return FromMask(a.fMask & b.fMask); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromMask(a.fMask & ~b.fMask); }

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = E;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = E;

        constexpr const_iterator() = default;
        constexpr const_iterator(Mask mask, int pos) : fMask(mask), fPos(pos) { Skip(); }
        constexpr E operator*() const { return static_cast<E>(fPos); }
        constexpr const_iterator &operator++()
        {
            ++fPos;
            Skip();
            return *this;
        }
        constexpr const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        friend constexpr bool operator==(const const_iterator &, const const_iterator &) = default;

      private:
        constexpr void Skip()
        {
            while (fPos < Size && !(fMask & (Mask(1) << fPos)))
                ++fPos;
        }
        Mask fMask = 0;
        int fPos = Size;
    };

    constexpr const_iterator begin() const { return const_iterator(fMask, 0); }
    constexpr const_iterator end() const { return const_iterator(fMask, Size); }

  private:
    static constexpr Mask FullMask() { return Size == 32 ? ~Mask(0) : (Mask(1) << Size) - 1; }
    static constexpr bool InRange(E member)
    {
        return static_cast<int>(member) >= 0 && static_cast<int>(member) < Size;
    }
    static constexpr Mask Bit(E member) { return Mask(1) << static_cast<int>(member); }

    Mask fMask = 0;
};

using TModellMotorTypes = TSet<TModellMotorTyp>;
using TFlugModellTypes = TSet<TFlugModellTyp>;
using TGewichtsCodes = TSet<TGewichtsKlasse>;
using TFrequenzCodes = TSet<TFrequenz>;
using TStammArten = TSet<TStammArt>;

// One-letter codes; R stands for both a rocket motor and a rocket, but the
// two kinds of codes never share a text.
inline constexpr std::array<QStringView, 5> MotorTypKurzCodes = {u"O", u"E", u"V", u"T", u"R"};
inline constexpr std::array<QStringView, 8> ModellTypKurzCodes = {u"F", u"S", u"H", u"M",
                                                                  u"L", u"B", u"G", u"R"};

// The master-data file of each kind; sa_None has none.
inline constexpr std::array<QStringView, 4> StammArtDateiNamen = {
    u"", u"Vantorel_Orte.qlw", u"Vantorel_Piloten.qlw", u"Vantorel_Modelle.qlw"};

// Set to text. With asNumbers the ordinals ("0, 2" with ", " as separator,
// the form every stored code set uses); otherwise the translated long names.
// With all every member is listed whatever the set holds, the long names then
// prefixed with the ordinal and "->" (motor types: "-") to give a legend.
QString ModellTypCodesToStr(TFlugModellTypes codes, bool asNumbers, bool all,
                            const QString &separator);
QString MotorTypCodesToStr(TModellMotorTypes codes, bool asNumbers, bool all,
                           const QString &separator);
QString GewichtsCodesToStr(TGewichtsCodes codes, bool asNumbers, bool all);
// withLabels shows "2.4GHz", "1.9GHz", "5.0GHz" and "5.8GHz" in place of the
// long names of those four frequencies.
QString FrequenzCodesToStr(TFrequenzCodes codes, bool asNumbers, bool all, bool withLabels);

// The members' short codes joined by ", ".
QString ModellTypCodesToShortStr(TFlugModellTypes codes);
QString MotorTypCodesToShortStr(TModellMotorTypes codes);

// The ordinal-list form ("0, 2") in which every column, file and JSON member
// stores a code set.
QString OrdinalList(TFlugModellTypes codes);
QString OrdinalList(TModellMotorTypes codes);
QString OrdinalList(TGewichtsCodes codes);
QString OrdinalList(TFrequenzCodes codes);

// Text to set: the text is cut at every ","; each piece that reads whole as
// an integer (leading blanks and a sign allowed, "$" or "0x" hexadecimal) and
// names a member adds it. Every other piece is dropped without a word.
TFlugModellTypes StrToModellTypCodes(const QString &text);
TModellMotorTypes StrToMotorTypCodes(const QString &text);
TGewichtsCodes StrToGewichtsCodes(const QString &text);
TFrequenzCodes StrToFrequenzCodes(const QString &text);

// The member with the lowest ordinal; for the empty set the default of a new
// model (kg_bis_12kg, f_2400MHz).
TGewichtsKlasse GewichtsCodesToKlasse(TGewichtsCodes codes);
TFrequenz FrequenzCodesToFrequenz(TFrequenzCodes codes);

// 1 January, 00:00, of the year that lies 24 months before now (never
// before 1 Jan 0001): entries may be deleted only up to a day before it.
TDateTime GetAufbewahrungsBeginn();

// The kind of master-data file a name or path stands for: the file name
// begins with the stem of the kind's file name and ends with ".qlw", both
// without regard to case; sa_None otherwise.
TStammArt GetStammArtByFileName(const QString &fileName);

// The text without any "-" (a GUID becomes its bare hexadecimal digits).
QString RemoveMinus(const QString &text);
