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

} // namespace

// A quoted value runs from a part that begins with a double quote to the
// next part that ends with one, across ";" and across lines; its pieces are
// joined by CR LF and every double quote is dropped.
bool TCSVImporter::DoImport(const QString &fileName)
{
    const QString text = AnsiCodec::DecodeUtf8OrAnsi(ReadWholeFile(fileName));

    TCSVRow *row = nullptr;
    QString pending;
    bool inQuotes = false;
    for (const QString &rawLine : SplitLines(text)) {
        const QString line = TrimControls(rawLine);
        if (line.isEmpty())
            continue;
        if (!row)
            row = fRows.Add(std::make_unique<TCSVRow>());
        for (const QString &part : line.split(u';', Qt::KeepEmptyParts)) {
            if (!inQuotes)
                pending.clear();
            else if (!pending.isEmpty())
                pending += QStringLiteral("\r\n");
            pending += QString(part).remove(u'"');
            if (!inQuotes && part.startsWith(u'"'))
                inQuotes = true;
            if (inQuotes && part.endsWith(u'"'))
                inQuotes = false;
            if (!inQuotes)
                row->Werte << pending;
        }
        if (!inQuotes)
            row = nullptr;
    }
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
