/*
 * Checks the enum set type and the code-list helpers of the logbook constants. A TSet holds each
 * member as the bit of its ordinal in a mask, walks members in ordinal order, and drops ordinals
 * outside the enumeration. The *CodesToStr functions turn a set into an ordinal list, long names
 * or a numbered legend, and the StrTo*Codes functions read the ordinal list back, so every mask
 * must survive the round trip. Further tests cover the first-member defaults, the retention start,
 * file-name recognition of the master-data kinds and hyphen removal. The language test changes the
 * shared language manager, so it must restore German and free the manager before its last check.
 */
#include "VantorelConst.h"

#include "SprachenLib.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// --- the set type ------------------------------------------------------------

TEST(TSet, IncludeExcludeContainsAndOrdinalOrder)
{
    // A default-constructed set is empty; the later checks build on that.
    TFlugModellTypes set;
    EXPECT_TRUE(set.IsEmpty());
    // Include returns the set itself, so the calls chain; the members go in out of ordinal order
    // on purpose.
    set.Include(fmt_Rakete).Include(fmt_Motorflugzeug).Include(fmt_Hubschrauber);
    set.Include(fmt_Hubschrauber); // a member is held once
    EXPECT_EQ(set.Count(), 3);
    EXPECT_TRUE(set.Contains(fmt_Rakete));
    EXPECT_FALSE(set.Contains(fmt_Segler));

    // Iteration runs by ordinal, not by insertion order: rocket was added first but has ordinal 7
    // and comes last, after ordinals 0 and 2.
    std::vector<TFlugModellTyp> members(set.begin(), set.end());
    EXPECT_EQ(members,
              (std::vector<TFlugModellTyp>{fmt_Motorflugzeug, fmt_Hubschrauber, fmt_Rakete}));

    // Excluding a member that is not held (the glider here) does nothing and does not throw.
    set.Exclude(fmt_Motorflugzeug).Exclude(fmt_Segler);
    EXPECT_EQ(set, (TFlugModellTypes{fmt_Hubschrauber, fmt_Rakete}));
    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
    // Once the set is cleared, begin equals end, so a range loop over it runs zero times.
    EXPECT_EQ(set.begin(), set.end());
}

TEST(TSet, AllAndMasksStayWithinTheEnumeration)
{
    // All sets exactly the members of the enumeration; with five motor types it holds the five low
    // bits, 0b11111 = 0x1F.
    EXPECT_EQ(TModellMotorTypes::All().Count(), 5);
    EXPECT_EQ(TModellMotorTypes::All().ToMask(), 0x1Fu);
    EXPECT_EQ(TFlugModellTypes::All().Count(), 8);
    EXPECT_EQ(TStammArten::All().Count(), 4);
    // Bits above the last member are never held.
    EXPECT_EQ(TGewichtsCodes::FromMask(0xFF), TGewichtsCodes::All());
    // Nor are ordinals outside the enumeration.
    TModellMotorTypes set;
    // Ordinal 5 is one past the last motor type and -1 is below the first, so Include drops both
    // and the set stays empty.
    set.Include(static_cast<TModellMotorTyp>(5)).Include(static_cast<TModellMotorTyp>(-1));
    EXPECT_TRUE(set.IsEmpty());
    // Contains also checks its range, so ordinal 7 reads as absent instead of reading a bit
    // outside the mask.
    EXPECT_FALSE(set.Contains(static_cast<TModellMotorTyp>(7)));
}

TEST(TSet, SetOperators)
{
    // Two overlapping sets whose only shared member is the pilot kind, so union, intersection and
    // difference each give a different result.
    const TStammArten a{sa_Ort, sa_Pilot};
    const TStammArten b{sa_Pilot, sa_Modell};
    EXPECT_EQ(a | b, (TStammArten{sa_Ort, sa_Pilot, sa_Modell}));
    // The intersection keeps only the shared pilot member.
    EXPECT_EQ(a & b, TStammArten{sa_Pilot});
    // The difference a - b keeps what is in a and not in b, so only the site kind is left.
    EXPECT_EQ(a - b, TStammArten{sa_Ort});
    EXPECT_NE(a, b);
}

TEST(Enumerations, OrdinalsAreTheStoredValues)
{
    // These ordinals are the numbers written to and read from the stored code lists, so reordering
    // an enumeration would change the meaning of data already saved.
    EXPECT_EQ(ftp_More, 2);
    EXPECT_EQ(mt_Raketenantrieb, 4);
    EXPECT_EQ(fmt_Rakete, 7);
    EXPECT_EQ(kg_bis_12kg, 2);
    EXPECT_EQ(kg_bis_150kg, 4);
    EXPECT_EQ(f_868MHz, 3);
    EXPECT_EQ(f_Sonstige, 7);
    EXPECT_EQ(sa_Modell, 3);
}

// --- set to text ---------------------------------------------------------------

TEST(CodesToStr, OrdinalListForm)
{
    // The ordinal form writes the ordinals in ascending order joined by the separator, whatever
    // order the set literal lists them in.
    const QString sep = QStringLiteral(", ");
    struct Case {
        QString actual;
        QString expected;
    };
    // Each case runs the conversion while the vector is built, so every result is already computed
    // before the loop compares it.
    const std::vector<Case> cases = {
        {ModellTypCodesToStr({fmt_Motorflugzeug, fmt_Hubschrauber}, true, false, sep), "0, 2"},
        {ModellTypCodesToStr({fmt_Rakete}, true, false, sep), "7"},
        {ModellTypCodesToStr(TFlugModellTypes::All(), true, false, sep), "0, 1, 2, 3, 4, 5, 6, 7"},
        {MotorTypCodesToStr({mt_Turbine, mt_Ohne}, true, false, sep), "0, 3"},
        {GewichtsCodesToStr({kg_bis_150kg, gk_bis_250g}, true, false), "0, 4"},
        {FrequenzCodesToStr({f_Sonstige, f_35MHz}, true, false, true), "1, 7"},
        // The labels never show in the ordinal form.
        {FrequenzCodesToStr({f_2400MHz}, true, false, true), "0"},
        // With all the ordinals of every member, without prefixes.
        {MotorTypCodesToStr({}, true, true, sep), "0, 1, 2, 3, 4"},
        {GewichtsCodesToStr({kg_bis_25kg}, true, true), "0, 1, 2, 3, 4"},
        {FrequenzCodesToStr({}, true, true, false), "0, 1, 2, 3, 4, 5, 6, 7"},
        // The caller's separator.
        {ModellTypCodesToStr({fmt_Segler, fmt_Ballon}, true, false, ";"), "1;5"},
        {MotorTypCodesToStr({mt_Elektrisch, mt_Verbrenner}, true, true, "|"), "0|1|2|3|4"},
    };
    // EXPECT_EQ keeps going after a mismatch, so every failing case is reported, not just the
    // first.
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(CodesToStr, EmptySetGivesEmptyTextUnlessAll)
{
    const QString sep = QStringLiteral(", ");
    // Both the ordinal form and the name form give empty text for an empty set when the all-flag
    // is off.
    for (bool asNumbers : {true, false}) {
        EXPECT_EQ(ModellTypCodesToStr({}, asNumbers, false, sep), "");
        EXPECT_EQ(MotorTypCodesToStr({}, asNumbers, false, sep), "");
        EXPECT_EQ(GewichtsCodesToStr({}, asNumbers, false), "");
        EXPECT_EQ(FrequenzCodesToStr({}, asNumbers, false, true), "");
        EXPECT_EQ(FrequenzCodesToStr({}, asNumbers, false, false), "");
        // With the all-flag on, the empty set still yields the full list, because that flag
        // ignores the set.
        EXPECT_FALSE(ModellTypCodesToStr({}, asNumbers, true, sep).isEmpty());
    }
}

TEST(CodesToStr, LongNames)
{
    const QString sep = QStringLiteral(", ");
    struct Case {
        QString actual;
        QString expected;
    };
    // In the name form each member becomes its long name, in ordinal order, joined by the caller's
    // separator. For frequencies the last flag picks GHz spelling above 1000 MHz, so 2400 MHz is
    // shown as 2.4GHz and 5000 MHz as 5.0GHz.
    const std::vector<Case> cases = {
        {ModellTypCodesToStr({fmt_Segler, fmt_Rakete}, false, false, sep), "Segler, Rakete"},
        {ModellTypCodesToStr({fmt_Multikopter}, false, false, sep), "Multikopter"},
        {MotorTypCodesToStr({mt_Ohne, mt_Raketenantrieb}, false, false, " / "),
         "Ohne / Raketenantrieb"},
        {GewichtsCodesToStr({gk_bis_250g}, false, false), "bis 250g"},
        {GewichtsCodesToStr({gk_bis_2kg, kg_bis_150kg}, false, false), "bis 2kg, bis 150kg"},
        {FrequenzCodesToStr({f_2400MHz, f_868MHz}, false, false, true), "2.4GHz, 868MHz"},
        {FrequenzCodesToStr({f_2400MHz, f_868MHz}, false, false, false), "2400MHz, 868MHz"},
        {FrequenzCodesToStr({f_1900MHz, f_5000MHz, f_5800MHz}, false, false, true),
         "1.9GHz, 5.0GHz, 5.8GHz"},
        {FrequenzCodesToStr({f_2400MHz, f_Sonstige}, false, false, true), "2.4GHz, Sonstige"},
        {FrequenzCodesToStr({f_35MHz, f_40MHz}, false, false, true), "35MHz, 40MHz"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(CodesToStr, LegendsWithAllIgnoreTheSet)
{
    const QString sep = QStringLiteral(", ");
    // With the all-flag in the name form, every legend pairs each ordinal with its name as
    // "n->name". The motor legend instead uses a single hyphen, "n-name", as its expected text
    // shows.
    const QString modell = QStringLiteral(
        "0->Motorflugzeug, 1->Segler, 2->Hubschrauber, 3->Multikopter, 4->Luftschiff, "
        "5->Ballon, 6->Gleitschirm, 7->Rakete");
    // Motor legend entries use "-" where the other legends use "->".
    const QString motor =
        QStringLiteral("0-Ohne, 1-Elektrisch, 2-Verbrenner, 3-Turbine, 4-Raketenantrieb");
    const QString gewicht =
        QStringLiteral("0->bis 250g, 1->bis 2kg, 2->bis 12kg, 3->bis 25kg, 4->bis 150kg");
    const QString frequenz = QStringLiteral(
        "0->2400MHz, 1->35MHz, 2->40MHz, 3->868MHz, 4->1900MHz, 5->5000MHz, 6->5800MHz, "
        "7->Sonstige");

    EXPECT_EQ(ModellTypCodesToStr({}, false, true, sep), modell);
    // A non-empty set gives the same legend as an empty one, because the all-flag ignores the set.
    EXPECT_EQ(ModellTypCodesToStr({fmt_Segler}, false, true, sep), modell);
    EXPECT_EQ(MotorTypCodesToStr({}, false, true, sep), motor);
    EXPECT_EQ(MotorTypCodesToStr(TModellMotorTypes::All(), false, true, sep), motor);
    EXPECT_EQ(GewichtsCodesToStr({kg_bis_12kg}, false, true), gewicht);
    EXPECT_EQ(FrequenzCodesToStr({}, false, true, false), frequenz);
    // With GHz spelling on, the legend changes only the entries at or above 1900 MHz. The MHz
    // entries below that and the "other" entry stay as they are.
    EXPECT_EQ(FrequenzCodesToStr({f_35MHz}, false, true, true),
              QStringLiteral("0->2.4GHz, 1->35MHz, 2->40MHz, 3->868MHz, 4->1.9GHz, 5->5.0GHz, "
                             "6->5.8GHz, 7->Sonstige"));
}

TEST(CodesToStr, LongNamesFollowTheActiveLanguage)
{
    // Switches the shared language manager to English. Long names and legends are looked up in the
    // active language when each call runs.
    Sprachmanager().SetLanguage(TAppLanguage::en);
    const QString sep = QStringLiteral(", ");
    EXPECT_EQ(ModellTypCodesToStr({}, false, true, sep),
              QStringLiteral("0->Powered aircraft, 1->Glider, 2->Helicopter, 3->Multicopter, "
                             "4->Airship, 5->Balloon, 6->Paraglider, 7->Rocket"));
    EXPECT_EQ(MotorTypCodesToStr({}, false, true, sep),
              QStringLiteral("0-None, 1-Electric, 2-Combustion, 3-Turbine, 4-Rocket motor"));
    // Only the word "bis" is translated; the weights stay as they are.
    EXPECT_EQ(GewichtsCodesToStr({gk_bis_250g, kg_bis_25kg}, false, false),
              QStringLiteral("to 250g, to 25kg"));
    // The "other" frequency is translated. Number-based names such as 2400MHz keep their text in
    // every language.
    EXPECT_EQ(FrequenzCodesToStr({f_2400MHz, f_Sonstige}, false, false, false),
              QStringLiteral("2400MHz, Other"));
    EXPECT_EQ(FrequenzCodesToStr({f_5800MHz, f_Sonstige}, false, false, true),
              QStringLiteral("5.8GHz, Other"));
    // The ordinal form does not depend on the language.
    EXPECT_EQ(GewichtsCodesToStr({gk_bis_250g, kg_bis_25kg}, true, false), "0, 3");
    // Restores German and frees the manager so later tests start from the default language again.
    Sprachmanager().SetLanguage(TAppLanguage::de);
    FreeSprachmanager();

    // After the manager is freed, a new lookup gives the German name again, which shows the
    // English setting did not carry over.
    EXPECT_EQ(FrequenzCodesToStr({f_Sonstige}, false, false, false), "Sonstige");
}

TEST(CodesToShortStr, ShortCodesInOrdinalOrder)
{
    // The short form uses one letter per member, in ordinal order: combustion (ordinal 2) comes
    // after electric (ordinal 1) although it is listed first.
    EXPECT_EQ(MotorTypCodesToShortStr({mt_Verbrenner, mt_Elektrisch}), "E, V");
    EXPECT_EQ(MotorTypCodesToShortStr({mt_Raketenantrieb}), "R");
    EXPECT_EQ(MotorTypCodesToShortStr(TModellMotorTypes::All()), "O, E, V, T, R");
    EXPECT_EQ(MotorTypCodesToShortStr({}), "");
    // Every model type has its own letter, but the letter R stands for the rocket both here and as
    // a motor type.
    EXPECT_EQ(ModellTypCodesToShortStr(TFlugModellTypes::All()), "F, S, H, M, L, B, G, R");
    EXPECT_EQ(ModellTypCodesToShortStr({fmt_Rakete, fmt_Segler}), "S, R");
    EXPECT_EQ(ModellTypCodesToShortStr({}), "");
}

// --- text to set ---------------------------------------------------------------

struct MotorParseCase {
    // The raw text is kept as UTF-8 bytes, so the failure message can print it unchanged.
    const char *text;
    TModellMotorTypes expected;
};

// A value-parameterised suite: each MotorParseCase below runs as its own test.
class StrToMotorTypCodesTest : public testing::TestWithParam<MotorParseCase> {};

TEST_P(StrToMotorTypCodesTest, ReadsEveryWholeNumberInRange)
{
    const MotorParseCase &c = GetParam();
    // The masks are compared, not the sets, and the failure message prints the input text.
    EXPECT_EQ(StrToMotorTypCodes(QString::fromUtf8(c.text)).ToMask(), c.expected.ToMask())
        << "text: '" << c.text << "'";
}

// The cases set the parse rules. The text is split on commas, empty pieces are skipped, and each
// piece must be a whole decimal or $/0x hexadecimal number in range. Blanks may lead a piece but
// not trail it, and a sign must sit directly before the digits. A piece that breaks these rules is
// dropped without affecting the others, and duplicates fold into one member. 4294967298 is 2 above
// 2^32, so a parse that wrapped to 32 bits would give 2; the empty expected set shows it is
// rejected instead.
INSTANTIATE_TEST_SUITE_P(
    Pieces, StrToMotorTypCodesTest,
    testing::Values(MotorParseCase{"", {}}, MotorParseCase{"0, 2", {mt_Ohne, mt_Verbrenner}},
                    MotorParseCase{"0,1,2,3,4", TModellMotorTypes::All()},
                    MotorParseCase{"2,2", {mt_Verbrenner}},
                    MotorParseCase{"4, 2, 4", {mt_Verbrenner, mt_Raketenantrieb}},
                    // Out of range.
                    MotorParseCase{"5", {}}, MotorParseCase{"-1", {}}, MotorParseCase{"7", {}},
                    MotorParseCase{"3, 5", {mt_Turbine}},
                    // A trailing blank spoils the piece, leading blanks do not.
                    MotorParseCase{"1 ,3", {mt_Turbine}}, MotorParseCase{"   1", {mt_Elektrisch}},
                    MotorParseCase{"1 ", {}},
                    // Empty pieces are dropped.
                    MotorParseCase{",,", {}}, MotorParseCase{",", {}},
                    MotorParseCase{"1,,3", {mt_Elektrisch, mt_Turbine}}, MotorParseCase{" ", {}},
                    // Signs.
                    MotorParseCase{"+3", {mt_Turbine}}, MotorParseCase{"-0", {mt_Ohne}},
                    MotorParseCase{"- 1", {}}, MotorParseCase{"+", {}},
                    // Hexadecimal.
                    MotorParseCase{"$2", {mt_Verbrenner}}, MotorParseCase{"0x3", {mt_Turbine}},
                    MotorParseCase{"0X4", {mt_Raketenantrieb}}, MotorParseCase{"$0A", {}},
                    MotorParseCase{"$", {}}, MotorParseCase{"0x", {}},
                    MotorParseCase{"$FFFFFFFF", {}},
                    // Leading zeros are still the number.
                    MotorParseCase{"0002", {mt_Verbrenner}},
                    // Anything that is not a whole number.
                    MotorParseCase{"1a", {}}, MotorParseCase{"a1", {}}, MotorParseCase{"1.0", {}},
                    MotorParseCase{"\t1", {}}, MotorParseCase{"1;2", {}},
                    MotorParseCase{"E, V", {}}, MotorParseCase{"99999999999", {}},
                    MotorParseCase{"4294967298", {}}));

TEST(StrToCodes, HighestOrdinalKept)
{
    // The highest ordinal of each enumeration is accepted and the next one up is rejected. Each
    // StrTo function checks its own enumeration's range, so "7" is a model type but not a motor
    // type.
    EXPECT_EQ(StrToModellTypCodes("7"), TFlugModellTypes{fmt_Rakete});
    EXPECT_TRUE(StrToModellTypCodes("8").IsEmpty());
    // Ordinal 7 is in range for model types but past the last motor type, so the same text gives
    // an empty motor set.
    EXPECT_TRUE(StrToMotorTypCodes("7").IsEmpty());
    EXPECT_EQ(StrToGewichtsCodes("4"), TGewichtsCodes{kg_bis_150kg});
    EXPECT_TRUE(StrToGewichtsCodes("5").IsEmpty());
    EXPECT_EQ(StrToFrequenzCodes("7"), TFrequenzCodes{f_Sonstige});
    EXPECT_TRUE(StrToFrequenzCodes("8").IsEmpty());
    // Bad pieces are skipped one by one: 9 is out of range and x is not a number, while 0 and 3
    // are still read.
    EXPECT_EQ(StrToFrequenzCodes("0, 3, 9, x"), (TFrequenzCodes{f_2400MHz, f_868MHz}));
}

// Every set survives the trip through its stored form.
template <class E, class ToStr, class FromStr> void ExpectRoundTrip(ToStr toStr, FromStr fromStr)
{
    // Walks every mask of Size bits, so that's 32 sets for five members and 256 sets for eight.
    for (unsigned mask = 0; mask < (1u << TSet<E>::Size); ++mask) {
        // FromMask builds the set from the loop's mask, so every combination of members is
        // checked, the empty set included.
        const TSet<E> set = TSet<E>::FromMask(mask);
        const QString text = toStr(set);
        // The stored text goes into the failure message, so a failing case shows the exact list
        // that did not parse back.
        EXPECT_EQ(fromStr(text), set) << text.toStdString();
    }
}

TEST(StrToCodes, RoundTripOfEverySet)
{
    const QString sep = QStringLiteral(", ");
    // Uses the ordinal form without the all-flag, since the all-flag ignores the set and would not
    // round-trip.
    ExpectRoundTrip<TFlugModellTyp>(
        [&](TFlugModellTypes s) { return ModellTypCodesToStr(s, true, false, sep); },
        StrToModellTypCodes);
    ExpectRoundTrip<TModellMotorTyp>(
        [&](TModellMotorTypes s) { return MotorTypCodesToStr(s, true, false, sep); },
        StrToMotorTypCodes);
    ExpectRoundTrip<TGewichtsKlasse>(
        [](TGewichtsCodes s) { return GewichtsCodesToStr(s, true, false); }, StrToGewichtsCodes);
    // For frequencies the GHz flag has no effect on the ordinal form, so either value would
    // round-trip.
    ExpectRoundTrip<TFrequenz>(
        [](TFrequenzCodes s) { return FrequenzCodesToStr(s, true, false, true); },
        StrToFrequenzCodes);
}

// --- first member ----------------------------------------------------------------

TEST(FirstMember, LowestOrdinalOrTheNewModelDefault)
{
    struct GewichtCase {
        TGewichtsCodes codes;
        TGewichtsKlasse expected;
    };
    // GewichtsCodesToKlasse gives the member with the lowest ordinal. For an empty set it gives
    // the 12 kg class, and the test name calls that the new-model default.
    for (const GewichtCase &c : std::vector<GewichtCase>{
             {{}, kg_bis_12kg},
             {{gk_bis_2kg, kg_bis_25kg}, gk_bis_2kg},
             {{kg_bis_150kg}, kg_bis_150kg},
             {{gk_bis_250g, kg_bis_150kg}, gk_bis_250g},
         })
        EXPECT_EQ(GewichtsCodesToKlasse(c.codes), c.expected);

    struct FrequenzCase {
        TFrequenzCodes codes;
        TFrequenz expected;
    };
    // For frequencies the empty set gives 2400 MHz. Otherwise the lowest ordinal wins, so 35 MHz
    // (ordinal 1) beats 5800 MHz (ordinal 6).
    for (const FrequenzCase &c : std::vector<FrequenzCase>{
             {{}, f_2400MHz},
             {{f_Sonstige}, f_Sonstige},
             {{f_5800MHz, f_35MHz}, f_35MHz},
         })
        EXPECT_EQ(FrequenzCodesToFrequenz(c.codes), c.expected);
}

// --- the other helpers -------------------------------------------------------------

TEST(GetAufbewahrungsBeginn, FirstJanuaryOfTheYearTwoYearsBack)
{
    struct Case {
        TDateTime now;
        TDateTime expected;
    };
    // For any moment in year Y, the result is midnight on 1 January of Y-2, whatever the month,
    // day or time. The year is clamped so it never drops below year 1: times in years 1, 2 and 3
    // all give 1 January of year 1.
    const std::vector<Case> cases = {
        {EncodeDateTime(2025, 2, 10, 9, 30, 0), EncodeDate(2023, 1, 1)},
        {EncodeDateTime(2025, 12, 31, 23, 59, 59), EncodeDate(2023, 1, 1)},
        {EncodeDateTime(2025, 1, 1, 0, 0, 0), EncodeDate(2023, 1, 1)},
        {EncodeDateTime(2024, 2, 29, 12, 0, 0), EncodeDate(2022, 1, 1)},
        // Near the ends of the calendar: never before the first day a time
        // can be stored, never 30 Dec 1899 for want of a year.
        {EncodeDateTime(9999, 12, 31, 23, 59, 59), EncodeDate(9997, 1, 1)},
        {EncodeDateTime(3, 1, 1, 0, 0, 0), EncodeDate(1, 1, 1)},
        {EncodeDateTime(2, 12, 31, 23, 59, 59), EncodeDate(1, 1, 1)},
        {EncodeDateTime(1, 6, 1, 12, 0, 0), EncodeDate(1, 1, 1)},
    };
    for (const Case &c : cases) {
        // Each case sets its own clock, so GetAufbewahrungsBeginn reads that case's "now" and not
        // the real time.
        PinnedClock clock(c.now);
        const TDateTime result = GetAufbewahrungsBeginn();
        EXPECT_EQ(result, c.expected) << FormatDateTime("dd.mm.yyyy hh:nn:ss", c.now).toStdString();
        // The result carries no time of day, so the retention window starts at the first moment of
        // that day.
        EXPECT_EQ(TimeOf(result), 0.0); // midnight
    }
}

TEST(GetStammArtByFileName, KindFromTheFileName)
{
    struct Case {
        const char *name;
        TStammArt expected;
    };
    // The cases show the matching rules. Only the last path part counts, with either slash as
    // separator. The prefix and kind are matched in any case, anything may follow the kind before
    // the extension, and the extension must be .qlw at the very end. Any other name gives sa_None.
    const std::vector<Case> cases = {
        {"Vantorel_Orte.qlw", sa_Ort},
        {"Vantorel_Piloten.qlw", sa_Pilot},
        {"Vantorel_Modelle.qlw", sa_Modell},
        {"/home/user/Import/vantorel_piloten_3.QLW", sa_Pilot},
        {"Vantorel_Orte_1.qlw", sa_Ort},
        {"VANTOREL_MODELLE (2).Qlw", sa_Modell},
        {"C:\\Daten\\Import\\Vantorel_Orte.qlw", sa_Ort},
        {"Vantorel_Orte.csv", sa_None},
        {"Orte_Vantorel.qlw", sa_None},
        {"Vantorel_Orte.qlw.bak", sa_None},
        {"/Vantorel_Orte.qlw/Export.qlw", sa_None}, // only the file name counts
        {"Vantorel.qlw", sa_None},
        {".qlw", sa_None},
        {"", sa_None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetStammArtByFileName(QString::fromUtf8(c.name)), c.expected) << c.name;
}

TEST(StammArtDateiNamen, OneFileNamePerKind)
{
    // The table is indexed by kind, and the sa_None slot is empty.
    EXPECT_TRUE(StammArtDateiNamen[sa_None].isEmpty());
    EXPECT_EQ(StammArtDateiNamen[sa_Ort], u"Vantorel_Orte.qlw");
    EXPECT_EQ(StammArtDateiNamen[sa_Pilot], u"Vantorel_Piloten.qlw");
    EXPECT_EQ(StammArtDateiNamen[sa_Modell], u"Vantorel_Modelle.qlw");
    // Each stored file name must map back to its own kind, so the table and the name parser agree.
    for (TStammArt art : {sa_Ort, sa_Pilot, sa_Modell})
        EXPECT_EQ(GetStammArtByFileName(StammArtDateiNamen[art].toString()), art);
}

TEST(RemoveMinus, DropsEveryHyphen)
{
    // A GUID in its 36-character text form; removing its four hyphens must leave exactly 32
    // characters.
    const QString guid = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    ASSERT_EQ(guid.size(), 36);
    EXPECT_EQ(RemoveMinus(guid), QStringLiteral("3f2504e04f8911d39a0c0305e82c3301"));
    EXPECT_EQ(RemoveMinus(guid).size(), 32);
    // Runs of hyphens and hyphens at either end are all removed; the other characters keep their
    // order.
    EXPECT_EQ(RemoveMinus("--a-b--"), "ab");
    EXPECT_EQ(RemoveMinus("abc"), "abc");
    EXPECT_EQ(RemoveMinus(""), "");
}

} // namespace
