// The main window's share of the first-run assistant: lending its language
// choice, pilot page and signature page, filling the pilot page, and what
// happens when the assistant closes.
#include "VantorelMain.h"

#include "Controls.h"
#include "ErstEinrichtungFrm.h"
#include "SprachenLib.h"
#include "Unterschrift_Lib.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <vector>

// Where each lent control came from, to put it back exactly there.
struct TVantorelMainDlg::TAssisLeihen {
    struct Platz {
        QPointer<QWidget> control;
        QPointer<QWidget> parent;
        QPointer<QLayout> layout;
        int index = -1; // in a box layout
        int stretch = 0;
        Qt::Alignment alignment;
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1; // in a grid
        QRect geometry; // without a layout
        int minimumHeight = 0;
        bool hidden = false;
    };
    std::vector<Platz> plaetze;
    // Controls of the lent pages that the assistant does without.
    std::vector<std::pair<QPointer<QWidget>, bool>> versteckt;

    void Leihen(QWidget *control, QBoxLayout *target, int index = -1);
    void Verstecken(QWidget *control);
    void Zurueckgeben();
};

namespace {

// The layout in the tree below that one that holds the control, and the
// control's index there.
QLayout *LayoutOf(QLayout *layout, QWidget *control, int *index)
{
    if (!layout)
        return nullptr;
    if (const int i = layout->indexOf(control); i >= 0) {
        *index = i;
        return layout;
    }
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout *found = LayoutOf(layout->itemAt(i)->layout(), control, index))
            return found;
    return nullptr;
}

} // namespace

void TVantorelMainDlg::TAssisLeihen::Leihen(QWidget *control, QBoxLayout *target, int index)
{
    Platz platz;
    platz.control = control;
    platz.parent = control->parentWidget();
    platz.layout = platz.parent ? LayoutOf(platz.parent->layout(), control, &platz.index) : nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(platz.layout.data())) {
        platz.stretch = box->stretch(platz.index);
        platz.alignment = box->itemAt(platz.index)->alignment();
    } else if (auto *grid = qobject_cast<QGridLayout *>(platz.layout.data())) {
        platz.alignment = grid->itemAt(platz.index)->alignment();
        grid->getItemPosition(platz.index, &platz.row, &platz.column, &platz.rowSpan, &platz.columnSpan);
    }
    platz.geometry = control->geometry();
    platz.minimumHeight = control->minimumHeight();
    platz.hidden = control->isHidden();
    plaetze.push_back(platz);
    target->insertWidget(index < 0 ? target->count() : index, control); // reparents it
    control->show();
}

void TVantorelMainDlg::TAssisLeihen::Verstecken(QWidget *control)
{
    versteckt.emplace_back(control, control->isHidden());
    control->hide();
}

void TVantorelMainDlg::TAssisLeihen::Zurueckgeben()
{
    // Backwards, so that controls of one layout find their indexes again.
    for (auto platz = plaetze.rbegin(); platz != plaetze.rend(); ++platz) {
        QWidget *control = platz->control;
        if (!control || !platz->parent)
            continue;
        control->setParent(platz->parent);
        control->setMinimumHeight(platz->minimumHeight);
        if (auto *box = qobject_cast<QBoxLayout *>(platz->layout.data()))
            box->insertWidget(qBound(0, platz->index, box->count()), control, platz->stretch, platz->alignment);
        else if (auto *grid = qobject_cast<QGridLayout *>(platz->layout.data()))
            grid->addWidget(control, platz->row, platz->column, platz->rowSpan, platz->columnSpan,
                            platz->alignment);
        else if (platz->layout)
            platz->layout->addWidget(control);
        else
            control->setGeometry(platz->geometry);
        control->setVisible(!platz->hidden);
    }
    plaetze.clear();
    for (const auto &[control, hidden] : versteckt)
        if (control)
            control->setVisible(!hidden);
    versteckt.clear();
}

void TVantorelMainDlg::MoveAssisControls(QWidget *form)
{
    if (form == this) {
        if (const std::shared_ptr<TAssisLeihen> leihen = std::exchange(fAssisLeihen, nullptr))
            leihen->Zurueckgeben();
        return;
    }
    auto *assis = qobject_cast<TErstEinrichtungDlg *>(form);
    if (!assis || fAssisLeihen)
        return;
    fAssisLeihen = std::make_shared<TAssisLeihen>();
    // The language choice as high as its settings row, where there is one.
    const auto *row = findChild<QWidget *>(QStringLiteral("AppEinstItemSprache"));
    const int rowHeight = qMax(row ? row->height() : 0, cbLanguage->sizeHint().height());
    fAssisLeihen->Leihen(cbLanguage, qobject_cast<QBoxLayout *>(assis->LayoutSprache->layout()));
    cbLanguage->setMinimumHeight(qMax(rowHeight, 50));
    fAssisLeihen->Leihen(VertScrollBoxPilot, qobject_cast<QBoxLayout *>(assis->tsPilot->layout()));
    fAssisLeihen->Leihen(LayoutUnterschrift, qobject_cast<QBoxLayout *>(assis->tsUnterschrift->layout()), 0);
    // The assistant steps with its own buttons: "weiter" saves the pilot and
    // its bottom bar opens the signature page.
    for (QWidget *control : {ToolBarGelaende, ToolBarPilot, static_cast<QWidget *>(btPilotSpeichern),
                             static_cast<QWidget *>(btUnterschrift)})
        fAssisLeihen->Verstecken(control);
}

void TVantorelMainDlg::InitAssis()
{
    const TPilot *pilot = GetSelectedPilot();
    const TOrt *ort = GetSelectedOrt();
    fPilotId = pilot ? pilot->SteuererID() : -1;
    fOrtId = ort ? ort->ID() : -1;
    fUnterschriftLoeschen = false;
    edPilotNachname->setText(pilot ? pilot->Name : QString());
    edPilotVorname->setText(pilot ? pilot->VorName : QString());
    cbHatSchulungsnachweis->setChecked(pilot && pilot->hatSchulungsnachweis);
    // A pad drawn for another (or a new) pilot is not this one's signature.
    if (fUnterschrift && (fUnterschriftPilotId != fPilotId || fPilotId == -1))
        DiscardUnterschrift();
    ShowPilotUnterschrift();
}

// The assistant's signature page closes: the drawn signature is shown beside
// the names and is stored with the next save.
void TVantorelMainDlg::AssisUnterschriftUebernehmen()
{
    if (fUnterschrift && fUnterschrift->HatStriche())
        fUnterschriftLoeschen = false;
    ShowPilotUnterschrift();
}

void TVantorelMainDlg::ErstEinrichtungClose(bool qrWahl, bool qrPerDatei, bool keinGelaende)
{
    fOnExternChangeSprache = nullptr;
    MoveAssisControls(this);
    if (qrWahl && qrPerDatei) {
        // No camera, no scanner page: the club's code is read from its text
        // file as the QR page's import reads it, starting on the overview.
        ShowTab(tabUebersicht);
        lastActiveTab = tabUebersicht;
        btFtpQrTextImportClick();
    } else if (qrWahl) {
        btScanQRClick();
    } else {
        // A site chosen earlier is kept: flying outside a club site needs a
        // site only on a logbook that has none selected.
        if (keinGelaende && !GetSelectedOrt())
            CreateAussenGelaende();
        ShowTab(tabUebersicht);
    }
    fErstEinrichtung = nullptr;
}

void TVantorelMainDlg::CreateAussenGelaende()
{
    auto ort = std::make_unique<TOrt>();
    ort->SetOrtsName(TranslateStr(QStringLiteral("außerhalb Vereinsgelände")));
    TOrt *listed = nullptr;
    if (fVantorel->SaveOrt(std::move(ort), &listed) && listed)
        fOrtId = listed->ID();
    fVantorel->FillComboOrte(cbGelaende, fOrtId, false);
    cbGelaendeChange(); // the refill holds its signal back; the choice is remembered
    const QSignalBlocker blocker(cbFtpGelaende);
    fVantorel->FillComboOrte(cbFtpGelaende, -1, true);
}

TVantorelMainDlg::TAssisRueckgabe::~TAssisRueckgabe()
{
    if (auto *assis = qobject_cast<TErstEinrichtungDlg *>(window->fErstEinrichtung.data())) {
        assis->Abandon(); // gives the controls back
        delete assis;
    }
    window->MoveAssisControls(window);
}
