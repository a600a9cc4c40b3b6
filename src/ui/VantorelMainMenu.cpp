// The side menu, the settings page, the remark texts, the cleaning page and
// the app information.
#include "VantorelMain.h"

#include "Controls.h"
#include "DialogService.h"
#include "ExceptionGuard.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct MenuItem {
    const char *name;
    const char *text;
};

// In the menu's order; the map item's caption names its service.
const MenuItem kMenuItems[] = {
    {"lbMnuEintragNew", "Eintrag neu anlegen"},
    {"lbMenuEintragLoeschen", "Eintrag löschen"},
    {"lbMenuEintragAbmelden", "Eintrag abmelden"},
    {"lbMenuGelaende", "Fluggelände"},
    {"lbMenuPiloten", "Piloten"},
    {"lbMenuModell", "Flugmodelle"},
    {"lbMenuEintragEdit", "Eintrag bearbeiten"},
    {"lbMenuImportXML", "Importiere Dateien"},
    {"lbMenueFtpZugangsdaten", "FTP Zugangsdaten"},
    {"lbMenuAppEinstellungen", "App Einstellungen"},
    {"lbMenuAssis", "Einrichtungsassistenten starten"},
    {"lbMenuDrohnenKarte", "Drohnen-Karte"},
    {"lbMenuDeleteData", "Daten löschen"},
    {"lbMenuLinkDatenschutz", "Datenschutzerklärung"},
    {"lbMenuLizenzInfo", "App-Info"},
    {"lbMenuZurueck", "zurück"},
};

} // namespace

void TVantorelMainDlg::BuildSideMenu()
{
    lbMenu = new QFrame(this); // owned by the window, over the pages
    lbMenu->setObjectName(QStringLiteral("lbMenu"));
    lbMenu->setAutoFillBackground(true);
    lbMenu->setStyleSheet(QStringLiteral("#lbMenu { background: white; border-right: 2px solid #1f5fa8; }"
                                         "#lbMenu QToolButton { text-align: left; border: none; border-bottom: 1px solid #e0e0e0;"
                                         " padding-left: 16px; min-height: 44px; font-size: 16px; }"
                                         "#lbMenu QToolButton:pressed { background: #dde3ea; }"));
    auto *layout = new QVBoxLayout(lbMenu); // owned by the menu
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QLabel(QStringLiteral("Auswahl"), lbMenu);
    header->setObjectName(QStringLiteral("lbMenuHeader"));
    header->setStyleSheet(QStringLiteral("font-weight: bold; color: #1f5fa8; padding: 10px 16px;"));
    layout->addWidget(header);
    for (const MenuItem &entry : kMenuItems) {
        auto *item = new QToolButton(lbMenu);
        item->setObjectName(QString::fromLatin1(entry.name));
        item->setText(QString::fromUtf8(entry.text));
        item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        item->setToolButtonStyle(Qt::ToolButtonTextOnly);
        layout->addWidget(item);
        connect(item, &QToolButton::clicked, this, guarded([this, item] { lbMenuItemClick(item); }));
    }
    layout->addStretch(1);
    lbMenu->hide();
}

void TVantorelMainDlg::btMenuClick()
{
    if (IsTimerAktiv()) {
        DialogService::Instance().ShowToast(QStringLiteral("Timer ist noch aktiv!"));
        return;
    }
    lbMenu->setVisible(!lbMenu->isVisible());
    lbMenu->raise();
    SetMenuItemsVisible(false);
}

void TVantorelMainDlg::SetMenuItemsVisible(bool gestureOnly)
{
    if (!lbMenu->isVisible())
        return;
    for (QToolButton *item : lbMenu->findChildren<QToolButton *>())
        item->setVisible(!gestureOnly);
    for (const char *name : {"lbMnuEintragNew", "lbMenuEintragLoeschen", "lbMenuEintragAbmelden"})
        if (auto *item = lbMenu->findChild<QToolButton *>(QString::fromLatin1(name)))
            item->setVisible(false);
    for (const char *name : {"lbMenuEintragEdit", "lbMenuZurueck"})
        if (auto *item = lbMenu->findChild<QToolButton *>(QString::fromLatin1(name)))
            item->setVisible(true);
}

// Runs the item's action, then hides the menu. The items' actions come with
// their pages.
void TVantorelMainDlg::lbMenuItemClick(QAbstractButton *item)
{
    const QString name = item ? item->objectName() : QString();
    if (name == QLatin1String("lbMenuEintragEdit"))
        mnuEintragEditierenClick();
    else if (name == QLatin1String("lbMenuZurueck"))
        ShowTab(tabUebersicht);
    else if (name == QLatin1String("lbMenuGelaende"))
        ShowSelectGelaende(nullptr);
    else if (name == QLatin1String("lbMenuPiloten"))
        ShowSelectPilot(nullptr);
    else if (name == QLatin1String("lbMenuModell"))
        ShowSelectModell(nullptr);
    else if (name == QLatin1String("lbMenueFtpZugangsdaten"))
        EditFtpZugangsdaten(fVantorel->HatAktivenGastzugang()  ? -2
                            : fVantorel->HatStandardFTPDaten() ? -1
                                                               : GetSelectedOrtId(),
                            true);
    else if (name == QLatin1String("lbMenuAppEinstellungen"))
        ShowTab(tabAppEinstellungen);
    else if (name == QLatin1String("lbMenuDeleteData"))
        ShowTab(tabClean);
    else if (name == QLatin1String("lbMenuLizenzInfo"))
        ShowTab(tabLizenzInfo);
    lbMenu->hide();
}

void TVantorelMainDlg::BuildTabLizenzInfo()
{
    tabLizenzInfo = AddPage(QStringLiteral("tabLizenzInfo"), QStringLiteral("Vantorel Lizenzinformationen"));
    auto *layout = new QVBoxLayout(tabLizenzInfo); // owned by the page
    memLizenzInfo = new QPlainTextEdit(tabLizenzInfo);
    memLizenzInfo->setObjectName(QStringLiteral("memLizenzInfo"));
    memLizenzInfo->setReadOnly(true);
    lbAppVersion = new QLabel(tabLizenzInfo);
    lbAppVersion->setObjectName(QStringLiteral("lbAppVersion"));
    lbAppVersion->setWordWrap(true);
    layout->addWidget(memLizenzInfo, 1);
    layout->addWidget(lbAppVersion);
}

void TVantorelMainDlg::BuildTabAppEinstellungen()
{
    tabAppEinstellungen = AddPage(QStringLiteral("tabAppEinstellungen"), QStringLiteral("App Einstellungen"));
    auto *layout = new QVBoxLayout(tabAppEinstellungen); // owned by the page
    cbLanguage = new QComboBox(tabAppEinstellungen);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    cbLanguage->addItems({QStringLiteral("DE (Deutsch)"), QStringLiteral("EN (English)"),
                          QStringLiteral("ES (Español)"), QStringLiteral("IT (Italiano)"),
                          QStringLiteral("CA (Català)"), QStringLiteral("Custom (Extern Language)")});
    layout->addWidget(cbLanguage);
    layout->addStretch(1);
}

void TVantorelMainDlg::BuildTabBemerkungstexte()
{
    tabBemerkungstexte = AddPage(QStringLiteral("tabBemerkungstexte"), QStringLiteral("Texte bearbeiten"));
    new QVBoxLayout(tabBemerkungstexte); // owned by the page
}

void TVantorelMainDlg::BuildTabClean()
{
    tabClean = AddPage(QStringLiteral("tabClean"), QStringLiteral("Daten löschen"));
    new QVBoxLayout(tabClean); // owned by the page
}

void TVantorelMainDlg::LoadAppEinstellungen()
{
    tabControlEingabeMode->setTabVisible(tabControlEingabeMode->indexOf(tabModeTimer), fVantorel->ShowModeTimer());
}

void TVantorelMainDlg::TabLizenzInfoShown() {}

void TVantorelMainDlg::TabAppEinstellungenShown() {}

void TVantorelMainDlg::TabBemerkungstexteShown() {}

void TVantorelMainDlg::TabCleanShown() {}
