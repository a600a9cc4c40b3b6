// The PDF logbook report of an export: per day and site a section with its
// heading and the table of the entries (model lines and signatures beside
// the rows), closed by the remarks gathered from the entries' notes.
#include "VantorelExImportLib.h"

#include "DbError.h"
#include "MainThread.h"
#include "PDFCreator.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "TextUtils.h"

#include <QFileInfo>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace {

// Per-column shares, in percent of the text bounds width, for Nr, FL, SN, pilot, start, end,
// weight and propulsion; they add up to 76, so the table leaves the rest of the width free on the
// right.
const QList<qint32> kReportCellProz = {4, 4, 4, 28, 7, 7, 10, 12};
constexpr float kReportRandLinksMM = 20;
constexpr float kReportFontSize = 10;
// Signatures are drawn at this x position, right of the table, at the size given by the two
// constants that follow; HeadingLayout also lets the last heading grow up to this x.
constexpr float kSignatureX = 460;
constexpr float kSignatureWidth = 75;
constexpr float kSignatureHeight = 25;
// Below a signed row the cursor goes one line further than the row alone.
constexpr float kSignatureAdvance = 15;

// The one line separator of the report: it joins the declaration's lines, and SplitString inserts
// it where CalculateRowsInArray splits a cell into lines.
const QString kCrLf = QStringLiteral("\r\n");

// The declaration every pilot of the report confirms, one text per line.
QString DeclarationText()
{
    // Joined into one text so that TranslateLines gets the whole declaration; WriteDeclaration
    // splits the translation back into lines.
    return QStringList{
        TRANSLATABLE(QStringLiteral("Der Pilot bestätigt, Kenntnis zu haben von")),
        TRANSLATABLE(
            QStringLiteral(" - den Verbandsregeln, die für sein Flugvorhaben relevant sind,")),
        TRANSLATABLE(
            QStringLiteral(" - der Fluggeländeordnung, sofern eine solche für das beflogene "
                           "Gelände besteht,")),
        TRANSLATABLE(QStringLiteral(" - der Erlaubnis des örtlichen Luftamts, soweit sein "
                                    "Flugvorhaben erlaubnisbedürftig ist, sowie")),
        TRANSLATABLE(QStringLiteral(
            " - der Erforderlichkeit einer Modellflughalterhaftpflichtversicherung")),
    }
        .join(kCrLf);
}

// The notes on one line: every line break (CR LF, or a lone LF or CR as
// written on this platform) becomes ", ".
QString NotesOnOneLine(const QString &notes)
{
    // The pair must go first: done after the lone replacements, "a\r\nb" would become "a, , b"
    // instead of "a, b".
    QString text = notes;
    text.replace(kCrLf, QStringLiteral(", "));
    text.replace(u'\n', QStringLiteral(", "));
    text.replace(u'\r', QStringLiteral(", "));
    return text;
}

// The values of one report row, read from the cursor's current row.
struct TPdfEntry {
    QString PilotenName;
    QString Aufstiegsort;
    QString Modellbezeichnung;
    QString GewichtText;
    QString MotorText;
    QString Notizen;
    QString FLText;
    QString SNText;
    TDateTime Start = 0;
    TDateTime Ende = 0;
    // WriteEntry draws a signature picture only when this holds a value.
    std::optional<QByteArray> Unterschrift;

    // The columns Read takes, the only ones the report's statement reads.
    static QStringList Columns()
    {
        // ExportAsPDF hands this list to SetColumns before reading, so every name Read asks for
        // must appear here.
        return {QStringLiteral("PilotenName"),     QStringLiteral("Aufstiegsort"),
                QStringLiteral("Modellbezeichnung"), QStringLiteral("Gewichtsklassen"),
                QStringLiteral("MotorTypCodes"),   QStringLiteral("Notizen"),
                QStringLiteral("Start"),           QStringLiteral("Ende"),
                QStringLiteral("Unterschrift"),    QStringLiteral("istFlugleiter"),
                QStringLiteral("hatSchulungsnachweis")};
    }

    // Any read here may throw EDatabaseError; ExportAsPDF leaves the entry out on a mismatch and
    // rethrows everything else.
    static TPdfEntry Read(TFieldManager &cursor)
    {
        TPdfEntry entry;
        entry.PilotenName = cursor.AsString(QStringLiteral("PilotenName"));
        entry.Aufstiegsort = cursor.AsString(QStringLiteral("Aufstiegsort"));
        entry.Modellbezeichnung = cursor.AsString(QStringLiteral("Modellbezeichnung"));
        entry.GewichtText = GewichtsCodesToStr(
            StrToGewichtsCodes(cursor.AsString(QStringLiteral("Gewichtsklassen"))), false, false);
        entry.MotorText = MotorTypCodesToShortStr(
            StrToMotorTypCodes(cursor.AsString(QStringLiteral("MotorTypCodes"))));
        entry.Notizen = cursor.AsString(QStringLiteral("Notizen"));
        // Start and end are cut to whole minutes, matching the "hh:nn" cells of the row.
        entry.Start = TVantorelExporter::TruncToMinute(cursor.AsDateTime(QStringLiteral("Start")));
        entry.Ende = TVantorelExporter::TruncToMinute(cursor.AsDateTime(QStringLiteral("Ende")));
        entry.Unterschrift = cursor.AsStream(QStringLiteral("Unterschrift"));
        // FL is "x" or a single blank and SN is "x" or empty; WriteEntry trims FL to decide
        // whether the model line is printed.
        entry.FLText = cursor.AsBoolean(QStringLiteral("istFlugleiter")) ? QStringLiteral("x")
                                                                         : QStringLiteral(" ");
        entry.SNText = cursor.AsBoolean(QStringLiteral("hatSchulungsnachweis"))
                           ? QStringLiteral("x")
                           : QString();
        return entry;
    }
};

// The running state of one report: sections, remarks and the rows.
class TPdfReport {
  public:
    // startYPos and endeYPos are the exporter's own fields, held by reference so that
    // OnPdfPageCreated can move the start of a row that broke onto a new page.
    TPdfReport(TPDFHelper &pdf, const TPDFCalcRec &calc, bool printModellbezeichnung,
               float &startYPos, float &endeYPos)
        : fPdf(pdf), fCalc(calc), fPrintModell(printModellbezeichnung), fStartYPos(startYPos),
          fEndeYPos(endeYPos)
    {
        // The remarks list always starts with its heading line; WriteSectionFooter relies on that
        // count.
        ResetRemarks();
    }

    bool IsFirstSection() const { return fFirstSection; }

    // Only the very first section gets the legends and the pilots' declaration; every section then
    // gets its day, its site, the column headings and a rule line.
    void WriteSectionHeader(TDateTime day, const QString &site)
    {
        if (fFirstSection) {
            fPdf.AddText(QStringLiteral("      ") +
                             TranslateStr(QStringLiteral(
                                 "Legende: FL > Flugleiter, SN > Schulungsnachweis")),
                         true);
            fPdf.AddText(TranslateStr(QStringLiteral("Antriebsarten: O-Ohne, E-Elektrisch, "
                                                     "V-Verbrenner, T-Turbine, R-Raketenantrieb")),
                         true);
            fPdf.AddText(QString(), true);
            WriteDeclaration();
        }
        fPdf.AddText(QString(), true);
        fPdf.AddText(TranslateStr(QStringLiteral("Vantoreleinträge vom")) + QStringLiteral(" ") +
                         FormatDayText(day),
                     true);
        fPdf.AddText(TranslateStr(QStringLiteral("Aufstiegs-Ort:")) + QStringLiteral(" ") + site,
                     true);
        fPdf.AddText(QString(), true);
        // The headings go through the widened layout, so a long last heading is wrapped less than
        // the entry cells below it.
        fPdf.AddCellText(HeadingLayout().CalculateRowsInArray(Headings()), fCalc.CellXPos);
        fPdf.AddLine(QString());
        // From here on IsFirstSection is false, which makes ExportAsPDF close each following
        // section with a footer before opening the next.
        fFirstSection = false;
    }

    void WriteSectionFooter(TDateTime day)
    {
        // A size of 1 means only the heading is there: no entry of the section had notes.
        if (fRemarks.size() == 1)
            fRemarks << TranslateStr(QStringLiteral("- keine -"));
        for (const QString &line : std::as_const(fRemarks))
            fPdf.AddText(line, true);
        fPdf.AddLine(QString());
        fPdf.AddText(
            TranslateStr(QStringLiteral("Ende:")) + QStringLiteral(" ") + FormatDayText(day), true);
        // Each section starts its remarks again, so notes never appear under a later section.
        ResetRemarks();
    }

    // The y positions before and after the row's cells frame the place of the signature; notes are
    // collected as numbered remarks, e.g. entry 3 with "a\nb" gives "3) a, b".
    void WriteEntry(int number, const TPdfEntry &entry)
    {
        fStartYPos = fPdf.GetYPosFromAktZeile();
        const QStringList cells = {QString::number(number),
                                   entry.FLText,
                                   entry.SNText,
                                   entry.PilotenName,
                                   FormatDateTime(QStringLiteral("hh:nn"), entry.Start),
                                   FormatDateTime(QStringLiteral("hh:nn"), entry.Ende),
                                   entry.GewichtText,
                                   entry.MotorText};
        fPdf.AddCellText(fCalc.CalculateRowsInArray(cells), fCalc.CellXPos);
        fEndeYPos = fPdf.GetYPosFromAktZeile();

        const QString modell = TrimControls(entry.Modellbezeichnung);
        // The model line is printed only when models are wanted, the entry names one and its FL
        // cell is blank.
        if (fPrintModell && !modell.isEmpty() && TrimControls(entry.FLText).isEmpty()) {
            fPdf.AddText(fCalc.CellXPos.at(3),
                         TranslateStr(QStringLiteral("Modellbezeichnung")) + QStringLiteral(": ") +
                             entry.Modellbezeichnung,
                         true);
        }
        // The picture is drawn beside the first line of the row, rounded up to a whole y value.
        if (entry.Unterschrift) {
            // Beside the row's first line, right of the table.
            fPdf.AddPNGStream(*entry.Unterschrift, kSignatureWidth, kSignatureHeight, kSignatureX,
                              std::ceil(fStartYPos));
            // The cursor moves below the row plus kSignatureAdvance, and the current line is set
            // from that y, so the next output starts below the picture.
            fPdf.SetAktYPos(fEndeYPos + kSignatureAdvance);
            fPdf.SetAktZeileByAktYPos();
        }
        fPdf.AddText(QString(), true);

        const QString notes = TrimControls(entry.Notizen);
        if (!notes.isEmpty())
            fRemarks << QStringLiteral("%1) %2").arg(number).arg(NotesOnOneLine(notes));
    }

  private:
    // The last heading may take the free space up to the signatures, so
    // that a long word ("Propulsione:") stays whole; the columns and their
    // cells stay as they are.
    TPDFCalcRec HeadingLayout() const
    {
        // Example: a width of 500 and a margin of 20 put the last column at x 340 with width 60;
        // the heading may then take 460 - 340 = 120.
        TPDFCalcRec layout = fCalc;
        // Without columns there is no last width to widen.
        if (!layout.CellWidths.isEmpty()) {
            const qsizetype last = layout.CellWidths.size() - 1;
            layout.CellWidths[last] =
                std::max(layout.CellWidths.at(last), kSignatureX - layout.CellXPos.at(last));
        }
        return layout;
    }

    QStringList Headings() const
    {
        const QString pilot =
            fPrintModell ? TranslateStr(QStringLiteral("Pilot/Modell")) + QStringLiteral(":")
                         : TranslateStr(QStringLiteral("Pilot:"));
        // "Nr", "FL" and "SN" stay as they are in every language.
        return {QStringLiteral("Nr"),
                QStringLiteral("FL"),
                QStringLiteral("SN"),
                pilot,
                TranslateStr(QStringLiteral("Start:")),
                TranslateStr(QStringLiteral("Ende:")),
                TranslateStr(QStringLiteral("Gewicht:")),
                TranslateStr(QStringLiteral("Antrieb:"))};
    }

    void WriteDeclaration()
    {
        for (const QString &line : SplitLines(TranslateLines(DeclarationText())))
            fPdf.AddText(line, true);
    }

    void ResetRemarks()
    {
        fRemarks = QStringList{TranslateStr(QStringLiteral("Besondere Bemerkungen:"))};
    }

    TPDFHelper &fPdf;
    const TPDFCalcRec &fCalc;
    bool fPrintModell;
    float &fStartYPos;
    float &fEndeYPos;
    QStringList fRemarks;
    bool fFirstSection = true;
};

} // namespace

// --- TPDFCalcRec ------------------------------------------------------------

void TPDFCalcRec::InitValues(float aMaxPdfWidth, float aRandLinks, const QList<qint32> &aCellProz)
{
    // CellXPos ends with one entry more than CellWidths: the right edge of the last column.
    // Example: width 500 and margin 20 give x positions 20, 40, 60, 80, 220, ... and widths 20,
    // 20, 20, 140, ...
    RandLinks = aRandLinks;
    CellProz = aCellProz;
    CellWidths.clear();
    CellXPos.clear();
    float x = RandLinks;
    for (const qint32 percent : aCellProz) {
        const float width = aMaxPdfWidth * float(percent) / 100.0f;
        CellWidths << width;
        CellXPos << x;
        x += width;
    }
    CellXPos << x;
}

QString TPDFCalcRec::SplitString(const QString &value, float maxLineLength) const
{
    // A blank or control-only text is returned unchanged, without a layout.
    if (TrimControls(value).isEmpty())
        return value;

    QTextLayout layout(value, TPDFHelper::MakeFont(FontName, FontSize), Device);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    // Word boundaries first; a single word wider than the column is broken
    // as well, so that no cell runs into the next column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    // The layout breaks the text at the column width; only the start offset of each line is kept.
    QList<int> lineStarts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(maxLineLength);
        lineStarts << line.textStart();
    }
    layout.endLayout();

    QString result;
    result.reserve(value.size() + 2 * lineStarts.size());
    // CR LF is inserted before each line start except at offset 0, and not where the text already
    // has a CR or LF just before it, so existing breaks are not doubled.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const bool beginsLine = i > 0 && lineStarts.contains(int(i));
        if (beginsLine && !result.endsWith(u'\r') && !result.endsWith(u'\n'))
            result += kCrLf;
        result += value.at(i);
    }
    return result;
}

// One output row per line of the tallest cell. Example: a pilot name that wraps to two lines gives
// two rows, with empty strings in the second row for every other cell.
QList<QStringList> TPDFCalcRec::CalculateRowsInArray(const QStringList &cells) const
{
    QList<QStringList> rows;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        // A cell beyond the known widths is laid out with width 0.
        const float width = i < CellWidths.size() ? CellWidths.at(i) : 0.0f;
        const QStringList lines = SplitString(cells.at(i), width).split(kCrLf);
        for (qsizetype j = 0; j < lines.size(); ++j) {
            // Rows are added only when a cell has more lines than all cells before it, each row
            // sized to the number of cells.
            if (j == rows.size()) {
                QStringList emptyRow;
                emptyRow.resize(cells.size());
                rows << emptyRow;
            }
            rows[j][i] = lines.at(j);
        }
    }
    return rows;
}

// --- TVantorelExporter ------------------------------------------------------

TDateTime TVantorelExporter::TruncToMinute(TDateTime value)
{
    // Seconds and milliseconds are set to 0, e.g. 14:37:52.300 becomes 14:37:00.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    return EncodeDateTime(year, month, day, hour, minute, 0, 0);
}

// Called by the PDF writer after each new page.
void TVantorelExporter::OnPdfPageCreated(TPDFHelperBasis &writer)
{
    // A row whose drawing broke the page gets its signature on the new page.
    startYPos = writer.GetYPosFromAktZeile();
}

bool TVantorelExporter::ExportAsPDF(TFieldManager &cursor, const QString &fileName,
                                    bool PrintModellbezeichnung)
{
    try {
        TPDFHelper pdf;
        // The callback is set before the document exists, so every page break, including during
        // the first section, reaches OnPdfPageCreated.
        pdf.SetOnAfterCreateNewPage([this](TPDFHelperBasis &writer) { OnPdfPageCreated(writer); });
        pdf.SetExternPath(QFileInfo(fileName).absolutePath());
        pdf.SetFileName(fileName);
        pdf.SetRandLinks(kReportRandLinksMM);
        pdf.SetFontSize(kReportFontSize);
        pdf.CreateNewDocument();

        TPDFCalcRec calc;
        calc.FontName = pdf.FontName();
        calc.FontSize = pdf.FontSize();
        calc.Device = pdf.MeasureDevice();
        // The columns are measured after CreateNewDocument, from the document's text bounds and
        // margin.
        calc.InitValues(pdf.TextBoundsWidth(), pdf.RandLinks(), kReportCellProz);

        TPdfReport report(pdf, calc, PrintModellbezeichnung, startYPos, endeYPos);
        // The section is opened with the current time, so a report without rows still shows a
        // dated section with an empty site.
        TDateTime sectionDay = Now();
        QString sectionSite;
        int number = 1;

        cursor.SetColumns(TPdfEntry::Columns());
        cursor.DatasetFirst();
        // An empty result gets a header here and a footer after the loop, so the report keeps its
        // legend and declaration.
        if (cursor.isDatasetEOF())
            report.WriteSectionHeader(sectionDay, sectionSite);
        TLeftOutEntries leftOut;
        for (; !cursor.isDatasetEOF(); cursor.DatasetNext()) {
            std::optional<TPdfEntry> read;
            try {
                read = TPdfEntry::Read(cursor);
            } catch (const EDatabaseError &e) {
                // A value without its reading (a start that is no date and
                // time) costs this entry alone, not the whole report.
                if (!e.IsMismatch())
                    throw;
                leftOut.push_back({EntryPilot(cursor), e.Message()});
                continue;
            }
            const TPdfEntry &entry = *read;
            // The first row always opens a section, so that the legend, the
            // declaration and the headings come first in every report.
            const bool dayChanges = DateOf(entry.Start) != DateOf(sectionDay);
            const bool siteChanges = !SameText(entry.Aufstiegsort, sectionSite);
            // A new section starts on the first row, on a new day or on a new site; every section
            // but the first is closed before the next one opens.
            if (report.IsFirstSection() || dayChanges || siteChanges) {
                if (!report.IsFirstSection())
                    report.WriteSectionFooter(sectionDay);
                sectionDay = entry.Start;
                sectionSite = entry.Aufstiegsort;
                report.WriteSectionHeader(sectionDay, sectionSite);
            }
            report.WriteEntry(number, entry);
            // Entries that were left out do not take a number, so the numbering has no gaps.
            ++number;
        }
        // Closes the last section, or the one opened for an empty result.
        report.WriteSectionFooter(sectionDay);
        // A failed save was shown by the writer; the file is then missing and
        // must not be listed.
        if (!pdf.FinishDokument(fileName, false, QString()))
            return false;
        // Entries that were left out are noted only once the file has been saved.
        NoteLeftOut(fileName, leftOut);
        return true;
    } catch (const std::exception &e) {
        const QString message = TranslateStr(QStringLiteral("Fehler beim Schreiben einer")) +
                                QStringLiteral(" PDF: ") + QString::fromUtf8(e.what());
        // The message is copied into the closure that shows it on the main thread.
        MainThread::Synchronize([message] { ShowMessageToast(message); });
        return false;
    }
}
