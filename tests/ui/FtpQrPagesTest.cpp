// The server-access page, the QR page with its export and text import, and
// the scanner page on the real window.
#include "PageTestSupport.h"

#include "Controls.h"

#include "BarcodeManager.h"
#include "QRTextLib.h"
#include "SmallDisk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TFTPRec Zugang(int ortId, bool ftps = true, TDateTime gueltig = 0)
{
    TFTPRec rec;
    rec.HostName = QStringLiteral("ftp.verein.example");
    rec.UserName = QStringLiteral("verein");
    rec.Password = QStringLiteral("geheim");
    rec.Port = ftps ? QStringLiteral("21") : QStringLiteral("22");
    rec.Dir = QStringLiteral("/logbuch");
    rec.UseFTPS = ftps;
    rec.OrtId = ortId;
    rec.Gueltigkeit = gueltig;
    return rec;
}

void FillComplete(TVantorelMainDlg &w)
{
    edit(w, "edFtpServer")->setText(QStringLiteral("sftp.club.example"));
    edit(w, "edFtpBenutzer")->setText(QStringLiteral("club"));
    edit(w, "edFtpPasswort")->setText(QStringLiteral("pw#1"));
    edit(w, "edFtpPort")->setText(QStringLiteral("2222"));
    edit(w, "edFtpVerzeichnis")->setText(QStringLiteral("/in"));
}

// The text zbarimg (an independent decoder) reads from a picture file.
QString DecodeZbar(const QString &file)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    if (!zbar.waitForFinished(10000))
        return QStringLiteral("<zbarimg failed>");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

int ComboId(TVantorelMainDlg &w)
{
    return find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"))->currentData().toInt();
}

} // namespace

TEST(ServerAccessPage, GuestAccessValidTodayIsShownForTheStandard)
{
    WindowHarness h;
    TFTPRec standard = Zugang(-1);
    h.Seed().SaveFtpDaten(standard);
    TFTPRec gast = Zugang(-1, false, Now());
    h.Seed().SaveFtpDaten(gast);
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.EditFtpZugangsdaten(-1, true);
    EXPECT_EQ(w.ActiveTab(), w.tabFTPZugangsdaten);
    EXPECT_EQ(ComboId(w), -2);
    EXPECT_EQ(find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"))->currentText(),
              QStringLiteral("Gast-Zugang"));
    EXPECT_EQ(w.SelectedFtpOrt(), -2);
    EXPECT_TRUE(find<QCheckBox>(&w, QStringLiteral("cbFtpGastZugang"))->isChecked());
    EXPECT_TRUE(find<QRadioButton>(&w, QStringLiteral("rbSFTPMode"))->isChecked());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("btDeleteFTP"))->isHidden());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("btFtpZugangsdatenSpeichern"))->isHidden());
    // A stored password can not be revealed.
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("btShowPw"))->isHidden());
    EXPECT_EQ(edit(w, "edFtpPasswort")->echoMode(), QLineEdit::Password);
    edit(w, "edFtpPasswort")->clear();
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("btShowPw"))->isHidden());
    click(w, "btShowPw");
    EXPECT_EQ(edit(w, "edFtpPasswort")->echoMode(), QLineEdit::Normal);
}

// Select all, Delete, reveal, Ctrl+Z: the stored password must not come
// back in clear text, whichever key empties the field.
TEST(ServerAccessPage, StoredPasswordCannotBeUndoneIntoView)
{
    WindowHarness h;
    TFTPRec standard = Zugang(-1);
    h.Seed().SaveFtpDaten(standard);
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    for (const Qt::Key emptying : {Qt::Key_Delete, Qt::Key_Backspace}) {
        SCOPED_TRACE(emptying == Qt::Key_Delete ? "Delete" : "Backspace");
        w.EditFtpZugangsdaten(-1, true);
        QLineEdit *passwort = edit(w, "edFtpPasswort");
        ASSERT_EQ(passwort->text(), QStringLiteral("geheim"));
        EXPECT_FALSE(passwort->isUndoAvailable()) << "a loaded password is no edit";
        auto *reveal = find<QToolButton>(&w, QStringLiteral("btShowPw"));
        ASSERT_TRUE(reveal->isHidden());

        QTest::keyClick(passwort, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(passwort, emptying);
        ASSERT_TRUE(passwort->text().isEmpty());
        ASSERT_FALSE(reveal->isHidden());
        QTest::mouseClick(reveal, Qt::LeftButton);
        ASSERT_EQ(passwort->echoMode(), QLineEdit::Normal);
        QTest::keyClick(passwort, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(passwort->text().isEmpty()) << passwort->text().toStdString();
        // Undo from the edit's own menu is the same history.
        passwort->undo();
        EXPECT_TRUE(passwort->text().isEmpty()) << passwort->text().toStdString();

        // What the user types into the emptied field is theirs to undo.
        QTest::keyClicks(passwort, QStringLiteral("neu"));
        EXPECT_EQ(passwort->text(), QStringLiteral("neu"));
        QTest::keyClick(passwort, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_NE(passwort->text(), QStringLiteral("geheim"));
        QTest::keyClick(passwort, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(passwort->text().contains(QStringLiteral("geheim")));
    }
}

TEST(ServerAccessPage, ProtocolSwitchChangesOnlyTheDefaultPorts)
{
    struct Case {
        const char *port;
        const char *first;
        const char *afterFirst;
        const char *second;
        const char *afterSecond;
    };
    const Case cases[] = {
        {"21", "rbSFTPMode", "22", "rbFTPSMode", "21"},
        {"22", "rbFTPSMode", "21", "rbSFTPMode", "22"},
        {"2222", "rbSFTPMode", "2222", "rbFTPSMode", "2222"},
        {"2222", "rbFTPSMode", "2222", "rbSFTPMode", "2222"},
    };
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.EditFtpZugangsdaten(-1, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.first);
        edit(w, "edFtpPort")->setText(QString::fromLatin1(c.port));
        click(w, c.first);
        EXPECT_EQ(edit(w, "edFtpPort")->text(), QString::fromLatin1(c.afterFirst));
        click(w, c.second);
        EXPECT_EQ(edit(w, "edFtpPort")->text(), QString::fromLatin1(c.afterSecond));
    }
}

TEST(ServerAccessPage, IncompleteAccessIsNotStored)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.EditFtpZugangsdaten(-1, true);
    // Only "/" and "22" are there: host, user and password are missing.
    EXPECT_EQ(edit(w, "edFtpPort")->text(), QString());
    FillComplete(w);
    edit(w, "edFtpBenutzer")->clear();
    click(w, "btFtpZugangsdatenSpeichern");
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("FTP Daten unvollständig!")});
    EXPECT_EQ(w.ActiveTab(), w.tabFTPZugangsdaten);
    EXPECT_TRUE(w.FtpQrText().isEmpty());
    TFTPRec rec;
    EXPECT_FALSE(w.Vantorel()->GetFtpDaten(rec, -1, false));
}

TEST(ServerAccessPage, SavedAccessIsStoredAndItsCodeShown)
{
    WindowHarness h;
    const int ort = h.AddOrt(QStringLiteral("Vereinsplatz"));
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.EditFtpZugangsdaten(ort, true);
    EXPECT_EQ(ComboId(w), ort);
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("btDeleteFTP"))->isHidden());
    FillComplete(w);
    click(w, "btFtpZugangsdatenSpeichern");
    EXPECT_TRUE(h.Dialogs().Messages().isEmpty());
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);

    TFTPRec rec;
    ASSERT_TRUE(w.Vantorel()->GetFtpDaten(rec, ort, true));
    EXPECT_EQ(rec.HostName, QStringLiteral("sftp.club.example"));
    EXPECT_EQ(rec.Password, QStringLiteral("pw#1"));
    EXPECT_EQ(rec.Port, QStringLiteral("2222"));
    EXPECT_FALSE(rec.UseFTPS);
    TFTPRec standard;
    EXPECT_FALSE(w.Vantorel()->GetFtpDaten(standard, -1, true));

    // The code is the scrambled clear text with the site part.
    ASSERT_TRUE(w.FtpQrText().startsWith(QStringLiteral("QXV_FtpQR#")));
    const QString clear = ScrambleText(w.FtpQrText().mid(10), kFtpQrScrambleKey);
    EXPECT_TRUE(
        clear.startsWith(QStringLiteral("sftp.club.example;club;pw#1;2222;/in;0;F;Vereinsplatz;")));
    // The small bitmap (one pixel per module) decodes to that text.
    const QImage bitmap = w.FtpQrCode().scaled(w.FtpQrCode().size() * 4);
    EXPECT_EQ(ReadQRText(bitmap), w.FtpQrText());
    // And so does the box on the page, drawn without smoothing.
    w.EditFtpZugangsdaten(ort, true);
    QWidget *box = find<QWidget>(&w, QStringLiteral("FtpDatenQR"));
    ASSERT_GT(box->width(), 100);
    EXPECT_EQ(ReadQRText(box->grab().toImage()), w.FtpQrText());
    EXPECT_FALSE(find<QWidget>(&w, QStringLiteral("btDeleteFTP"))->isHidden());
}

TEST(ServerAccessPage, GuestBoxHidesSaveExceptForTheGuestEntry)
{
    WindowHarness h;
    const int ort = h.AddOrt(QStringLiteral("Vereinsplatz"));
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.EditFtpZugangsdaten(ort, true);
    auto *gast = find<QCheckBox>(&w, QStringLiteral("cbFtpGastZugang"));
    auto *save = find<QWidget>(&w, QStringLiteral("btFtpZugangsdatenSpeichern"));
    gast->setChecked(true);
    EXPECT_TRUE(save->isHidden());
    gast->setChecked(false);
    EXPECT_FALSE(save->isHidden());

    // Saving with the guest entry selected but the box unticked stores a
    // guest access valid today.
    auto *combo = find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"));
    combo->setCurrentIndex(combo->findData(-2));
    EXPECT_EQ(w.SelectedFtpOrt(), -2);
    FillComplete(w);
    EXPECT_FALSE(gast->isChecked());
    click(w, "btFtpZugangsdatenSpeichern");
    TFTPRec rec;
    ASSERT_TRUE(w.Vantorel()->GetFtpDaten(rec, -1, false));
    EXPECT_TRUE(rec.istGastZugang());
    EXPECT_EQ(rec.OrtId, -2);
}

TEST(ServerAccessPage, FromTheSitePageTheChoiceIsLockedUntilDeleted)
{
    WindowHarness h;
    const int ort = h.AddOrt(QStringLiteral("Vereinsplatz"));
    TFTPRec row = Zugang(ort);
    h.Seed().SaveFtpDaten(row);
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    auto *cbGelaende = find<QComboBox>(&w, QStringLiteral("cbGelaende"));
    cbGelaende->setCurrentIndex(cbGelaende->findData(ort));
    w.ShowOrtDaten(false);
    click(w, "btGelaendeFTP");
    EXPECT_EQ(w.ActiveTab(), w.tabFTPZugangsdaten);
    auto *combo = find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"));
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(ComboId(w), ort);
    EXPECT_EQ(edit(w, "edFtpServer")->text(), QStringLiteral("ftp.verein.example"));
    EXPECT_TRUE(find<QRadioButton>(&w, QStringLiteral("rbFTPSMode"))->isChecked());
    click(w, "btDeleteFTP");
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(edit(w, "edFtpServer")->text().isEmpty());
    EXPECT_FALSE(w.Vantorel()->HatGelaendeFTPDaten(ort));
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("btDeleteFTP"))->isHidden());
}

TEST(ServerAccessPage, NewSiteIsSavedBeforeItsAccessOpens)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.ShowOrtDaten(true);
    edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("Neuer Platz"));
    click(w, "btGelaendeFTP");
    ASSERT_NE(w.OrtObj(), nullptr);
    EXPECT_EQ(w.ActiveTab(), w.tabFTPZugangsdaten);
    EXPECT_EQ(ComboId(w), w.OrtId());
    EXPECT_FALSE(find<QComboBox>(&w, QStringLiteral("cbFtpGelaende"))->isEnabled());
}

TEST(QRPage, SiteCodeIsExportedOwnerOnlyAndReadsBack)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.ShowOrtDaten(true);
    edit(w, "edOrtsbezeichnung")->setText(QStringLiteral(" Wiese "));
    edit(w, "edOrtOrt")->setText(QStringLiteral("Hausen"));
    edit(w, "edLatitude")->setText(QStringLiteral("52,5"));
    edit(w, "edLongitude")->setText(QStringLiteral("9.75"));
    click(w, "btShowBigOrtQRCode");
    EXPECT_EQ(w.ActiveTab(), w.tabFtpQrCode);
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbBigQrCodeCaption"))->text(),
              QStringLiteral("Gelände QR-Code"));
    ASSERT_NE(w.OrtObj(), nullptr); // saved first
    const QString text = QStringLiteral("Gelaende#Wiese;;;Hausen;52,5;9.75;");
    EXPECT_EQ(ReadQRText(find<QLabel>(&w, QStringLiteral("ImageBigFtpCode"))->pixmap().toImage()),
              text);

    click(w, "btFtpQrExport");
    EXPECT_EQ(w.ActiveTab(), w.tabUebersicht);
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{QStringLiteral("Qr-Code wurde exportiert.")});
    const QString png = w.Vantorel()->ExportPath() + QStringLiteral("/Gelaende_QRCode.png");
    const QString txt = w.Vantorel()->ExportPath() + QStringLiteral("/Gelaende_QRCode.txt");
    // Read and write for the owner, nothing for group and others.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadUser | QFileDevice::WriteUser;
    for (const QString &file : {png, txt}) {
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_EQ(QFile::permissions(file) & 0x0FFF, ownerOnly) << file.toStdString();
    }
    EXPECT_EQ(DecodeZbar(png), text);
    EXPECT_EQ(ReadTestFile(txt), QByteArray("\xEF\xBB\xBF") + text.toUtf8() + "\r\n");

    // A site text file is not imported that way.
    h.Dialogs().AnswerChoice(txt);
    click(w, "btFtpQrTextImport");
    QTest::qWait(10);
    EXPECT_EQ(h.Dialogs().Messages().last(),
              QStringLiteral("Unbekannte Datei, Vorgang abgebrochen!"));
}

// On a full disk the site's code finds no room: the user is told why, not
// that it was exported; the page stays, and the files of an earlier export
// keep their bytes.
TEST(QRPage, AnExportOnAFullDiskSaysWhyAndKeepsTheEarlierFiles)
{
    WindowHarness h;
    TSmallDisk disk(h.Folder());
    ASSERT_TRUE(disk.IsMounted()) << disk.Error().toStdString();
    TVantorelMainDlg &w = h.Open();
    w.ShowOrtDaten(true);
    edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("Wiese"));
    click(w, "btShowBigOrtQRCode");
    ASSERT_EQ(w.ActiveTab(), w.tabFtpQrCode);
    const QString png = w.Vantorel()->ExportPath() + QStringLiteral("/Gelaende_QRCode.png");
    QImage earlier(21, 21, QImage::Format_RGB32);
    earlier.fill(Qt::white);
    w.Vantorel()->ExportFtpQrCode(earlier, QStringLiteral("Gelaende#Alt;;;;;;"), false,
                                  QStringLiteral("Gelaende_QRCode.png"));
    ASSERT_TRUE(disk.Fill()) << disk.Error().toStdString();
    const auto before = disk.Snapshot();
    h.Dialogs().Clear();

    click(w, "btFtpQrExport");
    EXPECT_EQ(h.Dialogs().Messages(),
              QStringList{png + QStringLiteral(": ") + qt_error_string(ENOSPC)});
    EXPECT_EQ(w.ActiveTab(), w.tabFtpQrCode);
    EXPECT_EQ(disk.Snapshot(), before);
}

// A field holding the separator (or a line break) would split the code where
// it is read: no code is shown, the message names the field, and the site
// page saves nothing.
TEST(QRPage, FieldsTheCodeCannotCarryGiveNoCode)
{
    const auto refusal = [](const QString &feld) {
        return QStringLiteral(
                   "Der QR-Code kann nicht erstellt werden: Das Feld \"%1\" enthält \";\" "
                   "oder einen Zeilenumbruch.")
            .arg(feld);
    };
    WindowHarness h;
    const int ort = h.AddOrt(QStringLiteral("Vereinsplatz"));
    const int ortMitTrenner = h.AddOrt(QStringLiteral("Platz; Nord"));
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear();

    // The site code from the site page.
    w.ShowOrtDaten(true);
    edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("Wiese; Süd"));
    click(w, "btShowBigOrtQRCode");
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{refusal(QStringLiteral("Bezeichnung"))});
    EXPECT_EQ(w.ActiveTab(), w.tabOrt);
    EXPECT_EQ(w.OrtObj(), nullptr) << "nothing is saved";
    EXPECT_EQ(w.Vantorel()->ListOrte().Count(), 2);
    edit(w, "edOrtsbezeichnung")->setText(QStringLiteral("Wiese"));
    edit(w, "edOrtStrasse")->setText(QStringLiteral("Weg\n1"));
    h.Dialogs().Clear();
    click(w, "btShowBigOrtQRCode");
    EXPECT_EQ(h.Dialogs().Messages(), QStringList{refusal(QStringLiteral("Straße"))});
    EXPECT_EQ(w.ActiveTab(), w.tabOrt);

    // The server-access code: its own fields, and the fields of its site.
    struct Case {
        const char *name;
        int ort;
        const char *passwort;
        QString feld;
    };
    const Case cases[] = {
        {"password", ort, "ab;cd", QStringLiteral("FTP Passwort")},
        {"site name", ortMitTrenner, "geheim", QStringLiteral("Gelände: Bezeichnung")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.EditFtpZugangsdaten(c.ort, true);
        FillComplete(w);
        edit(w, "edFtpPasswort")->setText(QString::fromUtf8(c.passwort));
        h.Dialogs().Clear();
        click(w, "btShowBigFtpQrCode");
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{refusal(c.feld)});
        EXPECT_EQ(w.ActiveTab(), w.tabFTPZugangsdaten) << "no code is shown to export";
        EXPECT_TRUE(w.FtpQrText().isEmpty());
        EXPECT_TRUE(ReadQRText(w.FtpQrCode().scaled(w.FtpQrCode().size() * 4)).isEmpty());
        h.Dialogs().Clear();
        click(w, "btRefreshFTPCode");
        EXPECT_EQ(h.Dialogs().Messages(), QStringList{refusal(c.feld)});
        EXPECT_TRUE(w.FtpQrText().isEmpty());
        // Storing the access itself is no code: it is stored, without a word.
        h.Dialogs().Clear();
        click(w, "btFtpZugangsdatenSpeichern");
        EXPECT_TRUE(h.Dialogs().Messages().isEmpty());
        EXPECT_TRUE(w.Vantorel()->HatGelaendeFTPDaten(c.ort));
    }
    EXPECT_TRUE(QDir(w.Vantorel()->ExportPath()).entryList(QDir::Files).isEmpty())
        << "nothing is exported";
}

TEST(QRPage, ServerAccessCodeExportsAndImportsBack)
{
    WindowHarness h;
    const int ort = h.AddOrt(QStringLiteral("Vereinsplatz"));
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.EditFtpZugangsdaten(ort, true);
    FillComplete(w);
    click(w, "btFtpZugangsdatenSpeichern");
    w.EditFtpZugangsdaten(ort, true);
    click(w, "btShowBigFtpQrCode");
    EXPECT_EQ(w.ActiveTab(), w.tabFtpQrCode);
    EXPECT_EQ(find<QLabel>(&w, QStringLiteral("lbBigQrCodeCaption"))->text(),
              QStringLiteral("Server FTP QR-Code"));
    const QString text = w.FtpQrText();
    EXPECT_EQ(ReadQRText(find<QLabel>(&w, QStringLiteral("ImageBigFtpCode"))->pixmap().toImage()),
              text);
    click(w, "btFtpQrExport");
    const QString png = w.Vantorel()->ExportPath() + QStringLiteral("/QLV_FTP_Qr_Code.png");
    const QString txt = w.Vantorel()->ExportPath() + QStringLiteral("/QLV_FTP_Qr_Code.txt");
    EXPECT_EQ(DecodeZbar(png), text);
    EXPECT_EQ(QFile::permissions(txt) & 0x0FFF, QFileDevice::ReadUser | QFileDevice::WriteUser);

    // The stored access is lost; the text file brings it back.
    w.Vantorel()->DeleteFTPdatenByOrtId(ort);
    h.Dialogs().AnswerChoice(txt);
    click(w, "btFtpQrTextImport");
    ASSERT_TRUE(waitUntil([&] { return w.Vantorel()->HatGelaendeFTPDaten(ort); }))
        << h.Dialogs().Messages().join(u'|').toStdString();
    EXPECT_TRUE(w.FtpQrDataOk());
    EXPECT_EQ(w.ActiveTab(), w.tabFTPZugangsdaten);
    EXPECT_EQ(ComboId(w), ort);
    EXPECT_EQ(edit(w, "edFtpServer")->text(), QStringLiteral("sftp.club.example"));
    // The password never reaches a message.
    for (const QString &message : h.Dialogs().Messages())
        EXPECT_FALSE(message.contains(QStringLiteral("pw#1")));
}

TEST(Scanner, ScannerPageHandsAReadSiteToTheDispatcherAndReturns)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    // This machine has no camera: the scan button stays hidden.
    EXPECT_EQ(find<QWidget>(&w, QStringLiteral("btScanQR"))->isHidden(),
              !TBarcodeManager::CanUseScanner());
    w.ShowOrtDaten(true);
    QMetaObject::invokeMethod(find<QToolButton>(&w, QStringLiteral("btScanQR")), "click");
    EXPECT_EQ(w.ActiveTab(), w.tabQRScanner);
    auto *status = find<QLabel>(&w, QStringLiteral("lbScanInfo"));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Starte Scanner")) ||
                status->text().startsWith(QStringLiteral("Kamera konnte nicht gestartet werden!")));
    QTest::qWait(10);
    if (!TBarcodeManager::CanUseScanner()) {
        EXPECT_TRUE(
            status->text().startsWith(QStringLiteral("Kamera konnte nicht gestartet werden!")));
        EXPECT_FALSE(w.QRScanner()->IsScanning());
    }

    // The scanner's result: the window returns to where the scan started
    // and the dispatcher stores the site.
    const QString text = QStringLiteral("Gelaende#Flugplatz Nord;;;Hausen;52.5;9.75;");
    w.HandleQRCode(text);
    EXPECT_EQ(w.ActiveTab(), w.tabOrt); // back where the scan started
    EXPECT_EQ(h.Dialogs().Messages(),
              QStringList{QStringLiteral("Neues Gelände wurde eingelesen!")});
    auto *cbGelaende = find<QComboBox>(&w, QStringLiteral("cbGelaende"));
    EXPECT_GE(cbGelaende->findText(QStringLiteral("Flugplatz Nord"), Qt::MatchStartsWith), 0);
}

TEST(Scanner, LeavingTheScannerPageShowsTheScanButtonAgain)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question of an empty logbook
    w.ShowTab(w.tabQRScanner);
    EXPECT_TRUE(find<QWidget>(&w, QStringLiteral("btScanQR"))->isHidden());
    w.ShowTab(w.tabUebersicht);
    EXPECT_FALSE(w.QRScanner()->IsScanning());
    EXPECT_EQ(find<QWidget>(&w, QStringLiteral("btScanQR"))->isHidden(),
              !TBarcodeManager::CanUseScanner());
}
