// The server-access page.
#include "VantorelMain.h"

#include "Controls.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

void TVantorelMainDlg::BuildTabFTPZugangsdaten()
{
    tabFTPZugangsdaten = AddPage(QStringLiteral("tabFTPZugangsdaten"), QStringLiteral("FTP Zugangsdaten"));
    auto *layout = new QVBoxLayout(tabFTPZugangsdaten); // owned by the page
    cbFtpGelaende = new QComboBox(tabFTPZugangsdaten);
    cbFtpGelaende->setObjectName(QStringLiteral("cbFtpGelaende"));
    cbFtpGelaende->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    btDeleteFTP = new QPushButton(QStringLiteral("FTP-Zugang löschen"), tabFTPZugangsdaten);
    btDeleteFTP->setObjectName(QStringLiteral("btDeleteFTP"));
    layout->addWidget(cbFtpGelaende);
    layout->addStretch(1);
    layout->addWidget(btDeleteFTP);
}

void TVantorelMainDlg::TabFTPZugangsdatenShown() {}
