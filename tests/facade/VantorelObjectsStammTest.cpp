/*
 * Checks the master data held by TVantorel: sites (TOrt), pilots (TPilot) and models
 * (TFlugmodell), each stored in its own table and mirrored in a sorted in-memory list. The tests
 * cover the duplicate check StammValueExists, saving with the remembered choices, saves refused by
 * database triggers, coordinate updates, import, deletion, reloading after a restart, the
 * temporary model kept in the ini file, and filling combo boxes and check lists. The FacadeStamm
 * fixture opens a facade in a temporary work folder, and Open() builds a new one in the same
 * folder to stand for a restart. Make* helpers create unsaved objects, and the Add* helpers save
 * them through the facade and return the ID of the object as listed.
 */
#include "IniFile.h"
#include "TestSupport.h"
#include "VantorelObjects.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// An unsaved site. Coordinates default to 0, and the coordinate test shows that a latitude of 0 is
// never written.
std::unique_ptr<TOrt> MakeOrt(const QString &name, const QString &strasse, const QString &plz, const QString &ort,
                              double lat = 0, double lon = 0)
{
    auto o = std::make_unique<TOrt>();
    o->SetOrtsName(name);
    o->Strasse = strasse;
    o->Plz = plz;
    o->Ort = ort;
    o->Latitude = lat;
    o->Longitude = lon;
    return o;
}

// An unsaved pilot; StammValueExists compares the training flag along with both names.
std::unique_ptr<TPilot> MakePilot(const QString &name, const QString &vorname, bool schulung = false)
{
    auto p = std::make_unique<TPilot>();
    p->Name = name;
    p->VorName = vorname;
    p->hatSchulungsnachweis = schulung;
    return p;
}

// Every model made here has the same codes as the first-start temporary model and differs from it
// in channel 7. A registration is set only where one is given.
std::unique_ptr<TFlugmodell> MakeModell(const QString &bez, const QString &reg = QString())
{
    auto m = std::make_unique<TFlugmodell>();
    m->SetModellBezeichnung(bez);
    m->ModellTypCodes = {fmt_Motorflugzeug};
    m->MotorTypCodes = {mt_Elektrisch};
    m->GewichtsKlasse = kg_bis_12kg;
    m->Frequenz = f_2400MHz;
    m->Kanal = QStringLiteral("7");
    m->Registriernummer = reg;
    return m;
}

// Item texts in box order, so a whole box can be compared with one list.
QStringList ComboTexts(const QComboBox &box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

// The UserRole data of each item as an int; the tests expect it to hold the object's ID.
QList<int> ComboTags(const QComboBox &box)
{
    QList<int> tags;
    for (int i = 0; i < box.count(); ++i)
        tags << box.itemData(i, Qt::UserRole).toInt();
    return tags;
}

// The work folder and dialog recorder are declared before the facade, so they exist before it and
// are destroyed after it. The facade sits in a unique_ptr so a test can close it and open another.
class FacadeStamm : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void Open()
    {
        // The old facade is destroyed before the new one is built, so two facades never hold the
        // same folder at once.
        v.reset();
        v = std::make_unique<TVantorel>();
        ASSERT_TRUE(v->HasDBConnection());
    }

    // Hands ownership to SaveOrt and returns the ID of the object the list holds, or -1 if nothing
    // was listed. EXPECT rather than ASSERT lets the test go on and fail on that -1.
    int AddOrt(std::unique_ptr<TOrt> o)
    {
        TOrt *listed = nullptr;
        EXPECT_TRUE(v->SaveOrt(std::move(o), &listed));
        return listed ? listed->ID() : -1;
    }
    // Works like AddOrt, but returns the pilot's SteuererID.
    int AddPilot(std::unique_ptr<TPilot> p)
    {
        TPilot *listed = nullptr;
        EXPECT_TRUE(v->SavePilot(std::move(p), &listed));
        return listed ? listed->SteuererID() : -1;
    }
    int AddModell(std::unique_ptr<TFlugmodell> m)
    {
        TFlugmodell *listed = nullptr;
        EXPECT_TRUE(v->SaveModell(std::move(m), &listed));
        return listed ? listed->ID() : -1;
    }

    // The stored coordinates of a site row; nullopt for NULL.
    std::optional<double> StoredLatitude(int id)
    {
        // Reads the table row itself rather than the listed object, so a test can tell what was
        // stored from what was only set in memory. Locate also moves the table's current row.
        DbTable &t = v->DBManager().tbOrte();
        EXPECT_TRUE(t.Locate("ID", DbValue::Integer(id)));
        const DbField &f = t.FieldByName("Latitude");
        return f.IsNull() ? std::nullopt : std::optional<double>(f.AsFloat());
    }

    // Appends through the table without setting an ID, filling only server, user, password and
    // OrtID. That is enough for the deletion tests to see which rows go and which stay.
    void AddServerRow(int ortId, const QString &server)
    {
        DbTable *t = v->DBManager().tbEinstellungen();
        ASSERT_NE(t, nullptr);
        t->Append();
        t->FieldByName("FTPServer").SetAsString(server);
        t->FieldByName("FTPBenutzer").SetAsString("user");
        t->FieldByName("FTPPasswort").SetAsString("pw");
        t->FieldByName("OrtID").SetAsInteger(ortId);
        t->Post();
    }

    QString IniValue(const QString &key)
    {
        // The fallback tells a missing key apart from an empty value. Tests use it to see that
        // saving leaves the ini's remembered choices alone.
        return TIniFile(dir.File("Vantorel.ini")).ReadString("Global", key, "<missing>");
    }

    TempWorkDir dir;
    RecordingDialogs dialogs;
    std::unique_ptr<TVantorel> v;
};

// --- StammValueExists ----------------------------------------------------------

TEST_F(FacadeStamm, StammValueExistsSites)
{
    // Sites are compared by name, street, postcode and town, trimmed and with A to Z folded;
    // coordinates take no part. Letters beyond A to Z must match as stored, so the umlaut site is
    // found only because its lower-case street uses A to Z alone.
    const int stored = AddOrt(MakeOrt("vereinsplatz nord", "hauptstr. 1", "12345", "musterstadt", 50.5, 8.5));
    const int umlaut = AddOrt(MakeOrt("Übungsplatz Süd", "Am Hang", "54321", "Öhringen"));
    ASSERT_GT(stored, 0);

    struct Case {
        const char *name;
        std::unique_ptr<TOrt> probe;
        int expectId; // -1: not found
    };
    std::vector<Case> cases;
    cases.push_back({"same values", MakeOrt("vereinsplatz nord", "hauptstr. 1", "12345", "musterstadt", 50.5, 8.5),
                     stored});
    cases.push_back({"capitals and blanks",
                     MakeOrt("  VEREINSPLATZ NORD\t", "HAUPTSTR. 1 ", " 12345", "Musterstadt", 50.5, 8.5), stored});
    cases.push_back({"other coordinates", MakeOrt("Vereinsplatz Nord", "Hauptstr. 1", "12345", "Musterstadt"), stored});
    cases.push_back({"other postcode", MakeOrt("Vereinsplatz Nord", "Hauptstr. 1", "12346", "Musterstadt"), -1});
    cases.push_back({"other street", MakeOrt("Vereinsplatz Nord", "Hauptstr. 2", "12345", "Musterstadt"), -1});
    cases.push_back({"letters beyond A-Z as stored", MakeOrt("Übungsplatz Süd", "am hang", "54321", "Öhringen"),
                     umlaut});
    for (const Case &c : cases) {
        // A preset ID shows that the call overwrites it, either with the row's ID or with -1.
        int id = 12345;
        EXPECT_EQ(v->StammValueExists(*c.probe, id), c.expectId != -1) << c.name;
        EXPECT_EQ(id, c.expectId) << c.name;
    }
}

TEST_F(FacadeStamm, StammValueExistsSiteStoredWithBlanks)
{
    // The stored side is trimmed by the query itself.
    v->DBManager().Connection().ExecSQL(
        "insert into tbOrte (Bezeichnung, Strasse, Plz, Ort) values ('  Wiese ', 'Weg', '1', 'Dorf')");
    int id = -5;
    EXPECT_TRUE(v->StammValueExists(*MakeOrt("wiese", "weg", "1", "dorf"), id));
    EXPECT_GT(id, 0);
}

TEST_F(FacadeStamm, StammValueExistsPilots)
{
    // Pilots are compared by name, first name and training flag, with the texts trimmed and
    // without letter case. Rows written by raw SQL show how the flag column is read: the text
    // 'false', NULL and the column default count as false, and 'True' counts as true.
    const int meier = AddPilot(MakePilot("Meier", "Hans", true));
    // Rows not written by the program: the flag as text, or not set at all.
    DbConnection &db = v->DBManager().Connection();
    db.ExecSQL("insert into tbSteuerer (Name, VorName, hatSchulungsnachweis) values ('Text', 'Falsch', 'false')");
    db.ExecSQL("insert into tbSteuerer (Name, VorName, hatSchulungsnachweis) values ('Text', 'Wahr', 'True')");
    db.ExecSQL("insert into tbSteuerer (Name, VorName, hatSchulungsnachweis) values ('Leer', 'Null', NULL)");
    db.ExecSQL("insert into tbSteuerer (Name, VorName) values ('Vor', 'Gabe')");
    // Looks up a row's SteuererID by first name, which is unique in this test, to get the expected
    // IDs.
    auto idOf = [&](const char *vorname) {
        DbQuery q(db);
        q.SetSQL(QStringLiteral("select SteuererID from tbSteuerer where VorName = '%1'").arg(vorname));
        q.Open();
        return static_cast<int>(q.FieldByName("SteuererID").AsInteger());
    };

    struct Case {
        const char *name;
        std::unique_ptr<TPilot> probe;
        int expectId;
    };
    std::vector<Case> cases;
    cases.push_back({"same values", MakePilot("Meier", "Hans", true), meier});
    cases.push_back({"case and blanks", MakePilot(" MEIER", "hans\t", true), meier});
    cases.push_back({"other training proof", MakePilot("Meier", "Hans", false), -1});
    cases.push_back({"other first name", MakePilot("Meier", "Hanna", true), -1});
    cases.push_back({"text 'false' read as false", MakePilot("Text", "Falsch", false), idOf("Falsch")});
    cases.push_back({"text 'false' is not true", MakePilot("Text", "Falsch", true), -1});
    cases.push_back({"text 'True' read as true", MakePilot("Text", "Wahr", true), idOf("Wahr")});
    cases.push_back({"NULL read as false", MakePilot("Leer", "Null", false), idOf("Null")});
    cases.push_back({"column default read as false", MakePilot("Vor", "Gabe", false), idOf("Gabe")});
    for (const Case &c : cases) {
        int id = 12345;
        EXPECT_EQ(v->StammValueExists(*c.probe, id), c.expectId != -1) << c.name;
        EXPECT_EQ(id, c.expectId) << c.name;
    }
}

TEST_F(FacadeStamm, StammValueExistsModels)
{
    // Description, channel and registration are compared trimmed and without letter case. The
    // description also matches when set with the " / F / E" tail that the model combo shows.
    // Weight class, frequency and both code sets must match exactly.
    const int stored = AddModell(MakeModell("Extra 300", "DE.123.ABC"));

    struct Case {
        const char *name;
        std::function<void(TFlugmodell &)> change;
        bool found;
    };
    const std::vector<Case> cases = {
        {"same values", [](TFlugmodell &) {}, true},
        {"registration in other case", [](TFlugmodell &m) { m.Registriernummer = "de.123.abc"; }, true},
        {"registration with blanks", [](TFlugmodell &m) { m.Registriernummer = " DE.123.ABC "; }, true},
        {"description in capitals", [](TFlugmodell &m) { m.SetModellBezeichnung("EXTRA 300 / F / E"); }, true},
        {"channel in other case", [](TFlugmodell &m) { m.Kanal = " 7 "; }, true},
        {"other weight class", [](TFlugmodell &m) { m.GewichtsKlasse = gk_bis_2kg; }, false},
        {"other frequency", [](TFlugmodell &m) { m.Frequenz = f_35MHz; }, false},
        {"other model types", [](TFlugmodell &m) { m.ModellTypCodes = {fmt_Motorflugzeug, fmt_Segler}; }, false},
        {"other motor types", [](TFlugmodell &m) { m.MotorTypCodes = {mt_Verbrenner}; }, false},
        {"other registration", [](TFlugmodell &m) { m.Registriernummer = "DE.123.ABD"; }, false},
    };
    for (const Case &c : cases) {
        // A fresh probe for each case, so one change never leaks into the next.
        auto probe = MakeModell("Extra 300", "DE.123.ABC");
        c.change(*probe);
        int id = 12345;
        EXPECT_EQ(v->StammValueExists(*probe, id), c.found) << c.name;
        EXPECT_EQ(id, c.found ? stored : -1) << c.name;
    }
}

TEST_F(FacadeStamm, StammValueExistsNeverRaisesAndLeavesQueryClosed)
{
    // A broken table makes the query fail: that is "not found".
    v->DBManager().Connection().ExecSQL("alter table tbSteuerer rename to tbSteuererAlt");
    // The failure is caught inside the call, which sets ID -1 and leaves the shared tmpQuery
    // closed. The site check that follows shows the query still works.
    int id = 7;
    bool found = true;
    EXPECT_NO_THROW(found = v->StammValueExists(*MakePilot("A", "B"), id));
    EXPECT_FALSE(found);
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(v->DBManager().tmpQuery().Active());

    // The scratch query works on for the next caller.
    AddOrt(MakeOrt("Wiese", "", "", ""));
    EXPECT_TRUE(v->StammValueExists(*MakeOrt("wiese", "", "", ""), id));
    EXPECT_FALSE(v->DBManager().tmpQuery().Active());
}

// --- saving and the remembered choices -------------------------------------------

TEST_F(FacadeStamm, SaveOrtSetsChoiceInMemoryOnly)
{
    // The remembered site is 77 in memory and in the ini file. Saving moves only the in-memory
    // choice to the new site, so the ini still reads 77.
    v->SetAuswahlOrt(77);
    auto ort = MakeOrt("Neuer Platz", "", "", "Stadt");
    TOrt *raw = ort.get();
    TOrt *listed = nullptr;
    ASSERT_TRUE(v->SaveOrt(std::move(ort), &listed));
    EXPECT_EQ(listed, raw); // taken over, not copied
    EXPECT_GT(listed->ID(), 0);
    EXPECT_EQ(v->AuswahlOrt(), listed->ID());
    EXPECT_EQ(IniValue("LastOrt"), "77");
    // The list holds the very object handed over, found under its new ID.
    EXPECT_EQ(v->ListOrte().GetById(listed->ID()), raw);
}

TEST_F(FacadeStamm, SavePilotAndModellSetChoiceInMemoryOnly)
{
    // As with sites, saving moves only the in-memory choices; the ini keeps 11 and 12.
    v->SetAuswahlPilot(11);
    v->SetAuswahlModell(12);
    const int pilot = AddPilot(MakePilot("Meier", "Hans"));
    const int modell = AddModell(MakeModell("Extra"));
    EXPECT_EQ(v->AuswahlPilot(), pilot);
    EXPECT_EQ(v->AuswahlModell(), modell);
    EXPECT_EQ(IniValue("LastPilot"), "11");
    EXPECT_EQ(IniValue("LastModell"), "12");
}

// Pilots are listed sorted by name, so Adam comes first. Renaming him to Zeller and saving
// re-sorts the list but keeps the same object. The lookup by "Name, VorName" ignores letter case.
TEST_F(FacadeStamm, SavingAListedObjectKeepsItAndSorts)
{
    AddPilot(MakePilot("Berg", "Anna"));
    const int id = AddPilot(MakePilot("Adam", "Karl"));
    ASSERT_EQ(v->ListPiloten().Items(0)->SteuererID(), id);
    TPilot *adam = v->GetPilotById(id);
    adam->Name = "Zeller";
    ASSERT_TRUE(v->SavePilot(*adam));
    EXPECT_EQ(v->ListPiloten().Count(), 2);
    EXPECT_EQ(v->ListPiloten().Items(1), adam); // same object, now sorted last
    EXPECT_EQ(v->GetSteuererIDByName("zeller, karl"), id);
}

TEST_F(FacadeStamm, SavingACopyOfAListedObjectUpdatesTheListedOne)
{
    const int id = AddOrt(MakeOrt("Wiese", "", "", "Dorf"));
    TOrt *listed = v->ListOrte().GetById(id);

    // A copy read from the table, edited and handed over as a new object.
    DbTable &t = v->DBManager().tbOrte();
    // A new object carrying an existing ID updates the listed object in place: the out pointer
    // names the listed one, and the list still holds one site.
    ASSERT_TRUE(t.Locate("ID", DbValue::Integer(id)));
    auto copy = std::make_unique<TOrt>();
    // Assign reads the table's current row, which the Locate above set.
    copy->Assign(t);
    copy->Ort = "Stadt";
    TOrt *now = nullptr;
    ASSERT_TRUE(v->SaveOrt(std::move(copy), &now));
    EXPECT_EQ(now, listed);
    EXPECT_EQ(v->ListOrte().Count(), 1);
    EXPECT_EQ(listed->Ort, "Stadt");

    // The same by reference with an object outside the list.
    TOrt outside = *listed;
    outside.Plz = "999";
    ASSERT_TRUE(v->SaveOrt(outside));
    EXPECT_EQ(v->ListOrte().Count(), 1);
    EXPECT_EQ(listed->Plz, "999");
}

// A save the logbook refuses reports False with its message and changes
// neither the list nor the remembered choice: the list holds what the tables
// hold, for a new object as for an edited copy of a listed one.
TEST_F(FacadeStamm, RefusedSaveListsNothingAndKeepsTheChoice)
{
    // For each table, triggers abort every insert and update. Each save, of a new object and of an
    // edited copy, must report false, show one message beginning with the table's error text, and
    // leave lists and choices exactly as before. Once the triggers are dropped, the same save goes
    // through. The cases run in turn on one facade, so the "before" state is taken again for each
    // case.
    const int ort = AddOrt(MakeOrt("Wiese", "Weg 1", "12345", "Dorf"));
    const int pilot = AddPilot(MakePilot("Meier", "Hans"));
    const int modell = AddModell(MakeModell("Extra"));
    struct Case {
        const char *what;
        const char *table;
        QString error;
        std::function<bool()> save;
    };
    const std::vector<Case> cases = {
        {"new site", "tbOrte", "Fehler beim Ort speichern: ",
         [&] {
             TOrt *listed = nullptr;
             // For a new object, a refused save must also leave the out pointer null; a set
             // pointer fails the case just as a true result would.
             return v->SaveOrt(MakeOrt("Neu", "", "", ""), &listed) || listed != nullptr;
         }},
        {"edited site", "tbOrte", "Fehler beim Ort speichern: ",
         [&] {
             TOrt copy = *v->ListOrte().GetById(ort);
             copy.Ort = "Stadt";
             return v->SaveOrt(copy);
         }},
        {"new pilot", "tbSteuerer", "Fehler beim Pilot speichern: ",
         [&] {
             TPilot *listed = nullptr;
             return v->SavePilot(MakePilot("Neu", "Nina"), &listed) || listed != nullptr;
         }},
        {"edited pilot", "tbSteuerer", "Fehler beim Pilot speichern: ",
         [&] {
             TPilot copy = *v->GetPilotById(pilot);
             copy.VorName = "Hanna";
             return v->SavePilot(copy);
         }},
        {"new model", "tbFlugmodelle", "Fehler beim Modell speichern: ",
         [&] {
             TFlugmodell *listed = nullptr;
             return v->SaveModell(MakeModell("Kaputt"), &listed) || listed != nullptr;
         }},
        {"edited model", "tbFlugmodelle", "Fehler beim Modell speichern: ",
         [&] {
             TFlugmodell copy = *v->ListFlugmodelle().GetById(modell);
             copy.Kanal = "99";
             return v->SaveModell(copy);
         }},
    };
    // A snapshot of all three lists, with each object's ID and shown texts, plus the three
    // remembered choices.
    const auto shown = [&] {
        QStringList texts;
        for (const auto &o : v->ListOrte())
            texts << QString::number(o->ID()) + o->Adresse();
        for (const auto &p : v->ListPiloten())
            texts << QString::number(p->SteuererID()) + p->GetBezeichnung();
        for (const auto &m : v->ListFlugmodelle())
            texts << QString::number(m->ID()) + m->DetailBezeichnung() + m->Kanal;
        return texts << QStringLiteral("%1 %2 %3")
                            .arg(v->AuswahlOrt())
                            .arg(v->AuswahlPilot())
                            .arg(v->AuswahlModell());
    };
    v->SetAuswahlOrt(ort);
    v->SetAuswahlPilot(pilot);
    v->SetAuswahlModell(modell);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DbConnection &db = v->DBManager().Connection();
        // Two triggers, one against inserting new objects and one against updating edited ones.
        // They are named after the statement so both can be dropped afterwards.
        for (const char *when : {"insert", "update"})
            db.ExecSQL(QStringLiteral("create trigger voll_%1 before %1 on %2 "
                                      "begin select raise(abort, 'Datenträger voll'); end")
                           .arg(QString::fromLatin1(when), QString::fromLatin1(c.table)));
        const QStringList before = shown();
        dialogs.Clear();
        EXPECT_FALSE(c.save());
        ASSERT_EQ(dialogs.Messages().size(), 1);
        EXPECT_TRUE(dialogs.Messages().at(0).startsWith(c.error))
            << dialogs.Messages().at(0).toStdString();
        EXPECT_EQ(shown(), before);
        for (const char *when : {"insert", "update"})
            db.ExecSQL(QStringLiteral("drop trigger voll_%1").arg(QString::fromLatin1(when)));
        // Runs the same lambda again. New-object cases save a fresh object and edited cases repeat
        // the change, so the snapshot must now differ.
        EXPECT_TRUE(c.save()) << "taken once the logbook takes it again";
        EXPECT_NE(shown(), before);
    }
}

// --- coordinates -----------------------------------------------------------------

TEST_F(FacadeStamm, UpdateGeokoordinatenWritesOnlyValidCoordinates)
{
    // Only valid pairs reach the table. Latitude 0, latitude 91 and longitude 181 leave the stored
    // 48.0, while both valid pairs, one of them negative, are written. The listed site takes the
    // given values in every case.
    struct Case {
        const char *name;
        double lat;
        double lon;
        bool written;
    };
    const std::vector<Case> cases = {
        {"valid", 50.25, 8.75, true},
        {"latitude 0", 0, 8.75, false},
        {"latitude 91", 91, 8.75, false},
        {"longitude 181", 50.25, 181, false},
        {"negative valid", -33.5, -70.25, true},
    };
    for (const Case &c : cases) {
        // Each case gets its own site, named after the case and starting from 48/9.
        const int id = AddOrt(MakeOrt(c.name, "", "", "", 48.0, 9.0));
        v->UpdateGeokoordinaten(id, c.lat, c.lon);
        const TOrt *ort = v->ListOrte().GetById(id);
        EXPECT_DOUBLE_EQ(ort->Latitude, c.lat) << c.name;
        EXPECT_DOUBLE_EQ(ort->Longitude, c.lon) << c.name;
        const std::optional<double> stored = StoredLatitude(id);
        ASSERT_TRUE(stored.has_value()) << c.name;
        EXPECT_DOUBLE_EQ(*stored, c.written ? c.lat : 48.0) << c.name;
    }
    // An unknown site ID is passed over without exception or message.
    EXPECT_NO_THROW(v->UpdateGeokoordinaten(4711, 50, 8));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// A master-data file whose rows the logbook partly refuses: the refused row
// is never listed, so no pick list offers an object that is not stored.
TEST_F(FacadeStamm, ImportListsOnlyTheRowsStored)
{
    // For each master-data file, a trigger refuses the row named "Nein". The import must report it
    // with one message and list only the stored row, with a positive ID; the bool check prints as
    // 1. Pilots are matched on Name, the other tables on Bezeichnung.
    struct Case {
        const char *file;
        const char *table;
        QByteArray rows; // heading, a row taken and a row refused ("Nein")
        std::function<QStringList()> listed;
    };
    const std::vector<Case> cases = {
        {"Vantorel_Orte.qlw", "tbOrte",
         "Bezeichnung;Strasse;Plz;Ort;Latitude;Longitude;\r\n"
         "\"Ja\";\"Weg 1\";\"12345\";\"Hausen\";\"0\";\"0\";\r\n"
         "\"Nein\";\"Weg 2\";\"12345\";\"Hausen\";\"0\";\"0\";\r\n",
         [&] {
             QStringList names;
             for (const auto &o : v->ListOrte())
                 names << QStringLiteral("%1 %2").arg(o->OrtsName()).arg(o->ID() > 0);
             return names;
         }},
        {"Vantorel_Piloten.qlw", "tbSteuerer",
         "Name;VorName;hatSchulungsnachweis;\r\n\"Ja\";\"Anna\";\"0\";\r\n\"Nein\";\"Berta\";\"0\";"
         "\r\n",
         [&] {
             QStringList names;
             for (const auto &p : v->ListPiloten())
                 names << QStringLiteral("%1 %2").arg(p->Name).arg(p->SteuererID() > 0);
             return names;
         }},
        {"Vantorel_Modelle.qlw", "tbFlugmodelle",
         "Bezeichnung;ModellTypCodes;MotorTypCodes;GewichtsKlasse;Frequenz;Kanal;Registriernummer;"
         "\r\n"
         "\"Ja\";\"0\";\"0\";\"0\";\"0\";\"1\";\"\";\r\n\"Nein\";\"0\";\"0\";\"0\";\"0\";\"2\";"
         "\"\";\r\n",
         [&] {
             QStringList names;
             // The temporary model is listed without being imported, so it is left out of the
             // names.
             for (const auto &m : v->ListFlugmodelle())
                 if (!m->isTempModell())
                     names << QStringLiteral("%1 %2").arg(m->ModellBezeichnung()).arg(m->ID() > 0);
             return names;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        v->DBManager().Connection().ExecSQL(
            QStringLiteral("create trigger nein before insert on %1 when NEW.%2 = 'Nein' "
                           "begin select raise(abort, 'Datenträger voll'); end")
                .arg(QString::fromLatin1(c.table),
                     QString::fromLatin1(std::string(c.table) == "tbSteuerer" ? "Name"
                                                                              : "Bezeichnung")));
        // The file is written into the facade's import folder.
        ASSERT_TRUE(
            WriteTestFile(QDir(v->ImportPath()).filePath(QString::fromLatin1(c.file)), c.rows));
        dialogs.Clear();
        v->DoImport(TOnChangeImportRec(), QString());
        EXPECT_EQ(dialogs.Messages().size(), 1) << "the refused row is told";
        EXPECT_EQ(c.listed(), QStringList{QStringLiteral("Ja 1")});
        // Dropped so that the next case's table can get its own trigger under the same name.
        v->DBManager().Connection().ExecSQL(QStringLiteral("drop trigger nein"));
    }
}

TEST_F(FacadeStamm, RefusedCoordinatesStayOutOfTheList)
{
    // Unlike invalid coordinates, a valid pair refused by the table leaves the listed site at its
    // old values, and one message is shown.
    const int id = AddOrt(MakeOrt("Wiese", "", "", "", 48.0, 9.0));
    v->DBManager().Connection().ExecSQL(
        "create trigger voll before update on tbOrte begin select raise(abort, 'voll'); end");
    v->UpdateGeokoordinaten(id, 50.25, 8.75);
    EXPECT_EQ(dialogs.Messages().size(), 1);
    const TOrt *ort = v->ListOrte().GetById(id);
    EXPECT_DOUBLE_EQ(ort->Latitude, 48.0);
    EXPECT_DOUBLE_EQ(ort->Longitude, 9.0);
}

// --- deleting --------------------------------------------------------------------

TEST_F(FacadeStamm, DeleteSiteDeletesItsServerRow)
{
    // Deleting a site removes the server row of that site only; the standard row and the other
    // site's row remain. Afterwards the site can no longer be deleted, because it is gone.
    const int id = AddOrt(MakeOrt("Wiese", "", "", ""));
    const int other = AddOrt(MakeOrt("Acker", "", "", ""));
    AddServerRow(-1, "standard.example");
    AddServerRow(id, "wiese.example");
    AddServerRow(other, "acker.example");

    EXPECT_TRUE(v->CanDeleteGelaende(id));
    EXPECT_TRUE(v->DeleteDataset(id, sa_Ort));
    EXPECT_FALSE(v->CanDeleteGelaende(id));
    EXPECT_EQ(v->ListOrte().GetById(id), nullptr);
    EXPECT_EQ(v->ListOrte().Count(), 1);

    DbTable &t = *v->DBManager().tbEinstellungen();
    EXPECT_FALSE(t.Locate("OrtID", DbValue::Integer(id)));
    EXPECT_TRUE(t.Locate("OrtID", DbValue::Integer(-1)));
    EXPECT_TRUE(t.Locate("OrtID", DbValue::Integer(other)));
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(FacadeStamm, DeletePilotAndModell)
{
    // After deletion the pilot list is empty, while the model list still holds the temporary
    // model.
    const int pilot = AddPilot(MakePilot("Meier", "Hans"));
    const int modell = AddModell(MakeModell("Extra"));
    EXPECT_TRUE(v->CanDeletePilot(pilot));
    EXPECT_TRUE(v->CanDeleteModell(modell));
    EXPECT_TRUE(v->DeleteDataset(pilot, sa_Pilot));
    EXPECT_TRUE(v->DeleteDataset(modell, sa_Modell));
    EXPECT_FALSE(v->CanDeletePilot(pilot));
    EXPECT_FALSE(v->CanDeleteModell(modell));
    EXPECT_EQ(v->ListPiloten().Count(), 0);
    ASSERT_EQ(v->ListFlugmodelle().Count(), 1);
    EXPECT_TRUE(v->ListFlugmodelle().Items(0)->isTempModell());
}

TEST_F(FacadeStamm, DeleteUnknownIdChangesNothing)
{
    const int ort = AddOrt(MakeOrt("Wiese", "", "", ""));
    const int pilot = AddPilot(MakePilot("Meier", "Hans"));
    const int modell = AddModell(MakeModell("Extra"));
    AddServerRow(ort, "wiese.example");

    struct Case {
        const char *name;
        int id;
        TStammArt art;
    };
    // Unknown IDs, the temporary model, no kind and an ID of no site all return false. The counts
    // of 1, 1 and 2 (the temporary model included) and the site's server row show that nothing was
    // removed.
    const std::vector<Case> cases = {
        {"site", 4711, sa_Ort},
        {"pilot", 4711, sa_Pilot},
        {"model", 4711, sa_Modell},
        {"temporary model", TFlugmodell::tempModellId(), sa_Modell},
        {"no kind", ort, sa_None},
        {"pilot id as site", pilot + 100, sa_Ort},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(v->DeleteDataset(c.id, c.art)) << c.name;
        EXPECT_EQ(v->ListOrte().Count(), 1) << c.name;
        EXPECT_EQ(v->ListPiloten().Count(), 1) << c.name;
        EXPECT_EQ(v->ListFlugmodelle().Count(), 2) << c.name;
    }
    EXPECT_TRUE(v->CanDeleteGelaende(ort));
    EXPECT_TRUE(v->CanDeletePilot(pilot));
    EXPECT_TRUE(v->CanDeleteModell(modell));
    EXPECT_TRUE(v->DBManager().tbEinstellungen()->Locate("OrtID", DbValue::Integer(ort)));
}

// --- loading ---------------------------------------------------------------------

TEST_F(FacadeStamm, LoadStammdatenAfterRestart)
{
    // After a restart the lists are reloaded from the tables and sorted without letter case. A
    // pilot without a first name is shown without the comma. The temporary model comes first and
    // takes the values saved to the ini file. Loading again replaces the lists instead of adding
    // to them.
    AddPilot(MakePilot("Zander", "Uwe"));
    AddPilot(MakePilot("adler", "Eva"));
    AddPilot(MakePilot("Meier", ""));
    AddOrt(MakeOrt("Wiese", "", "", ""));
    AddOrt(MakeOrt("acker", "", "", ""));
    AddModell(MakeModell("Zeta"));
    AddModell(MakeModell("alpha"));
    auto temp = MakeModell("Bussard");
    v->setLastTempModellData(*temp);

    Open(); // a new facade in the same folder

    QStringList piloten, orte, modelle;
    for (const auto &p : v->ListPiloten())
        piloten << p->GetBezeichnung();
    for (const auto &o : v->ListOrte())
        orte << o->OrtsName();
    for (const auto &m : v->ListFlugmodelle())
        modelle << m->ModellBezeichnung();
    EXPECT_EQ(piloten, QStringList({"adler, Eva", "Meier", "Zander, Uwe"}));
    EXPECT_EQ(orte, QStringList({"acker", "Wiese"}));
    EXPECT_EQ(modelle, QStringList({"Bussard", "alpha", "Zeta"}));
    EXPECT_TRUE(v->ListFlugmodelle().Items(0)->isTempModell());
    EXPECT_EQ(v->ListFlugmodelle().Items(0)->MotorTypCodes, TModellMotorTypes({mt_Elektrisch}));

    // Loading again does not double anything.
    v->LoadStammdaten();
    EXPECT_EQ(v->ListPiloten().Count(), 3);
    EXPECT_EQ(v->ListOrte().Count(), 2);
    EXPECT_EQ(v->ListFlugmodelle().Count(), 3);
}

TEST_F(FacadeStamm, FirstStartTempModellHasTheDefaults)
{
    // Without ini values the temporary model has these defaults and an empty channel.
    const TFlugmodell *temp = v->ListFlugmodelle().GetById(TFlugmodell::tempModellId());
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->ModellBezeichnung(), "Motorflugzeug");
    EXPECT_EQ(temp->ModellTypCodes, TFlugModellTypes({fmt_Motorflugzeug}));
    EXPECT_EQ(temp->MotorTypCodes, TModellMotorTypes({mt_Elektrisch}));
    EXPECT_EQ(temp->GewichtsKlasse, kg_bis_12kg);
    EXPECT_EQ(temp->Frequenz, f_2400MHz);
    EXPECT_EQ(temp->Kanal, "");
}

// --- the temporary model -----------------------------------------------------------

TEST_F(FacadeStamm, SetLastTempModellDataWritesKeysAndUpdatesListedTempModell)
{
    // Saving from an object outside the list writes the ini keys: the description without its " /
    // S / E" tail, each code set as comma-joined ordinals, and the ordinals of weight class and
    // frequency. The listed temporary model takes the same values, keeps its own ID and stays a
    // separate object from the source.
    TFlugmodell source; // not the listed temporary model
    source.SetModellBezeichnung("Bussard / S / E");
    source.ModellTypCodes = {fmt_Segler, fmt_Hubschrauber};
    source.MotorTypCodes = {mt_Elektrisch, mt_Verbrenner};
    source.GewichtsKlasse = kg_bis_25kg;
    source.Frequenz = f_35MHz;
    source.Kanal = "12";
    v->setLastTempModellData(source);

    EXPECT_EQ(IniValue("LtEintragModellBez"), "Bussard");
    EXPECT_EQ(IniValue("LtEintragModellCodes"), "1, 2");
    EXPECT_EQ(IniValue("LtEintragMotorCodes"), "1, 2");
    EXPECT_EQ(IniValue("LtEintragGKlasse"), "3");
    EXPECT_EQ(IniValue("LtEintragFreq"), "1");
    EXPECT_EQ(IniValue("LtEintragKanal"), "12");
    EXPECT_EQ(v->IniValues().LtE_ModellTypCodes, "1, 2");

    const TFlugmodell *temp = v->ListFlugmodelle().GetById(TFlugmodell::tempModellId());
    ASSERT_NE(temp, nullptr);
    EXPECT_NE(temp, &source);
    EXPECT_EQ(temp->ModellBezeichnung(), "Bussard");
    EXPECT_EQ(temp->ModellTypCodes, source.ModellTypCodes);
    EXPECT_EQ(temp->MotorTypCodes, source.MotorTypCodes);
    EXPECT_EQ(temp->GewichtsKlasse, kg_bis_25kg);
    EXPECT_EQ(temp->Frequenz, f_35MHz);
    EXPECT_EQ(temp->Kanal, "12");
    EXPECT_EQ(temp->ID(), TFlugmodell::tempModellId());
}

TEST_F(FacadeStamm, HandEditedTempModellOrdinalsAreClamped)
{
    struct Case {
        const char *gklasse;
        const char *freq;
        TGewichtsKlasse expectKlasse;
        TFrequenz expectFreq;
    };
    // Out-of-range ordinals from a hand-edited ini fall back to kg_bis_12kg and f_2400MHz. Values
    // in range, 0 to 4 for weight and 0 to 7 for frequency, are used as they are.
    const std::vector<Case> cases = {
        {"4", "7", kg_bis_150kg, f_Sonstige},
        {"5", "8", kg_bis_12kg, f_2400MHz},
        {"-1", "-3", kg_bis_12kg, f_2400MHz},
        {"99", "1", kg_bis_12kg, f_35MHz},
        {"0", "200", gk_bis_250g, f_2400MHz},
    };
    for (const Case &c : cases) {
        // The facade is closed before the ini is written, and the writer's scope ends before Open
        // reads the file.
        v.reset();
        {
            TIniFile ini(dir.File("Vantorel.ini"));
            ini.WriteString("Global", "LtEintragGKlasse", c.gklasse);
            ini.WriteString("Global", "LtEintragFreq", c.freq);
        }
        Open();
        const TFlugmodell *temp = v->ListFlugmodelle().GetById(TFlugmodell::tempModellId());
        ASSERT_NE(temp, nullptr);
        EXPECT_EQ(temp->GewichtsKlasse, c.expectKlasse) << c.gklasse;
        EXPECT_EQ(temp->Frequenz, c.expectFreq) << c.freq;
    }
}

// --- choice boxes ------------------------------------------------------------------

TEST_F(FacadeStamm, FillComboPilotSelection)
{
    // Pilots are listed sorted and tagged with their IDs. -1 and -2 select the remembered pilot,
    // and any other ID selects that pilot. An ID that is not listed, whether given or remembered,
    // leaves no selection. The same box is refilled for each case, which shows that filling
    // replaces the items.
    const int meier = AddPilot(MakePilot("Meier", "Hans"));
    const int adler = AddPilot(MakePilot("Adler", ""));

    struct Case {
        const char *name;
        int aIndexId;
        int remembered;
        int expectIndex;
    };
    const std::vector<Case> cases = {
        {"remembered pilot for -1", -1, meier, 1},
        {"remembered pilot for -2", -2, adler, 0},
        {"id given", adler, meier, 0},
        {"unknown id", 4711, meier, -1},
        {"nothing remembered", -1, -1, -1},
        {"remembered pilot unknown", -1, 4711, -1},
    };
    QComboBox box;
    for (const Case &c : cases) {
        v->SetAuswahlPilot(c.remembered);
        v->FillComboPilot(&box, c.aIndexId);
        EXPECT_EQ(ComboTexts(box), QStringList({"Adler", "Meier, Hans"})) << c.name;
        EXPECT_EQ(ComboTags(box), QList<int>({adler, meier})) << c.name;
        EXPECT_EQ(box.currentIndex(), c.expectIndex) << c.name;
    }
}

TEST_F(FacadeStamm, FillComboPilotAfterRememberedPilotDeleted)
{
    // A deleted pilot is no longer offered, and a remembered choice pointing at it selects
    // nothing.
    const int meier = AddPilot(MakePilot("Meier", "Hans"));
    AddPilot(MakePilot("Adler", ""));
    v->SetAuswahlPilot(meier);
    ASSERT_TRUE(v->DeleteDataset(meier, sa_Pilot));

    QComboBox box;
    v->FillComboPilot(&box, -1);
    EXPECT_EQ(ComboTexts(box), QStringList({"Adler"}));
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST_F(FacadeStamm, FillComboIsOneUpdateWithoutSignals)
{
    AddPilot(MakePilot("Meier", "Hans"));
    QComboBox box;
    box.addItem("alt", 99);
    int changes = 0;
    QObject::connect(&box, &QComboBox::currentIndexChanged, [&] { ++changes; });
    v->FillComboPilot(&box, -1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.currentIndex(), 0);
}

// With the server flag, the box starts with Standard, tagged -1, and ends with the guest access,
// tagged -2, with the sites sorted between them. Without sites, no case selects anything, even
// when -1 or -2 is asked for. A site reads as name, street and town joined by commas, with blank
// parts left out. Without the flag only sites are listed, and -1 selects the site saved last.
TEST_F(FacadeStamm, FillComboOrteForServerAccess)
{
    struct Case {
        const char *name;
        int aIndexId;
        int remembered;
    };
    const std::vector<Case> cases = {
        {"-1 with nothing remembered", -1, -1},
        {"-2 with nothing remembered", -2, -2},
        {"-1 remembered as -1", -1, -1},
        {"id 0", 0, 5},
    };
    QComboBox box;
    for (const Case &c : cases) {
        v->SetAuswahlOrt(c.remembered);
        v->FillComboOrte(&box, c.aIndexId, true);
        EXPECT_EQ(ComboTexts(box), QStringList({"Standard", "Gast-Zugang"})) << c.name;
        EXPECT_EQ(ComboTags(box), QList<int>({-1, -2})) << c.name;
        EXPECT_EQ(box.currentIndex(), -1) << c.name;
    }

    const int wiese = AddOrt(MakeOrt("Wiese", "Weg 1", "", "Dorf"));
    const int acker = AddOrt(MakeOrt("Acker", "", "", ""));
    v->FillComboOrte(&box, wiese, true);
    EXPECT_EQ(ComboTexts(box), QStringList({"Standard", "Acker", "Wiese, Weg 1, Dorf", "Gast-Zugang"}));
    EXPECT_EQ(ComboTags(box), QList<int>({-1, acker, wiese, -2}));
    EXPECT_EQ(box.currentIndex(), 2);

    v->FillComboOrte(&box, -1, false); // remembered: the site saved last
    EXPECT_EQ(ComboTags(box), QList<int>({acker, wiese}));
    EXPECT_EQ(box.currentIndex(), 0);
}

TEST_F(FacadeStamm, FillComboModellShowsTempModellFirst)
{
    // The temporary model is listed first, tagged -2, and a stored model shows its description
    // with the code tail. -1 selects the remembered model, here the temporary one.
    const int extra = AddModell(MakeModell("Extra"));
    QComboBox box;
    v->FillComboModell(&box, extra);
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "temp. Modell");
    EXPECT_EQ(box.itemData(0).toInt(), -2);
    EXPECT_EQ(box.itemText(1), "Extra / F / E");
    EXPECT_EQ(box.itemData(1).toInt(), extra);
    EXPECT_EQ(box.currentIndex(), 1);

    v->SetAuswahlModell(TFlugmodell::tempModellId());
    v->FillComboModell(&box, -1);
    EXPECT_EQ(box.currentIndex(), 0);
}

TEST_F(FacadeStamm, FillComboCodes)
{
    // Both fills replace the old items and select the first entry. Their texts come from the
    // code-to-text functions, one per enumeration value in order.
    QComboBox box;
    box.addItem("alt");
    v->FillComboGewichtsCodes(&box);
    ASSERT_EQ(box.count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(box.itemText(i), GewichtsCodesToStr(TGewichtsCodes{TGewichtsKlasse(i)}, false, false));
    EXPECT_EQ(box.currentIndex(), 0);

    v->FillComboFrequenz(&box);
    ASSERT_EQ(box.count(), 8);
    EXPECT_EQ(box.itemText(0), "2.4GHz");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(box.itemText(i), FrequenzCodesToStr(TFrequenzCodes{TFrequenz(i)}, false, false, true));
    EXPECT_EQ(box.currentIndex(), 0);
}

TEST_F(FacadeStamm, SetComboBoxIndexByBez)
{
    // A text is found only as a whole, with A to Z folded. "Meier" does not match "Meier, Hans",
    // and "MÜLLER" misses "Müller" because its Ü is compared as it is. A miss leaves the current
    // index where it was.
    QComboBox box;
    box.addItems({"Meier, Hans", "Müller", "Adler"});
    box.setCurrentIndex(2);

    struct Case {
        const char *bez;
        bool found;
        int expectIndex;
    };
    const std::vector<Case> cases = {
        {"MEIER, HANS", true, 0},
        {"adler", true, 2},
        {"Meier", false, 2},
        {"MÜLLER", false, 2}, // only A to Z are folded
        {"müller", true, 1},
    };
    for (const Case &c : cases) {
        box.setCurrentIndex(2);
        EXPECT_EQ(v->SetComboBoxIndexByBez(&box, QString::fromUtf8(c.bez)), c.found) << c.bez;
        EXPECT_EQ(box.currentIndex(), c.expectIndex) << c.bez;
    }
}

// --- code list boxes -------------------------------------------------------------------

TEST_F(FacadeStamm, ListboxesHoldUncheckedCheckItems)
{
    // Both fills clear the list first and add one checkable, unchecked item per enumeration value
    // in order. So item 1 reads as fmt_Segler and item 4 as mt_Raketenantrieb.
    QListWidget typen;
    QListWidget motoren;
    typen.addItem("alt");
    v->FillListboxModellTypen(&typen);
    v->FillListboxModellMotorTypen(&motoren);
    ASSERT_EQ(typen.count(), 8);
    ASSERT_EQ(motoren.count(), 5);
    for (QListWidget *list : {&typen, &motoren})
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem *item = list->item(i);
            EXPECT_EQ(item->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            EXPECT_EQ(item->checkState(), Qt::Unchecked);
        }
    EXPECT_EQ(typen.item(1)->text(), ModellTypCodesToStr(TFlugModellTypes{fmt_Segler}, false, false, ", "));
    EXPECT_EQ(motoren.item(4)->text(),
              MotorTypCodesToStr(TModellMotorTypes{mt_Raketenantrieb}, false, false, ", "));
}

TEST_F(FacadeStamm, ModellCodesRoundTrip)
{
    // Setting codes checks exactly those items and unchecks the rest, and reset unchecks every
    // item. Reading looks only at items 0 to 7.
    QListWidget typen;
    v->FillListboxModellTypen(&typen);
    const TFlugModellTypes codes{fmt_Segler, fmt_Rakete, fmt_Motorflugzeug};
    v->SetModellCodes(&typen, codes);
    EXPECT_EQ(v->GetModellCodes(&typen), codes);
    v->SetModellCodes(&typen, {fmt_Ballon}); // replaces, not adds
    EXPECT_EQ(v->GetModellCodes(&typen), TFlugModellTypes({fmt_Ballon}));
    v->ResetListboxItems(&typen);
    EXPECT_TRUE(v->GetModellCodes(&typen).IsEmpty());

    // Items beyond index 7 take no part.
    typen.addItem("extra");
    typen.item(8)->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    typen.item(8)->setCheckState(Qt::Checked);
    EXPECT_TRUE(v->GetModellCodes(&typen).IsEmpty());
}

TEST_F(FacadeStamm, ModellMotorCodesWithMissingItems)
{
    QListWidget motoren;
    v->FillListboxModellMotorTypen(&motoren);
    // A round trip with every member set.
    const TModellMotorTypes all = TModellMotorTypes::All();
    v->SetModellMotorCodes(&motoren, all);
    EXPECT_EQ(v->GetModellMotorCodes(&motoren), all);

    // A list lacking the last two items: those members stay unchecked.
    delete motoren.takeItem(4);
    // Removing index 4 before index 3 keeps index 3 on the original item, and takeItem gives up
    // ownership, hence the delete. Setting members that have no item left must not throw.
    delete motoren.takeItem(3);
    EXPECT_NO_THROW(v->SetModellMotorCodes(&motoren, {mt_Elektrisch, mt_Turbine, mt_Raketenantrieb}));
    EXPECT_EQ(v->GetModellMotorCodes(&motoren), TModellMotorTypes({mt_Elektrisch}));

    // Checked items beyond the enumeration add nothing.
    QListWidget longer;
    // With items 0 and 5 to 7 checked, only item 0 counts, as mt_Ohne; indices past the
    // enumeration's five members are ignored.
    for (int i = 0; i < 8; ++i) {
        auto *item = new QListWidgetItem(QString::number(i), &longer);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(i == 0 || i >= 5 ? Qt::Checked : Qt::Unchecked);
    }
    EXPECT_EQ(v->GetModellMotorCodes(&longer), TModellMotorTypes({mt_Ohne}));
}

TEST_F(FacadeStamm, LookupsByIdAndName)
{
    // A name lookup needs the "Name, VorName" form and ignores letter case. The bare name does not
    // match a pilot who has a first name. Unknown IDs give null or -1.
    const int meier = AddPilot(MakePilot("Meier", "Hans"));
    EXPECT_EQ(v->GetPilotById(meier)->Name, "Meier");
    EXPECT_EQ(v->GetPilotById(4711), nullptr);
    EXPECT_EQ(v->GetSteuererIDByName("MEIER, hans"), meier);
    EXPECT_EQ(v->GetSteuererIDByName("Meier"), -1);
}

} // namespace
