// The entry page: sign-in of a pilot with one or several models, editing an
// entry, its note and remark texts, its model details, and deleting it.
//
// The page edits an entry of its own (fSeitenEintrag): a new one, or a copy
// of a stored one. Only the page's save writes it; then the facade's cache
// takes the saved values. Leaving the page drops it with every change, so
// that nothing the user backed out of is written by a later save (a
// sign-off, a note, the timer's Stop). The timed entry of the timer mode is
// never replaced from here.
#include "VantorelMain.h"

#include "AppStyle.h"
#include "Controls.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "KeyboardHandler.h"
#include "PageWidgets.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "VantorelHelper.h"
#include "ZeitEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace {

constexpr int kZeileHoehe = 70;
constexpr int kDetailsHoehe = 160;
constexpr int kUnterschriftHoehe = 66;

const char *const kDetailBeschriftungen[] = {
    "Bezeichnung:", "Modell Typ:",        "Motor Typ:", "Gewichtsklasse:",
    "Frequenz:",    "Schulungsnachweis:", "Gelände:",
};

QLabel *Beschriftung(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent); // owned by its parent
    label->setObjectName(name);
    return label;
}

// A caption above its control, as one cell of the page's grid.
QVBoxLayout *Zelle(QLabel *caption, QWidget *control)
{
    auto *cell = new QVBoxLayout; // owned by the grid it is put into
    cell->setSpacing(2);
    cell->addWidget(caption);
    cell->addWidget(control);
    cell->addStretch(1);
    return cell;
}

QPlainTextEdit *DetailMemo(const QString &name, QWidget *parent)
{
    auto *memo = new QPlainTextEdit(parent); // owned by its parent
    memo->setObjectName(name);
    memo->setReadOnly(true);
    // One line per value: captions and values stay side by side.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFocusPolicy(Qt::NoFocus);
    return memo;
}

QPixmap Weiss(QSize size)
{
    QPixmap blank(size.expandedTo(QSize(1, 1)));
    blank.fill(Qt::white);
    return blank;
}

// Open ends keep their form: an end equal to the start (not the start day's
// midnight) follows the start.
bool EndeGleichStart(const TVantorelEintrag &eintrag)
{
    return TimeOf(eintrag.Ende) > 0 && IstOffenesEnde(eintrag.Start, eintrag.Ende);
}

TDateTime ZeitAlsTDateTime(QTime time)
{
    return EncodeTime(time.hour(), time.minute(), time.second());
}

QTime TDateTimeAlsZeit(TDateTime value)
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(value, h, m, s, ms);
    return QTime(h, m, s);
}

// A remark text comes out of the note together with the line break it was
// put in with; a note that is then blank is cleared.
QString OhneText(QString note, const QString &text)
{
    note.remove(text + u'\n');
    note.remove(text);
    return note.trimmed().isEmpty() ? QString() : note;
}

// A page without its entry: a fault of the program, named as such.
QString EintragFehltText()
{
    return TranslateStr(QStringLiteral("Internes Problem \"%1\" ist NIL"))
        .arg(QStringLiteral("fEintrag"));
}

} // namespace

// --- building the page ---------------------------------------------------------------

void TVantorelMainDlg::BuildTabEintrag()
{
    tabEintrag = AddPage(QStringLiteral("tabEintrag"), QStringLiteral("Eintrag"));
    auto *layout = new QVBoxLayout(tabEintrag); // owned by the page
    lbVantorelEintrag = PageTitle(QStringLiteral("lbVantorelEintrag"),
                                  QStringLiteral("Vantorel Eintrag"), tabEintrag);
    layout->addWidget(lbVantorelEintrag);

    // One widget for the whole input grid, so that an imported entry can be
    // shown read-only by disabling it.
    GridPanelLayoutEintrag = new QWidget(tabEintrag);
    GridPanelLayoutEintrag->setObjectName(QStringLiteral("GridPanelLayoutEintrag"));
    auto *grid = new QGridLayout(GridPanelLayoutEintrag); // owned by the grid panel
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    // The times look and take taps as the date does.
    GridPanelLayoutEintrag->setStyleSheet(
        QStringLiteral("QTimeEdit { min-height: 44px; padding: 2px 8px; border: 1px solid #9aa5b1;"
                       " border-radius: 4px; background: white; }"
                       "QTimeEdit::up-button, QTimeEdit::down-button { width: 36px; }"));
    QWidget *panel = GridPanelLayoutEintrag;

    deEintragDatum = new QDateEdit(panel);
    deEintragDatum->setObjectName(QStringLiteral("deEintragDatum"));
    deEintragDatum->setCalendarPopup(true);
    deEintragDatum->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Old entries (an imported logbook) keep their day: the edit's default
    // lower bound of 1752 would move them.
    deEintragDatum->setMinimumDate(QDate(100, 1, 1));
    teEintragStart = new QTimeEdit(panel);
    teEintragStart->setObjectName(QStringLiteral("teEintragStart"));
    teEintragStart->setDisplayFormat(QStringLiteral("HH:mm"));
    teEintragEnde = new TZeitEdit(panel);
    teEintragEnde->setObjectName(QStringLiteral("teEintragEnde"));
    teEintragEnde->setDisplayFormat(QStringLiteral("HH:mm"));
    teEintragEnde->SetBasis(teEintragStart);
    grid->addLayout(
        Zelle(Beschriftung(QStringLiteral("lbEintragTag"), QStringLiteral("Tag:"), panel),
              deEintragDatum),
        0, 0);
    grid->addLayout(
        Zelle(Beschriftung(QStringLiteral("lbEintragStart"), QStringLiteral("Start:"), panel),
              teEintragStart),
        1, 0);
    grid->addLayout(
        Zelle(Beschriftung(QStringLiteral("lbEintragEnde"), QStringLiteral("Ende:"), panel),
              teEintragEnde),
        2, 0);

    memEintragNotiz = new QPlainTextEdit(panel);
    memEintragNotiz->setObjectName(QStringLiteral("memEintragNotiz"));
    memEintragNotiz->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    AuswahlSonderTexte =
        NamedButton(QStringLiteral("AuswahlSonderTexte"), QStringLiteral("Textauswahl"), panel);
    auto *notizKopf = new QHBoxLayout; // owned by the note's cell
    notizKopf->addWidget(
        Beschriftung(QStringLiteral("lbEintragNotiz"), QStringLiteral("Bemerkungen:"), panel), 1);
    notizKopf->addWidget(AuswahlSonderTexte);
    auto *notiz = new QVBoxLayout; // owned by the grid
    notiz->setSpacing(2);
    notiz->addLayout(notizKopf);
    notiz->addWidget(memEintragNotiz, 1);
    grid->addLayout(notiz, 0, 1, 3, 1);

    ImageEintragUnterschrift = new QLabel(panel);
    ImageEintragUnterschrift->setObjectName(QStringLiteral("ImageEintragUnterschrift"));
    ImageEintragUnterschrift->setFixedHeight(kUnterschriftHoehe);
    ImageEintragUnterschrift->setMinimumWidth(200);
    ImageEintragUnterschrift->setAlignment(Qt::AlignCenter);
    ImageEintragUnterschrift->setStyleSheet(
        QStringLiteral("border: 1px solid #9aa5b1; background: white;"));
    auto *unterschrift = new QHBoxLayout; // owned by the grid
    unterschrift->addWidget(Beschriftung(QStringLiteral("lbEintragUnterschrift"),
                                         QStringLiteral("Unterschrift:"), panel));
    unterschrift->addWidget(ImageEintragUnterschrift, 1);
    grid->addLayout(unterschrift, 3, 0, 1, 2);

    memEintragModellDetails1 = DetailMemo(QStringLiteral("memEintragModellDetails1"), panel);
    QStringList beschriftungen;
    for (const char *text : kDetailBeschriftungen)
        beschriftungen << QString::fromUtf8(text);
    memEintragModellDetails1->setPlainText(beschriftungen.join(u'\n'));
    memEintragModellDetails1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memEintragModellDetails1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memEintragModellDetails2 = DetailMemo(QStringLiteral("memEintragModellDetails2"), panel);
    auto *details = new QHBoxLayout; // owned by the details cell
    details->setSpacing(0);
    details->addWidget(memEintragModellDetails1);
    details->addWidget(memEintragModellDetails2, 1);
    auto *detailsZelle = new QVBoxLayout; // owned by the grid
    detailsZelle->setSpacing(2);
    detailsZelle->addWidget(Beschriftung(QStringLiteral("lbEintragModellDetails"),
                                         QStringLiteral("Details zum gewähltem Modell:"), panel));
    detailsZelle->addLayout(details, 1);
    grid->addLayout(detailsZelle, 4, 0, 1, 2);

    for (int row = 0; row < 4; ++row)
        grid->setRowMinimumHeight(row, kZeileHoehe);
    grid->setRowMinimumHeight(4, kDetailsHoehe);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    layout->addWidget(GridPanelLayoutEintrag);

    // The buttons stay outside the grid: an imported entry can still be
    // looked at in detail and deleted.
    btEintragDetails = NamedButton(QStringLiteral("btEintragDetails"), QStringLiteral("Details >"),
                                   tabEintrag, QStringLiteral("ButtonGelb"));
    btDeleteEintrag = NamedButton(QStringLiteral("btDeleteEintrag"),
                                  QStringLiteral("Eintrag löschen"), tabEintrag);
    btEintragSpeichern =
        NamedButton(QStringLiteral("btEintragSpeichern"), QStringLiteral("Speichern"), tabEintrag,
                    QStringLiteral("ButtonStyleRot"));
    DimWhenDisabled(btEintragSpeichern);
    auto *knoepfe = new QHBoxLayout; // owned by the page's layout
    knoepfe->addWidget(btEintragDetails, 1);
    knoepfe->addWidget(btDeleteEintrag, 1);
    layout->addSpacing(6);
    layout->addLayout(knoepfe);
    layout->addWidget(btEintragSpeichern);
    layout->addStretch(1);

    btAnmelden->setToolTip(QStringLiteral("Start eines Eintrages"));
    connect(btAnmelden, &QPushButton::clicked, this, guarded([this] { btAnmeldenClick(); }));
    connect(btEintragSpeichern, &QPushButton::clicked, this,
            guarded([this] { btEintragSpeichernTap(); }));
    connect(btEintragDetails, &QPushButton::clicked, this,
            guarded([this] { btEintragDetailsTap(); }));
    connect(btDeleteEintrag, &QPushButton::clicked, this,
            guarded([this] { btDeleteEintragTap(); }));
    connect(AuswahlSonderTexte, &QPushButton::clicked, this,
            guarded([this] { AuswahlSonderTexteClick(AuswahlSonderTexte, nullptr); }));
    connect(cbTimerFlugleiter, &QCheckBox::toggled, this,
            guarded([this](bool) { cbIstFlugleiterChange(); }));
}

// The captions of the details are never cut: their memo is as wide as the
// longest one in the font and language in use.
void TVantorelMainDlg::TabEintragShown()
{
    QPlainTextEdit *memo = memEintragModellDetails1;
    memo->ensurePolished();
    int breite = 0;
    for (const QString &zeile : memo->toPlainText().split(u'\n'))
        breite = qMax(breite, memo->fontMetrics().horizontalAdvance(zeile));
    const int rahmen = memo->width() - memo->viewport()->width();
    memo->setFixedWidth(breite + rahmen + 2 * int(memo->document()->documentMargin()) + 4);
}

// --- signing in and opening -------------------------------------------------------------

void TVantorelMainDlg::btAnmeldenClick()
{
    UebersichtFuerEingabe();
    OpenEintrag(-1, false);
}

TVantorelEintrag *TVantorelMainDlg::SeitenEintrag()
{
    return fSeitenEintrag.get();
}

void TVantorelMainDlg::OpenEintrag(int ID, bool isFlugleiter)
{
    btDeleteEintrag->hide();
    memEintragNotiz->clear();
    ImageEintragUnterschrift->setPixmap(Weiss(ImageEintragUnterschrift->size()));

    bool gefuellt = false;
    if (ID == -1) {
        std::unique_ptr<TVantorelEintrag> eintrag = CreateNewEintrag(isFlugleiter);
        if (!eintrag)
            return; // the user was told why: what is missing (its page is open), or the time
        if (isFlugleiter && !fVantorel->ShowDlgByNewFlugleiter()) {
            SaveFlugleiterSofort(std::move(eintrag));
            return;
        }
        fSeitenEintrag = std::move(eintrag);
        fEintragId = -1;
        gefuellt = FillEintragDaten();
    } else {
        const TVantorelEintrag *stored = fVantorel->GetEintrag(ID);
        fSeitenEintrag = stored ? std::make_unique<TVantorelEintrag>(*stored) : nullptr;
        fEintragId = stored ? ID : -1;
        if (stored)
            gefuellt = FillEintragDaten();
    }
    if (gefuellt) {
        ShowTab(tabEintrag);
        return;
    }
    DiscardNeuerEintrag();
    ShowTab(tabUebersicht);
}

// A flight director's sign-in without the entry page is written at once.
void TVantorelMainDlg::SaveFlugleiterSofort(std::unique_ptr<TVantorelEintrag> eintrag)
{
    const bool hochladen = AutoUploadVormerken(eintrag->OrtID, {DateTimeToQDate(eintrag->Start)});
    if (!fVantorel->SaveEintrag(*eintrag, false))
        return; // the facade has reported the error; nothing half-made is kept
    fVantorel->AddEintrag(std::move(eintrag));
    if (hochladen)
        StartAutoUpload();
    RefreshEintraege();
    // The resume file belongs to a running timed entry.
    if (!IsTimerAktiv())
        DeleteJsonFile();
}

void TVantorelMainDlg::DiscardNeuerEintrag()
{
    fSeitenEintrag.reset();
    fEintragId = -1;
}

std::unique_ptr<TVantorelEintrag> TVantorelMainDlg::CreateNewEintrag(bool isFlugleiter)
{
    const QPointer<TVantorelMainDlg> self(this);
    TPilot *pilot = GetSelectedPilot();
    if (!pilot) {
        DialogService::Instance().ShowMessage(
            TranslateStr(QStringLiteral("Sie müssen zuerst einen Piloten anlegen!")));
        if (self)
            ShowPilotDaten(true);
        return nullptr;
    }
    const TOrt *ort = GetSelectedOrt();
    if (!ort) {
        DialogService::Instance().ShowMessage(
            TranslateStr(QStringLiteral("Sie müssen zuerst ein Gelände anlegen!")));
        if (self)
            ShowOrtDaten(true);
        return nullptr;
    }
    auto eintrag = std::make_unique<TVantorelEintrag>();
    eintrag->SetStart();
    eintrag->Ende = 0;
    // An entry started in the last second the flight log can hold could
    // never be ended: none is made.
    if (const QString grund = StartNichtMoeglich(eintrag->Start); !grund.isEmpty()) {
        DialogService::Instance().ShowMessage(grund);
        return nullptr;
    }
    const TFlugmodell *modell = GetSelectedModell();
    fModellId = modell ? modell->ID() : -1;

    if (isFlugleiter) {
        eintrag->istFlugleiter = true;
        eintrag->SetModellbezeichnung(QStringLiteral("Flugleiter"));
    } else if (modell) {
        SetEintragModell(*eintrag, *modell);
    }
    eintrag->Pilot = pilot->GetBezeichnung();
    eintrag->SteuererID = pilot->SteuererID();
    eintrag->hatSchulungsnachweis = pilot->hatSchulungsnachweis;
    CopyPilotUnterschrift(*eintrag, pilot);
    eintrag->OrtID = ort->ID();
    eintrag->Aufstiegsort = ort->Adresse();
    return eintrag;
}

void TVantorelMainDlg::SetEintragModell(TVantorelEintrag &eintrag, const TFlugmodell &modell)
{
    eintrag.SetModellbezeichnung(modell.ModellBezeichnung());
    eintrag.ModellID = modell.ID();
    eintrag.ModellTypCodes = modell.ModellTypCodes;
    eintrag.MotorTypCodes = modell.MotorTypCodes;
    eintrag.GewichtsCodes = TGewichtsCodes{modell.GewichtsKlasse};
    eintrag.FrequenzCodes = TFrequenzCodes{modell.Frequenz};
    eintrag.Kanal = modell.Kanal;
    eintrag.Notizen = modell.Registriernummer.isEmpty()
                          ? QString()
                          : TranslateStr(QStringLiteral("Modell-Registrier-Nr.:")) + u' ' +
                                modell.Registriernummer;
}

void TVantorelMainDlg::CopyPilotUnterschrift(TVantorelEintrag &eintrag, const TPilot *pilot)
{
    if (!pilot)
        pilot = GetSelectedPilot();
    if (pilot && !pilot->Unterschrift.isEmpty())
        eintrag.Unterschrift = pilot->Unterschrift;
}

// --- filling the page ---------------------------------------------------------------------

bool TVantorelMainDlg::FillEintragDaten()
{
    lbVantorelEintrag->setText(TranslateStr(QStringLiteral("Vantorel Eintrag")));
    btEintragSpeichern->setEnabled(true);
    btEintragDetails->show();
    btDeleteEintrag->hide();
    const TVantorelEintrag *eintrag = SeitenEintrag();
    if (!eintrag) {
        GridPanelLayoutEintrag->setEnabled(true);
        return false;
    }
    btDeleteEintrag->setVisible(eintrag->ID() != -1);
    if (eintrag->wurdeImportiert())
        lbVantorelEintrag->setText(lbVantorelEintrag->text() + u' ' +
                                   TranslateStr(QStringLiteral("importiert")));
    deEintragDatum->setDate(DateTimeToQDate(eintrag->Start));
    teEintragStart->setTime(TDateTimeAlsZeit(eintrag->Start));
    teEintragEnde->setTime(TDateTimeAlsZeit(eintrag->Ende));
    if (IstOffenesEnde(eintrag->Start, eintrag->Ende))
        teEintragEnde->SetLeer();
    memEintragNotiz->setPlainText(eintrag->Notizen);
    ShowEintragUnterschrift(eintrag->Unterschrift);
    FillEintragDetails();
    btEintragSpeichern->setEnabled(!eintrag->wurdeImportiert());
    btEintragDetails->setVisible(!eintrag->istFlugleiter);
    GridPanelLayoutEintrag->setEnabled(btEintragSpeichern->isEnabled());
    return true;
}

void TVantorelMainDlg::FillEintragDetails()
{
    memEintragModellDetails2->clear();
    const TVantorelEintrag *eintrag = SeitenEintrag();
    if (!eintrag)
        return;
    try {
        QStringList werte{eintrag->Modellbezeichnung()};
        if (!eintrag->istFlugleiter)
            werte << eintrag->TypBezeichnung() << eintrag->MotorBezeichnung()
                  << eintrag->GewichtsBezeichnung() << eintrag->FrequenzBezeichnung()
                  << TranslateStr(eintrag->hatSchulungsnachweis ? QStringLiteral("ja")
                                                                : QStringLiteral("nein"))
                  << eintrag->Aufstiegsort;
        memEintragModellDetails2->setPlainText(werte.join(u'\n'));
    } catch (const std::exception &) {
        // The details are a view only: the memo keeps what it has.
    }
}

void TVantorelMainDlg::ShowEintragUnterschrift(const QByteArray &png)
{
    QImage bild;
    if (png.isEmpty() || !bild.loadFromData(png, "PNG"))
        return;
    ImageEintragUnterschrift->setPixmap(
        QPixmap::fromImage(bild.scaled(ImageEintragUnterschrift->size().expandedTo(QSize(1, 1)),
                                       Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TVantorelMainDlg::cbIstFlugleiterChange()
{
    FillEintragDetails();
}

// --- saving -------------------------------------------------------------------------------

// The page's values on a copy of the entry: the entry itself changes only
// when the copy was written.
TVantorelEintrag TVantorelMainDlg::EintragVonSeite(const TVantorelEintrag &eintrag) const
{
    TVantorelEintrag neu = eintrag;
    // Day and time are combined, never added: before 30 Dec 1899 the day
    // counts below zero while its time of day still counts forward.
    const TDateTime tag = QDateToDateTime(deEintragDatum->date());
    neu.Start = CombineDateTime(tag, ZeitAlsTDateTime(teEintragStart->time()));
    if (teEintragEnde->IsLeer()) {
        neu.Ende = EndeGleichStart(eintrag) ? neu.Start : tag; // stays open
    } else {
        // An end left as it was keeps its day: after a start in the day's
        // last second it lies on the next one.
        const bool endeWieVorher = teEintragEnde->time() == TDateTimeAlsZeit(eintrag.Ende);
        const TDateTime endeTag =
            endeWieVorher ? tag + (DateOf(eintrag.Ende) - DateOf(eintrag.Start)) : tag;
        neu.Ende = CombineDateTime(endeTag, ZeitAlsTDateTime(teEintragEnde->time()));
    }
    neu.Notizen = memEintragNotiz->toPlainText();
    return neu;
}

void TVantorelMainDlg::btEintragSpeichernTap()
{
    TVantorelEintrag *eintrag = SeitenEintrag();
    if (!eintrag) {
        ShowMessageToast(EintragFehltText());
    } else {
        TVantorelEintrag geaendert = EintragVonSeite(*eintrag);
        // An end not after the start would read as open, or as no flight at
        // all: the user corrects it on the page.
        if (!teEintragEnde->IsLeer() && !EndeSchliesst(geaendert.Start, geaendert.Ende)) {
            DialogService::Instance().ShowMessage(
                TranslateStr(QStringLiteral("Das Ende muss nach dem Start liegen.")));
            return;
        }
        // A failed save keeps the user on the page with what was typed; the
        // facade has shown why.
        // The day it now starts on, and the one it was moved from: that
        // day's upload must no longer show it at its old time.
        QList<QDate> tage{DateTimeToQDate(geaendert.Start)};
        if (const QDate vorher = DateTimeToQDate(eintrag->Start);
            fEintragId != -1 && vorher != tage.front())
            tage << vorher;
        const bool hochladen = AutoUploadVormerken(geaendert.OrtID, tage);
        if (!fVantorel->SaveEintrag(geaendert, false))
            return;
        if (fEintragId == -1)
            fVantorel->AddEintrag(std::make_unique<TVantorelEintrag>(geaendert));
        else if (TVantorelEintrag *cached = fVantorel->GetEintrag(fEintragId))
            *cached = geaendert;
        if (hochladen)
            StartAutoUpload();
        if (IsTempModellGeaendert(geaendert))
            UpdateTempModell(geaendert);
    }
    RefreshEintraege();
    DiscardNeuerEintrag();
    memEintragNotiz->clear();
    ShowTab(tabUebersicht);
}

bool TVantorelMainDlg::IsTempModellGeaendert(const TVantorelEintrag &eintrag) const
{
    const TFlugmodell *modell = ModellObj();
    // Only an entry made from the temporary model updates it: an older
    // entry opened from the list must not overwrite it.
    if (!modell || !modell->isTempModell() || eintrag.istFlugleiter ||
        eintrag.ModellID != modell->ID())
        return false;
    return eintrag.Modellbezeichnung() != modell->ModellBezeichnung() ||
           eintrag.ModellTypCodes != modell->ModellTypCodes ||
           eintrag.MotorTypCodes != modell->MotorTypCodes ||
           eintrag.GewichtsCodes != TGewichtsCodes{modell->GewichtsKlasse} ||
           eintrag.FrequenzCodes != TFrequenzCodes{modell->Frequenz} ||
           eintrag.Kanal != modell->Kanal;
}

// The temporary model remembers what its last entry flew with.
void TVantorelMainDlg::UpdateTempModell(const TVantorelEintrag &eintrag)
{
    TFlugmodell temp = *ModellObj();
    temp.SetModellBezeichnung(eintrag.Modellbezeichnung());
    temp.ModellTypCodes = eintrag.ModellTypCodes;
    temp.MotorTypCodes = eintrag.MotorTypCodes;
    temp.GewichtsKlasse = GewichtsCodesToKlasse(eintrag.GewichtsCodes);
    temp.Frequenz = FrequenzCodesToFrequenz(eintrag.FrequenzCodes);
    temp.Kanal = eintrag.Kanal;
    fVantorel->setLastTempModellData(temp);
}

// --- model details ------------------------------------------------------------------------

void TVantorelMainDlg::btEintragDetailsTap()
{
    const TVantorelEintrag *eintrag = SeitenEintrag();
    if (!eintrag) {
        ShowMessageToast(EintragFehltText());
        return;
    }
    edModellBezeichnung->setText(eintrag->GetModellBezOnly());
    fVantorel->SetModellCodes(lbModellTypen, eintrag->ModellTypCodes);
    fVantorel->SetModellMotorCodes(lbModellMotorTypen, eintrag->MotorTypCodes);
    cbGewichtsklasse->setCurrentIndex(
        static_cast<int>(GewichtsCodesToKlasse(eintrag->GewichtsCodes)));
    cbFrequenz->setCurrentIndex(static_cast<int>(FrequenzCodesToFrequenz(eintrag->FrequenzCodes)));
    edKanal->setText(eintrag->Kanal);
    SetModellSeiteModus(true);
    // The details of a read-only entry are read-only too.
    GridPanelLayoutModell->setEnabled(GridPanelLayoutEintrag->isEnabled());
}

// --- notes and remark texts -----------------------------------------------------------------

int TVantorelMainDlg::SelectedListIndex() const
{
    const QModelIndex current = lvVantorel->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TVantorelMainDlg::mnuNotizErfassenClick()
{
    const int index = SelectedListIndex();
    if (index >= 0)
        NewEditNotiz(index);
}

void TVantorelMainDlg::NewEditNotiz(int index)
{
    const int id = GetEintragId(index);
    const TVantorelEintrag *eintrag = id != -1 ? fVantorel->GetEintrag(id) : nullptr;
    if (!eintrag)
        return;
    const QPointer<TVantorelMainDlg> self(this);
    DialogService::Instance().InputText(
        TranslateStr(QStringLiteral("Notiz eingeben")), TranslateStr(QStringLiteral("Text:")),
        eintrag->Notizen, guarded([self, id](bool accepted, const QString &value) {
            if (!self)
                return;
            // Fetched again by its id: the entry may have left the cache
            // meanwhile. A note that could not be written is not kept.
            if (accepted)
                self->fVantorel->SaveEintragAenderung(
                    id, [&value](TVantorelEintrag &e) { e.Notizen = value; });
            if (self->fKeyboardHandler)
                self->fKeyboardHandler->DoRestorePosition();
        }));
}

// The button (no item) opens or closes the remark-text pick; a chosen text
// goes into the note, or comes out again when it is there already.
void TVantorelMainDlg::AuswahlSonderTexteClick(QWidget *sender, QListWidgetItem *item)
{
    if (!item) {
        if (fAuswahlManager->IsVisible() && fAuswahlManager->IsBemerkungsTextAuswahl()) {
            fAuswahlManager->Hide();
            return;
        }
        fAuswahlManager->SetSender(AuswahlSonderTexte,
                                   ToolBar1->height() + GridPanelLayoutEintrag->y() + 80,
                                   TranslateStr(QStringLiteral("Bemerkungstext")));
        return;
    }
    if (sender != AuswahlSonderTexte)
        return;
    const QString text = item->text();
    const QString note = memEintragNotiz->toPlainText();
    if (note.contains(text))
        memEintragNotiz->setPlainText(OhneText(note, text));
    else
        memEintragNotiz->setPlainText(note.isEmpty() ? text : text + u'\n' + note);
}

// --- editing and deleting from the list -----------------------------------------------------

void TVantorelMainDlg::mnuEintragEditierenClick()
{
    const int index = SelectedListIndex();
    const int id = index >= 0 ? GetEintragId(index) : -1;
    if (id < 0) {
        ShowMessageToast(TranslateStr(QStringLiteral("keinen Eintrag gefunden")));
        return;
    }
    OpenEintrag(id, false);
}

// Deletes the entry the page shows: the list's selection may have moved
// since the page was opened.
void TVantorelMainDlg::btDeleteEintragTap()
{
    DeleteEintragById(fEintragId);
    ShowTab(tabUebersicht);
}

void TVantorelMainDlg::DeleteEintrag(int index)
{
    DeleteEintragById(GetEintragId(index));
}

void TVantorelMainDlg::DeleteEintragById(int id)
{
    if (id < 0)
        return;
    const QPointer<TVantorelMainDlg> self(this);
    DialogService::Instance().AskQuestion(
        TranslateStr(QStringLiteral("Den gewählten Eintrag wirklich löschen?")),
        QMessageBox::Warning, QMessageBox::No,
        guarded([self, id](QMessageBox::StandardButton result) {
            if (!self || result != QMessageBox::Yes)
                return;
            self->fVantorel->DeleteEintrag(id);
            if (self->fEintragId == id)
                self->DiscardNeuerEintrag();
            if (self->fTimerEintragId == id)
                self->StopGeloeschtenTimer();
            self->RefreshEintraege();
        }));
}

// The timed entry is gone: the timer stops and nothing is offered to resume.
void TVantorelMainDlg::StopGeloeschtenTimer()
{
    Timer1->stop();
    DeleteJsonFile();
    fTimerEintragId = -1;
    SetTimerButtons(btTimeStart);
}

// --- several models at once -------------------------------------------------------------------

void TVantorelMainDlg::MultiModellAnmeldung(QWidget *, const QList<int> &ModellIdArr)
{
    UebersichtFuerEingabe();
    std::optional<TDateTime> start; // one start for all of them
    bool hochladen = false;
    for (const int id : ModellIdArr) {
        const TFlugmodell *modell = fVantorel->ListFlugmodelle().GetById(id);
        if (!modell)
            continue;
        std::unique_ptr<TVantorelEintrag> eintrag = CreateNewEintrag(false);
        if (!eintrag)
            break; // the user was told what is missing
        SetEintragModell(*eintrag, *modell);
        if (!start) {
            start = eintrag->Start;
            // Uploaded like every other save, so that the entries reach the
            // club's server also when nothing else is saved that day.
            hochladen = AutoUploadVormerken(eintrag->OrtID, {DateTimeToQDate(*start)});
        }
        eintrag->Start = *start;
        if (fVantorel->SaveEintrag(*eintrag, false))
            fVantorel->AddEintrag(std::move(eintrag));
    }
    if (hochladen)
        StartAutoUpload();
    RefreshEintraege();
}
