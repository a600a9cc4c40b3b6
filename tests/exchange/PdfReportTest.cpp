// The PDF logbook report: sections per day and site, rows, remarks, model
// lines, signatures and page breaks, written from a real logbook database
// and read back with poppler's tools.
#include "PDFCreator.h"
#include "VantorelBasisObjects.h"
#include "VantorelExImportLib.h"

#include "PdfProbe.h"
#include "SprachenLib.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// The day most entries fall on; kDayText is how the report prints it under the German formats the
// fixture pins.
const TDateTime kDay = EncodeDate(2024, 3, 5);
const QString kDayText = QStringLiteral("05.03.2024");

// The first row of the first section stands on line 15: legend (2 lines),
// empty line, declaration (5), empty line, day, site, empty line, headings
// and rule.
constexpr double kFirstRowTop = 15 * 10 + 28;

// A 300×100 image of one colour, encoded as PNG. Different colours give different bytes, which
// lets the tests tell signatures apart.
QByteArray SolidPng(const QColor &color)
{
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray BlackPng()
{
    return SolidPng(Qt::black);
}

// One entry to save; the constructor takes what most tests vary.
struct EntrySpec {
    // The defaults place an entry on the fixed day from 10:00 to 10:30 at the default site. The
    // setters return *this, so they can be chained.
    EntrySpec(QString aPilot, QString aSite = QStringLiteral("Wiese"),
              TDateTime aStart = kDay + EncodeTime(10, 0, 0),
              TDateTime aEnde = kDay + EncodeTime(10, 30, 0))
        : pilot(std::move(aPilot)), site(std::move(aSite)), start(aStart), ende(aEnde)
    {
    }
    EntrySpec &Notes(const QString &text)
    {
        notes = text;
        return *this;
    }
    EntrySpec &Signature(const QByteArray &png)
    {
        signature = png;
        return *this;
    }
    EntrySpec &Flugleiter()
    {
        flugleiter = true;
        return *this;
    }
    EntrySpec &Schulung()
    {
        schulung = true;
        return *this;
    }
    EntrySpec &Modell(const QString &text)
    {
        modell = text;
        return *this;
    }

    QString pilot;
    QString site;
    TDateTime start;
    TDateTime ende;
    QString notes;
    QByteArray signature;
    bool flugleiter = false;
    bool schulung = false;
    // Printed in the model line only when the export asks for model lines.
    QString modell = QStringLiteral("Extra 330");
};

// Each test gets a fresh work directory, German formats, a clock pinned to 18:00 on the fixed day,
// recorded dialogs and its own database. Members are built in declaration order, so dir exists
// before path is initialised from it.
class PdfReport : public ::testing::Test {
  protected:
    // The weight and engine codes are the same for every entry, so the weight cell always reads
    // "bis 2kg" and the engine cell "E, V". ASSERT_TRUE here leaves only this helper, not the
    // calling test.
    void Add(const EntrySpec &spec)
    {
        TVantorelEintrag entry;
        entry.Pilot = spec.pilot;
        entry.Aufstiegsort = spec.site;
        entry.Start = spec.start;
        entry.Ende = spec.ende;
        entry.Notizen = spec.notes;
        entry.Unterschrift = spec.signature;
        entry.istFlugleiter = spec.flugleiter;
        entry.hatSchulungsnachweis = spec.schulung;
        entry.SetModellbezeichnung(spec.modell);
        entry.GewichtsCodes = TGewichtsCodes{gk_bis_2kg};
        entry.MotorTypCodes = TModellMotorTypes{mt_Elektrisch, mt_Verbrenner};
        ASSERT_TRUE(entry.Save(db.tbVantorel()));
    }

    // Rows are ordered by site, then start, then pilot, so a site that sorts first gets the first
    // section. The where text goes to the cursor as given, and an invalid column in it triggers
    // the database error path.
    bool Export(bool printModell = false, const QString &where = QString())
    {
        TFieldManager cursor(db.Connection(), QStringLiteral("tbVantorel"));
        cursor.SetWhere(where);
        cursor.SetOrder(QStringLiteral("order by Aufstiegsort, Start, PilotenName"));
        TVantorelExporter exporter(dir.Path(), dir.Path());
        return exporter.ExportAsPDF(cursor, path, printModell);
    }

    QStringList Lines() const { return PdfProbe::Lines(path); }

    // The index of the first line from `from` on that holds the text; -1.
    static qsizetype IndexOf(const QStringList &lines, const QString &text, qsizetype from = 0)
    {
        for (qsizetype i = from; i < lines.size(); ++i)
            if (lines.at(i).contains(text))
                return i;
        return -1;
    }

    // Counts occurrences, not lines, so one line holding the text twice adds 2.
    static qsizetype Count(const QStringList &lines, const QString &text)
    {
        qsizetype n = 0;
        for (const QString &line : lines)
            n += line.count(text);
        return n;
    }

    TempWorkDir dir;
    GermanFormats formats;
    PinnedClock clock{kDay + EncodeTime(18, 0, 0)};
    RecordingDialogs dialogs;
    TVantorelDBManager db;
    // The report file each export writes and each probe reads.
    QString path = dir.File(QStringLiteral("Vantorel_050324.PDF"));
};

// The declaration lines in German as printed. The language test puts a blank before every line but
// the first before translating them.
const QStringList kDeclaration = {
    QStringLiteral("Der Pilot bestätigt, Kenntnis zu haben von"),
    QStringLiteral("- den Verbandsregeln, die für sein Flugvorhaben relevant sind,"),
    QStringLiteral(
        "- der Fluggeländeordnung, sofern eine solche für das beflogene Gelände besteht,"),
    QStringLiteral("- der Erlaubnis des örtlichen Luftamts, soweit sein Flugvorhaben "
                   "erlaubnisbedürftig ist, sowie"),
    QStringLiteral("- der Erforderlichkeit einer Modellflughalterhaftpflichtversicherung"),
};

} // namespace

// ===========================================================================
// Table layout
// ===========================================================================

TEST(PdfCalcRec, ColumnsFromPercentages)
{
    // Each column width is its percentage of 509.98: 4% gives 20.40 and 28% gives 142.79. The x
    // positions add up from the 56.68 margin, for example 56.68 + 20.40 = 77.08. The percentages
    // sum to 76, so the ninth position, the table's right edge, is 56.68 + 387.58 = 444.26.
    TPDFCalcRec calc;
    calc.InitValues(509.98f, 56.68f, {4, 4, 4, 28, 7, 7, 10, 12});
    const float widths[] = {20.40f, 20.40f, 20.40f, 142.79f, 35.70f, 35.70f, 51.00f, 61.20f};
    const float xs[] = {56.68f,  77.08f,  97.48f,  117.88f, 260.67f,
                        296.37f, 332.07f, 383.07f, 444.26f};
    ASSERT_EQ(calc.CellWidths.size(), 8);
    ASSERT_EQ(calc.CellXPos.size(), 9);
    EXPECT_EQ(calc.CellProz, (QList<qint32>{4, 4, 4, 28, 7, 7, 10, 12}));
    EXPECT_FLOAT_EQ(calc.RandLinks, 56.68f);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(calc.CellWidths.at(i), widths[i], 0.01) << i;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(calc.CellXPos.at(i), xs[i], 0.01) << i;
}

// Measures with the same font and device the document draws with, so the widths here match the
// printed ones.
class PdfCalcRecWrap : public ::testing::Test {
  protected:
    PdfCalcRecWrap()
    {
        pdf.SetFontSize(10);
        pdf.CreateNewDocument();
        calc.FontName = pdf.FontName();
        calc.FontSize = pdf.FontSize();
        calc.Device = pdf.MeasureDevice();
        // The same columns as the table layout test above, so the Pilot column is 142.79 wide.
        calc.InitValues(509.98f, 56.68f, {4, 4, 4, 28, 7, 7, 10, 12});
    }

    double Width(const QString &text) const
    {
        return QFontMetricsF(TPDFHelper::MakeFont(calc.FontName, calc.FontSize), calc.Device)
            .horizontalAdvance(text);
    }

    TPDFHelper pdf;
    TPDFCalcRec calc;
};

TEST_F(PdfCalcRecWrap, SplitStringAtWordBoundaries)
{
    // Empty text stays empty and text made only of blanks is returned unchanged. A name too wide
    // for the column breaks after a blank, which stays at the end of the first piece, and an
    // existing CRLF is kept.
    const struct {
        QString value;
        float width;
        QString expected;
    } cases[] = {
        {QString(), 142.79f, QString()},
        {QStringLiteral("   "), 20.4f, QStringLiteral("   ")},
        {QStringLiteral("Anna"), 142.79f, QStringLiteral("Anna")},
        {QStringLiteral("Friedrich Wilhelm Hohenstein"), 142.79f,
         QStringLiteral("Friedrich Wilhelm \r\nHohenstein")},
        {QStringLiteral("Anna\r\nBerta"), 142.79f, QStringLiteral("Anna\r\nBerta")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(calc.SplitString(c.value, c.width), c.expected) << c.value.toStdString();
}

TEST_F(PdfCalcRecWrap, SplitStringBreaksAWordWiderThanTheColumn)
{
    // A single word wider than a 51-point column has no blank to break at, so it must be cut
    // inside the word.
    const QString word = QStringLiteral("Donaudampfschifffahrtskapitän");
    // Every piece must fit the column within half a point, and the pieces joined must give the
    // word back unchanged.
    const QStringList pieces = calc.SplitString(word, 51.0f).split(QStringLiteral("\r\n"));
    ASSERT_GT(pieces.size(), 1);
    EXPECT_EQ(pieces.join(QString()), word);
    for (const QString &piece : pieces)
        EXPECT_LE(Width(piece), 51.0 + 0.5) << piece.toStdString();
}

TEST_F(PdfCalcRecWrap, RowSpreadOverTheLinesOfItsLongestCell)
{
    const QStringList cells = {QStringLiteral("1"),
                               QStringLiteral(" "),
                               QString(),
                               QStringLiteral("Friedrich Wilhelm Hohenstein"),
                               QStringLiteral("14:05"),
                               QStringLiteral("15:30"),
                               QStringLiteral("bis 2kg"),
                               QStringLiteral("E, V")};
    // The Pilot cell wraps to two lines, so the row spreads over two lines. The first line has
    // every cell, and the second has only the rest of the name, with empty strings elsewhere.
    const QList<QStringList> rows = calc.CalculateRowsInArray(cells);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), (QStringList{QStringLiteral("1"), QStringLiteral(" "), QString(),
                                       QStringLiteral("Friedrich Wilhelm "),
                                       QStringLiteral("14:05"), QStringLiteral("15:30"),
                                       QStringLiteral("bis 2kg"), QStringLiteral("E, V")}));
    EXPECT_EQ(rows.at(1),
              (QStringList{QString(), QString(), QString(), QStringLiteral("Hohenstein"), QString(),
                           QString(), QString(), QString()}));
    // Only empty cells still give one row.
    EXPECT_EQ(calc.CalculateRowsInArray(QStringList(8)).size(), 1);
}

// Seconds and milliseconds are dropped, for example 14:05:59.999 becomes 14:05:00. Zero stays
// zero.
TEST(PdfReportTimes, TruncToMinute)
{
    const struct {
        TDateTime value;
        TDateTime expected;
    } cases[] = {
        {kDay + EncodeTime(14, 5, 59, 999), kDay + EncodeTime(14, 5, 0)},
        {kDay + EncodeTime(14, 5, 0), kDay + EncodeTime(14, 5, 0)},
        {kDay + EncodeTime(23, 59, 59), kDay + EncodeTime(23, 59, 0)},
        {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(TVantorelExporter::TruncToMinute(c.value), c.expected)
            << FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), c.value).toStdString();
}

// ===========================================================================
// The report
// ===========================================================================

TEST_F(PdfReport, EmptySelectionGivesOnePageWithLegendDeclarationAndNoRemarks)
{
    // An export with no rows still succeeds and shows no message.
    ASSERT_TRUE(Export());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'\n').toStdString();
    EXPECT_EQ(PdfProbe::Pages(path), 1);
    // The page is A4, 595 × 842 points.
    EXPECT_EQ(PdfProbe::Info(path, QStringLiteral("Page size")),
              QStringLiteral("595 x 842 pts (A4)"));
    // Every font listed must be embedded.
    for (const QString &flag : PdfProbe::FontsEmbedded(path))
        EXPECT_EQ(flag, QStringLiteral("yes"));

    const QStringList lines = Lines();
    QStringList expected = {
        QStringLiteral("Legende: FL > Flugleiter, SN > Schulungsnachweis"),
        QStringLiteral(
            "Antriebsarten: O-Ohne, E-Elektrisch, V-Verbrenner, T-Turbine, R-Raketenantrieb")};
    expected << kDeclaration;
    expected << QStringLiteral("Vantoreleinträge vom ") + kDayText
             << QStringLiteral("Aufstiegs-Ort:") << QStringLiteral("Besondere Bemerkungen:")
             << QStringLiteral("- keine -") << QStringLiteral("Ende: ") + kDayText;
    // One line more than expected: the table headings, which are checked in the loop.
    ASSERT_EQ(lines.size(), expected.size() + 1) << lines.join(u'\n').toStdString();
    qsizetype at = 0;
    for (const QString &text : expected) {
        // The headings are compared as blank-separated words, because pdftotext pads the columns
        // with blanks.
        if (text == QStringLiteral("Besondere Bemerkungen:")) {
            // The table headings come between the site and the remarks.
            const QStringList headings = lines.at(at).simplified().split(u' ');
            EXPECT_EQ(headings,
                      (QStringList{QStringLiteral("Nr"), QStringLiteral("FL"), QStringLiteral("SN"),
                                   QStringLiteral("Pilot:"), QStringLiteral("Start:"),
                                   QStringLiteral("Ende:"), QStringLiteral("Gewicht:"),
                                   QStringLiteral("Antrieb:")}));
            ++at;
        }
        EXPECT_EQ(lines.at(at).trimmed(), text);
        ++at;
    }
    // The legend is indented by six blanks.
    const auto legend = PdfProbe::FindWord(PdfProbe::Words(path), QStringLiteral("Legende:"));
    ASSERT_TRUE(legend);
    // Beyond the left margin plus at least 10 points of indent.
    EXPECT_GT(legend->xMin, 56 + 10);
    EXPECT_NEAR(legend->yMin, 38, 1.0);
}

TEST_F(PdfReport, SectionsPerDayAndSiteWithoutRegardToCase)
{
    // The site comparison ignores case, so sites differing only in case share one section.
    // Different sites, or different days at one site, each open their own section with its own
    // footer.
    const struct {
        const char *name;
        EntrySpec first;
        EntrySpec second;
        QStringList headers; // "Vantoreleinträge vom ..." + "Aufstiegs-Ort: ..." per section
        QStringList endDays;
    } cases[] = {
        {"Wiese and WIESE",
         {QStringLiteral("Anna"), QStringLiteral("Wiese")},
         {QStringLiteral("Bernd"), QStringLiteral("WIESE"), kDay + EncodeTime(11, 0, 0)},
         {QStringLiteral("Aufstiegs-Ort: WIESE")},
         {kDayText}},
        {"Wiese and Halle",
         {QStringLiteral("Anna"), QStringLiteral("Wiese")},
         {QStringLiteral("Bernd"), QStringLiteral("Halle"), kDay + EncodeTime(11, 0, 0)},
         {QStringLiteral("Aufstiegs-Ort: Halle"), QStringLiteral("Aufstiegs-Ort: Wiese")},
         {kDayText, kDayText}},
        {"two days",
         {QStringLiteral("Anna"), QStringLiteral("Wiese"), kDay - 1 + EncodeTime(10, 0, 0)},
         {QStringLiteral("Bernd"), QStringLiteral("Wiese")},
         {QStringLiteral("Vantoreleinträge vom 04.03.2024"),
          QStringLiteral("Vantoreleinträge vom 05.03.2024")},
         {QStringLiteral("04.03.2024"), kDayText}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the table between cases, so each export holds only that case's two entries.
        db.Connection().ExecSQL(QStringLiteral("delete from tbVantorel"));
        Add(c.first);
        Add(c.second);
        ASSERT_TRUE(Export());
        const QStringList lines = Lines();
        // The legend and declaration appear once at the top, however many sections follow.
        EXPECT_EQ(Count(lines, QStringLiteral("Legende:")), 1);
        EXPECT_EQ(Count(lines, QStringLiteral("Der Pilot bestätigt")), 1);
        // Each section has one day heading and one remarks block.
        EXPECT_EQ(Count(lines, QStringLiteral("Vantoreleinträge vom")), c.endDays.size());
        EXPECT_EQ(Count(lines, QStringLiteral("Besondere Bemerkungen:")), c.endDays.size());
        qsizetype at = 0;
        for (const QString &header : c.headers) {
            // Each header must appear at or after the previous one, so their order is checked as
            // well.
            at = IndexOf(lines, header, at);
            EXPECT_GE(at, 0) << header.toStdString();
        }
        at = 0;
        for (const QString &day : c.endDays) {
            // Each section's footer carries its own day, in the expected order.
            at = IndexOf(lines, QStringLiteral("Ende: ") + day, at);
            ASSERT_GE(at, 0) << day.toStdString();
            ++at;
        }
        // Running numbers go on across sections.
        const qsizetype first = IndexOf(lines, QStringLiteral("  Anna"));
        // Two leading blanks match only the pilot cell of a row, not the name inside a remark.
        const qsizetype second = IndexOf(lines, QStringLiteral("  Bernd"));
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        // The first word of a row is its running number.
        const QString firstNumber = lines.at(first).simplified().section(u' ', 0, 0);
        const QString secondNumber = lines.at(second).simplified().section(u' ', 0, 0);
        // The numbers go up in print order, even across sections.
        EXPECT_EQ(QStringList({firstNumber, secondNumber}).join(u','),
                  first < second ? QStringLiteral("1,2") : QStringLiteral("2,1"));
    }
}

TEST_F(PdfReport, RemarksFromNotesPerSection)
{
    // The CRLF inside a note becomes ", " in the remark, and the trailing blank is gone.
    Add(EntrySpec{QStringLiteral("Anna"), QStringLiteral("Halle"), kDay + EncodeTime(9, 0, 0),
                  kDay + EncodeTime(9, 30, 0)}
            .Notes(QStringLiteral("Landung hart\r\nPropeller getauscht ")));
    // A bare LF is joined the same way.
    Add(EntrySpec{QStringLiteral("Bernd"), QStringLiteral("Halle"), kDay + EncodeTime(10, 0, 0),
                  kDay + EncodeTime(10, 30, 0)}
            .Notes(QStringLiteral("Nur LF\nzweite Zeile")));
    // A note of only blanks and a line break gives no remark.
    Add(EntrySpec{QStringLiteral("Carla"), QStringLiteral("Halle"), kDay + EncodeTime(11, 0, 0),
                  kDay + EncodeTime(11, 30, 0)}
            .Notes(QStringLiteral(" \r\n ")));
    // The only entry at the other site, which is printed as the second section.
    Add({QStringLiteral("Dora"), QStringLiteral("Wiese")});
    ASSERT_TRUE(Export());

    const QStringList lines = Lines();
    const qsizetype remarks = IndexOf(lines, QStringLiteral("Besondere Bemerkungen:"));
    ASSERT_GE(remarks, 0);
    // Each remark is prefixed by its row's running number.
    EXPECT_EQ(lines.at(remarks + 1).trimmed(),
              QStringLiteral("1) Landung hart, Propeller getauscht"));
    EXPECT_EQ(lines.at(remarks + 2).trimmed(), QStringLiteral("2) Nur LF, zweite Zeile"));
    EXPECT_EQ(lines.at(remarks + 3).trimmed(), QStringLiteral("Ende: ") + kDayText);
    // The second section starts its remarks afresh.
    const qsizetype next = IndexOf(lines, QStringLiteral("Besondere Bemerkungen:"), remarks + 1);
    ASSERT_GE(next, 0);
    EXPECT_EQ(lines.at(next + 1).trimmed(), QStringLiteral("- keine -"));
    // The third row's note made up only of blanks gave no "3)" remark.
    EXPECT_EQ(Count(lines, QStringLiteral("3)")), 0);
}

TEST_F(PdfReport, TimesPrintedToTheMinuteWithTheTimeSeparator)
{
    // German settings with '.' as the time separator.
    FormatSettings dots = FormatSettings::German();
    dots.TimeSeparator = u'.';
    const struct {
        const char *name;
        FormatSettings settings;
        QString start;
        QString ende;
    } cases[] = {
        {"colon", FormatSettings::German(), QStringLiteral("14:05"), QStringLiteral("15:30")},
        {"dot", dots, QStringLiteral("14.05"), QStringLiteral("15.30")}};
    // Seconds are truncated, not rounded: 14:05:59 prints as 14:05.
    Add({QStringLiteral("Anna"), QStringLiteral("Wiese"), kDay + EncodeTime(14, 5, 59),
         kDay + EncodeTime(15, 30, 59)});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Pins these format settings only while this case exports.
        const GermanFormats pinned(c.settings);
        ASSERT_TRUE(Export());
        const QStringList lines = Lines();
        const qsizetype row = IndexOf(lines, QStringLiteral("Anna"));
        ASSERT_GE(row, 0);
        const QStringList cells = lines.at(row).simplified().split(u' ');
        // The empty FL and SN cells disappear when the line is simplified, and the weight and
        // engine cells split at their blanks.
        EXPECT_EQ(cells, (QStringList{QStringLiteral("1"), QStringLiteral("Anna"), c.start, c.ende,
                                      QStringLiteral("bis"), QStringLiteral("2kg"),
                                      QStringLiteral("E,"), QStringLiteral("V")}));
    }
}

TEST_F(PdfReport, FlightDirectorAndTrainingMarksInTheirColumns)
{
    Add(EntrySpec{QStringLiteral("Anna"), QStringLiteral("Wiese"), kDay + EncodeTime(9, 0, 0),
                  kDay + EncodeTime(9, 30, 0)}
            .Flugleiter());
    Add(EntrySpec{QStringLiteral("Bernd"), QStringLiteral("Wiese"), kDay + EncodeTime(10, 0, 0),
                  kDay + EncodeTime(10, 30, 0)}
            .Schulung());
    ASSERT_TRUE(Export());
    // The FL and SN marks are printed as a single "x".
    const auto words = PdfProbe::Words(path);
    const auto anna = PdfProbe::FindWord(words, QStringLiteral("Anna"));
    const auto bernd = PdfProbe::FindWord(words, QStringLiteral("Bernd"));
    ASSERT_TRUE(anna && bernd);
    int marks = 0;
    for (const auto &word : words) {
        if (word.text != QStringLiteral("x"))
            continue;
        ++marks;
        // The FL mark must sit at the second column's start, 77.08, on the first row's line, and
        // the SN mark at the third column's start, 97.48, on the second row's line.
        if (std::abs(word.yMin - anna->yMin) < 0.5)
            EXPECT_NEAR(word.xMin, 77.08, 1.0); // FL on the flight director's row
        else if (std::abs(word.yMin - bernd->yMin) < 0.5)
            EXPECT_NEAR(word.xMin, 97.48, 1.0); // SN on the trained pilot's row
        else
            ADD_FAILURE() << "mark at " << word.xMin << "/" << word.yMin;
    }
    // Exactly one mark per flagged row, and none elsewhere.
    EXPECT_EQ(marks, 2);
}

TEST_F(PdfReport, LongPilotNameWrapsAtAWordBoundary)
{
    Add({QStringLiteral("Friedrich Wilhelm Hohenstein"), QStringLiteral("Wiese"),
         kDay + EncodeTime(14, 5, 0), kDay + EncodeTime(15, 0, 0)});
    Add({QStringLiteral("Zoe"), QStringLiteral("Wiese"), kDay + EncodeTime(16, 0, 0),
         kDay + EncodeTime(16, 30, 0)});
    ASSERT_TRUE(Export());
    const auto words = PdfProbe::Words(path);
    const auto first = PdfProbe::FindWord(words, QStringLiteral("Friedrich"));
    const auto last = PdfProbe::FindWord(words, QStringLiteral("Hohenstein"));
    const auto start = PdfProbe::FindWord(words, QStringLiteral("14:05"));
    const auto next = PdfProbe::FindWord(words, QStringLiteral("Zoe"));
    ASSERT_TRUE(first && last && start && next);
    EXPECT_NEAR(first->yMin, kFirstRowTop, 1.0);
    EXPECT_NEAR(first->xMin, 117.88, 1.0);
    EXPECT_NEAR(last->yMin, kFirstRowTop + 10, 1.0);
    EXPECT_NEAR(last->xMin, 117.88, 1.0);
    EXPECT_NEAR(start->yMin, kFirstRowTop, 1.0); // the other cells stay on the first line
    int onSecondLine = 0;
    // Only the wrapped word stands on the second line of the row.
    for (const auto &word : words)
        onSecondLine += std::abs(word.yMin - last->yMin) < 0.5 ? 1 : 0;
    EXPECT_EQ(onSecondLine, 1);
    // Two lines for the row, one empty line after it.
    EXPECT_NEAR(next->yMin, kFirstRowTop + 30, 1.0);
}

// The heading reads "Pilot/Modell:" only when model lines are printed. The flight director's row
// gets no model line.
TEST_F(PdfReport, ModelLineBelowPilotRowsOnly)
{
    Add(EntrySpec{QStringLiteral("Anna"), QStringLiteral("Wiese"), kDay + EncodeTime(9, 0, 0),
                  kDay + EncodeTime(9, 30, 0)}
            .Modell(QStringLiteral("Extra 330")));
    Add(EntrySpec{QStringLiteral("Bernd"), QStringLiteral("Wiese"), kDay + EncodeTime(10, 0, 0),
                  kDay + EncodeTime(10, 30, 0)}
            .Flugleiter()
            .Modell(QStringLiteral("Ka 8")));
    for (const bool printModell : {true, false}) {
        SCOPED_TRACE(printModell);
        ASSERT_TRUE(Export(printModell));
        const QStringList lines = Lines();
        EXPECT_EQ(IndexOf(lines, QStringLiteral("Pilot/Modell:")) >= 0, printModell);
        EXPECT_EQ(IndexOf(lines, QStringLiteral(" Pilot: ")) >= 0, !printModell);
        // The model line holds the label and the model name.
        const qsizetype model = IndexOf(lines, QStringLiteral("Modellbezeichnung: Extra 330"));
        EXPECT_EQ(model >= 0, printModell);
        EXPECT_EQ(IndexOf(lines, QStringLiteral("Modellbezeichnung: Flugleiter")), -1);
        if (!printModell)
            continue;
        const auto words = PdfProbe::Words(path);
        const auto label = PdfProbe::FindWord(words, QStringLiteral("Modellbezeichnung:"));
        const auto anna = PdfProbe::FindWord(words, QStringLiteral("Anna"));
        const auto bernd = PdfProbe::FindWord(words, QStringLiteral("Bernd"));
        ASSERT_TRUE(label && anna && bernd);
        // The model line starts in the Pilot column, one line below the first row. The next row is
        // 30 below: the row, its model line, and the empty line.
        EXPECT_NEAR(label->xMin, 117.88, 1.0);
        EXPECT_NEAR(label->yMin, anna->yMin + 10, 0.5);
        EXPECT_NEAR(bernd->yMin, anna->yMin + 30, 0.5);
    }
}

TEST_F(PdfReport, SignatureBesideTheRowsFirstLine)
{
    const struct {
        const char *name;
        bool signed_;
        double nextRowBelow;
    } cases[] = {{"with signature", true, 30}, {"without signature", false, 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db.Connection().ExecSQL(QStringLiteral("delete from tbVantorel"));
        Add(EntrySpec{QStringLiteral("Anna"), QStringLiteral("Wiese"), kDay + EncodeTime(9, 0, 0),
                      kDay + EncodeTime(9, 30, 0)}
                .Signature(c.signed_ ? BlackPng() : QByteArray()));
        Add({QStringLiteral("Bernd"), QStringLiteral("Wiese"), kDay + EncodeTime(10, 0, 0),
             kDay + EncodeTime(10, 30, 0)});
        ASSERT_TRUE(Export());

        const auto words = PdfProbe::Words(path);
        const auto anna = PdfProbe::FindWord(words, QStringLiteral("Anna"));
        const auto bernd = PdfProbe::FindWord(words, QStringLiteral("Bernd"));
        ASSERT_TRUE(anna && bernd);
        EXPECT_NEAR(anna->yMin, kFirstRowTop, 1.0);
        EXPECT_NEAR(bernd->yMin - anna->yMin, c.nextRowBelow, 0.5);

        const auto pictures = PdfProbe::Pictures(path);
        ASSERT_EQ(pictures.size(), c.signed_ ? 1 : 0);
        if (!c.signed_)
            continue;
        // The 300×100 PNG is stored as a 75×25 image.
        EXPECT_EQ(pictures.at(0).width, 75);
        EXPECT_EQ(pictures.at(0).height, 25);
        const QImage page = PdfProbe::Render(path, 1);
        // Right of the table, around the row (below the rule under the headings).
        const QRect box = PdfProbe::DarkBox(page, QRect(450, int(kFirstRowTop) - 2, 145, 40));
        // Drawn at x 460 at its stored size.
        EXPECT_NEAR(box.left(), 460, 1);
        EXPECT_NEAR(box.width(), 75, 1);
        EXPECT_NEAR(box.height(), 25, 1);
        // The picture's top is the row's first line, rounded up.
        EXPECT_GE(box.top(), anna->yMin - 0.5);
        EXPECT_LE(box.top(), anna->yMin + 1.5);
    }
}

// Each distinct signature is decoded once and stored once in the document;
// every row still draws it.
TEST_F(PdfReport, EachDistinctSignatureIsStoredOnce)
{
    // Five signed rows use only two distinct images.
    const QByteArray greyPng = SolidPng(Qt::darkGray);
    const QByteArray signatures[] = {BlackPng(), greyPng, BlackPng(), BlackPng(), greyPng};
    int minute = 0;
    for (const QByteArray &png : signatures) {
        // One minute apart, so each row has its own start time and a fixed order.
        const TDateTime start = kDay + EncodeTime(9, minute++, 0);
        Add(EntrySpec{QStringLiteral("Anna"), QStringLiteral("Wiese"), start, start}.Signature(png));
    }
    ASSERT_TRUE(Export());
    // Five pictures drawn but only two image objects stored.
    EXPECT_EQ(PdfProbe::Pictures(path).size(), 5);
    EXPECT_EQ(PdfProbe::PictureObjects(path).size(), 2);
}

TEST_F(PdfReport, RowOnLineSeventyNineMovesWithItsSignatureToTheNextPage)
{
    // Rows on lines 15, 17, ..., 77; the 33rd would stand on line 79.
    for (int k = 1; k <= 33; ++k) {
        // Zero-padded names make "P33" a unique word. Each row also has a distinct start minute.
        Add(EntrySpec{QStringLiteral("P%1").arg(k, 2, 10, QLatin1Char('0')),
                      QStringLiteral("Wiese"), kDay + EncodeTime(8, k, 0),
                      kDay + EncodeTime(9, k, 0)}
                .Signature(k == 33 ? BlackPng() : QByteArray()));
    }
    // Only the last row is signed, and that row must carry its signature to the new page.
    ASSERT_TRUE(Export());
    EXPECT_EQ(PdfProbe::Pages(path), 2);

    const auto words = PdfProbe::Words(path);
    const auto p32 = PdfProbe::FindWord(words, QStringLiteral("P32"));
    const auto p33 = PdfProbe::FindWord(words, QStringLiteral("P33"));
    const auto nr33 = PdfProbe::FindWord(words, QStringLiteral("33"));
    ASSERT_TRUE(p32 && p33 && nr33);
    EXPECT_EQ(p32->page, 1);
    EXPECT_NEAR(p32->yMin, 77 * 10 + 28, 1.0);
    EXPECT_EQ(p33->page, 2);
    EXPECT_NEAR(p33->yMin, 38, 1.0);
    EXPECT_EQ(nr33->page, 2);
    EXPECT_NEAR(nr33->yMin, 38, 1.0);

    const auto pictures = PdfProbe::Pictures(path);
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures.at(0).page, 2);
    const QRect box = PdfProbe::DarkBox(PdfProbe::Render(path, 2), QRect(450, 20, 145, 60));
    EXPECT_NEAR(box.left(), 460, 1);
    // The picture's top is one point below its row's text top, as on the first page.
    EXPECT_NEAR(box.top(), 39, 1);
    // Nothing right of the table on the first page below the headings.
    EXPECT_TRUE(PdfProbe::DarkBox(PdfProbe::Render(path, 1), QRect(450, 176, 145, 660)).isEmpty());

    // The footer follows on the second page.
    const QStringList second = PdfProbe::Lines(path, 2);
    // The footer follows the last row on the second page.
    EXPECT_GE(IndexOf(second, QStringLiteral("Besondere Bemerkungen:")), 0);
    EXPECT_GE(IndexOf(second, QStringLiteral("Ende: ") + kDayText), 0);
}

TEST_F(PdfReport, TodaysEntryWithoutSiteStillOpensASection)
{
    // An empty site still opens a section, with legend, declaration and headings before the row.
    Add({QStringLiteral("Anna"), QString(), kDay + EncodeTime(9, 0, 0),
         kDay + EncodeTime(9, 30, 0)});
    ASSERT_TRUE(Export());
    const QStringList lines = Lines();
    const qsizetype legend = IndexOf(lines, QStringLiteral("Legende:"));
    const qsizetype headings = IndexOf(lines, QStringLiteral("Antrieb:"));
    const qsizetype row = IndexOf(lines, QStringLiteral("Anna"));
    ASSERT_GE(legend, 0);
    EXPECT_GE(IndexOf(lines, QStringLiteral("Der Pilot bestätigt")), 0);
    EXPECT_GT(headings, legend);
    EXPECT_GT(row, headings);
    const auto anna = PdfProbe::FindWord(PdfProbe::Words(path), QStringLiteral("Anna"));
    ASSERT_TRUE(anna);
    EXPECT_NEAR(anna->yMin, kFirstRowTop, 1.0);
}

TEST_F(PdfReport, TextsInTheActiveLanguage)
{
    // The language is set back to German before the assertion, so a failure does not leave English
    // for later tests.
    Sprachmanager().SetLanguage(TAppLanguage::en);
    Add({QStringLiteral("Anna"), QStringLiteral("Wiese")});
    // Printed with model lines, so the headings include the Pilot/Modell column.
    const bool written = Export(true);
    Sprachmanager().SetLanguage(TAppLanguage::de);
    FreeSprachmanager();
    ASSERT_TRUE(written);

    const QStringList lines = Lines();
    for (const char *text : {"Legend: FL > Flight director, SN > Training certificate",
                             "The pilot confirms being aware of",
                             "- the association rules relevant to his flight plans,",
                             "- the need for model aircraft owner's liability insurance",
                             "Special remarks:", "- none -"}) {
        EXPECT_GE(IndexOf(lines, QString::fromUtf8(text)), 0) << text;
    }
    // The first three headings are the same in every language.
    const qsizetype headings = IndexOf(lines, QStringLiteral("Nr"));
    ASSERT_GE(headings, 0);
    const QStringList cells = lines.at(headings).simplified().split(u' ');
    ASSERT_GE(cells.size(), 4);
    EXPECT_EQ(cells.mid(0, 3),
              (QStringList{QStringLiteral("Nr"), QStringLiteral("FL"), QStringLiteral("SN")}));
    // No German remarks heading is left in the English report.
    EXPECT_EQ(IndexOf(lines, QStringLiteral("Besondere Bemerkungen:")), -1);
}

// The report in every language: every text of the header is broken between
// words only, its lines follow one another without an empty line inside,
// and each table heading stays whole on its line.
TEST_F(PdfReport, EveryLanguageBreaksItsTextsBetweenWordsOnly)
{
    // One entry is enough to get the full header and one table.
    Add({QStringLiteral("Anna"), QStringLiteral("Wiese")});
    for (const TAppLanguage language : {TAppLanguage::de, TAppLanguage::en, TAppLanguage::es,
                                        TAppLanguage::it, TAppLanguage::ca}) {
        SCOPED_TRACE(int(language));
        // The keys are translated while the language is active, so the expected texts match the
        // print.
        Sprachmanager().SetLanguage(language);
        QStringList texts = {
            TranslateStr(QStringLiteral("Legende: FL > Flugleiter, SN > Schulungsnachweis")),
            TranslateStr(
                QStringLiteral("Antriebsarten: O-Ohne, E-Elektrisch, V-Verbrenner, T-Turbine, "
                               "R-Raketenantrieb"))};
        for (qsizetype i = 0; i < kDeclaration.size(); ++i)
            texts << TranslateStr((i == 0 ? QString() : QStringLiteral(" ")) + kDeclaration.at(i));
        const QStringList headings = {QStringLiteral("Nr"),
                                      QStringLiteral("FL"),
                                      QStringLiteral("SN"),
                                      TranslateStr(QStringLiteral("Pilot/Modell")) + u':',
                                      TranslateStr(QStringLiteral("Start:")),
                                      TranslateStr(QStringLiteral("Ende:")),
                                      TranslateStr(QStringLiteral("Gewicht:")),
                                      TranslateStr(QStringLiteral("Antrieb:"))};
        const bool written = Export(true);
        // The language goes back to German before any assertion can end the test.
        Sprachmanager().SetLanguage(TAppLanguage::de);
        ASSERT_TRUE(written);

        // Every line as printed, empty ones included.
        const QStringList lines = PdfProbe::Text(path, 1).split(u'\n');
        qsizetype at = 0;
        for (const QString &text : std::as_const(texts)) {
            const QString whole = text.simplified();
            // Skips blank lines and lines that are not the start of the text; a line found here
            // begins the whole text.
            while (at < lines.size() && (lines.at(at).simplified().isEmpty() ||
                                         !whole.startsWith(lines.at(at).simplified())))
                ++at;
            ASSERT_LT(at, lines.size()) << "not found: " << whole.toStdString();
            QString joined;
            // Joins the following lines with one blank until the text's length is reached.
            // Equality then proves each break fell between words, and an empty line inside fails
            // the test.
            while (joined.size() < whole.size() && at < lines.size()) {
                const QString piece = lines.at(at++).simplified();
                ASSERT_FALSE(piece.isEmpty()) << "an empty line inside: " << whole.toStdString();
                joined = joined.isEmpty() ? piece : joined + u' ' + piece;
            }
            EXPECT_EQ(joined, whole) << "broken inside a word";
        }
        // The heading line comes after the header texts and holds each heading as one word.
        const qsizetype headingLine = IndexOf(lines, QStringLiteral("Nr "), at);
        ASSERT_GE(headingLine, 0);
        EXPECT_EQ(lines.at(headingLine).simplified().split(u' '), headings);
    }
    FreeSprachmanager();
}

// ===========================================================================
// Failures
// ===========================================================================

TEST_F(PdfReport, DatabaseErrorIsShownAndLeavesNoFile)
{
    // An invalid column makes the query fail.
    EXPECT_FALSE(Export(false, QStringLiteral("where (KeineSpalte = 1)")));
    // That gives exactly one message, naming the column, and no file is written.
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(
        dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Schreiben einer PDF: ")))
        << dialogs.Messages().first().toStdString();
    EXPECT_TRUE(dialogs.Messages().first().contains(QStringLiteral("KeineSpalte")));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(PdfReport, OldFileThatCannotBeDeletedIsShown)
{
    // A directory with content stands where the old report would be, so it cannot be removed
    // before writing.
    QDir().mkpath(QDir(path).filePath(QStringLiteral("inside")));
    EXPECT_FALSE(Export());
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(
        dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Schreiben einer PDF: ")))
        << dialogs.Messages().first().toStdString();
}

TEST_F(PdfReport, FailedSaveIsShownOnceAndNotReportedAsWritten)
{
    // A 300-character file name, which the save step cannot create.
    path = dir.File(QString(300, u'n') + QStringLiteral(".PDF"));
    EXPECT_FALSE(Export());
    // The save failure shows its own message once, with "der" instead of the "einer" of earlier
    // failures.
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(
        dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Schreiben der PDF: ")))
        << dialogs.Messages().first().toStdString();
}

TEST_F(PdfReport, AnOldReportOfTheSameNameIsReplaced)
{
    // A file of the same name that is not a PDF.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("kein PDF");
    old.close();
    Add({QStringLiteral("Anna"), QStringLiteral("Wiese")});
    ASSERT_TRUE(Export());
    EXPECT_EQ(PdfProbe::Pages(path), 1);
    EXPECT_GE(IndexOf(Lines(), QStringLiteral("Anna")), 0);
    // The new report replaces the old file instead of being written beside it.
    EXPECT_EQ(QDir(dir.Path()).entryList({QStringLiteral("*.PDF")}, QDir::Files).size(), 1);
}

TEST_F(PdfReport, WorksOnAWorkerAndHandsItsMessageToTheMainThread)
{
    Add(EntrySpec{QStringLiteral("Anna")}.Signature(BlackPng()));
    const struct {
        const char *name;
        QString where;
        bool written;
        qsizetype messages;
    } cases[] = {{"report", QString(), true, 0},
                 {"database error", QStringLiteral("where (KeineSpalte = 1)"), false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Clear();
        // Atomic because the worker writes it and the main thread reads it; -1 means the worker
        // never finished.
        std::atomic<int> result{-1};
        std::unique_ptr<QThread> worker(
            QThread::create([&] { result = Export(false, c.where) ? 1 : 0; }));
        worker->start();
        // The worker waits for the main thread to show its message.
        ASSERT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }, 60000));
        // Joins the finished thread before its result is read.
        worker->wait();
        EXPECT_EQ(result.load(), c.written ? 1 : 0);
        // Messages raised on the worker end up in the main thread's dialogs, and only for the
        // failing case.
        EXPECT_EQ(dialogs.Messages().size(), c.messages);
        if (c.written) {
            EXPECT_GE(IndexOf(Lines(), QStringLiteral("Anna")), 0);
            // The signature picture is also written when the export runs on a worker.
            EXPECT_EQ(PdfProbe::Pictures(path).size(), 1);
        }
    }
}
