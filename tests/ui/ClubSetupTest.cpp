// A new club sets itself up in the window: a site with its server access
// and QR code, two pilots who sign on the pad, a model; the PDF report of
// their flights carries the drawn signatures. With VANTOREL_SHOT_DIR set,
// every page is saved there as a picture along the way (run under a real X
// server to see the program's look).
#include "PageTestSupport.h"

#include "AppStyle.h"
#include "Controls.h"
#include "Unterschrift_Lib.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Does nothing unless VANTOREL_SHOT_DIR is set. Otherwise it waits 50 ms so that repaints queued
// by the preceding clicks and edits reach the window, then grabs the whole window and saves it
// there as "<name>.png".
void Shot(TVantorelMainDlg &w, const char *name)
{
    const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(50);
    w.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// A signature-like scribble: three loops and a tail.
void Sign(QWidget *panel, int seed)
{
    // Draws one drag of 61 points. x runs from 20 to width minus 40. y swings around mid-height by
    // up to a quarter of the height and drifts upward by up to an eighth. A higher seed makes more
    // swings, so each pilot's trace is different.
    const int h = panel->height();
    QPoint last(20, h / 2);
    // The press comes before the moves, so the panel receives every move with the left button
    // held.
    QTest::mousePress(panel, Qt::LeftButton, {}, last);
    for (int i = 0; i <= 60; ++i) {
        const double t = i / 60.0;
        const int x = 20 + int(t * (panel->width() - 60));
        const int y = h / 2 + int(std::sin(t * (12 + seed) * 3.14159) * h / 4) - int(t * h / 8);
        last = QPoint(x, y);
        QTest::mouseMove(panel, last);
    }
    QTest::mouseRelease(panel, Qt::LeftButton, {}, last);
}

// The number of pictures pdfimages lists in the PDF.
int PdfImageCount(const QString &pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    // Returns -1 if the tool does not finish within 20 seconds, or if it cannot be started at all.
    if (!tool.waitForFinished(20000))
        return -1;
    const QStringList lines =
        QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    int images = 0;
    // The first two output lines of "pdfimages -list" are its header and separator. Only rows
    // whose text holds " image " are counted, so rows of any other type add nothing.
    for (const QString &line : lines.mid(2))
        images += line.contains(QStringLiteral(" image "));
    return images;
}

} // namespace

TEST(ClubSetup, NewClubSetsUpItsDataAndTheReportShowsTheSignatures)
{
    // The app style is only needed for the saved pictures, so plain test runs skip it.
    if (!qEnvironmentVariableIsEmpty("VANTOREL_SHOT_DIR"))
        ApplyAppStyle(*qApp);
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    // A fixed size gives every saved picture the same dimensions.
    w.resize(480, 800);

    // The site, saved and opened for its server access.
    click(w, "btMenu");
    Shot(w, "00_menu");
    click(w, "lbMenuGelaende");
    click(w, "btAddGelaende");
    edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("Modellflugplatz Kranichwiese"));
    edit(w, "edOrtStrasse")->setText(QStringLiteral("Am Segelfeld 3"));
    edit(w, "edOrtPlz")->setText(QStringLiteral("37412"));
    edit(w, "edOrtOrt")->setText(QStringLiteral("Herzberg"));
    edit(w, "edLatitude")->setText(QStringLiteral("51,6489"));
    edit(w, "edLongitude")->setText(QStringLiteral("10.3427"));
    Shot(w, "01_gelaende_neu");
    click(w, "btGelaendeFTP");
    ASSERT_EQ(w.ActiveTab(), w.tabFTPZugangsdaten);
    // The site's id is read once the FTP tab is open. It must be non-negative, and it is reused
    // below to reopen the access data and to find the site for the flights.
    const int ortId = w.OrtId();
    ASSERT_GE(ortId, 0);
    edit(w, "edFtpServer")->setText(QStringLiteral("ftp.kranichwiese.example"));
    edit(w, "edFtpBenutzer")->setText(QStringLiteral("logbuch"));
    edit(w, "edFtpPasswort")->setText(QStringLiteral("Start-Landung-42"));
    edit(w, "edFtpPort")->setText(QStringLiteral("22"));
    edit(w, "edFtpVerzeichnis")->setText(QStringLiteral("/vantorel"));
    // Rebuilds the QR code from the fields just typed, before the picture is taken.
    click(w, "btRefreshFTPCode");
    Shot(w, "02_ftp_zugang");
    click(w, "btFtpZugangsdatenSpeichern");
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
    // Reopens the saved access data for the same site. The QR text shown afterwards must not be
    // empty.
    w.EditFtpZugangsdaten(ortId, true);
    click(w, "btShowBigFtpQrCode");
    Shot(w, "03_ftp_qr_gross");
    EXPECT_FALSE(w.FtpQrText().isEmpty());

    // Now a club site: its address is locked.
    w.ShowOrtDaten(false);
    EXPECT_FALSE(edit(w, "edOrtsbezeichnung")->isEnabled());
    Shot(w, "04_vereinsgelaende");
    click(w, "btShowBigOrtQRCode");
    Shot(w, "05_gelaende_qr");

    // Two pilots sign on the pad.
    const struct {
        const char *name;
        const char *vorname;
    } piloten[] = {{"Kranich", "Elke"}, {"Sperber", "Jonas"}};
    // Sign is called with seed++, so seed equals 1 right after the first pilot signs. Only that
    // pilot's pad and form are saved as pictures.
    int seed = 0;
    for (const auto &p : piloten) {
        w.ShowPilotDaten(true);
        edit(w, "edPilotNachname")->setText(QString::fromLatin1(p.name));
        edit(w, "edPilotVorname")->setText(QString::fromLatin1(p.vorname));
        click(w, "btUnterschrift");
        Sign(find<QWidget>(&w, QStringLiteral("PanelUnterschrift")), seed++);
        if (seed == 1)
            Shot(w, "06_unterschrift");
        click(w, "btUnterschriftZurueck");
        if (seed == 1)
            Shot(w, "07_pilot");
        click(w, "btPilotSpeichern");
        ASSERT_NE(w.PilotObj(), nullptr);
        // The saved pilot must hold the signature drawn on the pad.
        EXPECT_FALSE(w.PilotObj()->Unterschrift.isEmpty());
    }

    // A model.
    click(w, "btMenu");
    click(w, "lbMenuModell");
    click(w, "btAddNewModell");
    edit(w, "edModellBezeichnung")->setText(QStringLiteral("ASW 28"));
    // This checks the second entry of each list, so both lists need at least two items.
    find<QListWidget>(&w, QStringLiteral("lbModellTypen"))->item(1)->setCheckState(Qt::Checked);
    find<QListWidget>(&w, QStringLiteral("lbModellMotorTypen"))
        ->item(1)
        ->setCheckState(Qt::Checked);
    edit(w, "edKanal")->setText(QStringLiteral("7"));
    Shot(w, "08_modell");
    click(w, "btModellSpeichern");
    ASSERT_NE(w.ModellObj(), nullptr);
    w.ShowTab(w.tabQRScanner);
    Shot(w, "09_scanner");
    w.ShowTab(w.tabUebersicht);
    Shot(w, "10_uebersicht");

    // Their flights carry the pilots' signatures, as a sign-in copies them.
    TVantorel &v = *w.Vantorel();
    const TOrt *ort = v.ListOrte().GetById(ortId);
    ASSERT_NE(ort, nullptr);
    // hour++ in the Ende line raises the hour only after it is used. The first flight runs
    // 10:00–10:45 and the second 11:00–11:45.
    int hour = 10;
    for (const auto &pilot : v.ListPiloten()) {
        auto eintrag = std::make_unique<TVantorelEintrag>(false);
        eintrag->Pilot = pilot->GetBezeichnung();
        eintrag->SteuererID = pilot->SteuererID();
        eintrag->OrtID = ort->ID();
        eintrag->Aufstiegsort = ort->Adresse();
        eintrag->SetModellbezeichnung(QStringLiteral("ASW 28"));
        eintrag->Unterschrift = pilot->Unterschrift;
        eintrag->Start = Date() + EncodeTime(hour, 0, 0);
        eintrag->Ende = Date() + EncodeTime(hour++, 45, 0);
        TVantorelEintrag *added = v.AddEintrag(std::move(eintrag));
        ASSERT_TRUE(v.SaveEintrag(*added, false));
    }
    // Exports today's entries as a PDF. Exactly one file is expected, and on failure resultStr is
    // printed with the assertion.
    TExportEinstRec ex;
    ex.Init();
    ex.vonDatum = Date();
    ex.ExPDF = true;
    TExportResultRec result;
    v.DoExport(ex, result);
    ASSERT_EQ(result.CreatedFiles.size(), 1) << result.resultStr.toStdString();
    const QString pdf = result.CreatedFiles.first();
    // Two pictures are expected, one for each pilot's signature copied into a flight.
    EXPECT_EQ(PdfImageCount(pdf), 2);
    const QString shots = qEnvironmentVariable("VANTOREL_SHOT_DIR");
    if (!shots.isEmpty()) {
        // Renders each page of the report at 80 dpi into PNG files whose names start with
        // 11_bericht.
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), pdf,
                           QDir(shots).filePath(QStringLiteral("11_bericht"))});
    }
}
