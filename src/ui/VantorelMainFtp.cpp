// The server-access page: the access of the standard, of one site or the
// guest access of today, with its QR code.
#include "VantorelMain.h"

#include "BarcodeManager.h"
#include "Controls.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "PageWidgets.h"
#include "QRTextLib.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Combo item data that marks the guest-access entry. It stays apart from -1, which
// SelectedFtpGelaendeId returns when nothing is selected, and from site ids, which CreateFtpQrCode
// tells by being above zero.
constexpr int kGastOrtId = -2;

// Draws the QR bitmap (one pixel per module) stretched into the largest
// square that fits, centred at the top, without smoothing: the modules stay
// sharp-edged.
class TQrPaintBox : public QWidget {
  public:
    TQrPaintBox(const QImage &bitmap, QWidget *parent) : QWidget(parent), fBitmap(bitmap) {}

  protected:
    void paintEvent(QPaintEvent *) override
    {
        const int side = qMin(width(), height());
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The square is centred horizontally and pinned to the top. For a 300x180 box, side is 180
        // and x is (300-180)/2 = 60, so the code fills the rectangle (60, 0, 180, 180).
        painter.drawImage(QRect((width() - side) / 2, 0, side, side), fBitmap);
    }

  private:
    // A reference, not a copy. The page passes fFtpQrCode, which CreateFtpQrCode rebuilds in place
    // before calling update(), so the image must outlive this widget.
    const QImage &fBitmap;
};

} // namespace

// Builds the page in three parts: form rows 0 to 7 in a grid, then the QR row, then Save and
// Delete. After that it wires each control to its handler through guarded, once every widget the
// handlers touch exists.
void TVantorelMainDlg::BuildTabFTPZugangsdaten()
{
    tabFTPZugangsdaten =
        AddPage(QStringLiteral("tabFTPZugangsdaten"), QStringLiteral("FTP Zugangsdaten"));
    auto *layout = new QVBoxLayout(tabFTPZugangsdaten); // owned by the page
    auto *title = PageTitle(QStringLiteral("lbTxtFtpZugangsdaten"),
                            QStringLiteral("Server FTP Zugangsdaten"), tabFTPZugangsdaten);
    auto *grid = new QGridLayout; // owned by the page's layout
    auto *gelaende = new QLabel(QStringLiteral("Gelände:"), tabFTPZugangsdaten);
    gelaende->setObjectName(QStringLiteral("lbTxtFtpGelaende"));
    cbFtpGelaende = new QComboBox(tabFTPZugangsdaten);
    cbFtpGelaende->setObjectName(QStringLiteral("cbFtpGelaende"));
    cbFtpGelaende->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbFtpGelaende->setToolTip(QStringLiteral("Modellfluggelände auf dem man sich gerade befindet"));
    grid->addWidget(gelaende, 0, 0);
    grid->addWidget(cbFtpGelaende, 0, 1, 1, 2);
    // The edits take the full width; only the password shares its row, with
    // the reveal button in column 2.
    edFtpServer = AddLabelledEdit(grid, 1, QStringLiteral("FTP Server:"),
                                  QStringLiteral("edFtpServer"), tabFTPZugangsdaten, 2);
    edFtpBenutzer = AddLabelledEdit(grid, 2, QStringLiteral("FTP Benutzer:"),
                                    QStringLiteral("edFtpBenutzer"), tabFTPZugangsdaten, 2);
    edFtpPasswort = AddLabelledEdit(grid, 3, QStringLiteral("FTP Passwort:"),
                                    QStringLiteral("edFtpPasswort"), tabFTPZugangsdaten);
    edFtpPasswort->setEchoMode(QLineEdit::Password);
    btShowPw = new QToolButton(tabFTPZugangsdaten);
    btShowPw->setObjectName(QStringLiteral("btShowPw"));
    btShowPw->setText(QStringLiteral("zeigen"));
    btShowPw->setToolTip(QStringLiteral("Passwort anzeigen"));
    btShowPw->setMinimumSize(48, 44);
    grid->addWidget(btShowPw, 3, 2);
    edFtpPort = AddLabelledEdit(grid, 4, QStringLiteral("FTP Port:"), QStringLiteral("edFtpPort"),
                                tabFTPZugangsdaten, 2);
    // The default port fits SFTP, which is checked below; FTPModeChange later swaps between 22 and
    // 21.
    edFtpPort->setText(QStringLiteral("22"));
    edFtpPort->setInputMethodHints(Qt::ImhDigitsOnly);
    edFtpVerzeichnis = AddLabelledEdit(grid, 5, QStringLiteral("FTP Verzeichnis:"),
                                       QStringLiteral("edFtpVerzeichnis"), tabFTPZugangsdaten, 2);
    edFtpVerzeichnis->setText(QStringLiteral("/"));
    rbSFTPMode = new QRadioButton(QStringLiteral("SFTP"), tabFTPZugangsdaten);
    rbSFTPMode->setObjectName(QStringLiteral("rbSFTPMode"));
    rbFTPSMode = new QRadioButton(QStringLiteral("FTPS"), tabFTPZugangsdaten);
    rbFTPSMode->setObjectName(QStringLiteral("rbFTPSMode"));
    rbSFTPMode->setChecked(true);
    // The group makes the two mode buttons mutually exclusive.
    auto *modes = new QButtonGroup(tabFTPZugangsdaten); // owned by the page
    modes->addButton(rbSFTPMode);
    modes->addButton(rbFTPSMode);
    auto *modeRow = new QHBoxLayout; // owned by the grid
    modeRow->addWidget(rbSFTPMode);
    modeRow->addWidget(rbFTPSMode);
    modeRow->addStretch(1);
    grid->addLayout(modeRow, 6, 1, 1, 2);
    auto *gast = new QLabel(QStringLiteral("für Gastpiloten:"), tabFTPZugangsdaten);
    gast->setObjectName(QStringLiteral("lbTxtFtpGastZugang"));
    cbFtpGastZugang = new QCheckBox(QStringLiteral("nur Heute gültig"), tabFTPZugangsdaten);
    cbFtpGastZugang->setObjectName(QStringLiteral("cbFtpGastZugang"));
    // Blue is the unchecked colour that cbFtpGastZugangChange also sets; a checked box turns red.
    cbFtpGastZugang->setStyleSheet(QStringLiteral("color: #0000FF;"));
    grid->addWidget(gast, 7, 0);
    grid->addWidget(cbFtpGastZugang, 7, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    // The box gets the member image by reference, so every later CreateFtpQrCode shows up here
    // without re-wiring.
    FtpDatenQR = new TQrPaintBox(fFtpQrCode, tabFTPZugangsdaten);
    FtpDatenQR->setObjectName(QStringLiteral("FtpDatenQR"));
    FtpDatenQR->setMinimumSize(180, 180);
    btRefreshFTPCode = NamedButton(QStringLiteral("btRefreshFTPCode"),
                                   QStringLiteral("neu erzeugen"), tabFTPZugangsdaten);
    btShowBigFtpQrCode = NamedButton(QStringLiteral("btShowBigFtpQrCode"),
                                     QStringLiteral("QR Anzeigen"), tabFTPZugangsdaten);
    auto *qrButtons = new QVBoxLayout; // owned by the QR row
    qrButtons->addStretch(1);
    qrButtons->addWidget(btRefreshFTPCode);
    qrButtons->addWidget(btShowBigFtpQrCode);
    auto *qrRow = new QHBoxLayout; // owned by the page's layout
    qrRow->addWidget(FtpDatenQR, 1);
    qrRow->addLayout(qrButtons);
    btDeleteFTP = NamedButton(QStringLiteral("btDeleteFTP"), QStringLiteral("FTP-Zugang löschen"),
                              tabFTPZugangsdaten, QStringLiteral("ButtonStyleRot"));
    btFtpZugangsdatenSpeichern =
        NamedButton(QStringLiteral("btFtpZugangsdatenSpeichern"), QStringLiteral("Speichern"),
                    tabFTPZugangsdaten, QStringLiteral("btEintragSpeichernStyle1"));
    layout->addWidget(title);
    layout->addLayout(grid);
    // The stretch factor gives the QR row all spare height, so the square grows with the page.
    layout->addLayout(qrRow, 1);
    layout->addWidget(btFtpZugangsdatenSpeichern);
    layout->addWidget(btDeleteFTP);

    // currentIndexChanged also fires on programmatic changes, which is why EditFtpZugangsdaten
    // blocks the combo's signals while it selects an entry.
    connect(cbFtpGelaende, &QComboBox::currentIndexChanged, this,
            guarded([this] { cbFtpGelaendeChange(); }));
    // clicked fires only for user clicks, not for setChecked, so the load path calls FTPModeChange
    // itself.
    connect(rbSFTPMode, &QRadioButton::clicked, this,
            guarded([this] { FTPModeChange(rbSFTPMode); }));
    connect(rbFTPSMode, &QRadioButton::clicked, this,
            guarded([this] { FTPModeChange(rbFTPSMode); }));
    // toggled also fires on setChecked, so loading blocks it and then calls cbFtpGastZugangChange
    // directly.
    connect(cbFtpGastZugang, &QCheckBox::toggled, this,
            guarded([this] { cbFtpGastZugangChange(); }));
    // textChanged also fires on setText, so the loaded password is set under a signal blocker.
    connect(edFtpPasswort, &QLineEdit::textChanged, this,
            guarded([this] { edFtpPasswortChange(); }));
    connect(btShowPw, &QToolButton::clicked, this, guarded([this] { btShowPwClick(); }));
    connect(btRefreshFTPCode, &QPushButton::clicked, this,
            guarded([this] { btRefreshFTPCodeClick(); }));
    connect(btDeleteFTP, &QPushButton::clicked, this, guarded([this] { btDeleteFTPClick(); }));
    connect(btFtpZugangsdatenSpeichern, &QPushButton::clicked, this,
            guarded([this] { btFtpZugangsdatenSpeichernClick(); }));
    connect(btShowBigFtpQrCode, &QPushButton::clicked, this,
            guarded([this] { btShowBigFtpQrCodeClick(); }));
}

void TVantorelMainDlg::TabFTPZugangsdatenShown()
{
}

int TVantorelMainDlg::SelectedFtpGelaendeId() const
{
    // Returns the current item's data as an int, or -1 with no current index. The guest entry
    // yields kGastOrtId, -2.
    return cbFtpGelaende->currentIndex() >= 0 ? cbFtpGelaende->currentData().toInt() : -1;
}

// Loads the stored access for OrtId into the form with every change signal blocked. It then runs
// the dependent updates explicitly and in order: port and mode, reveal button, guest state and
// Save button, Delete button, the tab, and finally the QR code.
void TVantorelMainDlg::EditFtpZugangsdaten(int OrtId, bool AllowChange)
{
    TFTPRec rec;
    fVantorel->GetFtpDaten(rec, OrtId, OrtId != -1);
    // A stored guest access is shown under the guest entry rather than under the site that was
    // asked for.
    if (rec.istGastZugang())
        OrtId = kGastOrtId;

    // Selecting the entry here is no change by the user.
    {
        const QSignalBlocker blocker(cbFtpGelaende);
        // If OrtId has no combo entry, the combo keeps its previous index but fSelectedFtpOrt
        // stays at -1.
        fSelectedFtpOrt = -1;
        const int index = cbFtpGelaende->findData(OrtId);
        if (index >= 0) {
            cbFtpGelaende->setCurrentIndex(index);
            fSelectedFtpOrt = OrtId;
        }
    }
    // When AllowChange is false, as from btGelaendeFTPClick, the form is tied to the given site.
    cbFtpGelaende->setEnabled(AllowChange);

    edFtpServer->setText(rec.HostName);
    edFtpBenutzer->setText(rec.UserName);
    {
        // Setting the text clears the undo history: a loaded password is
        // never in it.
        const QSignalBlocker blocker(edFtpPasswort);
        edFtpPasswort->setText(rec.Password);
    }
    edFtpPort->setText(rec.Port);
    edFtpVerzeichnis->setText(rec.Dir);
    {
        const QSignalBlocker sftp(rbSFTPMode);
        const QSignalBlocker ftps(rbFTPSMode);
        (rec.UseFTPS ? rbFTPSMode : rbSFTPMode)->setChecked(true);
    }
    // This adapts the port to the loaded mode, e.g. a stored FTPS access with port "22" is shown
    // as "21", and rebuilds the QR code.
    FTPModeChange(rec.UseFTPS ? rbFTPSMode : rbSFTPMode);
    // A stored password can never be revealed: the button shows only once
    // the field has been emptied.
    btShowPw->setVisible(edFtpPasswort->text().isEmpty());
    // Each load hides the password again, so a reveal never carries over to another entry.
    edFtpPasswort->setEchoMode(QLineEdit::Password);
    {
        const QSignalBlocker blocker(cbFtpGastZugang);
        cbFtpGastZugang->setChecked(rec.istGastZugang());
    }
    // Called by hand because the toggled signal was blocked; it sets the colour, the Save button's
    // visibility and the QR code.
    cbFtpGastZugangChange();
    // Delete is offered for the guest access or for a stored record, i.e. one whose ID is not -1.
    btDeleteFTP->setVisible(cbFtpGastZugang->isChecked() || rec.ID != -1);
    ShowTab(tabFTPZugangsdaten);
    // The rebuild inside FTPModeChange ran before the guest box was set; this last one sees the
    // finished form.
    CreateFtpQrCode(true);
}

void TVantorelMainDlg::cbFtpGelaendeChange()
{
    // Index changes before fIsInit, without a selection, or while another page is showing are
    // ignored. A choice on this page reloads the form for the new entry, with changes allowed.
    if (fIsInit && cbFtpGelaende->currentIndex() >= 0 && ActiveTab() == tabFTPZugangsdaten)
        EditFtpZugangsdaten(SelectedFtpGelaendeId(), true);
}

void TVantorelMainDlg::FTPModeChange(QRadioButton *button)
{
    // Only the other mode's standard port is replaced. A custom port such as 2222 stays when the
    // mode switches.
    if (button == rbSFTPMode && edFtpPort->text() == QLatin1String("21"))
        edFtpPort->setText(QStringLiteral("22"));
    else if (button == rbFTPSMode && edFtpPort->text() == QLatin1String("22"))
        edFtpPort->setText(QStringLiteral("21"));
    CreateFtpQrCode(true);
}

void TVantorelMainDlg::cbFtpGastZugangChange()
{
    CreateFtpQrCode(true);
    const bool gast = cbFtpGastZugang->isChecked();
    cbFtpGastZugang->setStyleSheet(gast ? QStringLiteral("color: #FF0000;")
                                        : QStringLiteral("color: #0000FF;"));
    // Guest access can only be saved from the guest entry. With site 5 selected and the box
    // checked, Save is hidden; on the guest entry (-2) it shows.
    btFtpZugangsdatenSpeichern->setVisible(!gast || SelectedFtpGelaendeId() == kGastOrtId);
}

void TVantorelMainDlg::edFtpPasswortChange()
{
    // Text that is not empty leaves the reveal button as it is; only emptying the field makes it
    // appear.
    if (!edFtpPasswort->text().isEmpty())
        return;
    // The field is empty and may now be revealed: what it held before must
    // not come back through undo, so its history goes with it.
    {
        const QSignalBlocker blocker(edFtpPasswort);
        edFtpPasswort->setText(QString()); // clears the undo history
    }
    btShowPw->show();
}

void TVantorelMainDlg::btShowPwClick()
{
    // Toggles between hidden and plain text, then returns focus to the field so typing continues
    // there.
    edFtpPasswort->setEchoMode(
        edFtpPasswort->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
    edFtpPasswort->setFocus();
}

// Fills rec from the form on top of Init's defaults and returns rec.isValid(). CreateFtpQrCode
// ignores the result and relies on the field check instead.
bool TVantorelMainDlg::CheckFtpZugangsdatenOK(TFTPRec &rec) const
{
    rec.Init();
    rec.OrtId = SelectedFtpGelaendeId();
    rec.HostName = edFtpServer->text();
    rec.UserName = edFtpBenutzer->text();
    rec.Password = edFtpPasswort->text();
    rec.Port = edFtpPort->text();
    rec.Dir = edFtpVerzeichnis->text();
    rec.UseFTPS = rbFTPSMode->isChecked();
    // Guest access, by checkbox or by the guest entry, is stamped with the current time as its
    // validity.
    if (cbFtpGastZugang->isChecked() || rec.OrtId == kGastOrtId)
        rec.Gueltigkeit = Now();
    return rec.isValid();
}

void TVantorelMainDlg::btFtpZugangsdatenSpeichernClick()
{
    TFTPRec rec;
    const bool ok = CheckFtpZugangsdatenOK(rec);
    // An incomplete form is not saved; the page stays open with a toast.
    if (!ok) {
        ShowMessageToast(TranslateStr(QStringLiteral("FTP Daten unvollständig!")));
        return;
    }
    fVantorel->SaveFtpDaten(rec);
    CreateFtpQrCode(true);
    // After saving, the QR code matches the stored data and the overview is shown.
    ShowTab(tabUebersicht);
}

void TVantorelMainDlg::btDeleteFTPClick()
{
    // The id may be kGastOrtId for the guest entry, or -1 when nothing is selected.
    const int id = SelectedFtpGelaendeId();
    fVantorel->DeleteFTPdatenByOrtId(id);
    // When the page is showing, the form is reloaded with whatever GetFtpDaten now returns for
    // that id.
    if (ActiveTab() == tabFTPZugangsdaten)
        EditFtpZugangsdaten(id, true);
}

// Returns the field check's refusal text; an empty return means fFtpQrText was built. The bitmap
// and the box are refreshed either way.
QString TVantorelMainDlg::CreateFtpQrCode(bool withSite)
{
    fFtpQrText.clear();
    TFTPRec zugang;
    CheckFtpZugangsdatenOK(zugang); // an incomplete access gives no text
    // The site of the selected entry, or for the standard and guest entries
    // the site chosen in the selection area.
    const int id = SelectedFtpGelaendeId();
    // A positive id is a site from the list; for -1 and kGastOrtId, the site comes from the
    // selection area, which may give none.
    const TOrt *ort = id > 0 ? fVantorel->ListOrte().GetById(id) : GetSelectedOrt();
    // With withSite false, no site is passed, so only the access fields are checked.
    const QString refusal = QRFelderPruefen(FtpQrFelder(zugang, withSite ? ort : nullptr));
    if (refusal.isEmpty())
        fFtpQrText =
            CreateFtpQrText(zugang, cbFtpGastZugang->isChecked(), GetGelaendeQRTeil(ort, withSite));
    // Redrawn even from the cleared text, so a refused code replaces the previous one instead of
    // lingering.
    QRCodeToBitmap(fFtpQrText, fFtpQrCode);
    FtpDatenQR->update();
    return refusal;
}

// Asked for the code: a field it cannot carry is named (the rebuilds on
// opening and on every switch leave the box white without a word).
void TVantorelMainDlg::btRefreshFTPCodeClick()
{
    const QString refusal = CreateFtpQrCode(true);
    if (!refusal.isEmpty())
        ShowMessageToast(refusal);
}

void TVantorelMainDlg::btShowBigFtpQrCodeClick()
{
    const QString refusal = CreateFtpQrCode(true);
    if (!refusal.isEmpty()) {
        ShowMessageToast(refusal); // nothing to show or export
        return;
    }
    fQrTextFileName.clear(); // the facade's default name for server access
    ShowBigQrCode(TranslateStr(QStringLiteral("Server FTP QR-Code")), fFtpQrText);
}

void TVantorelMainDlg::btGelaendeFTPClick()
{
    // Whitespace counts as empty after trimming, e.g. "   ".
    if (edOrtsbezeichnung->text().trimmed().isEmpty()) {
        DialogService::Instance().ShowMessage(
            TranslateStr(QStringLiteral("Bezeichnung darf nicht leer sein!")));
        return;
    }
    // A site that could not be stored gets no server access.
    if ((!btOrtSpeichern->isHidden() || !OrtObj()) && !SaveOrtDaten())
        return;
    // Even after a successful save, the server access needs a site object to attach to.
    if (!OrtObj())
        return;
    // The site combo is locked so the access stays with the site being edited.
    EditFtpZugangsdaten(fOrtId, false);
}
