// Timer mode: the state of the timer buttons, the running display and the
// resume file that lets a timed entry survive a restart.
#include "VantorelMain.h"

#include "AnsiCodec.h"
#include "SprachenLib.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTimer>

namespace {

void SetButtonEnabled(QWidget *button, bool enabled) { button->setEnabled(enabled); }

// UTF-8 (a byte-order mark is honoured); text that is no valid UTF-8 is
// read in the ANSI code page.
QString DecodeResumeFile(const QByteArray &bytes)
{
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    return utf8.hasError() ? AnsiCodec::Decode(body) : text;
}

} // namespace

bool TVantorelMainDlg::IsTimerAktiv() const { return Timer1->isActive(); }

void TVantorelMainDlg::SetTimerButtons(QWidget *button)
{
    SetButtonEnabled(button, true);
    const bool running = button == btTimeStop;
    tabModeModell->setEnabled(!running);
    tabModeFlugleiter->setEnabled(!running);
    tabControlEingabeMode->setTabEnabled(tabControlEingabeMode->indexOf(tabModeModell), !running);
    tabControlEingabeMode->setTabEnabled(tabControlEingabeMode->indexOf(tabModeFlugleiter), !running);
    deVonDatum->setEnabled(!running);
    cbTimerFlugleiter->setEnabled(!running);
    if (running) {
        SetButtonEnabled(btTimeStart, false);
    } else {
        SetButtonEnabled(btTimeStop, false);
        cbTimerFlugleiter->setChecked(false);
    }
    // Timed entries are made only while the overview shows today.
    if (!SameDay(VonDatum(), Date())) {
        SetButtonEnabled(btTimeStart, false);
        SetButtonEnabled(btTimeStop, false);
    }
    deBisDatum->setEnabled(deVonDatum->isEnabled());
}

void TVantorelMainDlg::StartTimerAnzeige()
{
    tabControlEingabeMode->setCurrentWidget(tabModeTimer);
    if (TVantorelEintrag *eintrag = fVantorel->GetEintrag(fEintragId))
        lbStartTime->setText(eintrag->StartAsString(true));
    lbRunning->setText(TranslateStr(QStringLiteral("dauer:")) + QStringLiteral(" 00:00:00"));
    lbEndTime->clear();
    Timer1->start();
}

void TVantorelMainDlg::Timer1Timer()
{
    const TVantorelEintrag *eintrag = fVantorel ? fVantorel->GetEintrag(fEintragId) : nullptr;
    if (!eintrag)
        return;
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

void TVantorelMainDlg::EintraegeAbmelden(int, bool, const QString &) {}

void TVantorelMainDlg::btTimeStartClick() {}

void TVantorelMainDlg::btTimeStopClick() {}
