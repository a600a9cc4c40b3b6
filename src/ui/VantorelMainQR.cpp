// QR pictures of the server access and the camera scanner.
#include "VantorelMain.h"

#include "Controls.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void TVantorelMainDlg::BuildTabFtpQrCode()
{
    tabFtpQrCode = AddPage(QStringLiteral("tabFtpQrCode"), QStringLiteral("QR-Code"));
    auto *layout = new QVBoxLayout(tabFtpQrCode); // owned by the page
    btFtpQrTextImport = new QPushButton(QStringLiteral("Import"), tabFtpQrCode);
    btFtpQrTextImport->setObjectName(QStringLiteral("btFtpQrTextImport"));
    btFtpQrTextImport->hide();
    layout->addStretch(1);
    layout->addWidget(btFtpQrTextImport);
}

void TVantorelMainDlg::BuildTabQRScanner()
{
    tabQRScanner = AddPage(QStringLiteral("tabQRScanner"), QStringLiteral("QR Scanner"));
    auto *layout = new QVBoxLayout(tabQRScanner); // owned by the page
    BarcodeImage = new QLabel(tabQRScanner);
    BarcodeImage->setObjectName(QStringLiteral("BarcodeImage"));
    BracketsLayout = new QWidget(BarcodeImage);
    BracketsLayout->setObjectName(QStringLiteral("BracketsLayout"));
    lbScanInfo = new QLabel(tabQRScanner);
    lbScanInfo->setObjectName(QStringLiteral("lbScanInfo"));
    layout->addWidget(BarcodeImage, 1);
    layout->addWidget(lbScanInfo);
}

// The scanner is made here, once, at start-up.
void TVantorelMainDlg::CreateQRScanner() {}

void TVantorelMainDlg::TabFtpQrCodeShown() {}

void TVantorelMainDlg::TabQRScannerShown() {}

void TVantorelMainDlg::btScanQRClick() {}
