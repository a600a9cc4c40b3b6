// The export page and its worker.
#include "VantorelMain.h"

#include "Controls.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

void TVantorelMainDlg::BuildTabExport()
{
    tabExport = AddPage(QStringLiteral("tabExport"), QStringLiteral("Vantorel Export"));
    auto *layout = new QVBoxLayout(tabExport); // owned by the page
    lbExportInfo = new QLabel(QStringLiteral("Info:"), tabExport);
    lbExportInfo->setObjectName(QStringLiteral("lbExportInfo"));
    TabControlExport = new QTabWidget(tabExport);
    TabControlExport->setObjectName(QStringLiteral("TabControlExport"));
    tabExportEintraege = new QWidget;
    tabExportEintraege->setObjectName(QStringLiteral("tabExportEintraege"));
    tabExportStammdaten = new QWidget;
    tabExportStammdaten->setObjectName(QStringLiteral("tabExportStammdaten"));
    TabControlExport->addTab(tabExportEintraege, QStringLiteral("Vantoreleinträge"));
    TabControlExport->addTab(tabExportStammdaten, QStringLiteral("Stammdaten"));
    ExpanderExportEintraege = new TExpander(QStringLiteral("Einstellungen"), tabExportEintraege);
    ExpanderExportEintraege->setObjectName(QStringLiteral("ExpanderExportEintraege"));
    lbGeraeteGuid = new QLabel(tabExport);
    lbGeraeteGuid->setObjectName(QStringLiteral("lbGeraeteGuid"));
    lbGeraeteGuid->setWordWrap(true);
    layout->addWidget(lbExportInfo);
    layout->addWidget(TabControlExport, 1);
    layout->addWidget(lbGeraeteGuid);
}

void TVantorelMainDlg::TabExportShown() {}

// Loads the page's values from the settings; the window counts as set up
// (fIsInit) from its end on.
void TVantorelMainDlg::LoadExportEinstellungen()
{
    fIsInit = false;
    fHasChangedExport = false;
    fIsInit = true;
}

bool TVantorelMainDlg::IsAutoUploadAktiv(int) { return false; }

void TVantorelMainDlg::FtpUploadTap(QObject *) {}
