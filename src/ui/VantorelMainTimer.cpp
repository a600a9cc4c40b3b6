// Sign-off, flight-director duty and timer mode: the mode tabs below the
// list, the state of the timer buttons, the running display and the resume
// file that lets a timed entry survive a restart.
#include "VantorelMain.h"

#include "AnsiCodec.h"
#include "DbQuery.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "QRTextLib.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "WholeFileWriter.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace {

// Least heights of the mode tabs' contents; the contents may ask for more.
constexpr int kModeLayoutHeight = 50;
constexpr int kTimerLayoutHeight = 81;
constexpr int kModeOtherHeight = 100;

// UTF-8 (a byte-order mark is honoured); text that is no valid UTF-8 is
// read in the ANSI code page.
QString DecodeResumeFile(const QByteArray &bytes)
{
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    return utf8.hasError() ? AnsiCodec::Decode(body) : text;
}

// The ids of the pilot's open entries among the rows of the query, read
// before anything is saved: the rows are never changed while stepped.
QList<int> OffeneEintraege(DbQuery &query, int pilotId, bool flugleiterMode)
{
    QList<int> ids;
    if (!query.Active())
        return ids;
    for (query.First(); !query.Eof(); query.Next()) {
        if (query.FieldByName(QStringLiteral("SteuererID")).AsInteger() != pilotId)
            continue;
        if (query.FieldByName(QStringLiteral("istFlugleiter")).AsBoolean() != flugleiterMode)
            continue;
        if (IstOffenesEnde(query.FieldByName(QStringLiteral("Start")).AsDateTime(),
                           query.FieldByName(QStringLiteral("Ende")).AsDateTime()))
            ids << int(query.FieldByName(QStringLiteral("ID")).AsInteger());
    }
    return ids;
}

} // namespace

// --- the mode tabs ------------------------------------------------------------------------

void TVantorelMainDlg::ConnectModeTabs()
{
    connect(btPilotAbmelden, &QPushButton::clicked, this, guarded([this] { btPilotAbmeldenClick(); }));
    connect(imgFlugleiterStart, &QToolButton::clicked, this, guarded([this] { imgFlugleiterStartClick(); }));
    connect(imgFlugleiterEnde, &QToolButton::clicked, this, guarded([this] { imgFlugleiterEndeClick(); }));
    connect(btTimeStart, &QPushButton::clicked, this, guarded([this] { btTimeStartClick(); }));
    connect(btTimeStop, &QPushButton::clicked, this, guarded([this] { btTimeStopClick(); }));
    connect(tabControlEingabeMode, &QTabWidget::currentChanged, this,
            guarded([this](int) { tabControlEingabeModeChange(); }));
    tabControlEingabeModeChange();
}

void TVantorelMainDlg::tabControlEingabeModeChange()
{
    // The mode tabs take the height of the shown tab's contents and header.
    const int index = tabControlEingabeMode->currentIndex();
    int height = kModeOtherHeight;
    if (index >= 0 && index <= 2) {
        const int least = index == 2 ? kTimerLayoutHeight : kModeLayoutHeight;
        height = qMax(least, tabControlEingabeMode->currentWidget()->sizeHint().height()) +
                 tabControlEingabeMode->tabBar()->sizeHint().height();
    }
    tabControlEingabeMode->setFixedHeight(height + 5);
    if (IsTimerAktiv() && tabControlEingabeMode->currentWidget() != tabModeTimer) {
        tabControlEingabeMode->setCurrentWidget(tabModeTimer);
        ShowMessageToast(TranslateStr(QStringLiteral("Timer ist noch aktiv!")));
    }
}

// --- sign-off and flight-director duty ------------------------------------------------------

void TVantorelMainDlg::btPilotAbmeldenClick()
{
    if (const TPilot *pilot = GetSelectedPilot())
        EintraegeAbmelden(pilot->SteuererID(), false, pilot->GetBezeichnung());
}

void TVantorelMainDlg::imgFlugleiterStartClick()
{
    UebersichtFuerEingabe();
    OpenEintrag(-1, true);
}

void TVantorelMainDlg::imgFlugleiterEndeClick()
{
    if (const TPilot *pilot = GetSelectedPilot())
        EintraegeAbmelden(pilot->SteuererID(), true, pilot->GetBezeichnung());
}

void TVantorelMainDlg::EintraegeAbmelden(int pilotId, bool flugleiterMode, const QString &name)
{
    // The rows asked about are those of the range the user chose.
    UebersichtFuerEingabe();
    QString pilotName = name;
    if (pilotName.isEmpty())
        if (const TPilot *pilot = fVantorel->GetPilotById(pilotId))
            pilotName = pilot->GetBezeichnung();
    const QString frage =
        flugleiterMode ? TranslateStr(QStringLiteral("Soll die Flugleitertätigkeit des Piloten beendet werden?"))
                       : TranslateStr(QStringLiteral("Sollen alle Modelleinträge des Piloten abgemeldet werden?"));
    const QPointer<TVantorelMainDlg> self(this);
    DialogService::Instance().AskQuestion(
        frage + QStringLiteral(" \"") + pilotName + u'"', QMessageBox::Warning, QMessageBox::Yes,
        guarded([self, pilotId, flugleiterMode](QMessageBox::StandardButton result) {
            if (self && result == QMessageBox::Yes)
                self->EintraegeAbmeldenJa(pilotId, flugleiterMode);
        }));
}

void TVantorelMainDlg::EintraegeAbmeldenJa(int pilotId, bool flugleiterMode)
{
    // A sign-off ends timer mode; a timed entry of the pilot is signed off
    // with the others below.
    StopTimer();
    // Counted are the entries that were saved and are closed now: the
    // message never names one that is still open.
    int count = 0;
    QList<int> offene = OffeneEintraege(myVantorel(), pilotId, flugleiterMode);
    // A flight over midnight at a window left running: its day left the
    // overview at midnight, its sign-off still ends it.
    if (fVortag && !(*fVortag >= DateOf(VonDatum()) && *fVortag <= DateOf(BisDatum()))) {
        DbQuery vortag(fVantorel->tbVantorel().Connection());
        OpenListQuery(vortag, *fVortag, *fVortag);
        for (int id : OffeneEintraege(vortag, pilotId, flugleiterMode))
            if (!offene.contains(id))
                offene << id;
    }
    QList<QDate> tage;
    for (int id : offene)
        if (const TVantorelEintrag *eintrag = fVantorel->GetEintrag(id);
            eintrag && !tage.contains(DateTimeToQDate(eintrag->Start)))
            tage << DateTimeToQDate(eintrag->Start);
    const bool hochladen = !offene.isEmpty() && AutoUploadVormerken(-1, tage);
    for (int id : offene) {
        if (!fVantorel->SaveEintragAenderung(id, [](TVantorelEintrag &e) { e.SetEnde(); }))
            continue;
        if (const TVantorelEintrag *beendet = fVantorel->GetEintrag(id);
            beendet && EndeSchliesst(beendet->Start, beendet->Ende))
            ++count;
    }
    SetTimerButtons(btTimeStart);
    RefreshEintraege();
    // Started before the message, which waits for its OK: the ended entries
    // go to the server while nobody has tapped it yet.
    if (count > 0 && hochladen)
        StartAutoUpload();
    ShowMessageToast(QStringLiteral("%1 ").arg(count) +
                     TranslateStr(QStringLiteral("Einträge wurden als beendet eingetragen.")));
}

// --- timer mode ------------------------------------------------------------------------------

bool TVantorelMainDlg::IsTimerAktiv() const { return Timer1 && Timer1->isActive(); }

void TVantorelMainDlg::SetTimerButtons(QWidget *button)
{
    // While a timed entry runs only Stop or a sign-off end it: a change of
    // the overview (dates, an import's end) must not offer a second Start,
    // which would leave the first timed entry without its timer.
    if (button == btTimeStart && IsTimerAktiv())
        button = btTimeStop;
    const bool running = button == btTimeStop;
    button->setEnabled(true);
    for (QWidget *tab : {tabModeModell, tabModeFlugleiter}) {
        tab->setEnabled(!running);
        tabControlEingabeMode->setTabEnabled(tabControlEingabeMode->indexOf(tab), !running);
    }
    deVonDatum->setEnabled(!running);
    cbTimerFlugleiter->setEnabled(!running);
    if (running) {
        btTimeStart->setEnabled(false);
    } else {
        btTimeStop->setEnabled(false);
        cbTimerFlugleiter->setChecked(false);
        // Timed entries are made only while the overview shows today. A
        // running one can always be stopped, whatever day is shown.
        if (!SameDay(VonDatum(), Date()))
            btTimeStart->setEnabled(false);
    }
    deBisDatum->setEnabled(deVonDatum->isEnabled());
}

void TVantorelMainDlg::btTimeStartClick()
{
    if (fTimerEintragId != -1)
        return; // a second timed entry would leave the first one without its timer
    UebersichtFuerEingabe();
    if (!btTimeStart->isEnabled())
        return; // the overview shows another day: no timed entry is made
    std::unique_ptr<TVantorelEintrag> neu = CreateNewEintrag(cbTimerFlugleiter->isChecked());
    if (!neu)
        return; // told why; nothing is saved, timed or written
    const bool hochladen = AutoUploadVormerken(neu->OrtID, {DateTimeToQDate(neu->Start)});
    const TVantorelEintrag *eintrag = SaveNewEintrag(*fVantorel, std::move(neu));
    if (!eintrag)
        return; // the save told why; no timer runs and no resume file is written
    const int id = eintrag->ID();
    if (hochladen)
        StartAutoUpload();
    StartTimedEintrag(id);
}

void TVantorelMainDlg::StartTimedEintrag(int id)
{
    const TVantorelEintrag *eintrag = fVantorel->GetEintrag(id);
    fTimerEintragId = eintrag ? id : -1;
    if (!eintrag)
        return;
    WriteJsonFile(*eintrag);
    RefreshEintraege();
    SetTimerButtons(btTimeStop);
    StartTimerAnzeige();
}

bool TVantorelMainDlg::WriteJsonFile(const TVantorelEintrag &eintrag)
{
    // Written whole or not at all; a failure leaves no resume file: the
    // entry stays saved and timed, but is not offered after a restart, and
    // the user is told so.
    QString reason;
    if (TWholeFileWriter::Write(fVantorel->JsonFileName(), eintrag.AsJson().toUtf8(), reason))
        return true;
    DeleteJsonFile();
    DialogService::Instance().ShowError(TranslateStr(QStringLiteral("Fehler beim Speichern:")) +
                                        u' ' + fVantorel->JsonFileName() + QStringLiteral(": ") +
                                        reason);
    return false;
}

void TVantorelMainDlg::btTimeStopClick()
{
    const int id = fTimerEintragId;
    if (id == -1 || !fVantorel->GetEintrag(id)) {
        StopTimer();
        SetTimerButtons(btTimeStart);
        return;
    }
    // A failed save told why; the timer keeps running with its resume file,
    // so that Stop can be tried again, and the entry stays open.
    const TVantorelEintrag *laufend = fVantorel->GetEintrag(id);
    const bool hochladen = AutoUploadVormerken(laufend->OrtID, {DateTimeToQDate(laufend->Start)});
    if (!fVantorel->SaveEintragAenderung(id, [](TVantorelEintrag &e) { e.SetEnde(); }))
        return;
    const TVantorelEintrag *eintrag = fVantorel->GetEintrag(id);
    lbEndTime->setText(eintrag->EndeAsString(true));
    StopTimer();
    SetTimerButtons(btTimeStart);
    UpdateScanButton();
    RefreshEintraege();
    if (hochladen)
        StartAutoUpload();
}

// Back to idle: no timer, no timed entry, no resume file.
void TVantorelMainDlg::StopTimer()
{
    Timer1->stop();
    fTimerEintragId = -1;
    DeleteJsonFile();
}

void TVantorelMainDlg::StartTimerAnzeige()
{
    tabControlEingabeMode->setCurrentWidget(tabModeTimer);
    if (const TVantorelEintrag *eintrag = fVantorel->GetEintrag(fTimerEintragId))
        lbStartTime->setText(eintrag->StartAsString(true));
    lbRunning->setText(TranslateStr(QStringLiteral("dauer:")) + QStringLiteral(" 00:00:00"));
    lbEndTime->clear();
    Timer1->start();
    UpdateScanButton();
}

void TVantorelMainDlg::Timer1Timer()
{
    if (!fVantorel || fTimerEintragId == -1)
        return;
    const TVantorelEintrag *eintrag = fVantorel->GetEintrag(fTimerEintragId);
    if (!eintrag) {
        // The timed entry was deleted from the list: timer mode ends.
        StopTimer();
        SetTimerButtons(btTimeStart);
        lbRunning->clear();
        UpdateScanButton();
        return;
    }
    const TDateTime span = std::abs(Now() - eintrag->Start);
    // The hours count within a day: after 24 hours the display starts at 00.
    const TDateTime timeOfDay = span - std::floor(span);
    lbRunning->setText(TranslateStr(QStringLiteral("dauer:")) + u' ' +
                       FormatDateTime(QStringLiteral("hh:nn:ss"), timeOfDay));
}

int TVantorelMainDlg::GetLetzteErfassungID()
{
    QFile file(fVantorel->JsonFileName());
    if (!file.exists())
        return -1;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    TVantorelEintrag eintrag;
    if (eintrag.FromJson(DecodeResumeFile(bytes)) && SameDay(eintrag.Start, Now()))
        return eintrag.ID();
    DeleteJsonFile();
    return -1;
}

void TVantorelMainDlg::DeleteJsonFile()
{
    if (fVantorel)
        QFile::remove(fVantorel->JsonFileName());
}
