// The ";"-separated reader of the master-data (QLW) files and the import of
// their rows as new sites, pilots and models.
#include "VantorelExImportLib.h"

#include "AnsiCodec.h"
#include "FormatSettings.h"
#include "MainThread.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "TextUtils.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// The run time's text-to-Boolean rule: "True"/"False" in any case, or a
// number that is not 0; anything else leaves the default.
bool ReadBoolean(const QString &text, bool def)
{
    if (SameText(text, QStringLiteral("True")))
        return true;
    if (SameText(text, QStringLiteral("False")))
        return false;
    QString number = text;
    number.replace(FormatSettings::Current().DecimalSeparator, u'.');
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return def;
    return value != 0;
}

// Values by position; a short row leaves the rest at the creation defaults.
// The fifth and sixth columns (coordinates) are not read.
void AssignOrt(TOrt &site, const QStringList &v)
{
    if (v.size() > 0)
        site.SetOrtsName(v.at(0));
    if (v.size() > 1)
        site.Strasse = v.at(1);
    if (v.size() > 2)
        site.Plz = v.at(2);
    if (v.size() > 3)
        site.Ort = v.at(3);
}

void AssignPilot(TPilot &pilot, const QStringList &v)
{
    if (v.size() > 0)
        pilot.Name = v.at(0);
    if (v.size() > 1)
        pilot.VorName = v.at(1);
    if (v.size() > 2)
        pilot.hatSchulungsnachweis = ReadBoolean(v.at(2), pilot.hatSchulungsnachweis);
}

void AssignModell(TFlugmodell &model, const QStringList &v)
{
    if (v.size() > 0)
        model.SetModellBezeichnung(v.at(0));
    if (v.size() > 1)
        model.ModellTypCodes = StrToModellTypCodes(v.at(1));
    if (v.size() > 2)
        model.MotorTypCodes = StrToMotorTypCodes(v.at(2));
    if (v.size() > 3)
        model.GewichtsKlasse = GewichtsCodesToKlasse(StrToGewichtsCodes(v.at(3)));
    if (v.size() > 4)
        model.Frequenz = FrequenzCodesToFrequenz(StrToFrequenzCodes(v.at(4)));
    if (v.size() > 5)
        model.Kanal = v.at(5);
    if (v.size() > 6)
        model.Registriernummer = v.at(6);
}

// Creates the row's object in the result first, so that it stays there with
// what was assigned before an error.
void ImportRow(TStammdatenImport &result, const QStringList &values)
{
    switch (result.Art) {
    case sa_Ort:
        AssignOrt(*result.Orte.Add(std::make_unique<TOrt>()), values);
        break;
    case sa_Pilot:
        AssignPilot(*result.Piloten.Add(std::make_unique<TPilot>()), values);
        break;
    case sa_Modell:
        AssignModell(*result.Modelle.Add(std::make_unique<TFlugmodell>()), values);
        break;
    case sa_None:
        break;
    }
}

void ShowRowError(const QString &error)
{
    const QString message = TranslateStr(QStringLiteral("Fehler beim Import:")) + u' ' + error;
    MainThread::Synchronize([&message] { ShowMessageToast(message); });
}

// Reads the rows of a master-data file. A value in the writer's quoted form
// (a double quote, the text with every double quote doubled, a double quote,
// then ";" or the end of the line) is taken exactly as written: its ";", its
// line breaks and blanks stay, a doubled quote is one quote. Input the
// writer never gives (a quote without its closing quote before ";" or the
// line's end, a quote inside an unquoted value) is read leniently, by parts
// between the ";" of a line: lines are trimmed of blanks and control
// characters and blank ones skipped; a value that begins with a quote runs
// to the next part that ends with one, across ";" and lines, its pieces
// joined by CR LF and all its quotes dropped.
class QlwRowReader {
  public:
    QlwRowReader(const QString &text, TListOfCSVRows &rows) : fText(text), fRows(rows) {}

    void ReadAll()
    {
        while (fPos < fText.size())
            ReadLine();
    }

  private:
    struct QuotedValue {
        QString value;
        qsizetype end; // just past the closing quote
    };

    static bool IsControl(QChar c) { return c.unicode() <= 0x20; }

    // The CR or LF that ends the line going through `from`, or the text's end.
    qsizetype LineEnd(qsizetype from) const
    {
        while (from < fText.size() && fText.at(from) != u'\r' && fText.at(from) != u'\n')
            ++from;
        return from;
    }

    // Past the line break at `end`; CR LF is one break.
    qsizetype AfterBreak(qsizetype end) const
    {
        if (end >= fText.size())
            return end;
        if (fText.at(end) == u'\r' && end + 1 < fText.size() && fText.at(end + 1) == u'\n')
            return end + 2;
        return end + 1;
    }

    // `end` moved back over blanks and control characters, not below `from`.
    qsizetype TrimmedEnd(qsizetype from, qsizetype end) const
    {
        while (end > from && IsControl(fText.at(end - 1)))
            --end;
        return end;
    }

    void ReadLine()
    {
        const qsizetype end = LineEnd(fPos);
        qsizetype first = fPos;
        while (first < end && IsControl(fText.at(first)))
            ++first;
        const qsizetype last = TrimmedEnd(first, end);
        if (first == last) {
            fPos = AfterBreak(end);
            return;
        }
        if (!fRow)
            fRow = fRows.Add(std::make_unique<TCSVRow>());
        ReadValues(first, last);
        if (!fInQuotes)
            fRow = nullptr;
    }

    // The values from `from` to `last`, the trimmed end of the line; a
    // quoted value may carry the reading into a later line. Leaves fPos at
    // the start of the line after the last one read.
    void ReadValues(qsizetype from, qsizetype last)
    {
        for (;;) {
            if (!fInQuotes && from < last && fText.at(from) == u'"') {
                if (std::optional<QuotedValue> quoted = ReadQuoted(from)) {
                    fRow->Werte << std::move(quoted->value);
                    const qsizetype end = LineEnd(quoted->end);
                    if (quoted->end == end || fText.at(quoted->end) != u';') {
                        fPos = AfterBreak(end); // the value ended its line
                        return;
                    }
                    from = quoted->end + 1;
                    last = TrimmedEnd(from, end);
                    continue;
                }
            }
            const QStringView rest = QStringView(fText).sliced(from, last - from);
            const qsizetype semicolon = rest.indexOf(u';');
            AddPart(semicolon < 0 ? rest : rest.first(semicolon));
            if (semicolon < 0)
                break;
            from += semicolon + 1;
        }
        fPos = AfterBreak(LineEnd(last));
    }

    // The value of the writer's quoted form that starts at the quote at
    // `from`; none when the text there is not in that form.
    std::optional<QuotedValue> ReadQuoted(qsizetype from) const
    {
        QString value;
        qsizetype pos = from + 1;
        for (;;) {
            const qsizetype quote = fText.indexOf(u'"', pos);
            if (quote < 0)
                return std::nullopt; // never closed
            value += QStringView(fText).sliced(pos, quote - pos);
            pos = quote + 1;
            if (pos < fText.size() && fText.at(pos) == u'"') {
                value += u'"';
                ++pos;
                continue;
            }
            // The closing quote: a ";" or the end of the line must follow.
            if (pos < fText.size() && fText.at(pos) == u';')
                return QuotedValue{std::move(value), pos};
            const qsizetype end = LineEnd(pos);
            if (TrimmedEnd(pos, end) == pos)
                return QuotedValue{std::move(value), pos};
            return std::nullopt;
        }
    }

    // One ";"-separated part, read leniently.
    void AddPart(QStringView part)
    {
        if (!fInQuotes)
            fPending.clear();
        else if (!fPending.isEmpty())
            fPending += QStringLiteral("\r\n");
        for (const QChar c : part)
            if (c != u'"')
                fPending += c;
        if (!fInQuotes && part.startsWith(u'"'))
            fInQuotes = true;
        if (fInQuotes && part.endsWith(u'"'))
            fInQuotes = false;
        if (!fInQuotes)
            fRow->Werte << fPending;
    }

    const QString &fText;
    TListOfCSVRows &fRows;
    qsizetype fPos = 0;
    TCSVRow *fRow = nullptr; // the row being read, none between rows
    QString fPending;        // the value being read leniently
    bool fInQuotes = false;  // the lenient reading is inside an open quote
};

} // namespace

bool TCSVImporter::DoImport(const QString &fileName)
{
    const QString text = AnsiCodec::DecodeUtf8OrAnsi(ReadWholeFile(fileName));
    QlwRowReader(text, fRows).ReadAll();
    return true;
}

std::unique_ptr<TStammdatenImport> TVantorelImporter::DoImportStammdaten(TStammArt Art,
                                                                         const QString &fileName)
{
    auto result = std::make_unique<TStammdatenImport>();
    result->Art = Art;
    if (Art == sa_None)
        return result;

    TCSVImporter reader;
    reader.DoImport(fileName);
    bool heading = true;
    for (const auto &row : reader.Rows()) {
        if (std::exchange(heading, false))
            continue;
        try {
            ImportRow(*result, row->Werte);
        } catch (const std::exception &e) {
            ShowRowError(QString::fromUtf8(e.what()));
        }
    }
    return result;
}
