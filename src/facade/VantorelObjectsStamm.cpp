// The facade's master data: loading, saving and deleting pilots, sites and
// models, the equality test against stored rows, the temporary model's
// remembered values, and the choice boxes and code list boxes.
#include "VantorelObjects.h"

#include "DbSql.h"
#include "SprachenLib.h"
#include "TextUtils.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

#include <functional>

namespace {

// Trims blanks and control characters at both ends and lower-cases the
// ASCII letters only: SQLite's Lower() folds nothing else, so folding more
// on this side would make a stored "Übungsplatz" unequal to itself.
QString CompareForm(const QString &text)
{
    QString result = TrimControls(text);
    for (QChar &ch : result)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    return result;
}


// Runs the prepared scratch query and reads the first row's key. Any
// failure counts as "not found"; the query is closed in every case.
bool FirstKeyOf(DbQuery &query, const QString &keyColumn, const std::function<void()> &bind, int &resultID)
{
    DbCloseGuard closer(query);

    bool found = false;
    try {
        bind();
        query.Open();
        if (!query.Eof()) {
            resultID = static_cast<int>(query.FieldByName(keyColumn).AsInteger());
            found = true;
        }
    } catch (...) {
        // a failing query means "not found"
    }
    return found;
}

// Adds one item per object to a choice box and returns the index the rule of
// the choice lists selects: aIndexId >= 0 picks that id, a negative one the
// remembered choice; -1 when no object matches.
template <class List, class IdOf, class TextOf>
int AddObjectItems(QComboBox *control, const List &list, int aIndexId, int remembered, IdOf idOf, TextOf textOf)
{
    int selected = -1;
    for (const auto &item : list) {
        const int id = idOf(*item);
        control->addItem(textOf(*item), id);
        if (selected < 0 && ((aIndexId >= 0 && aIndexId == id) || (aIndexId < 0 && id == remembered)))
            selected = control->count() - 1;
    }
    return selected;
}

// Refills a choice box as one update: signals held back, all items removed,
// then the items added and the given index (-1: none) selected.
void RefillCombo(QComboBox *control, const std::function<int()> &fill)
{
    const QSignalBlocker blocker(control);
    control->clear();
    const int selected = fill();
    // Adding the first item to an empty box selects it; only the rule may.
    control->setCurrentIndex(selected);
}

QListWidgetItem *AddCheckItem(QListWidget *control, const QString &text, int tag)
{
    auto *item = new QListWidgetItem(text, control); // owned by the list widget
    item->setData(Qt::UserRole, tag);
    // Only the check state reacts; the row itself takes no pointer input.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(Qt::Unchecked);
    return item;
}

// The members whose items (indexes 0 to 7) are checked; ordinals the
// enumeration does not have are left out by the set itself.
template <class E>
TSet<E> CheckedCodes(QListWidget *control)
{
    TSet<E> codes;
    const int last = qMin(control->count(), 8);
    for (int i = 0; i < last; ++i)
        if (control->item(i)->checkState() == Qt::Checked)
            codes.Include(static_cast<E>(i));
    return codes;
}

// Unchecks every item, then checks the item of each member the list holds.
template <class E>
void CheckCodes(QListWidget *control, TSet<E> codes)
{
    for (int i = 0; i < control->count(); ++i)
        control->item(i)->setCheckState(Qt::Unchecked);
    for (const auto member : codes) {
        const int index = static_cast<int>(member);
        if (index < control->count())
            control->item(index)->setCheckState(Qt::Checked);
    }
}

// The lists hold what the tables hold: an object whose save failed is not
// listed, and a listed one keeps its stored values.

// A saved object already listed under its id: when it is another object
// (a copy the caller edited), the listed one takes the saved values.
template <class T>
void UpdateListed(T &listed, const T &saved)
{
    if (&listed != &saved)
        listed = saved;
}

// The saved object is listed once: a new object is taken over unless the
// list already holds one with its id. Nothing is listed after a failed save.
template <class T, class List>
T *TakeOver(List &list, std::unique_ptr<T> object, int id, bool saved)
{
    if (!saved)
        return nullptr;
    if (T *listed = list.GetById(id)) {
        UpdateListed(*listed, *object);
        return listed;
    }
    return list.Add(std::move(object));
}

// An object saved by reference: listed as it is when it is in the list,
// else by a copy (the caller keeps its own object).
template <class T, class List>
void ListSaved(List &list, const T &object, int id, bool saved)
{
    if (!saved)
        return;
    if (T *listed = list.GetById(id))
        UpdateListed(*listed, object);
    else
        list.Add(std::make_unique<T>(object));
}

} // namespace

// --- loading and saving ------------------------------------------------------

void TVantorel::LoadStammdaten()
{
    fListPiloten.Clear();
    fListOrte.Clear();
    fListFlugmodelle.Clear();

    DbTable &piloten = fDB->tbSteuerer();
    for (piloten.First(); !piloten.Eof(); piloten.Next()) {
        auto pilot = std::make_unique<TPilot>();
        pilot->Assign(piloten);
        fListPiloten.Add(std::move(pilot));
    }

    DbTable &orte = fDB->tbOrte();
    for (orte.First(); !orte.Eof(); orte.Next()) {
        auto ort = std::make_unique<TOrt>();
        ort->Assign(orte);
        fListOrte.Add(std::move(ort));
    }

    auto temp = TFlugmodell::CreateTempModell();
    ApplyLastTempModellData(*temp);
    fListFlugmodelle.Add(std::move(temp));

    DbTable &modelle = fDB->tbFlugmodelle();
    for (modelle.First(); !modelle.Eof(); modelle.Next()) {
        auto modell = std::make_unique<TFlugmodell>();
        modell->Assign(modelle);
        fListFlugmodelle.Add(std::move(modell));
    }

    fListPiloten.DoSort();
    fListOrte.DoSort();
    fListFlugmodelle.DoSort();
}

// The remembered ids change in memory only: the settings file keeps what
// the user last chose in the selection area. A failed save changes neither
// the remembered id nor the list.

bool TVantorel::SavePilot(TPilot &Pilot)
{
    const bool saved = Pilot.Save(fDB->tbSteuerer());
    if (saved)
        fIniValues.Pilot = Pilot.SteuererID();
    ListSaved(fListPiloten, Pilot, Pilot.SteuererID(), saved);
    fListPiloten.DoSort();
    return saved;
}

bool TVantorel::SaveOrt(TOrt &Ort)
{
    const bool saved = Ort.Save(fDB->tbOrte());
    if (saved)
        fIniValues.Ort = Ort.ID();
    ListSaved(fListOrte, Ort, Ort.ID(), saved);
    fListOrte.DoSort();
    return saved;
}

bool TVantorel::SaveModell(TFlugmodell &Modell)
{
    const bool saved = Modell.Save(fDB->tbFlugmodelle());
    if (saved)
        fIniValues.Modell = Modell.ID();
    ListSaved(fListFlugmodelle, Modell, Modell.ID(), saved);
    fListFlugmodelle.DoSort();
    return saved;
}

bool TVantorel::SavePilot(std::unique_ptr<TPilot> Pilot, TPilot **listed)
{
    const bool saved = Pilot->Save(fDB->tbSteuerer());
    const int id = Pilot->SteuererID();
    if (saved)
        fIniValues.Pilot = id;
    TPilot *inList = TakeOver(fListPiloten, std::move(Pilot), id, saved);
    fListPiloten.DoSort();
    if (listed)
        *listed = inList;
    return saved;
}

bool TVantorel::SaveOrt(std::unique_ptr<TOrt> Ort, TOrt **listed)
{
    const bool saved = Ort->Save(fDB->tbOrte());
    const int id = Ort->ID();
    if (saved)
        fIniValues.Ort = id;
    TOrt *inList = TakeOver(fListOrte, std::move(Ort), id, saved);
    fListOrte.DoSort();
    if (listed)
        *listed = inList;
    return saved;
}

bool TVantorel::SaveModell(std::unique_ptr<TFlugmodell> Modell, TFlugmodell **listed)
{
    const bool saved = Modell->Save(fDB->tbFlugmodelle());
    const int id = Modell->ID();
    if (saved)
        fIniValues.Modell = id;
    TFlugmodell *inList = TakeOver(fListFlugmodelle, std::move(Modell), id, saved);
    fListFlugmodelle.DoSort();
    if (listed)
        *listed = inList;
    return saved;
}

void TVantorel::UpdateGeokoordinaten(int aOrtId, double newLatitude, double newLongitude)
{
    TOrt *ort = fListOrte.GetById(aOrtId);
    if (!ort)
        return;
    TOrt neu = *ort;
    neu.Latitude = newLatitude;
    neu.Longitude = newLongitude;
    // Invalid coordinates stay in memory only; the row keeps its own. Valid
    // ones reach the list only once they are stored.
    if (!neu.HasValidCoord() || neu.Save(fDB->tbOrte()))
        *ort = neu;
}

// --- deleting ------------------------------------------------------------------

bool TVantorel::DeleteDataset(int aId, TStammArt aArt)
{
    const DbValue id = DbValue::Integer(aId);
    switch (aArt) {
    case sa_Ort:
        if (!fDB->tbOrte().Locate(QStringLiteral("ID"), id))
            return false;
        // The site's server access goes with it.
        if (fDB->tbEinstellungen())
            DeleteFTPdatenByOrtId(aId);
        fDB->tbOrte().Delete();
        fListOrte.RemoveById(aId);
        return true;
    case sa_Pilot:
        if (!fDB->tbSteuerer().Locate(QStringLiteral("SteuererID"), id))
            return false;
        fDB->tbSteuerer().Delete();
        fListPiloten.RemoveById(aId);
        return true;
    case sa_Modell:
        if (!fDB->tbFlugmodelle().Locate(QStringLiteral("ID"), id))
            return false;
        fDB->tbFlugmodelle().Delete();
        fListFlugmodelle.RemoveById(aId);
        return true;
    case sa_None:
        break;
    }
    return false;
}

bool TVantorel::CanDeleteGelaende(int aId)
{
    return fDB->tbOrte().Locate(QStringLiteral("ID"), DbValue::Integer(aId));
}

bool TVantorel::CanDeletePilot(int aId)
{
    return fDB->tbSteuerer().Locate(QStringLiteral("SteuererID"), DbValue::Integer(aId));
}

bool TVantorel::CanDeleteModell(int aId)
{
    return fDB->tbFlugmodelle().Locate(QStringLiteral("ID"), DbValue::Integer(aId));
}

// --- equality with a stored row ------------------------------------------------

bool TVantorel::StammValueExists(const TOrt &stammObj, int &resultID)
{
    resultID = -1;
    DbQuery &q = fDB->tmpQuery();
    q.SQL().Clear();
    q.SQL() << QStringLiteral("Select id from tbOrte where ") << QStringLiteral("(Trim(Lower(Bezeichnung)) = :Bezeichnung)")
            << QStringLiteral("and (Trim(Lower(Strasse)) = :Strasse)") << QStringLiteral("and (Trim(Lower(Plz)) = :Plz)")
            << QStringLiteral("and (Trim(Lower(Ort)) = :Ort)");
    return FirstKeyOf(
        q, QStringLiteral("ID"),
        [&] {
            q.ParamByName(QStringLiteral("Bezeichnung")).SetAsString(CompareForm(stammObj.OrtsName()));
            q.ParamByName(QStringLiteral("Strasse")).SetAsString(CompareForm(stammObj.Strasse));
            q.ParamByName(QStringLiteral("Plz")).SetAsString(CompareForm(stammObj.Plz));
            q.ParamByName(QStringLiteral("Ort")).SetAsString(CompareForm(stammObj.Ort));
        },
        resultID);
}

bool TVantorel::StammValueExists(const TPilot &stammObj, int &resultID)
{
    resultID = -1;
    DbQuery &q = fDB->tmpQuery();
    q.SQL().Clear();
    // The flag is stored as 1/0 by the program, but a column default may
    // leave the text 'false': both read as the Boolean the row means.
    q.SQL() << QStringLiteral("Select SteuererID from tbSteuerer where ")
            << QStringLiteral("(Trim(Lower(Name)) = :Name)") << QStringLiteral("and (Trim(Lower(VorName)) = :VorName)")
            << QStringLiteral("and (%1 = :hatSchulungsnachweis)").arg(DbSql::BooleanValue(QStringLiteral("hatSchulungsnachweis")));
    return FirstKeyOf(
        q, QStringLiteral("SteuererID"),
        [&] {
            q.ParamByName(QStringLiteral("Name")).SetAsString(CompareForm(stammObj.Name));
            q.ParamByName(QStringLiteral("VorName")).SetAsString(CompareForm(stammObj.VorName));
            q.ParamByName(QStringLiteral("hatSchulungsnachweis")).SetAsBoolean(stammObj.hatSchulungsnachweis);
        },
        resultID);
}

bool TVantorel::StammValueExists(const TFlugmodell &stammObj, int &resultID)
{
    resultID = -1;
    DbQuery &q = fDB->tmpQuery();
    q.SQL().Clear();
    q.SQL() << QStringLiteral("Select id from tbFlugModelle where ")
            << QStringLiteral("(Trim(Lower(Bezeichnung)) = :Bezeichnung)")
            << QStringLiteral("and (ModellTypCodes = :ModellTypCodes)") << QStringLiteral("and (MotorTypCodes = :MotorTypCodes)")
            << QStringLiteral("and (GewichtsKlasse = :Gewichtsklasse)") << QStringLiteral("and (Frequenz = :Frequenz)")
            << QStringLiteral("and (Trim(Lower(Kanal)) = :Kanal)")
            << QStringLiteral("and (Trim(Lower(Registriernummer)) = :Registriernummer)");
    return FirstKeyOf(
        q, QStringLiteral("ID"),
        [&] {
            q.ParamByName(QStringLiteral("Bezeichnung")).SetAsString(CompareForm(stammObj.ModellBezeichnung()));
            q.ParamByName(QStringLiteral("ModellTypCodes")).SetAsString(OrdinalList(stammObj.ModellTypCodes));
            q.ParamByName(QStringLiteral("MotorTypCodes")).SetAsString(OrdinalList(stammObj.MotorTypCodes));
            q.ParamByName(QStringLiteral("Gewichtsklasse")).SetAsInteger(static_cast<int>(stammObj.GewichtsKlasse));
            q.ParamByName(QStringLiteral("Frequenz")).SetAsInteger(static_cast<int>(stammObj.Frequenz));
            q.ParamByName(QStringLiteral("Kanal")).SetAsString(CompareForm(stammObj.Kanal));
            q.ParamByName(QStringLiteral("Registriernummer")).SetAsString(CompareForm(stammObj.Registriernummer));
        },
        resultID);
}

// --- lookups and the temporary model -------------------------------------------

TPilot *TVantorel::GetPilotById(int aSteuererID) const { return fListPiloten.GetById(aSteuererID); }

int TVantorel::GetSteuererIDByName(const QString &Name) const { return fListPiloten.GetSteuererIDByName(Name); }

void TVantorel::setLastTempModellData(const TFlugmodell &tempModell)
{
    fIniValues.LtE_ModellBezeichnung = tempModell.ModellBezeichnung();
    fIniValues.LtE_ModellTypCodes = OrdinalList(tempModell.ModellTypCodes);
    fIniValues.LtE_MotorTypCodes = OrdinalList(tempModell.MotorTypCodes);
    fIniValues.LtE_GewichtsKlasse = static_cast<int>(tempModell.GewichtsKlasse);
    fIniValues.LtE_Frequenz = static_cast<int>(tempModell.Frequenz);
    fIniValues.LtE_Kanal = tempModell.Kanal;

    WriteGlobal(QStringLiteral("LtEintragModellBez"), fIniValues.LtE_ModellBezeichnung);
    WriteGlobal(QStringLiteral("LtEintragModellCodes"), fIniValues.LtE_ModellTypCodes);
    WriteGlobal(QStringLiteral("LtEintragMotorCodes"), fIniValues.LtE_MotorTypCodes);
    WriteGlobal(QStringLiteral("LtEintragGKlasse"), fIniValues.LtE_GewichtsKlasse);
    WriteGlobal(QStringLiteral("LtEintragFreq"), fIniValues.LtE_Frequenz);
    WriteGlobal(QStringLiteral("LtEintragKanal"), fIniValues.LtE_Kanal);

    // The listed temporary model mirrors the settings, whichever model
    // object was passed.
    for (const auto &modell : fListFlugmodelle)
        if (modell->isTempModell()) {
            ApplyLastTempModellData(*modell);
            break;
        }
}

void TVantorel::ApplyLastTempModellData(TFlugmodell &model) const
{
    model.SetModellBezeichnung(fIniValues.LtE_ModellBezeichnung);
    model.ModellTypCodes = StrToModellTypCodes(fIniValues.LtE_ModellTypCodes);
    model.MotorTypCodes = StrToMotorTypCodes(fIniValues.LtE_MotorTypCodes);
    // A hand-edited file may hold ordinals outside the enumerations; such a
    // value reads as the key's default, as a missing key would.
    model.GewichtsKlasse = OrdinalOrDefault(fIniValues.LtE_GewichtsKlasse, kg_bis_12kg);
    model.Frequenz = OrdinalOrDefault(fIniValues.LtE_Frequenz, f_2400MHz);
    model.Kanal = fIniValues.LtE_Kanal;
}

// --- choice boxes ----------------------------------------------------------------

void TVantorel::FillComboOrte(QComboBox *control, int aIndexId, bool isForFTP)
{
    // "Standard" and "Gast-Zugang" are never selected here: the server-access
    // page selects them itself.
    RefillCombo(control, [&] {
        if (isForFTP)
            control->addItem(TranslateStr(QStringLiteral("Standard")), -1);
        const int selected = AddObjectItems(
            control, fListOrte, aIndexId, fIniValues.Ort, [](const TOrt &o) { return o.ID(); },
            [](const TOrt &o) { return o.Adresse(); });
        if (isForFTP)
            control->addItem(TranslateStr(QStringLiteral("Gast-Zugang")), -2);
        return selected;
    });
}

void TVantorel::FillComboPilot(QComboBox *control, int aIndexId)
{
    RefillCombo(control, [&] {
        return AddObjectItems(
            control, fListPiloten, aIndexId, fIniValues.Pilot, [](const TPilot &p) { return p.SteuererID(); },
            [](const TPilot &p) { return p.GetBezeichnung(); });
    });
}

void TVantorel::FillComboModell(QComboBox *control, int aIndexId)
{
    RefillCombo(control, [&] {
        return AddObjectItems(
            control, fListFlugmodelle, aIndexId, fIniValues.Modell, [](const TFlugmodell &m) { return m.ID(); },
            [](const TFlugmodell &m) {
                return m.isTempModell() ? TranslateStr(QStringLiteral("temp. Modell")) : m.DetailBezeichnung();
            });
    });
}

void TVantorel::FillComboGewichtsCodes(QComboBox *control)
{
    RefillCombo(control, [&] {
        for (int i = 0; i < TEnumInfo<TGewichtsKlasse>::Count; ++i)
            control->addItem(GewichtsCodesToStr(TGewichtsCodes{static_cast<TGewichtsKlasse>(i)}, false, false), i);
        return 0;
    });
}

void TVantorel::FillComboFrequenz(QComboBox *control)
{
    RefillCombo(control, [&] {
        for (int i = 0; i < TEnumInfo<TFrequenz>::Count; ++i)
            control->addItem(FrequenzCodesToStr(TFrequenzCodes{static_cast<TFrequenz>(i)}, false, false, true), i);
        return 0;
    });
}

bool TVantorel::SetComboBoxIndexByBez(QComboBox *control, const QString &Bez)
{
    for (int i = 0; i < control->count(); ++i)
        if (SameText(control->itemText(i), Bez)) {
            control->setCurrentIndex(i);
            return true;
        }
    return false;
}

// --- code list boxes -------------------------------------------------------------

void TVantorel::FillListboxModellTypen(QListWidget *control)
{
    const QSignalBlocker blocker(control);
    control->clear();
    for (int i = 0; i < TEnumInfo<TFlugModellTyp>::Count; ++i)
        AddCheckItem(control,
                     ModellTypCodesToStr(TFlugModellTypes{static_cast<TFlugModellTyp>(i)}, false, false,
                                         QStringLiteral(", ")),
                     i);
}

void TVantorel::FillListboxModellMotorTypen(QListWidget *control)
{
    const QSignalBlocker blocker(control);
    control->clear();
    for (int i = 0; i < TEnumInfo<TModellMotorTyp>::Count; ++i)
        AddCheckItem(control,
                     MotorTypCodesToStr(TModellMotorTypes{static_cast<TModellMotorTyp>(i)}, false, false,
                                        QStringLiteral(", ")),
                     i);
}

void TVantorel::ResetListboxItems(QListWidget *control)
{
    for (int i = 0; i < control->count(); ++i)
        control->item(i)->setCheckState(Qt::Unchecked);
}

TFlugModellTypes TVantorel::GetModellCodes(QListWidget *control) { return CheckedCodes<TFlugModellTyp>(control); }

TModellMotorTypes TVantorel::GetModellMotorCodes(QListWidget *control)
{
    return CheckedCodes<TModellMotorTyp>(control);
}

void TVantorel::SetModellCodes(QListWidget *control, TFlugModellTypes codes) { CheckCodes(control, codes); }

void TVantorel::SetModellMotorCodes(QListWidget *control, TModellMotorTypes codes) { CheckCodes(control, codes); }
