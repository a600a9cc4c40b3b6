// The PDF page writer: geometry, line cursor, page breaks, cutting, rules,
// pictures and the writing of the file, checked on the written PDF with
// poppler's tools.
#include "PDFCreator.h"

#include "PdfProbe.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// Tolerance for positions derived from millimetres at 2.834 points each, such as the default
// margin of 10 × 2.834 = 28.34 points.
constexpr float kEps = 0.01f;

// Builds an in-memory PNG of a single black colour, so every pixel it draws is dark and the
// rendered page shows the picture's exact box.
QByteArray BlackPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each test gets its own temporary working folder, a dialog recorder read back through
// dialogs.Messages(), and a fresh writer; pagesCreated counts the after-new-page callbacks.
class PdfWriter : public ::testing::Test {
  protected:
    // A document in font size 10 with the default margins.
    void StartDocument(float fontSize = 10)
    {
        // Font size, output folder and callback are set before CreateNewDocument, so the first
        // page made by CreateNewDocument is already counted (pagesCreated is 1 right after); each
        // callback also checks that it receives the fixture's own writer.
        pdf.SetFontSize(fontSize);
        pdf.SetExternPath(dir.Path());
        pdf.SetOnAfterCreateNewPage([this](TPDFHelperBasis &writer) {
            ++pagesCreated;
            EXPECT_EQ(&writer, &pdf);
        });
        pdf.CreateNewDocument();
    }

    // FinishDokument writes the name into the extern path set in StartDocument, with no subfolder,
    // so the returned path is the file to probe.
    QString Finish(const QString &name = QStringLiteral("probe.pdf"))
    {
        EXPECT_TRUE(pdf.FinishDokument(name, false, QString()));
        return dir.File(name);
    }

    // Moves the cursor to the line by writing empty lines.
    void GoToLine(int line)
    {
        // AddText with an empty string and incZeile true only advances one line, as
        // EmptyTextOnlyAdvancesTheLine checks.
        while (pdf.AktZeile() < line)
            pdf.AddText(QString(), true);
    }

    TempWorkDir dir;
    RecordingDialogs dialogs;
    TPDFHelper pdf;
    int pagesCreated = 0;
};

} // namespace

// ===========================================================================
// Geometry without a document
// ===========================================================================

TEST(PdfWriterGeometry, DefaultsAfterCreate)
{
    TPDFHelper pdf;
    EXPECT_EQ(pdf.DefaultPaperSize(), psA4);
    EXPECT_EQ(pdf.PageWidth(), 595);
    EXPECT_EQ(pdf.PageHeight(), 842);
    EXPECT_NEAR(pdf.RandLinks(), 28.34f, kEps);
    EXPECT_NEAR(pdf.RandRechts(), 28.34f, kEps);
    EXPECT_NEAR(pdf.RandOben(), 28.34f, kEps);
    EXPECT_NEAR(pdf.RandUnten(), 28.34f, kEps);
    EXPECT_FLOAT_EQ(pdf.StrokeWidth(), 1.0f);
    EXPECT_EQ(pdf.AktZeile(), 1);
    EXPECT_FLOAT_EQ(pdf.AktYPos(), 0.0f);
    EXPECT_FLOAT_EQ(pdf.FontSize(), 12.0f);
    EXPECT_TRUE(pdf.FontName().isEmpty());
    EXPECT_TRUE(pdf.FileName().isEmpty());
    EXPECT_TRUE(pdf.ExternPath().isEmpty());
    EXPECT_FALSE(pdf.HasDocument());
    // Without a page the line height is the font size and nothing is measured.
    EXPECT_FLOAT_EQ(pdf.GetZeilenHoehe(), 12.0f);
    EXPECT_FLOAT_EQ(pdf.MeasureTextWidth(QStringLiteral("Wiese")), 0.0f);
    // Text area width is 595 − 2 × 28.34 = 538.32 and height 842 − 2 × 28.34 = 785.32.
    EXPECT_NEAR(pdf.GetTextBoundsWidth(), 595 - 2 * 28.34f, kEps);
    EXPECT_NEAR(pdf.GetTextBoundsHeight(), 842 - 2 * 28.34f, kEps);
}

TEST(PdfWriterGeometry, PaperSizesInWholePoints)
{
    struct Case {
        TPDFHelperPaperSize size;
        int width;
        int height;
    };
    const Case cases[] = {{psA4, 595, 842},     {psA5, 419, 595},    {psA3, 842, 1190},
                          {psA2, 1190, 1683},   {psA1, 1683, 2382},  {psA0, 2382, 3369},
                          {psLetter, 612, 792}, {psLegal, 612, 1008}};
    // Each size is set on its own writer so no earlier setting carries over.
    for (const Case &c : cases) {
        TPDFHelper pdf;
        pdf.SetDefaultPaperSize(c.size);
        EXPECT_EQ(pdf.DefaultPaperSize(), c.size);
        EXPECT_EQ(pdf.PageWidth(), c.width) << c.size;
        EXPECT_EQ(pdf.PageHeight(), c.height) << c.size;
    }
    // The user-defined size keeps the page as it is.
    TPDFHelper pdf;
    pdf.SetDefaultPaperSize(psLetter);
    // Switching to psUserDefined after psLetter keeps Letter's 612-point width.
    pdf.SetDefaultPaperSize(psUserDefined);
    EXPECT_EQ(pdf.PageWidth(), 612);
}

TEST(PdfWriterGeometry, UserDefinedPaperFromMillimetres)
{
    TPDFHelper pdf;
    pdf.SetUserDefinedPaperSize(210, 297); // 595.14 x 841.698
    EXPECT_EQ(pdf.DefaultPaperSize(), psUserDefined);
    // Millimetres times 2.834, rounded to the nearest point: 841.698 becomes 842 and 141.7 becomes
    // 142, while 595.14 and 283.4 round down.
    EXPECT_EQ(pdf.PageWidth(), 595);
    EXPECT_EQ(pdf.PageHeight(), 842);
    pdf.SetUserDefinedPaperSize(100, 50); // 283.4 x 141.7
    EXPECT_EQ(pdf.PageWidth(), 283);
    EXPECT_EQ(pdf.PageHeight(), 142);
}

TEST(PdfWriterGeometry, LeftMarginInMillimetres)
{
    TPDFHelper pdf;
    pdf.SetRandLinks(20);
    // 20 mm × 2.834 = 56.68; the text width becomes 595 − 56.68 − 28.34 = 509.98.
    EXPECT_NEAR(pdf.RandLinks(), 56.68f, kEps);
    EXPECT_NEAR(pdf.TextBoundsWidth(), 509.98f, kEps);
}

TEST(PdfWriterGeometry, LineFromPositionAndBack)
{
    TPDFHelper pdf;
    pdf.SetFontSize(10);
    for (int line : {1, 2, 3, 17, 78, 79}) {
        pdf.SetAktYPos(float(line) * 10 + 28.34f);
        pdf.SetAktZeileByAktYPos();
        EXPECT_EQ(pdf.AktZeile(), line);
        EXPECT_NEAR(pdf.GetYPosFromAktZeile(), float(line) * 10 + 28.34f, kEps);
    }
    pdf.SetAktYPos(10 * 4.99f + 28.34f);
    pdf.SetAktZeileByAktYPos();
    EXPECT_EQ(pdf.AktZeile(), 4);
}

// ===========================================================================
// Output file names
// ===========================================================================

TEST(PdfWriterFiles, OutputFileNameInExternPathWithSubfolder)
{
    // GetOutputFileName creates missing folders itself, both the extern path and the subfolder.
    TempWorkDir dir;
    TPDFHelper pdf;
    const QString extern_ = dir.File(QStringLiteral("pdf/out"));
    pdf.SetExternPath(extern_);
    EXPECT_EQ(pdf.GetOutputFileName(QStringLiteral("a.pdf"), QString()),
              QDir(extern_).filePath(QStringLiteral("a.pdf")));
    EXPECT_TRUE(QFileInfo(extern_).isDir()); // created when missing
    EXPECT_EQ(pdf.GetOutputFileName(QStringLiteral("a.pdf"), QStringLiteral("sub")),
              QDir(extern_).filePath(QStringLiteral("sub/a.pdf")));
    EXPECT_TRUE(QFileInfo(QDir(extern_).filePath(QStringLiteral("sub"))).isDir());
    // A full path stays as it is.
    const QString full = dir.File(QStringLiteral("elsewhere/b.pdf"));
    EXPECT_EQ(pdf.GetOutputFileName(full, QStringLiteral("sub")), full);
}

TEST(PdfWriterFiles, OutputFileNameWithoutExternPathUsesDownloads)
{
    TempWorkDir dir;
    // HOME and XDG_CONFIG_HOME point into the temp folder so QStandardPaths yields a downloads
    // folder there; the old values are restored right after the call, before any assertion can
    // leave the test early.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", dir.Path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.File(QStringLiteral(".config")).toLocal8Bit());
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);

    TPDFHelper pdf;
    const QString name = pdf.GetOutputFileName(QStringLiteral("x.pdf"), QStringLiteral("Berichte"));

    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    // The ASSERT stops the test when the downloads location does not lie in the temp folder, so
    // the later checks never look outside it.
    ASSERT_TRUE(downloads.startsWith(dir.Path()));
    EXPECT_EQ(name, QDir(downloads).filePath(QStringLiteral("Berichte/x.pdf")));
    EXPECT_TRUE(QFileInfo(QDir(downloads).filePath(QStringLiteral("Berichte"))).isDir());
}

TEST(PdfWriterFiles, SetFileNameDeletesAnOldFile)
{
    TempWorkDir dir;
    const QString path = dir.File(QStringLiteral("old.pdf"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    // SetFileName resolves the name against the extern path and removes an existing file of that
    // name at once, before any document is written.
    TPDFHelper pdf;
    pdf.SetExternPath(dir.Path());
    pdf.SetFileName(QStringLiteral("old.pdf"));
    EXPECT_EQ(pdf.FileName(), path);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(PdfWriter, FinishWithoutDocumentRaises)
{
    // FinishDokument without CreateNewDocument must raise std::runtime_error with exactly this
    // German text.
    try {
        pdf.FinishDokument(QStringLiteral("x.pdf"), false, QString());
        FAIL() << "no error raised";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Zuerst ein Dokument erzeugen (CreateNewDokument)");
    }
}

TEST_F(PdfWriter, FinishReplacesAnOldFileInTheSubfolder)
{
    StartDocument();
    pdf.AddText(QStringLiteral("Neuer Inhalt"), true);
    // The old file sits in the subfolder passed to FinishDokument; a successful finish replaces it
    // with the one-page document.
    const QString path = QDir(dir.Path()).filePath(QStringLiteral("Berichte/r.pdf"));
    QDir().mkpath(QFileInfo(path).path());
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    EXPECT_TRUE(pdf.FinishDokument(QStringLiteral("r.pdf"), false, QStringLiteral("Berichte")));
    // After finishing, the document is closed without any dialog, and the same writer can open the
    // next document.
    EXPECT_FALSE(pdf.HasDocument());
    EXPECT_EQ(PdfProbe::Pages(path), 1);
    EXPECT_TRUE(PdfProbe::Text(path).contains(QStringLiteral("Neuer Inhalt")));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    // The writer can start the next document.
    pdf.CreateNewDocument();
    EXPECT_TRUE(pdf.HasDocument());
}

TEST_F(PdfWriter, OldFileThatCannotBeDeletedRaisesToTheCaller)
{
    StartDocument();
    // A folder of that name cannot be deleted as a file.
    const QString path = dir.File(QStringLiteral("busy.pdf"));
    // Making busy.pdf/inside turns busy.pdf into a non-empty folder.
    QDir().mkpath(QDir(path).filePath(QStringLiteral("inside")));
    // This failure reaches the caller as an exception, yet the document is still closed, the
    // folder stays and no dialog appears.
    EXPECT_THROW(pdf.FinishDokument(path, false, QString()), std::runtime_error);
    EXPECT_FALSE(pdf.HasDocument());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(PdfWriter, SaveErrorIsShownNotRaisedAndLeavesNoFile)
{
    StartDocument();
    pdf.AddText(QStringLiteral("Inhalt"), true);
    // No file system takes a name this long.
    const QString path = dir.File(QString(300, u'n') + QStringLiteral(".pdf"));
    bool written = true;
    // A write failure is reported as false plus exactly one dialog message with the prefix and
    // some reason, never as an exception; the document is closed and no partial file remains.
    EXPECT_NO_THROW(written = pdf.FinishDokument(path, false, QString()));
    EXPECT_FALSE(written);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(
        dialogs.Messages().first().startsWith(QStringLiteral("Fehler beim Schreiben der PDF: ")))
        << dialogs.Messages().first().toStdString();
    EXPECT_GT(dialogs.Messages().first().size(),
              QStringLiteral("Fehler beim Schreiben der PDF: ").size());
    EXPECT_FALSE(pdf.HasDocument());
    EXPECT_TRUE(QDir(dir.Path()).entryList(QDir::Files).isEmpty());
}

// ===========================================================================
// Pages, lines and text
// ===========================================================================

TEST_F(PdfWriter, NewDocumentIsOneA4PageWithEmbeddedExtractableFont)
{
    StartDocument();
    EXPECT_EQ(pagesCreated, 1);
    EXPECT_EQ(pdf.PageCount(), 1);
    EXPECT_FALSE(pdf.FontName().isEmpty());
    EXPECT_FLOAT_EQ(pdf.GetZeilenHoehe(), 10.0f);
    EXPECT_NEAR(pdf.GetYPosFromAktZeile(), 38.34f, kEps);
    EXPECT_NEAR(pdf.AktYPos(), 38.34f, kEps);
    // Blanks are measured as "x".
    EXPECT_FLOAT_EQ(pdf.MeasureTextWidth(QStringLiteral("a b")),
                    pdf.MeasureTextWidth(QStringLiteral("axb")));
    // A trailing blank still adds width, so blanks are not dropped when measuring.
    EXPECT_GT(pdf.MeasureTextWidth(QStringLiteral("a ")),
              pdf.MeasureTextWidth(QStringLiteral("a")));

    // Letter pairs that fonts often join and German umlauts must come back from text extraction
    // unchanged.
    pdf.AddText(QStringLiteral("office fluffy ffi Größe Äpfel"), true);
    const QString path = Finish();
    EXPECT_EQ(PdfProbe::Pages(path), 1);
    EXPECT_EQ(PdfProbe::Info(path, QStringLiteral("Page size")),
              QStringLiteral("595 x 842 pts (A4)"));
    // No ligatures: the letters come back one by one.
    EXPECT_TRUE(PdfProbe::Text(path).contains(QStringLiteral("office fluffy ffi Größe Äpfel")))
        << PdfProbe::Text(path).toStdString();
    // Every font the PDF tools report must be embedded.
    const QStringList embedded = PdfProbe::FontsEmbedded(path);
    ASSERT_FALSE(embedded.isEmpty());
    for (const QString &flag : embedded)
        EXPECT_EQ(flag, QStringLiteral("yes"));
}

TEST_F(PdfWriter, TextStandsWithItsTopOnTheLine)
{
    StartDocument();
    pdf.AddText(QStringLiteral("Eins"), true);
    pdf.AddText(QStringLiteral("Zwei"), true);
    // Without incZeile, AddText returns the x where the text ends: left margin plus measured
    // width.
    const float next = pdf.AddText(QStringLiteral("Drei"), false);
    EXPECT_EQ(pdf.AktZeile(), 3); // no advance without incZeile
    EXPECT_NEAR(next, 28.34f + pdf.MeasureTextWidth(QStringLiteral("Drei")), kEps);
    // The overload taking x continues on the same line; with incZeile true it returns the left
    // margin for the next line.
    EXPECT_FLOAT_EQ(pdf.AddText(next, QStringLiteral(" und vier"), true), pdf.RandLinks());
    EXPECT_EQ(pdf.AktZeile(), 4);

    const auto words = PdfProbe::Words(Finish());
    const std::pair<QString, int> expected[] = {
        {QStringLiteral("Eins"), 1}, {QStringLiteral("Zwei"), 2}, {QStringLiteral("Drei"), 3}};
    for (const auto &[text, line] : expected) {
        const auto word = PdfProbe::FindWord(words, text);
        ASSERT_TRUE(word) << text.toStdString();
        EXPECT_NEAR(word->yMin, 10.0 * line + 28, 1.0) << text.toStdString();
        EXPECT_NEAR(word->xMin, 28, 1.0) << text.toStdString();
    }
}

TEST_F(PdfWriter, TextLeftOfTheMarginStartsAtTheMargin)
{
    StartDocument();
    // x = 10 lies left of the 28.34 margin, so that text moves to the margin, while x = 300 is
    // kept; both share one line because the first call does not advance.
    pdf.AddText(10, QStringLiteral("Links"), false);
    pdf.AddText(300, QStringLiteral("Mitte"), true);
    const auto words = PdfProbe::Words(Finish());
    const auto left = PdfProbe::FindWord(words, QStringLiteral("Links"));
    const auto middle = PdfProbe::FindWord(words, QStringLiteral("Mitte"));
    ASSERT_TRUE(left && middle);
    EXPECT_NEAR(left->xMin, 28, 1.0);
    EXPECT_NEAR(middle->xMin, 300, 1.0);
    EXPECT_NEAR(middle->yMin, left->yMin, 0.1);
}

TEST_F(PdfWriter, TextAtAGivenHeightKeepsTheLineNumber)
{
    StartDocument();
    pdf.AddText(QStringLiteral("Erste"), true); // line 2 next
    // The x/y overload prints at y = 400 and sets the cursor's y there, but the line number just
    // advances from 2 to 3 instead of being recomputed from y.
    pdf.AddText(100, 400, QStringLiteral("Frei"), true);
    EXPECT_EQ(pdf.AktZeile(), 3);
    EXPECT_FLOAT_EQ(pdf.AktYPos(), 400.0f);
    const auto word = PdfProbe::FindWord(PdfProbe::Words(Finish()), QStringLiteral("Frei"));
    ASSERT_TRUE(word);
    EXPECT_NEAR(word->yMin, 400, 1.0);
    EXPECT_NEAR(word->xMin, 100, 1.0);
}

TEST_F(PdfWriter, LineSeventyNineStartsANewPage)
{
    StartDocument();
    GoToLine(78);
    EXPECT_NEAR(pdf.GetYPosFromAktZeile(), 808.34f, kEps);
    pdf.AddText(QStringLiteral("Achtundsiebzig"), true);
    EXPECT_EQ(pdf.PageCount(), 1);
    EXPECT_EQ(pdf.AktZeile(), 79);
    pdf.AddText(QStringLiteral("Neunundsiebzig"), true);
    EXPECT_EQ(pdf.PageCount(), 2);
    EXPECT_EQ(pagesCreated, 2);
    EXPECT_EQ(pdf.AktZeile(), 2); // drawn on line 1 of the new page

    const QString path = Finish();
    EXPECT_EQ(PdfProbe::Pages(path), 2);
    const auto words = PdfProbe::Words(path);
    const auto last = PdfProbe::FindWord(words, QStringLiteral("Achtundsiebzig"));
    const auto first = PdfProbe::FindWord(words, QStringLiteral("Neunundsiebzig"));
    ASSERT_TRUE(last && first);
    EXPECT_EQ(last->page, 1);
    EXPECT_NEAR(last->yMin, 808, 1.0);
    EXPECT_EQ(first->page, 2);
    EXPECT_NEAR(first->yMin, 38, 1.0);
}

TEST_F(PdfWriter, OverlongTextIsCutBetweenWordsAndContinuedAtTheMargin)
{
    StartDocument();
    // Twenty words "Wort1" to "Wort20" joined by blanks: longer than one text width, shorter than
    // two.
    QStringList words;
    for (int i = 1; i <= 20; ++i)
        words << QStringLiteral("Wort%1").arg(i);
    const QString text = words.join(u' ');
    ASSERT_GT(pdf.MeasureTextWidth(text), pdf.TextBoundsWidth());
    ASSERT_LT(pdf.MeasureTextWidth(text), 2 * pdf.TextBoundsWidth());

    pdf.AddText(text, true);
    // Two printed lines and no empty one after them: the cursor stands on
    // line 3.
    EXPECT_EQ(pdf.AktZeile(), 3);

    const QString path = Finish();
    const QStringList lines = PdfProbe::Lines(path);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    // Nothing is lost or doubled, and the cut lies between two words.
    EXPECT_EQ(lines.at(0).trimmed() + u' ' + lines.at(1).trimmed(), text);
    // The first line holds as many whole words as fit (blanks measured as
    // "x").
    const QString firstPiece = lines.at(0).trimmed();
    const qsizetype wordsOnFirst = firstPiece.split(u' ').size();
    // The cut compares against the text width truncated to whole points, trunc(538.32) = 538.
    const float limit = std::trunc(pdf.TextBoundsWidth());
    // A second writer with the same font size and a document measures the pieces, since without a
    // page MeasureTextWidth returns 0.
    TPDFHelper probe;
    probe.SetFontSize(10);
    probe.CreateNewDocument();
    EXPECT_LE(probe.MeasureTextWidth(firstPiece), limit);
    EXPECT_GT(probe.MeasureTextWidth(words.mid(0, wordsOnFirst + 1).join(u' ')), limit);
    // The rest starts at the left margin on the next line.
    const auto rest = PdfProbe::FindWord(PdfProbe::Words(path), QStringLiteral("Wort20"));
    ASSERT_TRUE(rest);
    EXPECT_NEAR(rest->yMin, 48, 1.0);
    // Starts beyond the page width and keeps the smallest xMin of all words on Wort20's line.
    double secondLineStart = 1000;
    for (const PdfProbe::Word &word : PdfProbe::Words(path))
        if (std::abs(word.yMin - rest->yMin) < 0.5)
            secondLineStart = std::min(secondLineStart, word.xMin);
    EXPECT_NEAR(secondLineStart, 28.34, 1.0);
}

// A text that starts right of the margin is cut where it would leave the
// text area, not a whole text width further.
TEST_F(PdfWriter, TextRightOfTheMarginIsCutAtTheRightMargin)
{
    StartDocument();
    QStringList words;
    for (int i = 1; i <= 10; ++i)
        words << QStringLiteral("Modell%1").arg(i);
    const QString text = words.join(u' ');
    // From x = 300 the area ends at 595 − 28.34 = 566.66, so a text narrower than the area must
    // still be cut at the right margin.
    const float x = 300;
    ASSERT_GT(x + pdf.MeasureTextWidth(text), pdf.RandLinks() + pdf.TextBoundsWidth());
    ASSERT_LT(pdf.MeasureTextWidth(text), pdf.TextBoundsWidth());
    pdf.AddText(x, text, true);
    EXPECT_EQ(pdf.AktZeile(), 3);
    auto found = PdfProbe::Words(Finish());
    ASSERT_FALSE(found.isEmpty());
    // In the order of reading: line by line, left to right.
    std::sort(found.begin(), found.end(), [](const PdfProbe::Word &a, const PdfProbe::Word &b) {
        return std::abs(a.yMin - b.yMin) > 0.5 ? a.yMin < b.yMin : a.xMin < b.xMin;
    });
    QStringList seen;
    for (const PdfProbe::Word &word : found) {
        // No word may end right of the right margin, with one point of slack.
        EXPECT_LE(word.xMax, 595 - 28.34 + 1) << word.text.toStdString();
        seen << word.text;
    }
    EXPECT_EQ(seen, words);
}

TEST_F(PdfWriter, CutTextAtTheMarginLeftAndRightOfIt)
{
    StartDocument();
    // Eighty "m" without blanks offer no word boundary, so the cut falls between letters.
    const QString text = QString(80, u'm'); // about one and a half text widths
    pdf.AddText(text, false);
    // Without incZeile the cursor stays on the text's last line.
    EXPECT_EQ(pdf.AktZeile(), 2);
    const auto words = PdfProbe::Words(Finish());
    // Two pieces, the second one line lower and starting at the margin.
    ASSERT_EQ(words.size(), 2);
    EXPECT_NEAR(words.at(1).xMin, 28, 1.0);
    EXPECT_NEAR(words.at(1).yMin, words.at(0).yMin + 10, 0.5);
    EXPECT_LE(words.at(0).xMax, 595 - 28.34 + 1);
}

TEST_F(PdfWriter, TextOfWhichNotOneCharacterFitsEndsWithoutEndlessCutting)
{
    // A left margin beyond the page leaves no text width at all.
    pdf.SetRandLinks(205);
    // 205 mm × 2.834 = 580.97, and 595 − 580.97 − 28.34 = −14.31.
    ASSERT_LT(pdf.TextBoundsWidth(), 0.0f);
    StartDocument();
    // Even with no width each piece takes one character, so "ABC" ends after three lines instead
    // of cutting forever.
    pdf.AddText(QStringLiteral("ABC"), false);
    EXPECT_EQ(pdf.AktZeile(), 3); // one character per line
    const QString text = PdfProbe::Text(Finish());
    EXPECT_TRUE(text.contains(u'A') && text.contains(u'B') && text.contains(u'C'))
        << text.toStdString();
}

TEST_F(PdfWriter, EmptyTextOnlyAdvancesTheLine)
{
    StartDocument();
    EXPECT_FLOAT_EQ(pdf.AddText(QString(), false), pdf.RandLinks());
    EXPECT_EQ(pdf.AktZeile(), 1);
    pdf.AddText(QString(), true);
    EXPECT_EQ(pdf.AktZeile(), 2);
    EXPECT_TRUE(PdfProbe::Lines(Finish()).isEmpty());
}

TEST_F(PdfWriter, CellMatrixTakesOneLinePerRow)
{
    StartDocument();
    const QList<QStringList> matrix = {
        {QStringLiteral("A1"), QStringLiteral("B1"), QStringLiteral("C1")},
        {QStringLiteral("A2"), QString(), QStringLiteral("C2")}};
    // Each row is printed on its own line at the listed x positions; the fourth position has no
    // column and the empty cell prints nothing; the call returns the left margin and leaves the
    // cursor after the last row.
    EXPECT_FLOAT_EQ(pdf.AddCellText(matrix, {40, 150, 300, 400}), pdf.RandLinks());
    EXPECT_EQ(pdf.AktZeile(), 3);
    // An empty matrix prints nothing and only returns the left margin.
    EXPECT_FLOAT_EQ(pdf.AddCellText({}, {40}), pdf.RandLinks());

    const auto words = PdfProbe::Words(Finish());
    const struct {
        const char *text;
        double x;
        double y;
    } expected[] = {
        {"A1", 40, 38}, {"B1", 150, 38}, {"C1", 300, 38}, {"A2", 40, 48}, {"C2", 300, 48}};
    for (const auto &e : expected) {
        const auto word = PdfProbe::FindWord(words, QString::fromLatin1(e.text));
        ASSERT_TRUE(word) << e.text;
        EXPECT_NEAR(word->xMin, e.x, 1.0) << e.text;
        EXPECT_NEAR(word->yMin, e.y, 1.0) << e.text;
    }
}

// ===========================================================================
// Rules, border and pictures (checked on the rendered page)
// ===========================================================================

TEST_F(PdfWriter, RuleHalfALineBelowTheLine)
{
    StartDocument();
    pdf.AddLine(QString()); // line 1: y 38.34, rule at 43.34 -> 44
    EXPECT_EQ(pdf.AktZeile(), 2);
    pdf.AddLine(QStringLiteral("kurz")); // line 2: only as long as the text
    const float shortLength = pdf.MeasureTextWidth(QStringLiteral("kurz"));

    // The first page is rendered, and dark pixels are searched in an 8-pixel band around each
    // expected rule.
    const QImage page = PdfProbe::Render(Finish(), 1);
    ASSERT_FALSE(page.isNull());
    // The full rule spans the text area, from about 29 to 567.
    const QRect full = PdfProbe::DarkBox(page, QRect(0, 40, 595, 8));
    EXPECT_NEAR(full.left(), 29, 1);
    EXPECT_NEAR(full.right(), 567, 1);
    EXPECT_NEAR(full.center().y(), 44, 1);
    // The second rule lies at 48.34 + 5 ≈ 54 and is as long as "kurz".
    const QRect part = PdfProbe::DarkBox(page, QRect(0, 50, 595, 8));
    EXPECT_NEAR(part.center().y(), 54, 1);
    EXPECT_NEAR(part.width(), shortLength, 2);
}

TEST_F(PdfWriter, PaperBorderAroundTheTextArea)
{
    StartDocument();
    // The frame surrounds the text area: 28 to 566 across (595 − 28.34) and 28 to 813 down (842 −
    // 28.34).
    pdf.AddPaperBorder();
    const QImage page = PdfProbe::Render(Finish(), 1);
    const QRect box = PdfProbe::DarkBox(page, page.rect());
    EXPECT_NEAR(box.left(), 28, 1);
    EXPECT_NEAR(box.top(), 28, 1);
    EXPECT_NEAR(box.right(), 566, 1);
    EXPECT_NEAR(box.bottom(), 813, 1);
    EXPECT_FALSE(PdfProbe::IsDark(page, 300, 400)); // only the frame
}

TEST_F(PdfWriter, PngPictureScaledAtItsPlaceAndCursorBelowIt)
{
    StartDocument();
    pdf.AddPNGStream(BlackPng(300, 100), 75, 25, 460, 100);
    EXPECT_FLOAT_EQ(pdf.AktYPos(), 125.0f);
    EXPECT_EQ(pdf.AktZeile(), 9); // (125 - 28.34) / 10
    // A picture that ends above the current line leaves the cursor there.
    pdf.AddPNGStream(BlackPng(10, 10), 10, 10, 40, 40);
    EXPECT_EQ(pdf.AktZeile(), 9);

    const QString path = Finish();
    const auto pictures = PdfProbe::Pictures(path);
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictures.at(0).width, 75);
    EXPECT_EQ(pictures.at(0).height, 25);
    const QImage page = PdfProbe::Render(path, 1);
    const QRect box = PdfProbe::DarkBox(page, QRect(300, 60, 295, 120));
    EXPECT_NEAR(box.left(), 460, 1);
    EXPECT_NEAR(box.top(), 100, 1);
    EXPECT_NEAR(box.width(), 75, 1);
    EXPECT_NEAR(box.height(), 25, 1);
}

TEST_F(PdfWriter, StreamThatIsNoPictureDrawsNothingButMovesTheCursor)
{
    StartDocument();
    pdf.AddPNGStream(QByteArray("not a picture"), 75, 25, 460, 100);
    EXPECT_EQ(pdf.AktZeile(), 9);
    pdf.AddPNGStream(QByteArray(), 75, 25, 460, 200);
    EXPECT_EQ(pdf.AktZeile(), 19);
    const QString path = Finish();
    EXPECT_TRUE(PdfProbe::Pictures(path).isEmpty());
    EXPECT_TRUE(PdfProbe::DarkBox(PdfProbe::Render(path, 1), QRect(0, 0, 595, 842)).isEmpty());
}

TEST_F(PdfWriter, BitmapOnTheCurrentLine)
{
    StartDocument();
    pdf.AddText(QString(), true); // line 2: y 48.34
    QImage bmp(40, 30, QImage::Format_RGB32);
    bmp.fill(Qt::black);
    // AddBitmap draws at x 200 with its top at the current y 48.34; the cursor moves down by the
    // 30-point height to 78.34, line (78.34 − 28.34) / 10 = 5.
    pdf.AddBitmap(bmp, 200);
    EXPECT_NEAR(pdf.AktYPos(), 78.34f, kEps);
    EXPECT_EQ(pdf.AktZeile(), 5);
    const QImage page = PdfProbe::Render(Finish(), 1);
    const QRect box = PdfProbe::DarkBox(page, page.rect());
    EXPECT_NEAR(box.left(), 200, 1);
    EXPECT_NEAR(box.top(), 49, 1);
    EXPECT_NEAR(box.width(), 40, 1);
    EXPECT_NEAR(box.height(), 30, 1);
}
