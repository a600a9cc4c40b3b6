// The master-data pages: sites, pilots, models and the signature page.
#include "VantorelMain.h"

#include "Controls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

void TVantorelMainDlg::BuildTabOrt()
{
    tabOrt = AddPage(QStringLiteral("tabOrt"), QStringLiteral("Fluggelände"));
    new QVBoxLayout(tabOrt); // owned by the page
}

void TVantorelMainDlg::BuildTabPilot()
{
    tabPilot = AddPage(QStringLiteral("tabPilot"), QStringLiteral("Pilot"));
    auto *layout = new QVBoxLayout(tabPilot); // owned by the page
    ImageUnterschrift = new QLabel(tabPilot);
    ImageUnterschrift->setObjectName(QStringLiteral("ImageUnterschrift"));
    ImageUnterschrift->setMinimumSize(300, 100);
    MemoPilotenNotes2 = new QPlainTextEdit(tabPilot);
    MemoPilotenNotes2->setObjectName(QStringLiteral("MemoPilotenNotes2"));
    MemoPilotenNotes2->setReadOnly(true);
    layout->addWidget(ImageUnterschrift);
    layout->addWidget(MemoPilotenNotes2);
}

void TVantorelMainDlg::BuildTabModell()
{
    tabModell = AddPage(QStringLiteral("tabModell"), QStringLiteral("Modell"));
    auto *layout = new QVBoxLayout(tabModell); // owned by the page
    GridPanelLayoutModell = new QWidget(tabModell);
    GridPanelLayoutModell->setObjectName(QStringLiteral("GridPanelLayoutModell"));
    auto *grid = new QGridLayout(GridPanelLayoutModell); // owned by the grid panel
    lbModellTypen = new QListWidget(GridPanelLayoutModell);
    lbModellTypen->setObjectName(QStringLiteral("lbModellTypen"));
    lbModellMotorTypen = new QListWidget(GridPanelLayoutModell);
    lbModellMotorTypen->setObjectName(QStringLiteral("lbModellMotorTypen"));
    cbGewichtsklasse = new QComboBox(GridPanelLayoutModell);
    cbGewichtsklasse->setObjectName(QStringLiteral("cbGewichtsklasse"));
    cbFrequenz = new QComboBox(GridPanelLayoutModell);
    cbFrequenz->setObjectName(QStringLiteral("cbFrequenz"));
    grid->addWidget(lbModellTypen, 1, 0);
    grid->addWidget(lbModellMotorTypen, 1, 1);
    grid->addWidget(cbGewichtsklasse, 2, 0);
    grid->addWidget(cbFrequenz, 2, 1);
    layout->addWidget(GridPanelLayoutModell);
}

void TVantorelMainDlg::BuildTabUnterschrift()
{
    tabUnterschrift = AddPage(QStringLiteral("tabUnterschrift"), QStringLiteral("Unterschrift"));
    auto *layout = new QVBoxLayout(tabUnterschrift); // owned by the page
    memPilotenNotes = new QPlainTextEdit(tabUnterschrift);
    memPilotenNotes->setObjectName(QStringLiteral("memPilotenNotes"));
    memPilotenNotes->setReadOnly(true);
    rtUnterschrift = new QWidget(tabUnterschrift);
    rtUnterschrift->setObjectName(QStringLiteral("rtUnterschrift"));
    PanelUnterschrift = new QWidget(rtUnterschrift);
    PanelUnterschrift->setObjectName(QStringLiteral("PanelUnterschrift"));
    layout->addWidget(memPilotenNotes);
    layout->addWidget(rtUnterschrift);
}

void TVantorelMainDlg::TabOrtShown() {}

void TVantorelMainDlg::TabPilotShown() {}

void TVantorelMainDlg::TabModellShown() {}

void TVantorelMainDlg::TabUnterschriftShown() {}
