// The logbook's domain objects: pilots, sites, models and logbook entries,
// each reading itself from the current row of its table and writing itself
// back, their owning lists, and the model record of the QR texts.
#pragma once

#include "DateTimeUtils.h"
#include "VantorelConst.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class DbDataSet;
class DbTable;

// An owning list: removing an item releases it, releasing the list releases
// every item.
template <class T>
class TObjectList {
public:
    int Count() const { return static_cast<int>(fItems.size()); }
    T *Items(int index) const { return fItems.at(index).get(); }
    T *Add(std::unique_ptr<T> item)
    {
        fItems.push_back(std::move(item));
        return fItems.back().get();
    }
    void Clear() { fItems.clear(); }
    // Hands the item out of the list's ownership; nullptr if it is not listed.
    std::unique_ptr<T> Take(const T *item)
    {
        for (auto it = fItems.begin(); it != fItems.end(); ++it) {
            if (it->get() == item) {
                std::unique_ptr<T> taken = std::move(*it);
                fItems.erase(it);
                return taken;
            }
        }
        return nullptr;
    }
    // Releases the item if it belongs to the list.
    void Remove(const T *item)
    {
        std::erase_if(fItems, [item](const std::unique_ptr<T> &p) { return p.get() == item; });
    }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

protected:
    std::vector<std::unique_ptr<T>> fItems;
};

// ---------------------------------------------------------------------------

class TPilot {
public:
    TPilot() = default;

    int SteuererID() const { return fSteuererID; }

    // "Name, VorName", either part left out when blank.
    QString GetBezeichnung() const;

    void Assign(DbDataSet &ds);
    bool Save(DbTable &ds);

    QString Name;
    QString VorName;
    bool hatSchulungsnachweis = false;
    QByteArray Unterschrift; // PNG; empty means no signature

private:
    int fSteuererID = -1;
};

class TOrt {
public:
    TOrt() = default;

    int ID() const { return fID; }
    QString OrtsName() const { return fBezeichnung; }
    void SetOrtsName(const QString &name) { fBezeichnung = name; }

    // The name, then ", " and each of street, postcode, town that is not empty.
    QString Adresse() const;
    bool HasValidCoord() const;

    void Assign(DbDataSet &ds);
    bool Save(DbTable &ds);

    QString Strasse;
    QString Plz;
    QString Ort;
    double Latitude = 0;
    double Longitude = 0;

private:
    int fID = -1;
    QString fBezeichnung;
};

class TFlugmodell {
public:
    TFlugmodell() = default;
    // The temporary model (id -2): never saved as a row.
    static std::unique_ptr<TFlugmodell> CreateTempModell();
    static constexpr int tempModellId() { return -2; }

    int ID() const { return fID; }
    bool isTempModell() const { return fID == tempModellId(); }

    QString ModellBezeichnung() const { return fModellBezeichnung; }
    // Keeps the text before the first "/", trimmed, so that a detail text
    // written back yields the bare description.
    void SetModellBezeichnung(const QString &text);
    QString DetailBezeichnung() const;
    void SetDetailBezeichnung(const QString &text) { SetModellBezeichnung(text); }
    QString TypBezeichnung() const;
    QString ShortTypBezeichnung() const;
    QString MotorBezeichnung() const;
    QString ShortMotorBezeichnung() const;
    QString GewichtsBezeichnung() const;
    QString FrequenzBezeichnung() const;

    void Assign(DbDataSet &ds);
    bool Save(DbTable &ds);

    TFlugModellTypes ModellTypCodes{fmt_Motorflugzeug};
    TModellMotorTypes MotorTypCodes{mt_Ohne};
    TGewichtsKlasse GewichtsKlasse = kg_bis_12kg;
    TFrequenz Frequenz = f_2400MHz;
    QString Kanal;
    QString Registriernummer;

private:
    int fID = -1;
    QString fModellBezeichnung;
};

class TListOfPilot : public TObjectList<TPilot> {
public:
    void DoSort();
    TPilot *GetById(int aID) const;
    void RemoveById(int aId);
    int GetSteuererIDByName(const QString &aName) const;
};

class TListOfOrt : public TObjectList<TOrt> {
public:
    void DoSort();
    TOrt *GetById(int aID) const;
    void RemoveById(int aId);
};

class TListOfModell : public TObjectList<TFlugmodell> {
public:
    // The temporary model first, the others by their detail text.
    void DoSort();
    TFlugmodell *GetById(int aID) const;
    void RemoveById(int aId); // nothing for -1
};

// ---------------------------------------------------------------------------

// The fields of a model, timer or sign-off QR text.
struct TModellRec {
    QString ModellBezeichnung;
    TFlugModellTypes ModellTypCodes;
    TModellMotorTypes MotorTypCodes;
    TGewichtsKlasse GewichtsKlasse = kg_bis_12kg;
    TFrequenz Frequenz = f_2400MHz;
    QString Kanal;
    int SteuererID = -1;
    bool isAbmeldung = false;
    bool isTimer = false;
    bool isOk = true;
    QString PilotenName;
    bool HatSchulungsnachweis = false;

    void Init() { *this = TModellRec(); }
    // The description becomes the long names of the record's model types.
    void SetModellbezeichnung();
};

class TVantorelEintrag {
public:
    explicit TVantorelEintrag(bool aWurdeImportiert = false);

    int ID() const { return fID; }
    bool wurdeImportiert() const { return fwurdeImportiert; }
    bool istGueltig() const { return fIstGueltig; }
    void SetIstGueltig(bool value) { fIstGueltig = value; }

    // "Flugleiter" for a flight-director entry, else the copied description.
    QString Modellbezeichnung() const;
    void SetModellbezeichnung(const QString &text) { fModellbezeichnung = text; }
    QString TypBezeichnung() const;
    QString ShortTypBezeichnung() const;
    QString MotorBezeichnung() const;
    QString ShortMotorBezeichnung() const;
    QString GewichtsBezeichnung() const;
    QString FrequenzBezeichnung() const;

    void Assign(DbDataSet &ds);
    // Refuses, with its message, an entry whose start or end no stored text
    // can hold (ZeitNichtSpeicherbar): nothing is written then.
    bool Save(DbTable &ds);

    // Start is now (whole seconds); the end is now's clock time on the
    // start's day, or 23:59:00 of that day when the clock has passed midnight
    // (23:59:59 for a start after 23:59:00). The end is always later than the
    // start: at least a second, and 00:00:01 of the next day for a start in
    // the day's last second. For a start in the last second of the year 9999
    // that end lies in the year 10000, which Save refuses: such an entry
    // stays open (StartNichtMoeglich keeps new entries from starting then).
    void SetStart();
    void SetEnde();
    QString StartAsString(bool inklSeconds) const;
    QString EndeAsString(bool inklSeconds) const;
    // The copied description up to the first "/", trimmed.
    QString GetModellBezOnly() const;

    QString AsJson() const;
    bool FromJson(const QString &json);

    int SteuererID = -1;
    int ModellID = -1;
    int OrtID = -1;
    QString Pilot;
    TDateTime Start = 0;
    TDateTime Ende = 0;
    TFlugModellTypes ModellTypCodes;
    TModellMotorTypes MotorTypCodes;
    TGewichtsCodes GewichtsCodes;
    TFrequenzCodes FrequenzCodes;
    QString Kanal;
    QString Aufstiegsort;
    QString Notizen;
    QByteArray Unterschrift; // PNG; empty means no signature
    bool istFlugleiter = false;
    bool hatSchulungsnachweis = false;

private:
    int fID = -1;
    QString fModellbezeichnung;
    bool fwurdeImportiert = false;
    bool fIstGueltig = true;
};

class TListOfEintraege : public TObjectList<TVantorelEintrag> {};

// An entry is open while its end has no time of day or equals its start (in
// whole seconds, as stored).
bool IstOffenesEnde(TDateTime start, TDateTime ende);
// The end closes the entry: it has a time of day and is later than the start.
bool EndeSchliesst(TDateTime start, TDateTime ende);
// The end closes the entry as a sign-off can: later than the start and on
// the start's day, or at 00:00:01 of the next day for a start in the day's
// last second.
bool EndeSchliesstAmStarttag(TDateTime start, TDateTime ende);

// Empty when the time can be stored; else why not, translated, naming the
// time and the span the logbook stores.
QString ZeitNichtSpeicherbar(TDateTime zeit);
// Empty when an entry may start at that time: the start can be stored and
// so can an end that closes it. Else why not, translated. Only the last
// second of the year 9999 (and any time outside the stored span) is refused.
QString StartNichtMoeglich(TDateTime start);
