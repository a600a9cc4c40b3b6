// The import page and its workers.
#include "VantorelMain.h"

#include "Controls.h"

#include <QVBoxLayout>

void TVantorelMainDlg::BuildTabImport()
{
    tabImport = AddPage(QStringLiteral("tabImport"), QStringLiteral("Import"));
    new QVBoxLayout(tabImport); // owned by the page
}

void TVantorelMainDlg::TabImportShown() {}

void TVantorelMainDlg::mnuFtpDownloadClick() {}

void TVantorelMainDlg::btImportClick() {}

void TVantorelMainDlg::DoImport(const TImportParams &) {}
