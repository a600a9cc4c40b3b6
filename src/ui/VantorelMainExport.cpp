// The export page and its worker: the page's settings, the requests its
// buttons build, the upload export, and the one road every export of the
// window takes (StartExportThread) behind the busy overlay.
#include "VantorelMain.h"

#include "AppStyle.h"
#include "Controls.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "FlowLayout.h"
#include "MainThread.h"
#include "PageWidgets.h"
#include "ShowFileLib.h"
#include "SperrLayout.h"
#include "SprachenLib.h"
#include "Worker.h"

#include <QCheckBox>
#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kFormatRot = QColor::fromRgba(0xFFFF0000);
const QColor kFormatBlau = QColor::fromRgba(0xFF0000FF);
const QColor kGastTint = QColor::fromRgba(0xFFFFB6C1);
const QColor kStandardTint = QColor::fromRgba(0xFFFFFFE0);
constexpr int kUploadIconSize = 36;

// The upload picture: an arrow out of a tray, filled with the button's tint.
QPixmap DrawUploadIcon(const QColor &tint)
{
    QPixmap pixmap(kUploadIconSize, kUploadIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(tint);
    const qreal s = kUploadIconSize / 36.0;
    QPainterPath arrow;
    arrow.moveTo(18 * s, 3 * s);
    arrow.lineTo(30 * s, 15 * s);
    arrow.lineTo(23 * s, 15 * s);
    arrow.lineTo(23 * s, 25 * s);
    arrow.lineTo(13 * s, 25 * s);
    arrow.lineTo(13 * s, 15 * s);
    arrow.lineTo(6 * s, 15 * s);
    arrow.closeSubpath();
    p.drawPath(arrow);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4 * s, 24 * s), QPointF(4 * s, 32 * s), QPointF(32 * s, 32 * s),
                              QPointF(32 * s, 24 * s)}));
    return pixmap;
}

// Buttons side by side in even widths, or one below the other where their
// captions are too long for the width.
TFlowLayout *ButtonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new TFlowLayout(6); // owned by the layout it is added to
    for (QPushButton *button : buttons) {
        button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
        row->addWidget(button);
    }
    return row;
}

QCheckBox *CheckBox(const QString &name, const QString &text, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent); // owned by its parent
    box->setObjectName(name);
    return box;
}

} // namespace

// --- the page ---------------------------------------------------------------

void TVantorelMainDlg::BuildTabExport()
{
    tabExport = AddPage(QStringLiteral("tabExport"), QStringLiteral("Vantorel Export"));
    auto *layout = new QVBoxLayout(tabExport); // owned by the page
    Label18 = PageTitle(QStringLiteral("Label18"), QStringLiteral("Vantorel Export"), tabExport);

    btEmailExport = NamedButton(QStringLiteral("btEmailExport"), QStringLiteral("E-Mail Export"), tabExport,
                                QStringLiteral("btEintragSpeichernStyle1"));
    btEmailExport->setMinimumHeight(56);
    btSFTPUpload = NamedButton(QStringLiteral("btSFTPUpload"), QString(), tabExport, QStringLiteral("ButtonGelb"));
    btSFTPUpload->setMinimumHeight(56);
    imgFtpUpload = new QLabel(btSFTPUpload);
    imgFtpUpload->setObjectName(QStringLiteral("imgFtpUpload"));
    imgFtpUpload->setToolTip(QStringLiteral("SFTP Upload"));
    imgFtpUpload->setPixmap(DrawUploadIcon(kStandardTint));
    imgFtpUpload->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbFtpUpload = new QLabel(QStringLiteral("FTP-Upload"), btSFTPUpload);
    lbFtpUpload->setObjectName(QStringLiteral("lbFtpUpload"));
    lbFtpUpload->setAttribute(Qt::WA_TransparentForMouseEvents);
    lbFtpUpload->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    auto *inButton = new QHBoxLayout(btSFTPUpload); // owned by the button
    inButton->setContentsMargins(10, 4, 10, 4);
    inButton->addStretch(1);
    inButton->addWidget(imgFtpUpload);
    inButton->addWidget(lbFtpUpload);
    inButton->addStretch(1);
    auto *buttons = ButtonRow({btEmailExport, btSFTPUpload}); // owned by the page layout

    lbExportInfo = new QLabel(QStringLiteral("Info:"), tabExport);
    lbExportInfo->setObjectName(QStringLiteral("lbExportInfo"));
    TabControlExport = new QTabWidget(tabExport);
    TabControlExport->setObjectName(QStringLiteral("TabControlExport"));
    TabControlExport->addTab(BuildExportEintraegeTab(), QStringLiteral("Vantoreleinträge"));
    TabControlExport->addTab(BuildExportStammdatenTab(), QStringLiteral("Stammdaten"));
    lbGeraeteGuid = new QLabel(tabExport);
    lbGeraeteGuid->setObjectName(QStringLiteral("lbGeraeteGuid"));
    lbGeraeteGuid->setWordWrap(true);
    lbGeraeteGuid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbGeraeteGuid->setStyleSheet(QStringLiteral("color: #555; font-size: 12px;"));

    layout->addWidget(Label18);
    layout->addLayout(buttons);
    layout->addWidget(lbExportInfo);
    layout->addWidget(TabControlExport);
    layout->addStretch(1);
    layout->addWidget(lbGeraeteGuid);

    connect(btEmailExport, &QPushButton::clicked, this, guarded([this] { btEmailExportTap(btEmailExport); }));
    connect(btSFTPUpload, &QPushButton::clicked, this, guarded([this] { FtpUploadTap(btSFTPUpload); }));
    AddExportSpeedButton();
}

QWidget *TVantorelMainDlg::BuildExportEintraegeTab()
{
    tabExportEintraege = new QWidget; // the tab control takes it over
    tabExportEintraege->setObjectName(QStringLiteral("tabExportEintraege"));
    auto *layout = new QVBoxLayout(tabExportEintraege); // owned by the tab
    ExpanderExportEintraege = new TExpander(QStringLiteral("Einstellungen"), tabExportEintraege);
    ExpanderExportEintraege->setObjectName(QStringLiteral("ExpanderExportEintraege"));
    QWidget *content = ExpanderExportEintraege->content();
    cbExportPDF = CheckBox(QStringLiteral("cbExportPDF"), QStringLiteral("PDF Export"), content);
    cbExportCSV = CheckBox(QStringLiteral("cbExportCSV"), QStringLiteral("CSV Export"), content);
    cbExportXML = CheckBox(QStringLiteral("cbExportXML"), QStringLiteral("QLV Export"), content);
    auto *xmlNote = new QLabel(QStringLiteral("QLV Datei für Datenaustausch erforderlich"), content);
    xmlNote->setObjectName(QStringLiteral("lbExportXMLInfo"));
    xmlNote->setWordWrap(true);
    xmlNote->setStyleSheet(QStringLiteral("color: #555; font-size: 13px;"));
    cbExportZip = CheckBox(QStringLiteral("cbExportZip"), QStringLiteral("ZIP erstellen"), content);
    auto *grid = new QGridLayout; // owned by the content's layout
    grid->addWidget(cbExportPDF, 0, 0);
    grid->addWidget(cbExportCSV, 0, 1);
    grid->addWidget(cbExportXML, 1, 0);
    grid->addWidget(xmlNote, 1, 1);
    grid->addWidget(cbExportZip, 2, 0);
    edEmailAn = AddLabelledEdit(grid, 3, QStringLiteral("Email An:"), QStringLiteral("edEmailAn"), content);
    edEmailCC = AddLabelledEdit(grid, 4, QStringLiteral("Email CC:"), QStringLiteral("edEmailCC"), content);
    for (QLineEdit *edit : {edEmailAn, edEmailCC})
        edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    btShowPDF = NamedButton(QStringLiteral("btShowPDF"), QStringLiteral("PDF anzeigen"), content);
    btBackupEintraege = NamedButton(QStringLiteral("btBackupEintraege"), QStringLiteral("Backup Einträge"), content,
                                    QStringLiteral("ButtonGelb"));
    auto *buttons = ButtonRow({btShowPDF, btBackupEintraege}); // owned by the content's layout
    auto *inner = new QVBoxLayout(content); // owned by the content
    inner->setContentsMargins(4, 4, 4, 4);
    inner->addLayout(grid);
    inner->addLayout(buttons);
    layout->addWidget(ExpanderExportEintraege);
    layout->addStretch(1);

    for (QCheckBox *box : {cbExportPDF, cbExportCSV, cbExportXML, cbExportZip})
        connect(box, &QCheckBox::toggled, this, guarded([this] { OnChangeExport(); }));
    for (QLineEdit *edit : {edEmailAn, edEmailCC})
        connect(edit, &QLineEdit::textChanged, this, guarded([this] { OnChangeExport(); }));
    connect(ExpanderExportEintraege->header(), &QToolButton::clicked, this,
            guarded([this] { ExpanderExportEintraegeClick(); }));
    connect(btShowPDF, &QPushButton::clicked, this, guarded([this] { btShowPDFClick(); }));
    connect(btBackupEintraege, &QPushButton::clicked, this,
            guarded([this] { btEmailExportTap(btBackupEintraege); }));
    return tabExportEintraege;
}

QWidget *TVantorelMainDlg::BuildExportStammdatenTab()
{
    tabExportStammdaten = new QWidget; // the tab control takes it over
    tabExportStammdaten->setObjectName(QStringLiteral("tabExportStammdaten"));
    auto *layout = new QVBoxLayout(tabExportStammdaten); // owned by the tab
    cbExStammOrte = CheckBox(QStringLiteral("cbExStammOrte"), QStringLiteral("Gelände Export"), tabExportStammdaten);
    cbExStammPiloten =
        CheckBox(QStringLiteral("cbExStammPiloten"), QStringLiteral("Piloten Export"), tabExportStammdaten);
    cbExStammModelle =
        CheckBox(QStringLiteral("cbExStammModelle"), QStringLiteral("Modelle Export"), tabExportStammdaten);
    cbExStammZip = CheckBox(QStringLiteral("cbExStammZip"), QStringLiteral("ZIP erstellen"), tabExportStammdaten);
    btBackupStammdaten = NamedButton(QStringLiteral("btBackupStammdaten"), QStringLiteral("Backup Einträge"),
                                     tabExportStammdaten, QStringLiteral("ButtonGelb"));
    for (QCheckBox *box : {cbExStammOrte, cbExStammPiloten, cbExStammModelle, cbExStammZip}) {
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, guarded([this] { OnChangeExport(); }));
    }
    layout->addWidget(btBackupStammdaten);
    layout->addStretch(1);
    connect(btBackupStammdaten, &QPushButton::clicked, this, guarded([this] { btBackupStammdatenClick(); }));
    return tabExportStammdaten;
}

// The overview's speed button that opens this page sits at the end of its
// date row.
void TVantorelMainDlg::AddExportSpeedButton()
{
    btExportAuswahl = new QToolButton(tabUebersicht); // owned by the overview
    btExportAuswahl->setObjectName(QStringLiteral("btExportAuswahl"));
    btExportAuswahl->setText(QStringLiteral("Export"));
    btExportAuswahl->setToolTip(QStringLiteral("Vantorel exportieren"));
    btExportAuswahl->setMinimumSize(64, 44);
    connect(btExportAuswahl, &QToolButton::clicked, this, guarded([this] { btDoExportClick(); }));
    if (auto *row = qobject_cast<QBoxLayout *>(btHeute->parentWidget()->layout());
        row && row->indexOf(btHeute) >= 0) {
        row->addWidget(btExportAuswahl);
        return;
    }
    btExportAuswahl->hide();
}

void TVantorelMainDlg::btDoExportClick() { ShowTab(tabExport); }

void TVantorelMainDlg::ExpanderExportEintraegeClick()
{
    // The header button toggles the expander itself; nothing more to do
    // here than to keep the expanded part in view.
    if (ExpanderExportEintraege->isExpanded())
        VertScrollBox1->ensureWidgetVisible(ExpanderExportEintraege);
}

void TVantorelMainDlg::TabExportShown()
{
    fSelectedFtpOrt = -1;
    // An upload in the background shows its state here.
    lbExportInfo->setText(fAutoUploadLaeuft ? ExportStartText()
                                            : TranslateStr(QStringLiteral("Info:")));
    SetExportFormatColor(kFormatBlau);
    const bool gast = fVantorel->HatAktivenGastzugang();
    // The two captions name the kind of access.
    lbFtpUpload->setText(
        TranslateStr(gast ? QStringLiteral("FTP-Gast Upload") : QStringLiteral("FTP-Upload")));
    SetStyleLookup(btSFTPUpload, gast ? QStringLiteral("ButtonStyleRot") : QStringLiteral("ButtonGelb"));
    btSFTPUpload->setProperty("tintColor", gast ? kGastTint : kStandardTint);
    imgFtpUpload->setPixmap(DrawUploadIcon(gast ? kGastTint : kStandardTint));
    lbFtpUpload->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px; color: %1;")
                                   .arg(gast ? QStringLiteral("white") : QStringLiteral("black")));
    // The button's own size knows nothing of the picture and caption in it.
    btSFTPUpload->setMinimumWidth(btSFTPUpload->layout()->totalMinimumSize().width());
}

void TVantorelMainDlg::SetExportFormatColor(const QColor &color)
{
    const QString sheet = QStringLiteral("QCheckBox { color: %1; }").arg(color.name(QColor::HexRgb));
    for (QCheckBox *box : {cbExportPDF, cbExportCSV, cbExportXML})
        box->setStyleSheet(sheet);
}

// --- settings of the page -----------------------------------------------------

// Loads the page's values from the settings; the window counts as set up
// (fIsInit) from its end on, also when reading failed.
void TVantorelMainDlg::LoadExportEinstellungen()
{
    fIsInit = false;
    struct SetInitAtEnd {
        bool &flag;
        ~SetInitAtEnd() { flag = true; }
    } atEnd{fIsInit};
    const TExportEinstRec stored = fVantorel->LoadIniDatenExport();
    cbExportXML->setChecked(stored.ExXML);
    cbExportCSV->setChecked(stored.ExCSV);
    cbExportPDF->setChecked(stored.ExPDF);
    cbExportZip->setChecked(stored.ExZip);
    edEmailAn->setText(stored.ExEmailAn);
    edEmailCC->setText(stored.ExEmailCC);
    fHasChangedExport = false;
}

void TVantorelMainDlg::OnChangeExport()
{
    if (fIsInit)
        fHasChangedExport = true;
}

// --- the requests -------------------------------------------------------------

void TVantorelMainDlg::SetExportFilter(TExportEinstRec &ExportEinst) const
{
    ExportEinst.FilterOrt.clear();
    ExportEinst.FilterOrtId = -1;
    ExportEinst.FilterPilot.clear();
    if (fFilter.Ort) {
        if (const TOrt *ort = GetSelectedOrt()) {
            ExportEinst.FilterOrt = ort->OrtsName().trimmed();
            ExportEinst.FilterOrtId = ort->ID();
        }
    }
    if (fFilter.Pilot) {
        if (const TPilot *pilot = GetSelectedPilot())
            ExportEinst.FilterPilot = pilot->GetBezeichnung().trimmed();
    }
}

// The master-data part of a request: the kinds checked on that tab, zipped
// into a dated archive of the export folder when asked.
void TVantorelMainDlg::FillStammdatenExport(TExportEinstRec &ExportEinst) const
{
    ExportEinst.bisDatum = ExportEinst.vonDatum;
    ExportEinst.ExZip = cbExStammZip->isChecked();
    if (cbExStammOrte->isChecked())
        ExportEinst.ExStamm.Include(sa_Ort);
    if (cbExStammPiloten->isChecked())
        ExportEinst.ExStamm.Include(sa_Pilot);
    if (cbExStammModelle->isChecked())
        ExportEinst.ExStamm.Include(sa_Modell);
    ExportEinst.ExZipFilename =
        PathInFolder(fVantorel->ExportPath(), QStringLiteral("Stammdaten_%1.zip").arg(FormatFileDate(Now())));
}

// "E-Mail Export" on either tab and "Backup Einträge" of the entries tab.
void TVantorelMainDlg::btEmailExportTap(QObject *sender)
{
    TExportEinstRec ex;
    ex.Init();
    ex.PrintModellbezeichnung = fVantorel->PrintModellbezeichnung();
    if (TabControlExport->currentWidget() == tabExportEintraege) {
        ex.vonDatum = VonDatum();
        ex.bisDatum = BisDatum();
        ex.ExPDF = cbExportPDF->isChecked();
        ex.ExCSV = cbExportCSV->isChecked();
        ex.ExXML = cbExportXML->isChecked();
        ex.ExZip = cbExportZip->isChecked();
        ex.ExEmail = sender == btEmailExport;
        ex.isBackUp = sender == btBackupEintraege;
        ex.ExEmailAn = edEmailAn->text().trimmed();
        ex.ExEmailCC = edEmailCC->text().trimmed();
        ex.OrderByFlugleiter = fVantorel->ExOrderByFlugleiter();
        SetExportFilter(ex);
        // Before the format check: a refused export keeps the changed page.
        if (std::exchange(fHasChangedExport, false))
            fVantorel->SaveIniDatenExport(ex);
    } else {
        FillStammdatenExport(ex);
        ex.ExEmail = true;
    }
    if (!StartExportThread(ex))
        ExportRefused();
}

void TVantorelMainDlg::btBackupStammdatenClick()
{
    TExportEinstRec ex;
    ex.Init();
    FillStammdatenExport(ex);
    ex.isBackUp = true;
    if (StartExportThread(ex))
        return;
    ExportRefused();
    // The red format boxes of the entries tab come into view.
    ExpanderExportEintraege->setExpanded(true);
}

void TVantorelMainDlg::btShowPDFClick()
{
    TExportEinstRec ex;
    ex.Init();
    ex.vonDatum = VonDatum();
    ex.bisDatum = BisDatum();
    ex.ExPDF = true;
    ex.PDFAnzeigen = true;
    ex.OrderByFlugleiter = fVantorel->ExOrderByFlugleiter();
    ex.PrintModellbezeichnung = fVantorel->PrintModellbezeichnung();
    SetExportFilter(ex);
    StartExportThread(ex);
}

// A refused export shows no overlay of its own, so it hides none: one
// shown by a run still going on stays.
void TVantorelMainDlg::ExportRefused()
{
    SetExportFormatColor(kFormatRot);
}

// --- the upload ---------------------------------------------------------------

bool TVantorelMainDlg::IsAutoUploadAktiv(int ortId)
{
    if (!fVantorel->AutomatischerFtpUpload())
        return false;
    if (fVantorel->HatAktivenGastzugang())
        return true;
    int lookup = -1; // the standard access
    if (fVantorel->HatGelaendeAbhaengigeFTPDaten())
        lookup = ortId != -1 ? ortId : GetSelectedOrtId();
    TFTPRec scratch;
    return fVantorel->GetFtpDaten(scratch, lookup, false);
}

// The upload export of the days `von` to `bis` through the server access
// found for the site `zugangOrtId`; a guest access serves one site, `ort`
// (when no filter names one already). False when no access serves it and no
// site has one of its own.
bool TVantorelMainDlg::UploadExport(TExportEinstRec &ex, int zugangOrtId, TDateTime von,
                                    TDateTime bis, const TOrt *ort)
{
    const bool found = fVantorel->GetFtpDaten(ex.FtpRec, zugangOrtId, false);
    if (!found && !fVantorel->HatGelaendeAbhaengigeFTPDaten())
        return false;
    ex.vonDatum = von;
    ex.bisDatum = bis;
    ex.ExXML = true;
    ex.ExFTP = true;
    ex.ExZip = false;
    // A guest access serves one site: its upload always names it.
    if (found && ex.FtpRec.istGastZugang() && ex.FilterOrtId == -1 && ort) {
        ex.FilterOrt = ort->OrtsName().trimmed();
        ex.FilterOrtId = ort->ID();
    }
    return true;
}

// The upload export as the upload button asks for it: the overview's range
// and filters, the server access found for the site, and a guest access's
// site. `zugangOrtId` is the site the access was looked up for.
bool TVantorelMainDlg::UploadRequest(TExportEinstRec &ex, int &zugangOrtId)
{
    ex.Init();
    SetExportFilter(ex);
    zugangOrtId = ex.FilterOrtId != -1 ? ex.FilterOrtId : GetSelectedOrtId();
    return UploadExport(ex, zugangOrtId, VonDatum(), BisDatum(), GetSelectedOrt());
}

// The upload button, or (no sender) the upload after entries were saved.
// The latter runs in the background: the user goes on signing in and off
// while it talks to the club's server, however long that takes.
void TVantorelMainDlg::FtpUploadTap(QObject *sender)
{
    if (!sender) {
        StartAutoUpload();
        return;
    }
    // The button is refused before it shows anything.
    if (fWorker->IsRunning()) {
        TWindowWorker::ShowBusy();
        return;
    }
    TExportEinstRec ex;
    int zugangOrtId = -1;
    if (!UploadRequest(ex, zugangOrtId)) {
        DialogService::Instance().ShowMessage(
            TranslateStr(QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!")));
        return;
    }
    // Drawn now, before the preparation goes on; events are not processed
    // here, since a tap let through could start a second run.
    const int sperre = ShowSperrLayout();
    if (fSperrLayout)
        fSperrLayout->repaint();
    StartExportThread(ex);
    // A run that started has shown the overlay again as its own; a refused
    // start leaves this one, which goes now.
    HideSperrLayout(sperre);
}

// --- the upload after a save --------------------------------------------------

// The upload of the entries saved on `tag`, whatever the overview shows: the
// whole day as the logbook holds it, into the server's folder of that day.
// No filter of the list narrows it; a guest access serves one site, the
// entries' own. `ortId` is the saved entries' site (-1: not known, the
// selected site then); `zugangOrtId` the site the access was looked up for.
bool TVantorelMainDlg::SaveUploadRequest(TExportEinstRec &ex, int ortId, const QDate &tag,
                                         int &zugangOrtId)
{
    ex.Init();
    zugangOrtId = ortId != -1 ? ortId : GetSelectedOrtId();
    const TDateTime day = QDateToDateTime(tag);
    return UploadExport(ex, zugangOrtId, day, day, fVantorel->ListOrte().GetById(zugangOrtId));
}

// The entries just saved (or about to be) must reach the server whatever
// ends the upload: the upload of each of their days is noted before it runs.
// Nobody waits for it: when no access serves it any more, nothing is said.
bool TVantorelMainDlg::NoteAutoUpload(int ortId, const QList<QDate> &tage)
{
    bool noted = false;
    for (const QDate &tag : tage) {
        TExportEinstRec ex;
        int zugangOrtId = -1;
        if (!tag.isValid() || !SaveUploadRequest(ex, ortId, tag, zugangOrtId))
            continue;
        // A record that cannot be written does not stop this upload; only a
        // close can then lose it.
        const QString dayFolder = FormatDayText(ex.vonDatum);
        if (!fVantorel->NotePendingUpload(ex, zugangOrtId, dayFolder))
            fUnnotedUploads << TPendingUpload::FromRequest(ex, zugangOrtId, dayFolder);
        noted = true;
    }
    return noted;
}

bool TVantorelMainDlg::AutoUploadVormerken(int ortId, const QList<QDate> &tage)
{
    return IsAutoUploadAktiv(ortId) && NoteAutoUpload(ortId, tage);
}

// Takes up every upload still noted, this one's and those a close, a kill or
// a failure left, each into its own day folder, in the background.
void TVantorelMainDlg::StartAutoUpload()
{
    if (fWorker->IsRunning()) {
        // Waits for the run going on; its note keeps it meanwhile.
        QueueAutoUpload();
        return;
    }
    std::vector<TPendingRun> runs =
        fVantorel->PlanPendingUploads(std::exchange(fUnnotedUploads, {}));
    if (runs.empty())
        return; // nothing noted, or nothing that still has access
    if (OnStartExportThread)
        for (const TPendingRun &run : runs)
            OnStartExportThread(run.plan.request);
    const QPointer<TVantorelMainDlg> self(this);
    auto shared = std::make_shared<std::vector<TPendingRun>>(std::move(runs));
    fVantorel->HasPermission(
        [self, shared] {
            if (self)
                self->RunAutoUpload(std::move(*shared));
        },
        [] {
            ShowMessageToast(TranslateStr(
                QStringLiteral("Berechtigungen für externen Speicherzugriff fehlen!")));
        });
}

void TVantorelMainDlg::RunAutoUpload(std::vector<TPendingRun> runs)
{
    // The worker owns its copy of the plans; the facade outlives it, as the
    // window closes only after its worker has ended. Nobody waits for this
    // run: a close of the window ends it at once, whatever the server does,
    // and what it did not deliver stays noted for the next start.
    TVantorel *facade = fVantorel.get();
    auto result = std::make_shared<TExportResultRec>();
    const TFtpCancelToken cancel = std::make_shared<TFtpCancel>();
    fAutoUploadLaeuft = true;
    lbExportInfo->setText(ExportStartText());
    const bool started = fWorker->Start(
        [facade, runs = std::move(runs), result, cancel] {
            facade->RunPendingUploads(runs, *result, cancel);
        },
        [this, result, cancel] { AutoUploadTerminate(*result, IsCancelled(cancel)); });
    if (!started) {
        fAutoUploadLaeuft = false;
        lbExportInfo->setText(TranslateStr(QStringLiteral("Info:")));
        return;
    }
    fWorker->SetCancel([cancel] { cancel->Cancel(); });
}

void TVantorelMainDlg::QueueAutoUpload()
{
    if (std::exchange(fAutoUploadQueued, true))
        return; // one upload after the run covers every save made meanwhile
    connect(
        fWorker, &TWindowWorker::finished, this, guarded([this] {
            fAutoUploadQueued = false;
            // The window is going: the notes stay for the next start.
            if (fWorker->CloseRequested())
                return;
            StartAutoUpload(); // queues again when the next worker already runs
        }),
        Qt::SingleShotConnection);
}

// --- the worker ---------------------------------------------------------------

bool TVantorelMainDlg::StartExportThread(const TExportEinstRec &ExportEinst)
{
    if (OnStartExportThread)
        OnStartExportThread(ExportEinst);
    if (!ExportEinst.HasSelectExport()) {
        DialogService::Instance().ShowMessage(TranslateStr(QStringLiteral("Sie müssen ein Export-Format auswählen!")));
        return false;
    }
    if (fWorker->IsRunning()) {
        // Refused before anything changes: the running worker's overlay
        // and disabled areas stay as they are.
        TWindowWorker::ShowBusy();
        return true;
    }
    const QPointer<TVantorelMainDlg> self(this);
    fVantorel->HasPermission(
        [self, ExportEinst] {
            if (self)
                self->RunExportThread(ExportEinst);
        },
        [] {
            ShowMessageToast(TranslateStr(QStringLiteral("Berechtigungen für externen Speicherzugriff fehlen!")));
        });
    return true;
}

QString TVantorelMainDlg::ExportStartText() const
{
    return TranslateStr(QStringLiteral("Starte Export, bitte warten")) + QStringLiteral(" ...");
}

void TVantorelMainDlg::RunExportThread(const TExportEinstRec &ExportEinst)
{
    // The site list and the server-access rows are read here, on the thread
    // that owns them.
    TExportPlan plan = fVantorel->PlanExport(ExportEinst);
    const int sperre = ShowSperrLayout();
    VertScrollBox1->setEnabled(false);
    ToolBar1->setEnabled(false);
    fAutoUploadLaeuft = false;
    lbExportInfo->setText(ExportStartText());
    // The worker owns its copy of the plan; the facade outlives it, as the
    // window closes only after its worker has ended. An upload talks to the
    // server: a close asks whether to end it.
    TVantorel *facade = fVantorel.get();
    const TFtpCancelToken cancel = ExportEinst.ExFTP ? std::make_shared<TFtpCancel>() : nullptr;
    if (cancel)
        cancel->SetOnEnded(fWorker->TransferEndedCall());
    const bool started = fWorker->Start(
        [facade, plan = std::move(plan), cancel] {
            TExportResultRec result;
            facade->RunExport(plan, result, cancel);
            if (cancel)
                cancel->Ended();
            // An upload the user ended has nothing to tell him.
            if (!result.resultStr.isEmpty() && !IsCancelled(cancel))
                MainThread::Synchronize(
                    [&result] { ShowMessageToast(TranslateStr(result.resultStr)); });
        },
        [this, sperre] { ExportThreadTerminate(sperre); });
    if (!started) {
        ExportThreadTerminate(sperre);
        return;
    }
    if (!cancel)
        return;
    // The entries it was to carry are noted when it is ended, so that the
    // next start uploads them in the background.
    const int zugangOrtId =
        ExportEinst.FilterOrtId != -1 ? ExportEinst.FilterOrtId : GetSelectedOrtId();
    const QPointer<TVantorelMainDlg> self(this);
    fWorker->SetCancel(
        [self, cancel, ExportEinst, zugangOrtId] {
            if (self)
                self->fVantorel->NotePendingUpload(ExportEinst, zugangOrtId);
            cancel->Cancel();
        },
        true);
}

void TVantorelMainDlg::ExportThreadTerminate(int sperre)
{
    HideSperrLayout(sperre);
    VertScrollBox1->setEnabled(true);
    ToolBar1->setEnabled(true);
    ShowTab(tabUebersicht);
    // After the page switch, which resets the status line.
    lbExportInfo->setText(TranslateStr(QStringLiteral("Export beendet")));
}

// The end of a background upload leaves the page and whatever the user is
// typing alone. A success goes by quietly; anything else is a note that
// takes no input, unless the window that ended the upload is going. What
// did not arrive stays noted: the next upload or the next start tries it
// again.
void TVantorelMainDlg::AutoUploadTerminate(const TExportResultRec &result, bool cancelled)
{
    fAutoUploadLaeuft = false;
    lbExportInfo->setText(TranslateStr(QStringLiteral("Export beendet")));
    if (cancelled)
        return;
    if (!result.Fehler.isEmpty())
        DialogService::Instance().ShowToast(TranslateStr(result.resultStr));
}
