/*
 * Reads and writes the logbook's pilots, sites, models and entries as table rows, and gives each
 * the text it is shown by. Each Assign copies a row's columns into the object; each Save hands its
 * column writes to SaveRow, which edits or appends the row, posts it and takes the rowid back as
 * the object's key. The lists sort by lowered display text and find an object by its key. Entry
 * times are compared as whole seconds: an end at midnight or in the start's own second reads as
 * open, and ClosingEnd gives the first second that closes, which SetEnde and the checks at the end
 * build on.
 */
#include "VantorelBasisObjects.h"

#include "DbDataSet.h"
#include "DbTable.h"
#include "DbValue.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "TextUtils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The beginnings of the messages of a failed save (German, translated where
// they are shown).
const QString kPilotSaveError = TRANSLATABLE(QStringLiteral("Fehler beim Pilot speichern:"));
const QString kOrtSaveError = TRANSLATABLE(QStringLiteral("Fehler beim Ort speichern:"));
const QString kModellSaveError = TRANSLATABLE(QStringLiteral("Fehler beim Modell speichern:"));
const QString kEintragSaveError = TRANSLATABLE(QStringLiteral("Fehler beim Speichern:"));

// Why a time cannot be an entry's (German, translated where shown).
const QString kZeitNichtSpeicherbar = TRANSLATABLE(
    QStringLiteral("Die Zeit %1 kann nicht gespeichert werden: das Flugbuch speichert Zeiten vom "
                   "%2 bis zum %3."));
// %1 is the last storable time; StartNichtMoeglich shows this when the start itself can be stored
// but its first closing second cannot.
const QString kStartNichtBeendbar = TRANSLATABLE(
    QStringLiteral("Jetzt kann kein Eintrag beginnen: er könnte nie beendet werden, denn das "
                   "Flugbuch speichert Zeiten nur bis zum %1."));

// A name part that TrimControls reduces to nothing counts as blank, so GetBezeichnung leaves it
// out.
bool IsBlank(const QString &text) { return TrimControls(text).isEmpty(); }

constexpr qint64 kSecondsPerDay = 86400;

// A moment in whole seconds, as it is stored, counting forward also before
// 30 Dec 1899, where the day counts below zero while its time of day still
// counts forward.
qint64 Seconds(TDateTime value)
{
    // Rounding the fraction to the nearest second absorbs floating error. Example: day 2 at 06:00
    // gives 2*86400 + llround(0.25*86400) = 172800 + 21600 = 194400.
    return static_cast<qint64>(DateOf(value)) * kSecondsPerDay +
           std::llround(TimeOf(value) * kSecondsPerDay);
}

TDateTime FromSeconds(qint64 seconds)
{
    // Integer division truncates toward zero, so a moment before day zero gets a negative
    // remainder that is folded back below.
    qint64 day = seconds / kSecondsPerDay;
    qint64 second = seconds % kSecondsPerDay;
    // Example: -1 second gives day 0 and second -1, which becomes day -1 at second 86399, the last
    // second of the day before day zero.
    if (second < 0) {
        second += kSecondsPerDay;
        --day;
    }
    return CombineDateTime(static_cast<TDateTime>(day),
                           static_cast<double>(second) / kSecondsPerDay);
}

bool IsMidnight(qint64 seconds)
{
    // Holds for negative counts too, since -86400 % 86400 is 0.
    return seconds % kSecondsPerDay == 0;
}

// The end itself when it closes the entry; else the first second after the
// start that does. An end equal to its start, or at midnight, reads as open,
// and one before its start is no flight at all.
TDateTime ClosingEnd(TDateTime start, TDateTime ende)
{
    // Example: start at 10:00:00 with an end equal to it, or before it, gives start + 1, 10:00:01.
    // Start at 23:59:59 gives the next midnight, which is pushed to 00:00:01 of the next day.
    qint64 seconds = std::max(Seconds(ende), Seconds(start) + 1);
    if (IsMidnight(seconds))
        ++seconds;
    return FromSeconds(seconds);
}

QString BeforeFirstSlash(const QString &text)
{
    // No slash returns the whole text; "Kiwi / x" returns "Kiwi " with its space, so callers trim.
    const qsizetype slash = text.indexOf(u'/');
    return slash < 0 ? text : text.left(slash);
}

QString WithChannel(const QString &frequency, const QString &kanal)
{
    // The channel is added only when set; an empty channel leaves the frequency text alone.
    return kanal.isEmpty() ? frequency : frequency + QStringLiteral(" / ") + kanal;
}

QByteArray SignatureOf(DbDataSet &ds)
{
    // A table without the column, or a NULL value, reads as an empty signature.
    const DbField *field = ds.FindField(QStringLiteral("Unterschrift"));
    return field && !field->IsNull() ? field->AsBlob() : QByteArray();
}

void WriteSignature(DbTable &ds, const QByteArray &signature)
{
    // A table without the column is left untouched; an empty signature is stored as NULL, which
    // SignatureOf reads back as empty.
    DbField *field = ds.FindField(QStringLiteral("Unterschrift"));
    if (!field)
        return;
    if (signature.isEmpty())
        field->Clear();
    else
        field->SetAsBlob(signature);
}

// The common frame of every Save: edit the row with the object's key or
// append one, write, post, read the key back. A failure shows the message
// and leaves the key as it was.
bool SaveRow(DbTable &ds, const QString &keyColumn, int &id, const QString &errorPrefix,
             const std::function<void()> &writeFields)
{
    try {
        // An object whose key matches no row, such as a new one, gets an appended row and takes
        // the new rowid below.
        if (ds.Locate(keyColumn, DbValue::Integer(id)))
            ds.Edit();
        else
            ds.Append();
        // The edit or insert is cancelled before the error goes on, so the table does not stay in
        // an unposted state for the next Save.
        try {
            writeFields();
            ds.Post();
        } catch (...) {
            ds.Cancel();
            throw;
        }
        // Every key column of the logbook is its table's INTEGER PRIMARY
        // KEY, the rowid itself: the saved row need not be read back for it.
        id = static_cast<int>(ds.RowId().value_or(-1));
        return true;
    } catch (const std::exception &e) {
        // Only std::exception is turned into a message here; the key stays untouched because the
        // assignment above was never reached.
        ShowMessageToast(TranslateStr(errorPrefix) + u' ' + QString::fromUtf8(e.what()), false);
        return false;
    }
}

// A linear search returning the first item whose key matches, or nullptr; keyOf picks the key for
// each type.
template <class T, class KeyOf>
T *FindById(const TObjectList<T> &list, int id, KeyOf keyOf)
{
    for (const auto &item : list)
        if (keyOf(*item) == id)
            return item.get();
    return nullptr;
}

// "dd.mm.yyyy hh:nn:ss" of any time, also one before 1899 or after 9999.
QString ZeitText(TDateTime zeit)
{
    return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), zeit);
}

// "dd.mm.yyyy hh:nn[:ss]" with the locale's time separator; empty when unset.
QString DayAndTimeText(TDateTime value, bool withSeconds)
{
    // Zero and anything before it count as unset, so such times show as empty text.
    if (value <= 0)
        return {};
    return FormatDateTime(withSeconds ? QStringLiteral("dd.mm.yyyy hh:nn:ss") : QStringLiteral("dd.mm.yyyy hh:nn"),
                          value);
}

// --- JSON --------------------------------------------------------------------

QString JsonString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    // Iterating QChar walks UTF-16 units, so a character outside the basic plane is written as its
    // two surrogate escapes, which JSON readers join again.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default:
            if (c < 32 || c > 127)
                out += QStringLiteral("\\u") +
                       QString::number(c, 16).rightJustified(4, u'0').toUpper();
            else
                out += ch;
        }
    }
    out += u'"';
    return out;
}

// A member's value as text; false when it has none (an object or array).
bool JsonText(const QJsonObject &object, const QString &key, QString &text)
{
    // A missing or null member gives empty text and true; a number is written with 17 significant
    // digits so it reads back unchanged.
    const QJsonValue value = object.value(key);
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null: text.clear(); return true;
    case QJsonValue::String: text = value.toString(); return true;
    case QJsonValue::Bool: text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); return true;
    case QJsonValue::Double: text = QString::number(value.toDouble(), 'g', 17); return true;
    default: text.clear(); return false;
    }
}

void JsonInteger(const QJsonObject &object, const QString &key, int &field)
{
    const QJsonValue value = object.value(key);
    // Only a number changes the field; toInt keeps the old value when the number cannot be held as
    // an int.
    if (value.isDouble())
        field = value.toInt(field);
}

void JsonBool(const QJsonObject &object, const QString &key, bool &field)
{
    // Any member other than true or false leaves the field as it was.
    const QJsonValue value = object.value(key);
    if (value.isBool())
        field = value.toBool();
}

} // namespace

// --- TPilot ------------------------------------------------------------------

QString TPilot::GetBezeichnung() const
{
    // Gives "Name, VorName"; either part alone when the other is blank, and empty text when both
    // are. The lists sort and search pilots by this text.
    QString result;
    if (!IsBlank(Name))
        result = Name;
    if (!IsBlank(VorName)) {
        if (!result.isEmpty())
            result += QStringLiteral(", ");
        result += VorName;
    }
    return result;
}

void TPilot::Assign(DbDataSet &ds)
{
    fSteuererID = static_cast<int>(ds.FieldByName(QStringLiteral("SteuererID")).AsInteger());
    Name = ds.FieldByName(QStringLiteral("Name")).AsString();
    VorName = ds.FieldByName(QStringLiteral("VorName")).AsString();
    hatSchulungsnachweis = ds.FieldByName(QStringLiteral("hatSchulungsnachweis")).AsBoolean();
    Unterschrift = SignatureOf(ds);
}

bool TPilot::Save(DbTable &ds)
{
    // The key column is not written in the lambda: SaveRow takes it from the rowid.
    return SaveRow(ds, QStringLiteral("SteuererID"), fSteuererID,
                   kPilotSaveError, [&] {
                       ds.FieldByName(QStringLiteral("Name")).SetAsString(Name);
                       ds.FieldByName(QStringLiteral("VorName")).SetAsString(VorName);
                       ds.FieldByName(QStringLiteral("hatSchulungsnachweis")).SetAsBoolean(hatSchulungsnachweis);
                       WriteSignature(ds, Unterschrift);
                   });
}

// --- TOrt --------------------------------------------------------------------

QString TOrt::Adresse() const
{
    // Empty parts are skipped, so a site with only Ort reads "Bezeichnung, Ort".
    QString result = fBezeichnung;
    for (const QString *part : {&Strasse, &Plz, &Ort})
        if (!part->isEmpty())
            result += QStringLiteral(", ") + *part;
    return result;
}

bool TOrt::HasValidCoord() const
{
    // A coordinate within 1e-12 of zero counts as unset, so a point exactly on the equator or the
    // prime meridian is treated as having no coordinates.
    constexpr double zero = 1e-12;
    return std::fabs(Latitude) > zero && std::fabs(Longitude) > zero && std::fabs(Latitude) <= 90 &&
           std::fabs(Longitude) <= 180;
}

void TOrt::Assign(DbDataSet &ds)
{
    fID = static_cast<int>(ds.FieldByName(QStringLiteral("ID")).AsInteger());
    fBezeichnung = ds.FieldByName(QStringLiteral("Bezeichnung")).AsString();
    Strasse = ds.FieldByName(QStringLiteral("Strasse")).AsString();
    Plz = ds.FieldByName(QStringLiteral("Plz")).AsString();
    Ort = ds.FieldByName(QStringLiteral("Ort")).AsString();
    Latitude = ds.FieldByName(QStringLiteral("Latitude")).AsFloat();
    Longitude = ds.FieldByName(QStringLiteral("Longitude")).AsFloat();
}

bool TOrt::Save(DbTable &ds)
{
    return SaveRow(ds, QStringLiteral("ID"), fID, kOrtSaveError, [&] {
        ds.FieldByName(QStringLiteral("Bezeichnung")).SetAsString(fBezeichnung);
        ds.FieldByName(QStringLiteral("Strasse")).SetAsString(Strasse);
        ds.FieldByName(QStringLiteral("Plz")).SetAsString(Plz);
        ds.FieldByName(QStringLiteral("Ort")).SetAsString(Ort);
        DbField &lat = ds.FieldByName(QStringLiteral("Latitude"));
        DbField &lon = ds.FieldByName(QStringLiteral("Longitude"));
        // Coordinates that fail the check are stored as NULL, not as zeros or out-of-range values.
        if (HasValidCoord()) {
            lat.SetAsFloat(Latitude);
            lon.SetAsFloat(Longitude);
        } else {
            lat.Clear();
            lon.Clear();
        }
    });
}

// --- TFlugmodell -------------------------------------------------------------

std::unique_ptr<TFlugmodell> TFlugmodell::CreateTempModell()
{
    // A model that is not stored gets the key from tempModellId, no type or motor codes, the up to
    // 250 g class and 2.4 GHz.
    auto model = std::make_unique<TFlugmodell>();
    model->fID = tempModellId();
    model->ModellTypCodes = {};
    model->MotorTypCodes = {};
    model->GewichtsKlasse = gk_bis_250g;
    model->Frequenz = f_2400MHz;
    return model;
}

void TFlugmodell::SetModellBezeichnung(const QString &text)
{
    // Keeps only the part before the first slash, so a DetailBezeichnung text set back in yields
    // just the name.
    fModellBezeichnung = TrimControls(BeforeFirstSlash(text));
}

QString TFlugmodell::DetailBezeichnung() const
{
    return QStringLiteral("%1 / %2 / %3").arg(fModellBezeichnung, ShortTypBezeichnung(), ShortMotorBezeichnung());
}

QString TFlugmodell::TypBezeichnung() const
{
    return ModellTypCodesToStr(ModellTypCodes, false, false, QStringLiteral(", "));
}

QString TFlugmodell::ShortTypBezeichnung() const { return ModellTypCodesToShortStr(ModellTypCodes); }

QString TFlugmodell::MotorBezeichnung() const
{
    return MotorTypCodesToStr(MotorTypCodes, false, false, QStringLiteral(", "));
}

QString TFlugmodell::ShortMotorBezeichnung() const { return MotorTypCodesToShortStr(MotorTypCodes); }

QString TFlugmodell::GewichtsBezeichnung() const
{
    return GewichtsCodesToStr(TGewichtsCodes{GewichtsKlasse}, false, false);
}

QString TFlugmodell::FrequenzBezeichnung() const
{
    return WithChannel(FrequenzCodesToStr(TFrequenzCodes{Frequenz}, false, false, true), Kanal);
}

void TFlugmodell::Assign(DbDataSet &ds)
{
    fID = static_cast<int>(ds.FieldByName(QStringLiteral("ID")).AsInteger());
    fModellBezeichnung = ds.FieldByName(QStringLiteral("Bezeichnung")).AsString();
    ModellTypCodes = StrToModellTypCodes(ds.FieldByName(QStringLiteral("ModellTypCodes")).AsString());
    MotorTypCodes = StrToMotorTypCodes(ds.FieldByName(QStringLiteral("MotorTypCodes")).AsString());
    // An ordinal outside the enumerations (a hand-edited or foreign file)
    // reads as the default of a new model.
    GewichtsKlasse = OrdinalOrDefault(ds.FieldByName(QStringLiteral("GewichtsKlasse")).AsInteger(), kg_bis_12kg);
    Frequenz = OrdinalOrDefault(ds.FieldByName(QStringLiteral("Frequenz")).AsInteger(), f_2400MHz);
    Kanal = ds.FieldByName(QStringLiteral("Kanal")).AsString();
    Registriernummer = ds.FieldByName(QStringLiteral("Registriernummer")).AsString();
}

bool TFlugmodell::Save(DbTable &ds)
{
    return SaveRow(ds, QStringLiteral("ID"), fID, kModellSaveError, [&] {
        ds.FieldByName(QStringLiteral("Bezeichnung")).SetAsString(fModellBezeichnung);
        // Code sets are stored as text by OrdinalList and read back in Assign through the
        // StrTo...Codes functions.
        ds.FieldByName(QStringLiteral("ModellTypCodes")).SetAsString(OrdinalList(ModellTypCodes));
        ds.FieldByName(QStringLiteral("MotorTypCodes")).SetAsString(OrdinalList(MotorTypCodes));
        ds.FieldByName(QStringLiteral("GewichtsKlasse")).SetAsInteger(GewichtsKlasse);
        ds.FieldByName(QStringLiteral("Frequenz")).SetAsInteger(Frequenz);
        ds.FieldByName(QStringLiteral("Kanal")).SetAsString(Kanal);
        // Surrounding spaces of the registration number are dropped only on save; the object keeps
        // its own text.
        ds.FieldByName(QStringLiteral("Registriernummer")).SetAsString(Registriernummer.trimmed());
    });
}

// --- lists -------------------------------------------------------------------

void TListOfPilot::DoSort()
{
    const QLocale locale;
    // Comparing locale-lowered text makes the order case-insensitive; the stable sort keeps equal
    // names in the order they had.
    std::stable_sort(fItems.begin(), fItems.end(), [&](const auto &a, const auto &b) {
        return CompareText(locale.toLower(a->GetBezeichnung()), locale.toLower(b->GetBezeichnung())) < 0;
    });
}

TPilot *TListOfPilot::GetById(int aID) const
{
    return FindById(*this, aID, [](const TPilot &p) { return p.SteuererID(); });
}

void TListOfPilot::RemoveById(int aId) { Remove(GetById(aId)); }

int TListOfPilot::GetSteuererIDByName(const QString &aName) const
{
    // The first pilot whose full name matches by SameText wins; -1 means none.
    for (const auto &pilot : fItems)
        if (SameText(pilot->GetBezeichnung(), aName))
            return pilot->SteuererID();
    return -1;
}

void TListOfOrt::DoSort()
{
    const QLocale locale;
    std::stable_sort(fItems.begin(), fItems.end(), [&](const auto &a, const auto &b) {
        return CompareText(locale.toLower(a->OrtsName()), locale.toLower(b->OrtsName())) < 0;
    });
}

TOrt *TListOfOrt::GetById(int aID) const
{
    return FindById(*this, aID, [](const TOrt &o) { return o.ID(); });
}

void TListOfOrt::RemoveById(int aId) { Remove(GetById(aId)); }

void TListOfModell::DoSort()
{
    const QLocale locale;
    std::stable_sort(fItems.begin(), fItems.end(), [&](const auto &a, const auto &b) {
        // The temporary model always sorts ahead of the stored ones; the rest sort by their detail
        // text.
        if (a->isTempModell() != b->isTempModell())
            return a->isTempModell();
        return CompareText(locale.toLower(a->DetailBezeichnung()), locale.toLower(b->DetailBezeichnung())) < 0;
    });
}

TFlugmodell *TListOfModell::GetById(int aID) const
{
    return FindById(*this, aID, [](const TFlugmodell &m) { return m.ID(); });
}

void TListOfModell::RemoveById(int aId)
{
    // The key -1 is skipped, so no search runs for it.
    if (aId != -1)
        Remove(GetById(aId));
}

// --- TModellRec --------------------------------------------------------------

void TModellRec::SetModellbezeichnung()
{
    // The record's name is made from its type codes, joined by ", ".
    ModellBezeichnung = ModellTypCodesToStr(ModellTypCodes, false, false, QStringLiteral(", "));
}

// --- TVantorelEintrag --------------------------------------------------------

TVantorelEintrag::TVantorelEintrag(bool aWurdeImportiert) : fwurdeImportiert(aWurdeImportiert) {}

QString TVantorelEintrag::Modellbezeichnung() const
{
    // A flight director's entry shows, and saves, "Flugleiter" in place of its stored model name.
    return istFlugleiter ? QStringLiteral("Flugleiter") : fModellbezeichnung;
}

QString TVantorelEintrag::TypBezeichnung() const
{
    return ModellTypCodesToStr(ModellTypCodes, false, false, QStringLiteral(", "));
}

QString TVantorelEintrag::ShortTypBezeichnung() const { return ModellTypCodesToShortStr(ModellTypCodes); }

QString TVantorelEintrag::MotorBezeichnung() const
{
    return MotorTypCodesToStr(MotorTypCodes, false, false, QStringLiteral(", "));
}

QString TVantorelEintrag::ShortMotorBezeichnung() const { return MotorTypCodesToShortStr(MotorTypCodes); }

QString TVantorelEintrag::GewichtsBezeichnung() const { return GewichtsCodesToStr(GewichtsCodes, false, false); }

QString TVantorelEintrag::FrequenzBezeichnung() const
{
    return WithChannel(FrequenzCodesToStr(FrequenzCodes, false, false, true), Kanal);
}

void TVantorelEintrag::Assign(DbDataSet &ds)
{
    // Looks columns up by their Latin-1 name in the row being read.
    auto field = [&](const char *name) -> DbField & { return ds.FieldByName(QString::fromLatin1(name)); };
    fID = static_cast<int>(field("ID").AsInteger());
    SteuererID = static_cast<int>(field("SteuererID").AsInteger());
    ModellID = static_cast<int>(field("ModellID").AsInteger());
    OrtID = static_cast<int>(field("OrtID").AsInteger());
    Pilot = field("PilotenName").AsString();
    Start = field("Start").AsDateTime();
    Ende = field("Ende").AsDateTime();
    fModellbezeichnung = field("ModellBezeichnung").AsString();
    ModellTypCodes = StrToModellTypCodes(field("ModellTypCodes").AsString());
    MotorTypCodes = StrToMotorTypCodes(field("MotorTypCodes").AsString());
    GewichtsCodes = StrToGewichtsCodes(field("Gewichtsklassen").AsString());
    FrequenzCodes = StrToFrequenzCodes(field("FrequenzCodes").AsString());
    Kanal = field("Kanal").AsString();
    Aufstiegsort = field("Aufstiegsort").AsString();
    Notizen = field("Notizen").AsString();
    istFlugleiter = field("istFlugleiter").AsBoolean();
    hatSchulungsnachweis = field("hatSchulungsnachweis").AsBoolean();
    fwurdeImportiert = field("wurdeImportiert").AsBoolean();
    fIstGueltig = field("istGueltig").AsBoolean();
    Unterschrift = SignatureOf(ds);
}

bool TVantorelEintrag::Save(DbTable &ds)
{
    // A time without a stored text would be written in a form that never
    // reads back: the entry would no longer load, nor be exported.
    for (const TDateTime zeit : {Start, Ende}) {
        if (const QString grund = ZeitNichtSpeicherbar(zeit); !grund.isEmpty()) {
            ShowMessageToast(TranslateStr(kEintragSaveError) + u' ' + grund, false);
            return false;
        }
    }
    // Both times passed the check above, so each one written here can be read back.
    return SaveRow(ds, QStringLiteral("ID"), fID, kEintragSaveError, [&] {
        auto field = [&](const char *name) -> DbField & { return ds.FieldByName(QString::fromLatin1(name)); };
        field("SteuererID").SetAsInteger(SteuererID);
        field("ModellID").SetAsInteger(ModellID);
        field("OrtID").SetAsInteger(OrtID);
        field("PilotenName").SetAsString(Pilot);
        field("Start").SetAsDateTime(Start);
        field("Ende").SetAsDateTime(Ende);
        field("hatSchulungsnachweis").SetAsBoolean(hatSchulungsnachweis);
        // Writes the shown name, so a flight director's entry stores "Flugleiter".
        field("ModellBezeichnung").SetAsString(Modellbezeichnung());
        field("ModellTypCodes").SetAsString(OrdinalList(ModellTypCodes));
        field("MotorTypCodes").SetAsString(OrdinalList(MotorTypCodes));
        field("Gewichtsklassen").SetAsString(OrdinalList(GewichtsCodes));
        field("FrequenzCodes").SetAsString(OrdinalList(FrequenzCodes));
        field("Kanal").SetAsString(Kanal);
        field("Aufstiegsort").SetAsString(Aufstiegsort);
        field("Notizen").SetAsString(Notizen);
        field("istFlugleiter").SetAsBoolean(istFlugleiter);
        field("wurdeImportiert").SetAsBoolean(fwurdeImportiert);
        field("istGueltig").SetAsBoolean(fIstGueltig);
        WriteSignature(ds, Unterschrift);
    });
}

// Drops the milliseconds, so the start falls on a whole second as Seconds compares it.
void TVantorelEintrag::SetStart() { Start = RecodeMilliSecond(Now(), 0); }

void TVantorelEintrag::SetEnde()
{
    // Compares times of day as whole seconds, so a fraction's floating error cannot flip the test.
    const auto seconds = [](TDateTime timeOfDay) { return std::llround(timeOfDay * 86400.0); };
    const TDateTime clock = TimeOf(RecodeMilliSecond(Now(), 0));
    TDateTime ende = clock;
    // Ende stays on the start's calendar day; past midnight it closes the day
    // at 23:59:00. A start after that closes it at its last second instead.
    if (seconds(clock) < seconds(TimeOf(Start)))
        ende = seconds(TimeOf(Start)) < seconds(EncodeTime(23, 59, 0)) ? EncodeTime(23, 59, 0)
                                                                       : EncodeTime(23, 59, 59);
    // An end in the start's own second would leave the entry open: it ends
    // a second later. For a start in the day's last second that second is
    // midnight, which reads as open too, so the end is 00:00:01 of the next
    // day: the one end that a stored entry started then can close with.
    Ende = ClosingEnd(Start, CombineDateTime(Start, ende));
}

QString TVantorelEintrag::StartAsString(bool inklSeconds) const
{
    return DayAndTimeText(Start, inklSeconds);
}

QString TVantorelEintrag::EndeAsString(bool inklSeconds) const
{
    return DayAndTimeText(Ende, inklSeconds);
}

QString TVantorelEintrag::GetModellBezOnly() const
{
    // Trims before and after cutting at the slash, so " Kiwi / x" gives "Kiwi".
    return BeforeFirstSlash(fModellbezeichnung.trimmed()).trimmed();
}

QString TVantorelEintrag::AsJson() const
{
    const auto number = [](int value) { return QString::number(value); };
    const auto boolean = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    // The members go out in this fixed order; Ende, the signature and the import and validity
    // flags are not written. Start goes out through DateTimeToStr and FromJson reads it back with
    // TryStrToDateTime.
    const std::vector<std::pair<const char *, QString>> members = {
        {"EintragsId", number(fID)},
        {"SteurerId", number(SteuererID)},
        {"ModellId", number(ModellID)},
        {"OrtId", number(OrtID)},
        {"Pilot", JsonString(Pilot)},
        {"istFlugleiter", boolean(istFlugleiter)},
        {"hatSchulungsnachweis", boolean(hatSchulungsnachweis)},
        {"Start", JsonString(DateTimeToStr(Start))},
        {"Modellbezeichnung", JsonString(Modellbezeichnung())},
        {"ModellTypCodes", JsonString(OrdinalList(ModellTypCodes))},
        {"MotorTypCodes", JsonString(OrdinalList(MotorTypCodes))},
        {"Gewichtsklassen", JsonString(OrdinalList(GewichtsCodes))},
        {"FrequenzCodes", JsonString(OrdinalList(FrequenzCodes))},
        {"Kanal", JsonString(Kanal)},
        {"Aufstiegsort", JsonString(Aufstiegsort)},
        {"Notizen", JsonString(Notizen)},
    };
    QString json = QStringLiteral("{");
    for (const auto &[key, value] : members) {
        // json holds only "{" before the first member, so every later member gets a comma in
        // front.
        if (json.size() > 1)
            json += u',';
        json += u'"' + QString::fromLatin1(key) + QStringLiteral("\":") + value;
    }
    return json + u'}';
}

bool TVantorelEintrag::FromJson(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Text that does not parse, or is not an object, leaves every field untouched.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    // Ids and flags that are missing or not numbers keep their values.
    JsonInteger(o, QStringLiteral("EintragsId"), fID);
    JsonInteger(o, QStringLiteral("SteurerId"), SteuererID);
    JsonInteger(o, QStringLiteral("ModellId"), ModellID);
    JsonInteger(o, QStringLiteral("OrtId"), OrtID);
    bool ok = true;
    QString text;
    // ok turns false on any object or array member, but reading goes on, so the fields that can be
    // read are still filled.
    ok &= JsonText(o, QStringLiteral("Pilot"), Pilot);
    JsonBool(o, QStringLiteral("istFlugleiter"), istFlugleiter);
    JsonBool(o, QStringLiteral("hatSchulungsnachweis"), hatSchulungsnachweis);
    const QJsonValue start = o.value(QStringLiteral("Start"));
    const auto startTime = start.isString() ? TryStrToDateTime(start.toString()) : std::nullopt;
    // A missing or unreadable Start ends the read with false, after the ids, Pilot and the flags
    // are already written.
    if (!startTime)
        return false;
    Start = *startTime;
    ok &= JsonText(o, QStringLiteral("Modellbezeichnung"), text);
    SetModellbezeichnung(text);
    ok &= JsonText(o, QStringLiteral("ModellTypCodes"), text);
    ModellTypCodes = StrToModellTypCodes(text);
    ok &= JsonText(o, QStringLiteral("MotorTypCodes"), text);
    MotorTypCodes = StrToMotorTypCodes(text);
    ok &= JsonText(o, QStringLiteral("Gewichtsklassen"), text);
    GewichtsCodes = StrToGewichtsCodes(text);
    ok &= JsonText(o, QStringLiteral("FrequenzCodes"), text);
    FrequenzCodes = StrToFrequenzCodes(text);
    ok &= JsonText(o, QStringLiteral("Kanal"), Kanal);
    ok &= JsonText(o, QStringLiteral("Aufstiegsort"), Aufstiegsort);
    ok &= JsonText(o, QStringLiteral("Notizen"), Notizen);
    return ok;
}

bool IstOffenesEnde(TDateTime start, TDateTime ende)
{
    // An end before its start is neither open nor closing: it is no flight at all.
    const qint64 seconds = Seconds(ende);
    return IsMidnight(seconds) || seconds == Seconds(start);
}

bool EndeSchliesst(TDateTime start, TDateTime ende)
{
    const qint64 seconds = Seconds(ende);
    return seconds > Seconds(start) && !IsMidnight(seconds);
}

bool EndeSchliesstAmStarttag(TDateTime start, TDateTime ende)
{
    // latest is 23:59:59 of the start's day, or 00:00:01 of the next day when the start is itself
    // at 23:59:59.
    const TDateTime latest = ClosingEnd(start, CombineDateTime(start, EncodeTime(23, 59, 59)));
    return EndeSchliesst(start, ende) && Seconds(ende) <= Seconds(latest);
}

QString ZeitNichtSpeicherbar(TDateTime zeit)
{
    // Empty text means the time can be stored; otherwise the message names the time and the
    // storable range.
    if (IsStorableDateTime(zeit))
        return {};
    return TranslateStr(kZeitNichtSpeicherbar)
        .arg(ZeitText(zeit), ZeitText(FirstStorableDateTime()), ZeitText(LastStorableDateTime()));
}

QString StartNichtMoeglich(TDateTime start)
{
    if (QString grund = ZeitNichtSpeicherbar(start); !grund.isEmpty())
        return grund;
    // A start is only allowed when its first closing second can be stored too. Example: a start at
    // LastStorableDateTime has its closing second beyond the range, so the second message is
    // returned.
    if (IsStorableDateTime(ClosingEnd(start, start)))
        return {};
    return TranslateStr(kStartNichtBeendbar).arg(ZeitText(LastStorableDateTime()));
}
