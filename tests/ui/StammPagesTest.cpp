// The master-data pages on the real window: the club-site lock, the input
// checks, coordinates under two locales, the temporary model, confirmed
// deletion and the pilot's signature drawn on the pad.
#include "PageTestSupport.h"

#include "Controls.h"

#include "DbConnection.h"
#include "Unterschrift_Lib.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The logbook as a fresh facade reads it from the files.
struct Stored {
    // The comma operator runs CloseWindow() before make_unique, so the harness window is closed
    // before the new facade is built and reads the stored logbook. Every test here builds a Stored
    // only after its last use of the window.
    explicit Stored(WindowHarness &h) : facade((h.CloseWindow(), std::make_unique<TVantorel>())) {}
    std::unique_ptr<TVantorel> facade;
};

// Builds an FTP access record bound to site ortId. Seeding this row makes that site the club site:
// its page shows "Vereinsgelände", and deleting the site also drops the row.
TFTPRec FtpRow(int ortId)
{
    TFTPRec rec;
    rec.HostName = QStringLiteral("ftp.verein.example");
    rec.UserName = QStringLiteral("verein");
    rec.Password = QStringLiteral("geheim");
    rec.Port = QStringLiteral("21");
    rec.Dir = QStringLiteral("/");
    rec.UseFTPS = true;
    rec.OrtId = ortId;
    return rec;
}

// A stroke across the pad's panel, as a finger (synthesised mouse) draws it.
void DrawStroke(QWidget *panel)
{
    // Starts 20 px in from the left edge at half height and ends 20 px in from the right edge at a
    // third of the height. For a 240×90 panel this runs from (20,45) to (220,30).
    const QPoint from(20, panel->height() / 2);
    const QPoint to(panel->width() - 20, panel->height() / 3);
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    // Ten equal moves give the pad a continuous path instead of one jump. With the 240×90 example,
    // the step for i = 2 is (200,-15)*2/10 = (40,-3), which lands at (60,42).
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(panel, from + (to - from) * i / 10);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
}

} // namespace

// The seeded FTP row turns "Vereinsplatz" into the club site. Its name and address stay locked
// while the coordinates stay editable and saveable. A new site shown afterwards is unlocked again.
TEST(SitePage, ClubSiteLocksItsAddressButSavesCoordinates)
{
    WindowHarness h;
    const int club = h.AddOrt(QStringLiteral("Vereinsplatz"));
    h.AddOrt(QStringLiteral("Wiese"));
    TFTPRec row = FtpRow(club);
    h.Seed().SaveFtpDaten(row);
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook

    // Selecting by id in cbGelaende and then calling ShowOrtDaten(false) opens the existing
    // record. Calling ShowOrtDaten(true) opens a blank new one.
    selectId(w, "cbGelaende", club);
    w.ShowOrtDaten(false);
    EXPECT_EQ(w.ActiveTab(), w.tabOrt);
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbTxtFlueggelaende"))->text(),
              QStringLiteral("Vereinsgelände"));
    EXPECT_EQ(find<QPushButton>(&w, QStringLiteral("btGelaendeFTP"))->text(),
              QStringLiteral("FTP Zugangsdaten"));
    // The four name and address edits of a club site are disabled; the streamed name tells which
    // one failed.
    for (const char *name : {"edOrtsbezeichnung", "edOrtStrasse", "edOrtPlz", "edOrtOrt"})
        EXPECT_FALSE(edit(w, name)->isEnabled()) << name;
    EXPECT_TRUE(edit(w, "edLatitude")->isEnabled());
    EXPECT_TRUE(edit(w, "edLongitude")->isEnabled());

    // A comma in one field and a point in the other check that both decimal separators are read on
    // the same save.
    edit(w, "edLatitude")->setText(QStringLiteral("52,5"));
    edit(w, "edLongitude")->setText(QStringLiteral("9.75"));
    click(w, "btOrtSpeichern");
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Datensatz aktualisiert!")});

    // A new site is never locked.
    w.ShowOrtDaten(true);
    EXPECT_TRUE(edit(w, "edOrtsbezeichnung")->isEnabled());
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbTxtFlueggelaende"))->text(),
              QStringLiteral("Fluggelände"));

    // The name must still be the seeded "Vereinsplatz" even though the page was saved. The
    // coordinates must have reached storage as 52.5 and 9.75.
    Stored stored(h);
    const TOrt *ort = stored.facade->ListOrte().GetById(club);
    ASSERT_NE(ort, nullptr);
    EXPECT_EQ(ort->OrtsName(), QStringLiteral("Vereinsplatz"));
    EXPECT_DOUBLE_EQ(ort->Latitude, 52.5);
    EXPECT_DOUBLE_EQ(ort->Longitude, 9.75);
}

// A record saved on its page becomes the selection, and the next start
// finds it selected again.
TEST(StammPages, NewRecordIsRememberedAsTheSelection)
{
    // Each case names the page's fill step, its save button, the facade getter for the remembered
    // choice, and the combo that shows the current choice.
    struct Case {
        const char *what;
        std::function<void(TVantorelMainDlg &)> fill;
        const char *saveButton;
        std::function<int(const TVantorel &)> remembered;
        const char *choice;
    };
    const std::vector<Case> cases = {
        {"site",
         [](TVantorelMainDlg &w) {
             w.ShowOrtDaten(true);
             edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("Neue Wiese"));
         },
         "btOrtSpeichern", [](const TVantorel &v) { return v.AuswahlOrt(); }, "cbGelaende"},
        {"pilot",
         [](TVantorelMainDlg &w) {
             w.ShowPilotDaten(true);
             edit(w, "edPilotNachname")->setText(QStringLiteral("Neumann"));
             edit(w, "edPilotVorname")->setText(QStringLiteral("Nina"));
         },
         "btPilotSpeichern", [](const TVantorel &v) { return v.AuswahlPilot(); }, "cbPilot"},
        {"model",
         [](TVantorelMainDlg &w) {
             w.ShowModellDaten(true);
             edit(w, "edModellBezeichnung")->setText(QStringLiteral("Segler 2"));
             find<QListWidget>(&w, QStringLiteral("lbModellMotorTypen"))->item(0)->setCheckState(Qt::Checked);
         },
         "btModellSpeichern", [](const TVantorel &v) { return v.AuswahlModell(); }, "cbModell"},
    };
    // Each case gets a fresh harness, so nothing saved by an earlier case can be picked up as the
    // selection.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowHarness h;
        // A site and a pilot already exist. This keeps the new record from being the only choice,
        // which would be selected anyway.
        h.AddOrt(QStringLiteral("Wiese"));
        h.AddPilot(QStringLiteral("Alt"), QStringLiteral("Anna"));
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear();
        c.fill(w);
        click(w, c.saveButton);
        // The combo's item data is the record id, so currentData() is the id of the record now
        // selected.
        const int shown = find<QComboBox>(&w, QString::fromLatin1(c.choice))->currentData().toInt();
        EXPECT_GE(shown, 0);
        Stored stored(h);
        // After the window closes and a new facade reads the files, the remembered choice must
        // equal the id the combo showed.
        EXPECT_EQ(c.remembered(*stored.facade), shown);
    }
}

TEST(StammPages, InvalidInputShowsItsMessageAndSavesNothing)
{
    struct Case {
        const char *what;
        std::function<void(TVantorelMainDlg &)> fill;
        const char *saveButton;
        QString message;
    };
    // Each kind of page has one shared message, and every case for that page must show exactly
    // that text.
    const QString ortText = QStringLiteral("Bezeichnung darf nicht leer sein!");
    const QString pilotText = QStringLiteral("Vor- und Nachname sind Pflichtangaben!");
    const QString modellText = QStringLiteral("Bezeichnung und Motor-Typen sind Pflichtangaben!");
    // The blank-only names check that whitespace counts as empty. The QR and FTP buttons on a new
    // site check the name too, before they do anything else.
    const std::vector<Case> cases = {
        {"site without name", [](TVantorelMainDlg &w) { w.ShowOrtDaten(true); }, "btOrtSpeichern",
         ortText},
        {"site name of blanks",
         [](TVantorelMainDlg &w) {
             w.ShowOrtDaten(true);
             edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("   "));
             edit(w, "edOrtOrt")->setText(QStringLiteral("Hausen"));
         },
         "btOrtSpeichern", ortText},
        {"site QR view without name", [](TVantorelMainDlg &w) { w.ShowOrtDaten(true); },
         "btShowBigOrtQRCode", ortText},
        {"site server access without name", [](TVantorelMainDlg &w) { w.ShowOrtDaten(true); },
         "btGelaendeFTP", ortText},
        {"pilot surname of blanks",
         [](TVantorelMainDlg &w) {
             w.ShowPilotDaten(true);
             edit(w, "edPilotNachname")->setText(QStringLiteral("  "));
             edit(w, "edPilotVorname")->setText(QStringLiteral("Eva"));
         },
         "btPilotSpeichern", pilotText},
        {"pilot without first name",
         [](TVantorelMainDlg &w) {
             w.ShowPilotDaten(true);
             edit(w, "edPilotNachname")->setText(QStringLiteral("Meier"));
         },
         "btPilotSpeichern", pilotText},
        {"model without motor type",
         [](TVantorelMainDlg &w) {
             w.ShowModellDaten(true);
             edit(w, "edModellBezeichnung")->setText(QStringLiteral("Segler"));
             // Only a model type is marked here, not a motor type. The model check must reject
             // this.
             find<QListWidget>(&w, QStringLiteral("lbModellTypen"))
                 ->item(1)
                 ->setCheckState(Qt::Checked);
         },
         "btModellSpeichern", modellText},
        {"model name of blanks",
         [](TVantorelMainDlg &w) {
             w.ShowModellDaten(true);
             edit(w, "edModellBezeichnung")->setText(QStringLiteral(" "));
             find<QListWidget>(&w, QStringLiteral("lbModellMotorTypen"))
                 ->item(1)
                 ->setCheckState(Qt::Checked);
         },
         "btModellSpeichern", modellText},
    };
    // Each case starts from an empty logbook. Clearing the dialogs first removes the first-run
    // question from the recorded messages.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowHarness h;
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear(); // the first-run question of an empty logbook
        c.fill(w);
        click(w, c.saveButton);
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{c.message});
        // A refused page must add no rows. The model list still holds one entry, the temporary
        // model, which exists even in an empty logbook.
        EXPECT_EQ(w.Vantorel()->ListOrte().Count(), 0);
        EXPECT_EQ(w.Vantorel()->ListPiloten().Count(), 0);
        EXPECT_EQ(w.Vantorel()->ListFlugmodelle().Count(), 1); // the temporary model
    }
}

namespace {

// What the window holds of the master data: the lists, the choices of the
// selection area and the remembered choices.
QStringList MasterDataShown(TVantorelMainDlg &w)
{
    // Flattens everything a refused save could change into comparable strings: the rows of the
    // three lists, the items, ids and current index of the four choice combos, and the remembered
    // choices.
    TVantorel &v = *w.Vantorel();
    QStringList shown;
    for (const auto &ort : v.ListOrte())
        shown << QStringLiteral("site %1 %2").arg(ort->ID()).arg(ort->Adresse());
    // The signature bytes go in as base64, so a drawn but unsaved signature that slipped into the
    // pilot row would show up as a difference.
    for (const auto &pilot : v.ListPiloten())
        shown << QStringLiteral("pilot %1 %2 %3")
                     .arg(pilot->SteuererID())
                     .arg(pilot->GetBezeichnung())
                     .arg(QString::fromLatin1(pilot->Unterschrift.toBase64()));
    for (const auto &modell : v.ListFlugmodelle())
        shown << QStringLiteral("model %1 %2 %3")
                     .arg(modell->ID())
                     .arg(modell->DetailBezeichnung(), modell->Kanal);
    // Item text together with its id catches both a renamed entry and a re-pointed one. The
    // current index catches a changed selection.
    for (const char *name : {"cbGelaende", "cbPilot", "cbModell", "cbFtpGelaende"}) {
        auto *box = find<QComboBox>(&w, QString::fromLatin1(name));
        for (int i = 0; i < box->count(); ++i)
            shown << QStringLiteral("%1 item %2 %3")
                         .arg(name)
                         .arg(box->itemText(i))
                         .arg(box->itemData(i).toInt());
        shown << QStringLiteral("%1 chosen %2").arg(name).arg(box->currentIndex());
    }
    shown << QStringLiteral("remembered %1 %2 %3")
                 .arg(v.AuswahlOrt())
                 .arg(v.AuswahlPilot())
                 .arg(v.AuswahlModell());
    return shown;
}

} // namespace

// A save the logbook refuses shows the error, never the success text; the
// lists, the choices and the remembered choice stay as they were, and the
// page keeps what was typed, so that the same page saves once the logbook
// takes it again.
TEST(StammPages, RefusedSaveShowsTheErrorAndKeepsTheInput)
{
    // The error field is only the prefix of the refusal, because the rest of the message carries
    // the database's own text. The typed list holds the edits that must keep the user's input.
    struct Case {
        const char *what;
        std::function<void(TVantorelMainDlg &, int ort, int pilot, int modell)> fill;
        const char *saveButton;
        QString error;   // how the refusal begins
        QString success; // the toast once the logbook takes it
        std::vector<std::pair<const char *, QString>> typed;
    };
    const QString aktualisiert = QStringLiteral("Datensatz aktualisiert!");
    // There is one new and one existing case per page. New records expect their own success text,
    // while existing ones expect the shared update text.
    const std::vector<Case> cases = {
        {"new site",
         [](TVantorelMainDlg &w, int, int, int) {
             w.ShowOrtDaten(true);
             edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("Neue Wiese"));
             edit(w, "edOrtOrt")->setText(QStringLiteral("Hausen"));
         },
         "btOrtSpeichern",
         QStringLiteral("Fehler beim Ort speichern:"),
         QStringLiteral("Neues Gelände gespeichert!"),
         {{"edOrtsbezeichnung", QStringLiteral("Neue Wiese")},
          {"edOrtOrt", QStringLiteral("Hausen")}}},
        {"existing site",
         [](TVantorelMainDlg &w, int ort, int, int) {
             selectId(w, "cbGelaende", ort);
             w.ShowOrtDaten(false);
             edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("Wiese Nord"));
         },
         "btOrtSpeichern",
         QStringLiteral("Fehler beim Ort speichern:"),
         aktualisiert,
         {{"edOrtsbezeichnung", QStringLiteral("Wiese Nord")}}},
        {"new pilot",
         [](TVantorelMainDlg &w, int, int, int) {
             w.ShowPilotDaten(true);
             edit(w, "edPilotNachname")->setText(QStringLiteral("Neumann"));
             edit(w, "edPilotVorname")->setText(QStringLiteral("Nina"));
         },
         "btPilotSpeichern",
         QStringLiteral("Fehler beim Pilot speichern:"),
         QStringLiteral("Neuer Pilot gespeichert!"),
         {{"edPilotNachname", QStringLiteral("Neumann")},
          {"edPilotVorname", QStringLiteral("Nina")}}},
        {"existing pilot",
         [](TVantorelMainDlg &w, int, int pilot, int) {
             selectId(w, "cbPilot", pilot);
             w.ShowPilotDaten(false);
             edit(w, "edPilotVorname")->setText(QStringLiteral("Anne"));
         },
         "btPilotSpeichern",
         QStringLiteral("Fehler beim Pilot speichern:"),
         aktualisiert,
         {{"edPilotVorname", QStringLiteral("Anne")}}},
        {"pilot's signature",
         [](TVantorelMainDlg &w, int, int pilot, int) {
             selectId(w, "cbPilot", pilot);
             w.ShowPilotDaten(false);
             // This case draws on the pad and returns to the pilot page. It only checks that the
             // surname is still shown, because the drawing lives in the pad, not in an edit.
             click(w, "btUnterschrift");
             DrawStroke(find<QWidget>(&w, QStringLiteral("PanelUnterschrift")));
             click(w, "btUnterschriftZurueck");
         },
         "btPilotSpeichern",
         QStringLiteral("Fehler beim Pilot speichern:"),
         aktualisiert,
         {{"edPilotNachname", QStringLiteral("Alt")}}},
        {"new model",
         [](TVantorelMainDlg &w, int, int, int) {
             w.ShowModellDaten(true);
             edit(w, "edModellBezeichnung")->setText(QStringLiteral("Segler 2"));
             find<QListWidget>(&w, QStringLiteral("lbModellMotorTypen"))
                 ->item(0)
                 ->setCheckState(Qt::Checked);
         },
         "btModellSpeichern",
         QStringLiteral("Fehler beim Modell speichern:"),
         QStringLiteral("Neues Modell gespeichert!"),
         {{"edModellBezeichnung", QStringLiteral("Segler 2")}}},
        {"existing model",
         [](TVantorelMainDlg &w, int, int, int modell) {
             selectId(w, "cbModell", modell);
             w.ShowModellDaten(false);
             find<QListWidget>(&w, QStringLiteral("lbModellMotorTypen"))
                 ->item(0)
                 ->setCheckState(Qt::Checked);
             // The channel is changed together with a checked motor type, so the model still
             // passes the page's own checks and the database refuses it.
             edit(w, "edKanal")->setText(QStringLiteral("42"));
         },
         "btModellSpeichern",
         QStringLiteral("Fehler beim Modell speichern:"),
         aktualisiert,
         {{"edKanal", QStringLiteral("42")}}},
    };
    // These three tables receive the triggers below, one per table and statement kind.
    const char *tables[] = {"tbOrte", "tbSteuerer", "tbFlugmodelle"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WindowHarness h;
        const int ort = h.AddOrt(QStringLiteral("Wiese"));
        const int pilot = h.AddPilot(QStringLiteral("Alt"), QStringLiteral("Anna"));
        const int modell = h.AddModell(QStringLiteral("Segler"));
        TVantorelMainDlg &w = h.Open();
        // Each trigger aborts any insert or update on its table with a disk-full message. Every
        // master-data write therefore fails inside the database after the page's own checks have
        // passed.
        DbConnection &db = w.Vantorel()->DBManager().Connection();
        for (const char *table : tables)
            for (const char *when : {"insert", "update"})
                db.ExecSQL(QStringLiteral("create trigger voll_%1_%2 before %2 on %1 "
                                          "begin select raise(abort, 'Datenträger voll'); end")
                               .arg(QString::fromLatin1(table), QString::fromLatin1(when)));
        // The page is filled only after the triggers exist. Filling does not save, so nothing is
        // refused before the click.
        c.fill(w, ort, pilot, modell);
        QWidget *page = w.ActiveTab();
        // The snapshot is taken after filling, so it reflects the window exactly as it stood just
        // before the save.
        const QStringList before = MasterDataShown(w);
        h.Dialogs().Clear();

        click(w, c.saveButton);
        // Exactly one message must appear. On failure, all messages are joined with '|' so the
        // stray ones can be seen.
        ASSERT_EQ(h.Dialogs().Messages().size(), 1)
            << h.Dialogs().Messages().join(u'|').toStdString();
        EXPECT_TRUE(h.Dialogs().Messages()[0].startsWith(c.error))
            << h.Dialogs().Messages()[0].toStdString();
        // No toast containing "gespeichert!" may appear, which rules out both new-record success
        // texts. The next line rules out the update text.
        EXPECT_TRUE(h.Dialogs().Toasts().filter(QStringLiteral("gespeichert!")).isEmpty());
        EXPECT_FALSE(h.Dialogs().Toasts().contains(aktualisiert));
        // A refused save must leave the lists, combos and remembered choices untouched, and it
        // must stay on the same tab.
        EXPECT_EQ(MasterDataShown(w), before);
        EXPECT_EQ(w.ActiveTab(), page);
        // The typed text must survive the refusal, so that saving again needs no retyping.
        for (const auto &[name, text] : c.typed)
            EXPECT_EQ(edit(w, name)->text(), text) << name;
        // For the signature case the pad must still exist, because otherwise the drawing would be
        // lost before the retry.
        if (std::string(c.what) == "pilot's signature") {
            EXPECT_NE(w.Unterschrift(), nullptr) << "the drawn pad waits for the next save";
        }

        // Once the logbook takes it again, the same page saves it.
        for (const char *table : tables)
            for (const char *when : {"insert", "update"})
                db.ExecSQL(QStringLiteral("drop trigger voll_%1_%2")
                               .arg(QString::fromLatin1(table), QString::fromLatin1(when)));
        // Once the triggers are dropped, the very same click must succeed with the case's success
        // text. The snapshot must then differ, which proves the kept input reached storage.
        h.Dialogs().Clear();
        click(w, c.saveButton);
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{c.success});
        EXPECT_NE(MasterDataShown(w), before);
    }
}

// Both locales accept a comma or a point as the decimal separator. The saved value is shown back
// with a point and six decimals, for example 52.5 shown as "52.500000".
TEST(SitePage, CoordinatesReadWithPointOrCommaUnderBothLocales)
{
    struct Case {
        FormatSettings formats;
        const char *lat;
        const char *lon;
        double wantLat;
        double wantLon;
        const char *shownLat;
        const char *shownLon;
    };
    // The rows with 95 and with empty edits expect the stored coordinates to be zero and both
    // edits to be shown empty after reloading.
    const Case cases[] = {
        {FormatSettings::German(), "52,5", "9.75", 52.5, 9.75, "52.500000", "9.750000"},
        {FormatSettings::US(), "52,5", "9.75", 52.5, 9.75, "52.500000", "9.750000"},
        {FormatSettings::German(), "-33.8688", "151,2093", -33.8688, 151.2093, "-33.868800",
         "151.209300"},
        // Out of range: the row keeps no coordinates, the page shows two
        // empty edits.
        {FormatSettings::US(), "95", "9.75", 0, 0, "", ""},
        {FormatSettings::German(), "", "", 0, 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.lat) + " / " + c.lon);
        WindowHarness h;
        GermanFormats formats(c.formats);
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear(); // the first-run question of an empty logbook
        w.ShowOrtDaten(true);
        edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("Platz"));
        edit(w, "edLatitude")->setText(QString::fromLatin1(c.lat));
        edit(w, "edLongitude")->setText(QString::fromLatin1(c.lon));
        click(w, "btOrtSpeichern");
        EXPECT_EQ(h.Dialogs().Messages(),
                  QStringList{QStringLiteral("Neues Gelände gespeichert!")});
        // OrtId() is the id of the site just saved. A negative id would mean no site was selected.
        const int id = w.OrtId();
        ASSERT_GE(id, 0);
        // Opening a blank page and then selecting the saved site refills the edits from the stored
        // record. Otherwise the typed text would still be on show and nothing would be tested.
        w.ShowOrtDaten(true);
        selectId(w, "cbGelaende", id);
        w.ShowOrtDaten(false);
        EXPECT_EQ(edit(w, "edLatitude")->text(), QString::fromLatin1(c.shownLat));
        EXPECT_EQ(edit(w, "edLongitude")->text(), QString::fromLatin1(c.shownLon));
        Stored stored(h);
        const TOrt *ort = stored.facade->ListOrte().GetById(id);
        ASSERT_NE(ort, nullptr);
        // The tolerance of 1e-9 allows for text-to-double conversion. It is still far tighter than
        // the six shown decimals.
        EXPECT_NEAR(ort->Latitude, c.wantLat, 1e-9);
        EXPECT_NEAR(ort->Longitude, c.wantLon, 1e-9);
    }
}

// Saving the temporary model writes its name, motor type and weight class into the settings
// (IniValues) and adds no model row.
TEST(ModelPage, TemporaryModelWritesOnlyTheSettings)
{
    WindowHarness h;
    h.AddModell(QStringLiteral("Segler"));
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    auto *cbModell = find<QComboBox>(&w, QStringLiteral("cbModell"));
    cbModell->setCurrentIndex(0); // the temporary model stands first
    // Next then prior returns to item 0 through the tool bar. This must open the model page for
    // the temporary model.
    click(w, "btNextModell");
    click(w, "btPriorModell"); // back to the first item through the tool bar
    EXPECT_EQ(w.ActiveTab(), w.tabModell);
    EXPECT_TRUE(w.ModellObj() && w.ModellObj()->isTempModell());
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbModellBezeichnung"))->text(),
              QStringLiteral("Bezeichnung: (temp. Modell)"));
    // The temporary model has no delete button, and the button stays hidden after its save.
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("btDeleteModell"))->isHidden());

    edit(w, "edModellBezeichnung")->setText(QStringLiteral("Leihflieger"));
    auto *motoren = find<QListWidget>(&w, QStringLiteral("lbModellMotorTypen"));
    // The marks are cleared first, so item 2 is the only motor type. The settings then store the
    // code string "2".
    w.Vantorel()->ResetListboxItems(motoren);
    motoren->item(2)->setCheckState(Qt::Checked);
    // Weight class index 3 is expected back as the stored value 3.
    find<QComboBox>(&w, QStringLiteral("cbGewichtsklasse"))->setCurrentIndex(3);
    click(w, "btModellSpeichern");
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Datensatz aktualisiert!")});
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("btDeleteModell"))->isHidden());

    Stored stored(h);
    // There are two rows, Segler and the temporary model. Saving the temporary model must not have
    // added a third.
    EXPECT_EQ(stored.facade->ListFlugmodelle().Count(), 2); // Segler and the temporary model
    const TIniValuesRec &ini = stored.facade->IniValues();
    EXPECT_EQ(ini.LtE_ModellBezeichnung, QStringLiteral("Leihflieger"));
    EXPECT_EQ(ini.LtE_MotorTypCodes, QStringLiteral("2"));
    EXPECT_EQ(ini.LtE_GewichtsKlasse, 3);
}

// Two clicks at the same spot, 10 px in from the row's right edge, must first check and then
// uncheck the item. This shows that each click toggles exactly once.
TEST(ModelPage, ItemTapTogglesItsMarkOnce)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.ShowModellDaten(true);
    auto *list = find<QListWidget>(&w, QStringLiteral("lbModellTypen"));
    QListWidgetItem *item = list->item(1);
    const QRect row = list->visualItemRect(item);
    // On the text: toggles; on the mark itself: toggles once, not twice.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(row.right() - 10, row.center().y()));
    EXPECT_EQ(item->checkState(), Qt::Checked);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(row.right() - 10, row.center().y()));
    EXPECT_EQ(item->checkState(), Qt::Unchecked);
}

TEST(StammPages, ConfirmedDeletion)
{
    struct Case {
        const char *what;
        const char *combo;
        const char *deleteButton;
        QString question;
        std::function<void(TVantorelMainDlg &)> show;
    };
    // The site question quotes the full address joined with commas. The model question takes the
    // seeded model's DetailBezeichnung in place of %1.
    const std::vector<Case> cases = {
        {"site", "cbGelaende", "btDeleteGelaende",
         QStringLiteral(
             "Das Gelände vom Gerät löschen? \"Vereinsplatz, Feldweg 1, 12345, Hausen\""),
         [](TVantorelMainDlg &w) { w.ShowOrtDaten(false); }},
        {"pilot", "cbPilot", "btDeletePilot",
         QStringLiteral("Diesen Pilot vom Gerät löschen? \"Meier, Eva\""),
         [](TVantorelMainDlg &w) { w.ShowPilotDaten(false); }},
        {"model", "cbModell", "btDeleteModell",
         QStringLiteral("Das Modell vom Gerät löschen? \"%1\""),
         [](TVantorelMainDlg &w) { w.ShowModellDaten(false); }},
    };
    for (const Case &c : cases) {
        // Every page is tried with both answers. "No" must leave all three records in place, and
        // "Yes" must remove only the chosen one.
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            SCOPED_TRACE(std::string(c.what) + (answer == QMessageBox::Yes ? " yes" : " no"));
            WindowHarness h;
            // The site is built by hand with street, postcode and town, so the question quotes
            // "Vereinsplatz, Feldweg 1, 12345, Hausen".
            auto ort = std::make_unique<TOrt>();
            ort->SetOrtsName(QStringLiteral("Vereinsplatz"));
            ort->Strasse = QStringLiteral("Feldweg 1");
            ort->Plz = QStringLiteral("12345");
            ort->Ort = QStringLiteral("Hausen");
            TOrt *listed = nullptr;
            h.Seed().SaveOrt(std::move(ort), &listed);
            const int ortId = listed->ID();
            // An FTP row on the site checks that deleting the site also removes its server access,
            // and that the other deletions keep it.
            TFTPRec row = FtpRow(ortId);
            h.Seed().SaveFtpDaten(row);
            const int pilotId = h.AddPilot(QStringLiteral("Meier"), QStringLiteral("Eva"));
            auto modell = std::make_unique<TFlugmodell>();
            modell->SetModellBezeichnung(QStringLiteral("Segler"));
            modell->ModellTypCodes = TFlugModellTypes{fmt_Motorflugzeug};
            modell->MotorTypCodes = TModellMotorTypes{mt_Elektrisch};
            TFlugmodell *modellListed = nullptr;
            h.Seed().SaveModell(std::move(modell), &modellListed);
            const int modellId = modellListed->ID();
            const QString modellDetail = modellListed->DetailBezeichnung();
            // Picks the id of the record whose combo this case drives.
            const int id = QString::fromLatin1(c.combo) == QLatin1String("cbGelaende") ? ortId
                           : QString::fromLatin1(c.combo) == QLatin1String("cbPilot")  ? pilotId
                                                                                       : modellId;
            TVantorelMainDlg &w = h.Open();
            h.Dialogs().Clear(); // the first-run question of an empty logbook
            selectId(w, c.combo, id);
            c.show(w);
            auto *button = find<QToolButton>(&w, QString::fromLatin1(c.deleteButton));
            ASSERT_FALSE(button->isHidden());
            // The answer is queued before the click, so the question the click raises is answered
            // without user input.
            h.Dialogs().Answer(answer);
            button->click();
            // The button hides as soon as it is clicked, whatever the answer.
            EXPECT_TRUE(button->isHidden()); // hidden at once
            ASSERT_EQ(h.Dialogs().Questions().size(), 1u);
            EXPECT_EQ(h.Dialogs().Questions()[0].text, c.question.contains(QStringLiteral("%1"))
                                                           ? c.question.arg(modellDetail)
                                                           : c.question);
            // The question offers No as its default button and shows a warning icon.
            EXPECT_EQ(h.Dialogs().Questions()[0].defaultButton, QMessageBox::No);
            EXPECT_EQ(h.Dialogs().Questions()[0].icon, QMessageBox::Warning);
            // Waits 10 ms so the event loop can run what the answered question queued before the
            // combo is checked.
            QTest::qWait(10);
            auto *combo = find<QComboBox>(&w, QString::fromLatin1(c.combo));
            const bool deleted = answer == QMessageBox::Yes;
            // The deleted id must be gone from the combo, and the kept id must still be listed.
            EXPECT_EQ(combo->findData(id) < 0, deleted);
            // The page is shown again for the current choice.
            if (!deleted) {
                EXPECT_FALSE(button->isHidden());
            }
            Stored stored(h);
            TFTPRec ftp;
            // The last argument is passed as true. The FTP row must be found unless this case
            // deleted the site.
            const bool ftpStored = stored.facade->GetFtpDaten(ftp, ortId, true);
            EXPECT_EQ(ftpStored, !(deleted && c.combo == std::string("cbGelaende")));
            // Each deletion removes only the row of its own kind. The other two records survive in
            // every case.
            EXPECT_EQ(stored.facade->ListOrte().GetById(ortId) == nullptr,
                      deleted && c.combo == std::string("cbGelaende"));
            EXPECT_EQ(stored.facade->ListPiloten().GetById(pilotId) == nullptr,
                      deleted && c.combo == std::string("cbPilot"));
            EXPECT_EQ(stored.facade->ListFlugmodelle().GetById(modellId) == nullptr,
                      deleted && c.combo == std::string("cbModell"));
        }
    }
}

// Eva Meier starts with a stored signature, a 60×20 red PNG kept in oldPng, while Tom Schulz has
// none. The tests compare bytes against oldPng or check for emptiness.
class SignatureOnPage : public ::testing::Test {
  protected:
    void SetUp() override
    {
        meier = h.AddPilot(QStringLiteral("Meier"), QStringLiteral("Eva"));
        schulz = h.AddPilot(QStringLiteral("Schulz"), QStringLiteral("Tom"));
        TPilot *pilot = h.Seed().GetPilotById(meier);
        QImage old(60, 20, QImage::Format_ARGB32);
        old.fill(Qt::red);
        // Encodes the red image as PNG into oldPng through a QBuffer. The same bytes are saved on
        // the pilot and kept for comparison.
        QBuffer buffer(&oldPng);
        buffer.open(QIODevice::WriteOnly);
        old.save(&buffer, "PNG");
        pilot->Unterschrift = oldPng;
        h.Seed().SavePilot(*pilot);
    }

    // Opens the window on an existing pilot's page with the first-run question cleared away.
    TVantorelMainDlg &OpenOn(int pilotId)
    {
        TVantorelMainDlg &w = h.Open();
        h.Dialogs().Clear(); // the first-run question of an empty logbook
        selectId(w, "cbPilot", pilotId);
        w.ShowPilotDaten(false);
        return w;
    }

    // Closes the window and reads the signature through a new facade. A missing pilot yields a
    // marker that is neither empty nor a PNG, so it fails both kinds of check.
    QByteArray StoredSignature(int pilotId)
    {
        Stored stored(h);
        const TPilot *pilot = stored.facade->GetPilotById(pilotId);
        return pilot ? pilot->Unterschrift : QByteArray("<no pilot>");
    }

    WindowHarness h;
    int meier = -1;
    int schulz = -1;
    QByteArray oldPng;
};

TEST_F(SignatureOnPage, DrawnSignatureIsStoredAsPngOfThePadsSize)
{
    TVantorelMainDlg &w = OpenOn(meier);
    click(w, "btUnterschrift");
    EXPECT_EQ(w.ActiveTab(), w.tabUnterschrift);
    QWidget *panel = find<QWidget>(&w, QStringLiteral("PanelUnterschrift"));
    ASSERT_NE(w.Unterschrift(), nullptr);
    // The pad's bitmap size is read before drawing. The saved PNG must have the same size, not the
    // 60×20 of the old signature.
    const QSize padSize = w.Unterschrift()->Bitmap().size();
    EXPECT_GT(padSize.width(), 200);
    DrawStroke(panel);
    click(w, "btUnterschriftZurueck");
    EXPECT_EQ(w.ActiveTab(), w.tabPilot);
    click(w, "btPilotSpeichern");
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Datensatz aktualisiert!")});
    // A successful save discards the pad, so the next pilot starts without one.
    EXPECT_EQ(w.Unterschrift(), nullptr); // the pad is gone with the save

    QImage stored;
    ASSERT_TRUE(stored.loadFromData(StoredSignature(meier), "PNG"));
    EXPECT_EQ(stored.size(), padSize);
    // Counts pixels whose qGray is below 64. The old red does not count, because qGray of pure red
    // is 255*11/32 = 87. Only the drawn stroke can push the count past 100.
    int dark = 0;
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x)
            dark += qGray(stored.pixel(x, y)) < 64;
    EXPECT_GT(dark, 100);
}

// Opening the pad and returning without drawing must not replace the stored PNG; the bytes stay
// identical.
TEST_F(SignatureOnPage, ReturningWithoutDrawingKeepsTheStoredSignature)
{
    TVantorelMainDlg &w = OpenOn(meier);
    click(w, "btUnterschrift");
    click(w, "btUnterschriftZurueck");
    click(w, "btPilotSpeichern");
    EXPECT_EQ(StoredSignature(meier), oldPng);
}

TEST_F(SignatureOnPage, DeletionIsAppliedByTheNextSave)
{
    TVantorelMainDlg &w = OpenOn(meier);
    h.Dialogs().Answer(QMessageBox::Yes);
    click(w, "btDeletePilotUnterschrift");
    ASSERT_EQ(h.Dialogs().Questions().size(), 1u);
    EXPECT_EQ(h.Dialogs().Questions()[0].text, QStringLiteral("Unterschrift wirklich löschen?"));
    // Unlike the record deletions, this question defaults to Yes.
    EXPECT_EQ(h.Dialogs().Questions()[0].defaultButton, QMessageBox::Yes);
    // Lets the answered question's follow-up run before the pilot object is inspected.
    QTest::qWait(10);
    // Pending: sign-ins still copy the stored one until the save.
    EXPECT_EQ(w.PilotObj()->Unterschrift, oldPng);
    click(w, "btPilotSpeichern");
    EXPECT_TRUE(StoredSignature(meier).isEmpty());
}

// A pad drawn for Meier is dropped when Schulz's page is shown. Saving Schulz then stores no
// signature for him.
TEST_F(SignatureOnPage, PadForOnePilotIsDiscardedWhenAnotherIsShown)
{
    TVantorelMainDlg &w = OpenOn(meier);
    click(w, "btUnterschrift");
    DrawStroke(find<QWidget>(&w, QStringLiteral("PanelUnterschrift")));
    click(w, "btUnterschriftZurueck");
    selectId(w, "cbPilot", schulz);
    w.ShowPilotDaten(false);
    EXPECT_EQ(w.Unterschrift(), nullptr);
    click(w, "btPilotSpeichern");
    EXPECT_TRUE(StoredSignature(schulz).isEmpty());
}

TEST_F(SignatureOnPage, NewPilotWithDrawnSignature)
{
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.ShowPilotDaten(true);
    // The blanks around " Neu " must be trimmed, which gives the name "Neu, Nina".
    edit(w, "edPilotNachname")->setText(QStringLiteral(" Neu "));
    edit(w, "edPilotVorname")->setText(QStringLiteral("Nina"));
    find<QCheckBox>(&w, QStringLiteral("cbHatSchulungsnachweis"))->setChecked(true);
    click(w, "btUnterschrift");
    DrawStroke(find<QWidget>(&w, QStringLiteral("PanelUnterschrift")));
    click(w, "btUnterschriftZurueck");
    click(w, "btPilotSpeichern");
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Neuer Pilot gespeichert!")});
    const TPilot *pilot = w.PilotObj();
    ASSERT_NE(pilot, nullptr);
    EXPECT_EQ(pilot->GetBezeichnung(), QStringLiteral("Neu, Nina"));
    // After its first save the pilot counts as an existing record, so its delete button shows and
    // the combo selects the new id.
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("btDeletePilot"))->isHidden());
    auto *cbPilot = find<QComboBox>(&w, QStringLiteral("cbPilot"));
    EXPECT_EQ(cbPilot->currentData().toInt(), pilot->SteuererID());
    const int id = pilot->SteuererID();
    QImage stored;
    // The new pilot's stored signature must load as a PNG, which shows the drawn pad was saved
    // together with the new row.
    EXPECT_TRUE(stored.loadFromData(StoredSignature(id), "PNG"));
}
