// The side menu, the settings page with the interface language, the remark
// texts, the cleaning page and the app information.
#include "VantorelMain.h"

#include "Controls.h"
#include "DelayTimer.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "LanguageEditFrm.h"
#include "PageWidgets.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "Switch.h"
#include "VantorelExImportLib.h"
#include "VantorelHelper.h"
#include "VantorelLinks.h"
#include "Worker.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <iterator>
#include <memory>
#include <utility>

namespace {

// Delay in milliseconds between the menu hiding and the first-run assistant starting.
constexpr int kErstEinrichtungDelayMs = 300;

// lbMenuItemClick and kEintragItems both rely on the object name, so renaming an entry means
// changing it in all three places.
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
    {"lbMenuDrohnenKarte", "dipul-Karte"},
    {"lbMenuDeleteData", "Daten löschen"},
    {"lbMenuLinkDatenschutz", "Datenschutzerklärung"},
    {"lbMenuLizenzInfo", "App-Info"},
    {"lbMenuZurueck", "zurück"},
};

// The items the menu never shows: entries are made, deleted and signed off
// from the overview.
const char *const kEintragItems[] = {"lbMnuEintragNew", "lbMenuEintragLoeschen",
                                     "lbMenuEintragAbmelden"};

// The licence notice; its lines in words follow the interface language, the
// names of the libraries and their licences stand as they are.
const char *const kLizenzInfo[] = {
    TRANSLATABLE("Vantorel Lizenzinformationen"),
    "",
    TRANSLATABLE("Vantorel – Flugbuch für Modellflugvereine"),
    TRANSLATABLE("Copyright © 2026 die Entwickler von Vantorel"),
    "",
    TRANSLATABLE("Dieses Programm wird so bereitgestellt, wie es ist, ohne jede ausdrückliche oder "
                 "stillschweigende Gewährleistung, auch nicht für die Eignung für einen bestimmten "
                 "Zweck. Die Verantwortung für die geführten Flugbücher liegt beim Verein, der es "
                 "einsetzt."),
    "",
    TRANSLATABLE("Vantorel verwendet diese freien Bibliotheken unter ihren eigenen Lizenzen:"),
    " - Qt 6 (LGPL 3)",
    " - SQLCipher (BSD)",
    TRANSLATABLE(" - libcurl (curl-Lizenz)"),
    " - libssh2 (BSD)",
    " - libzip (BSD)",
    " - zxing-cpp (Apache 2.0)",
    TRANSLATABLE(" - zlib (zlib-Lizenz)"),
};

// The lines are joined with '\n', and each empty entry becomes a blank line. The text is set in
// German and translated in UpdateSprachTexte.
QString LizenzInfoText()
{
    QStringList lines;
    for (const char *line : kLizenzInfo)
        lines << QString::fromUtf8(line);
    return lines.join(u'\n');
}

// The settings page's switches with their labels, in the page's order.
struct SwitchRow {
    // item names the row frame, name names the switch, and the switch's label is named "lb"
    // followed by name.
    const char *item;
    const char *name;
    const char *label;
};

// BuildTabAppEinstellungen pairs these rows by index with its array of switch members, so the two
// lists must stay in the same order.
const SwitchRow kAppEinstSwitches[] = {
    {"AppEinstItemTimermodus", "SwitchTimermodus", "Timermodus an/aus"},
    {"AppEinstItemFlugleiterDialog", "SwitchShowDlgByNewFlugleiter", "Flugleiter Dialog"},
    {"AppEinstItemExOrder", "SwitchExOrderByFlugleiter", "Export Flugleiter immer oben"},
    {"AppEinstItemAutoFtp", "SwitchAutoFtpUpload", "auto FTP Upload"},
    {"AppEinstItemPrintModell", "SwitchPrintModellbezeichnung", "Modellbezeichnung drucken"},
};

QString ListRowStyle(const QString &name)
{
    // The #name selector matches only the widget with that object name, so child widgets do not
    // inherit the border and background.
    return QStringLiteral("#%1 { background: white; border-bottom: 1px solid #e0e0e0; }").arg(name);
}

// One row of a page's list: a label that takes the room and a switch at
// the right end.
TSwitch *AddSwitchRow(QVBoxLayout *list, QWidget *parent, const SwitchRow &row)
{
    // Example: the row for SwitchTimermodus builds the frame AppEinstItemTimermodus, the label
    // lbSwitchTimermodus and the switch SwitchTimermodus.
    auto *item = new QFrame(parent);
    item->setObjectName(QString::fromLatin1(row.item));
    item->setStyleSheet(ListRowStyle(item->objectName()));
    auto *label = new QLabel(QString::fromUtf8(row.label), item);
    label->setObjectName(QStringLiteral("lb") + QString::fromLatin1(row.name));
    label->setWordWrap(true);
    auto *toggle = new TSwitch(item);
    toggle->setObjectName(QString::fromLatin1(row.name));
    auto *layout = new QHBoxLayout(item); // owned by the row
    layout->setContentsMargins(10, 4, 6, 4);
    // The label's stretch of 1 pushes the switch to the right end, and word wrap keeps a long
    // caption from widening the row.
    layout->addWidget(label, 1);
    layout->addWidget(toggle);
    list->addWidget(item);
    return toggle;
}

// A framed list of rows on a page; the rows go into its layout.
QFrame *ListBox(const QString &name, QWidget *page)
{
    auto *list = new QFrame(page);
    list->setObjectName(name);
    list->setStyleSheet(
        QStringLiteral("#%1 { border: 1px solid #c8d0d8; border-radius: 6px; }").arg(name));
    auto *rows = new QVBoxLayout(list); // owned by the list
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    return list;
}

QVBoxLayout *Rows(QFrame *list)
{
    // The static_cast relies on ListBox having installed a QVBoxLayout, so it may be called only
    // on frames built by ListBox.
    return static_cast<QVBoxLayout *>(list->layout());
}

QVBoxLayout *PageLayout(QWidget *page)
{
    auto *layout = new QVBoxLayout(page); // owned by the page
    layout->setSpacing(8);
    return layout;
}

QStringListModel *TexteModel(QListView *view)
{
    // qobject_cast gives nullptr for any other model type. Only lvBemerkungstexte, which gets a
    // QStringListModel in BuildTabBemerkungstexte, is passed here.
    return qobject_cast<QStringListModel *>(view->model());
}

} // namespace

// --- side menu ----------------------------------------------------------------------------------

void TVantorelMainDlg::BuildSideMenu()
{
    // The menu is a child frame raised over the pages and hidden until btMenuClick or a double tap
    // shows it. It gets one tool button per kMenuItems entry, in that order.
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
        // The lambda captures the button itself, so lbMenuItemClick can dispatch on its object
        // name.
        connect(item, &QToolButton::clicked, this, guarded([this, item] { lbMenuItemClick(item); }));
    }
    // The trailing stretch keeps the buttons packed at the top, however many are hidden.
    layout->addStretch(1);
    lbMenu->hide();
}

void TVantorelMainDlg::btMenuClick()
{
    // While a timer runs, the menu does not open and a toast says why.
    if (IsTimerAktiv()) {
        DialogService::Instance().ShowToast(TranslateStr(QStringLiteral("Timer ist noch aktiv!")));
        return;
    }
    // The menu toggles. When it opens, raise lifts it above the pages and
    // SetMenuItemsVisible(false) shows the full menu; when it closes, that call returns at once.
    lbMenu->setVisible(!lbMenu->isVisible());
    lbMenu->raise();
    SetMenuItemsVisible(false);
}

void TVantorelMainDlg::SetMenuItemsVisible(bool gestureOnly)
{
    if (!lbMenu->isVisible())
        return;
    // Three passes run in order: every button is set to !gestureOnly, the kEintragItems are always
    // hidden, and edit and back are always shown. Of the 16 items, the full menu therefore shows
    // 13 and the gesture menu shows 2.
    for (QToolButton *item : lbMenu->findChildren<QToolButton *>())
        item->setVisible(!gestureOnly);
    for (const char *name : kEintragItems)
        if (auto *item = lbMenu->findChild<QToolButton *>(QString::fromLatin1(name)))
            item->setVisible(false);
    for (const char *name : {"lbMenuEintragEdit", "lbMenuZurueck"})
        if (auto *item = lbMenu->findChild<QToolButton *>(QString::fromLatin1(name)))
            item->setVisible(true);
    // activate lays the menu out at once, so hidden buttons give up their room before the next
    // paint.
    lbMenu->layout()->activate();
    lbMenu->update();
}

// Runs the item's action, then hides the menu.
void TVantorelMainDlg::lbMenuItemClick(QAbstractButton *item)
{
    // A null item gives an empty name, which matches no branch, so the menu only hides.
    const QString name = item ? item->objectName() : QString();
    if (name == QLatin1String("lbMenuAssis")) {
        // The assistant opens once the menu is gone.
        lbMenu->hide();
        // If the window is gone when the delay ends, the QPointer is null and the assistant does
        // not start.
        const QPointer<TVantorelMainDlg> self(this);
        TDelayTimer::Start(kErstEinrichtungDelayMs, this, guarded([self] {
                               if (self)
                                   self->StartErstEinrichtung();
                           }));
        return;
    }
    if (name == QLatin1String("lbMnuEintragNew")) {
        OpenEintrag(-1, false);
    } else if (name == QLatin1String("lbMenuEintragLoeschen")) {
        // Deleting needs a current row, and its row number is passed on; the menu hides either
        // way.
        if (lvVantorel->currentIndex().isValid())
            DeleteEintrag(lvVantorel->currentIndex().row());
    } else if (name == QLatin1String("lbMenuEintragAbmelden")) {
        // Signing off needs a chosen pilot and uses that pilot's SteuererID and name.
        if (const TPilot *pilot = GetSelectedPilot())
            EintraegeAbmelden(pilot->SteuererID(), false, pilot->GetBezeichnung());
    } else if (name == QLatin1String("lbMenuEintragEdit")) {
        mnuEintragEditierenClick();
    } else if (name == QLatin1String("lbMenuGelaende")) {
        ShowSelectGelaende(nullptr);
    } else if (name == QLatin1String("lbMenuPiloten")) {
        ShowSelectPilot(nullptr);
    } else if (name == QLatin1String("lbMenuModell")) {
        ShowSelectModell(nullptr);
    } else if (name == QLatin1String("lbMenuImportXML")) {
        lbMenuImportXMLClick();
    } else if (name == QLatin1String("lbMenueFtpZugangsdaten")) {
        // Guest access gives -2, otherwise standard FTP data gives -1, otherwise the chosen site's
        // id is used. That id is itself -1 when no site is chosen.
        fSelectedFtpOrt = fVantorel->HatAktivenGastzugang()  ? -2
                          : fVantorel->HatStandardFTPDaten() ? -1
                                                             : GetSelectedOrtId();
        EditFtpZugangsdaten(fSelectedFtpOrt, true);
    } else if (name == QLatin1String("lbMenuDrohnenKarte")) {
        // The link is built for the current interface language, and the item's caption goes along
        // as the link's name.
        OpenURLOrTell(VantorelLinks::DrohnenKarteUrl(Sprachmanager().GetLanguage()), item->text(),
                      this);
    } else if (name == QLatin1String("lbMenuLinkDatenschutz")) {
        btLinkDatenschutzClick();
    } else if (name == QLatin1String("lbMenuAppEinstellungen")) {
        ShowTab(tabAppEinstellungen);
    } else if (name == QLatin1String("lbMenuDeleteData")) {
        ShowTab(tabClean);
    } else if (name == QLatin1String("lbMenuLizenzInfo")) {
        ShowTab(tabLizenzInfo);
    } else if (name == QLatin1String("lbMenuZurueck")) {
        ShowTab(tabUebersicht);
    }
    // Every branch except the assistant's ends here, so the menu always hides after an action.
    lbMenu->hide();
}

// The privacy notice is a file of the program's own, shown by the desktop's
// viewer; when that fails the user is told where the file lies.
void TVantorelMainDlg::btLinkDatenschutzClick()
{
    OpenURLOrTell(VantorelLinks::DatenschutzDateiName(),
                  TranslateStr(QStringLiteral("Datenschutzerklärung")), this);
}

// --- app information --------------------------------------------------------------------------

void TVantorelMainDlg::BuildTabLizenzInfo()
{
    tabLizenzInfo = AddPage(QStringLiteral("tabLizenzInfo"), QStringLiteral("Vantorel Lizenzinformationen"));
    QVBoxLayout *layout = PageLayout(tabLizenzInfo);
    auto *head = new QHBoxLayout; // owned by the page's layout
    auto *logo = new QLabel(tabLizenzInfo);
    logo->setObjectName(QStringLiteral("ImageLizenzLogo"));
    head->addWidget(logo);
    head->addWidget(
        PageTitle(QStringLiteral("lbLizenzInfoTitel"), QStringLiteral("App-Info"), tabLizenzInfo),
        1);
    layout->addLayout(head);

    memLizenzInfo = new QPlainTextEdit(tabLizenzInfo);
    memLizenzInfo->setObjectName(QStringLiteral("memLizenzInfo"));
    memLizenzInfo->setReadOnly(true);
    // The notice is set in German here; UpdateSprachTexte translates it line by line.
    memLizenzInfo->setPlainText(LizenzInfoText());
    memLizenzInfo->setMinimumHeight(320);
    lbAppVersion = new QLabel(tabLizenzInfo);
    lbAppVersion->setObjectName(QStringLiteral("lbAppVersion"));
    lbGeraeteId = new QLabel(tabLizenzInfo);
    lbGeraeteId->setObjectName(QStringLiteral("lbGeraeteId"));
    // The id can be selected with the mouse, so it can be copied.
    lbGeraeteId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Long in some languages: wrapped, never wider than the screen.
    for (QLabel *line : {lbAppVersion, lbGeraeteId})
        line->setWordWrap(true);
    btLinkDatenschutz = NamedButton(QStringLiteral("btLinkDatenschutz"),
                                    QStringLiteral("Datenschutzerklärung"), tabLizenzInfo);
    layout->addWidget(memLizenzInfo, 1);
    layout->addWidget(lbAppVersion);
    layout->addWidget(lbGeraeteId);
    layout->addWidget(btLinkDatenschutz);
    connect(btLinkDatenschutz, &QPushButton::clicked, this,
            guarded([this] { btLinkDatenschutzClick(); }));
}

void TVantorelMainDlg::TabLizenzInfoShown()
{
    // The logo is copied from ImageLogo each time the page shows, not when the page is built.
    if (auto *logo = tabLizenzInfo->findChild<QLabel *>(QStringLiteral("ImageLizenzLogo")))
        logo->setPixmap(ImageLogo->pixmap());
    UpdateGeraeteId();
}

// The installation's id, as its exports carry it, on the app-info page and
// (with the logbook open) on the export page, in the active language.
void TVantorelMainDlg::UpdateGeraeteId()
{
    if (!fVantorel)
        return;
    // Example: the label reads "Gerät ID:", a space, then the facade's AppGuid.
    lbGeraeteId->setText(TranslateStr(QStringLiteral("Gerät ID:")) + u' ' + fVantorel->AppGuid());
    // lbGeraeteGuid is updated only while a database is connected.
    if (fVantorel->HasDBConnection())
        lbGeraeteGuid->setText(TranslateStr(QStringLiteral("Export ID:")) + u' ' +
                               fVantorel->AppGuid());
}

// "App-" and the facade's "Version: …" make the table's "App-Version:",
// which follows the interface language.
void TVantorelMainDlg::UpdateAppVersion()
{
    // Example: a facade text of "Version: X" gives "App-Version: X", which starts with the label,
    // so the translated label is followed by " X". Any other text is shown as it is.
    const QString version = QStringLiteral("App-") + fVantorel->GetAppVersion();
    const QString label = TRANSLATABLE(QStringLiteral("App-Version:"));
    lbAppVersion->setText(
        version.startsWith(label) ? TranslateStr(label) + version.mid(label.size()) : version);
}

// --- settings --------------------------------------------------------------------------------

void TVantorelMainDlg::BuildTabAppEinstellungen()
{
    tabAppEinstellungen = AddPage(QStringLiteral("tabAppEinstellungen"), QStringLiteral("App Einstellungen"));
    QVBoxLayout *layout = PageLayout(tabAppEinstellungen);
    layout->addWidget(PageTitle(QStringLiteral("lbAppEinstellungenTitel"),
                                QStringLiteral("App Einstellungen"), tabAppEinstellungen));

    QFrame *list = ListBox(QStringLiteral("lbAppEinstellungen"), tabAppEinstellungen);
    QVBoxLayout *rows = Rows(list);
    // These are the addresses of the members, in kAppEinstSwitches order, so the loop stores each
    // new switch in its member.
    QAbstractButton **switches[] = {&SwitchTimermodus, &SwitchShowDlgByNewFlugleiter,
                                    &SwitchExOrderByFlugleiter, &SwitchAutoFtpUpload,
                                    &SwitchPrintModellbezeichnung};
    for (std::size_t i = 0; i < std::size(kAppEinstSwitches); ++i) {
        QAbstractButton *toggle = AddSwitchRow(rows, list, kAppEinstSwitches[i]);
        *switches[i] = toggle;
        // The handler is on clicked, which setChecked does not emit.
        connect(toggle, &QAbstractButton::clicked, this,
                guarded([this, toggle] { SwitchAppEinstellungenClick(toggle); }));
    }

    // The language row holds the choice alone, so that a borrowed choice
    // comes back to the same place.
    AppEinstItemSprache = new QFrame(list);
    AppEinstItemSprache->setObjectName(QStringLiteral("AppEinstItemSprache"));
    AppEinstItemSprache->setStyleSheet(ListRowStyle(AppEinstItemSprache->objectName()));
    auto *sprache = new QHBoxLayout(AppEinstItemSprache); // owned by the row
    sprache->setContentsMargins(10, 6, 10, 6);
    cbLanguage = new QComboBox(AppEinstItemSprache);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    // The item index is passed to SetSprache and cast to TAppLanguage in cbLanguageChange, so this
    // order must match that enum's order.
    cbLanguage->addItems({QStringLiteral("DE (Deutsch)"), QStringLiteral("EN (English)"),
                          QStringLiteral("ES (Español)"), QStringLiteral("IT (Italiano)"),
                          QStringLiteral("CA (Català)"), QStringLiteral("Custom (Extern Language)")});
    sprache->addWidget(cbLanguage);
    rows->addWidget(AppEinstItemSprache);

    auto *texte = new QFrame(list);
    texte->setObjectName(QStringLiteral("AppEinstItemTexte"));
    auto *buttons = new QHBoxLayout(texte); // owned by the row
    buttons->setContentsMargins(10, 6, 10, 6);
    btEditBemerkungstexte = NamedButton(QStringLiteral("btEditBemerkungstexte"),
                                        QStringLiteral("Texte bearbeiten"), texte);
    btLanguageEdit = NamedButton(QStringLiteral("btLanguageEdit"),
                                 QStringLiteral("Edit custom language"), texte);
    buttons->addWidget(btEditBemerkungstexte, 1);
    buttons->addWidget(btLanguageEdit, 1);
    rows->addWidget(texte);

    layout->addWidget(list);
    layout->addStretch(1);
    connect(cbLanguage, &QComboBox::currentIndexChanged, this,
            guarded([this] { cbLanguageChange(); }));
    connect(btEditBemerkungstexte, &QPushButton::clicked, this,
            guarded([this] { btEditBemerkungstexteClick(); }));
    connect(btLanguageEdit, &QPushButton::clicked, this,
            guarded([this] { btLanguageEditClick(); }));
}

void TVantorelMainDlg::TabAppEinstellungenShown()
{
}

void TVantorelMainDlg::LoadAppEinstellungen()
{
    // indexOf finds the timer tab by its widget, not by a fixed position.
    tabControlEingabeMode->setTabVisible(tabControlEingabeMode->indexOf(tabModeTimer),
                                         fVantorel->ShowModeTimer());
    // Set by code, the switches report no click and write nothing.
    SwitchTimermodus->setChecked(fVantorel->ShowModeTimer());
    SwitchExOrderByFlugleiter->setChecked(fVantorel->ExOrderByFlugleiter());
    SwitchShowDlgByNewFlugleiter->setChecked(fVantorel->ShowDlgByNewFlugleiter());
    SwitchAutoFtpUpload->setChecked(fVantorel->AutomatischerFtpUpload());
    SwitchPrintModellbezeichnung->setChecked(fVantorel->PrintModellbezeichnung());
}

void TVantorelMainDlg::SwitchAppEinstellungenClick(QAbstractButton *sender)
{
    if (!fIsInit || !sender)
        return;
    const bool on = sender->isChecked();
    if (sender == SwitchTimermodus) {
        fVantorel->SetShowModeTimer(on);
        tabControlEingabeMode->setTabVisible(tabControlEingabeMode->indexOf(tabModeTimer), on);
        // Whenever the timer mode is switched, the Pilot/Modell tab becomes current, so a hidden
        // timer tab never stays selected.
        tabControlEingabeMode->setCurrentWidget(tabModeModell);
    } else if (sender == SwitchShowDlgByNewFlugleiter) {
        fVantorel->SetShowDlgByNewFlugleiter(on);
    } else if (sender == SwitchExOrderByFlugleiter) {
        fVantorel->SetExOrderByFlugleiter(on);
    } else if (sender == SwitchAutoFtpUpload) {
        fVantorel->SetAutomatischerFtpUpload(on);
    } else if (sender == SwitchPrintModellbezeichnung) {
        fVantorel->SetPrintModellbezeichnung(on);
    }
}

// The translation list maps the language active before onto the new one, so
// every switch passes through German. Switches run on the main thread only:
// workers may translate texts meanwhile, under the manager's lock.
void TVantorelMainDlg::cbLanguageChange()
{
    if (!fIsInit)
        return;
    const int index = cbLanguage->currentIndex();
    if (index < 0)
        return;
    // The defaults are read before SetSprache, so they are the remark texts in the language that
    // was active before.
    const QStringList formerDefaults = TVantorel::DefaultBemerkungsTexte();
    fVantorel->SetSprache(index);
    Sprachmanager().SetLanguage(TAppLanguage::de);
    UpdateSprachTexte();
    // Example: going from English to Spanish, the texts first pass from English to German and then
    // from German to Spanish.
    Sprachmanager().SetLanguage(static_cast<TAppLanguage>(index));
    UpdateSprachTexte();
    BemerkungsTexteInSprache(formerDefaults);
    // The outside callback runs only if one is set, and only after both passes and the remark
    // texts are done.
    if (fOnExternChangeSprache)
        fOnExternChangeSprache();
}

// Remark texts nobody has changed are the program's own: they speak the
// interface language, whichever language wrote them (the first start writes
// them before the first-run assistant asks for the language).
void TVantorelMainDlg::BemerkungsTexteInSprache(const QStringList &formerDefaults)
{
    // It returns unless the facade reports that it translated default texts. Only then is
    // fAuswahlManager told to rebuild its remark texts.
    if (!fVantorel || !fVantorel->HasDBConnection() ||
        !fVantorel->UebersetzeDefaultBemerkungsTexte(formerDefaults))
        return;
    if (fAuswahlManager)
        fAuswahlManager->SetMustReinitBemTexte(true);
}

// The texts the form translation does not reach: the coded choices are
// filled again, the licence notice is translated line by line. The page
// shown stays shown, and what the user has chosen stays chosen.
void TVantorelMainDlg::UpdateSprachTexte()
{
    lastActiveTab = ActiveTab();
    if (fVantorel && fVantorel->HasDBConnection()) {
        {
            // The blocker keeps the refill from running a selection handler. The old choice is
            // found again by its data, so the same site stays chosen even if the order changes; if
            // that site is gone, the fill's own choice stays.
            const QSignalBlocker blocker(cbFtpGelaende);
            const QVariant selected = cbFtpGelaende->currentData();
            fVantorel->FillComboOrte(cbFtpGelaende, -1, true);
            const int index = cbFtpGelaende->findData(selected);
            if (index >= 0)
                cbFtpGelaende->setCurrentIndex(index);
        }
        // The checked codes are read, the list is refilled with translated captions, and the codes
        // are set back, so the checked types survive the refill.
        const TModellMotorTypes motoren = fVantorel->GetModellMotorCodes(lbModellMotorTypen);
        fVantorel->FillListboxModellMotorTypen(lbModellMotorTypen);
        fVantorel->SetModellMotorCodes(lbModellMotorTypen, motoren);
        const TFlugModellTypes typen = fVantorel->GetModellCodes(lbModellTypen);
        fVantorel->FillListboxModellTypen(lbModellTypen);
        fVantorel->SetModellCodes(lbModellTypen, typen);
        {
            // The temporary model is named in the active language.
            const TFlugmodell *modell = GetSelectedModell();
            fVantorel->FillComboModell(cbModell, modell ? modell->ID() : -1);
            fAuswahlManager->SetMustReinitModelle(true);
        }
        // The frequency and weight-class choices are restored by index, not by data, and each is
        // filled through a pointer to a facade member function.
        for (auto [box, fill] : {std::pair{cbFrequenz, &TVantorel::FillComboFrequenz},
                                 std::pair{cbGewichtsklasse, &TVantorel::FillComboGewichtsCodes}}) {
            const QSignalBlocker blocker(box);
            const int index = box->currentIndex();
            (fVantorel.get()->*fill)(box);
            box->setCurrentIndex(index);
        }
    }
    // TranslateLines works on the notice as it is currently shown, and CRLF line ends are turned
    // into '\n'.
    memLizenzInfo->setPlainText(TranslateLines(memLizenzInfo->toPlainText())
                                    .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    UpdateGeraeteId();
    if (fVantorel)
        UpdateAppVersion();
    UpdatePilotLabel();
    // The protocol names are radio buttons, which the form translation
    // leaves alone; a custom language may still name them.
    rbSFTPMode->setText(TranslateStr(QStringLiteral("SFTP")));
    rbFTPSMode->setText(TranslateStr(QStringLiteral("FTPS")));
    // ShowTab brings back the page that was active before the texts changed.
    if (lastActiveTab)
        ShowTab(lastActiveTab);
}

// While the custom language is edited the window speaks German; afterwards
// the edited texts take effect at once.
void TVantorelMainDlg::btLanguageEditClick()
{
    const auto custom = static_cast<int>(TAppLanguage::custom);
    // While the custom language is active, the window switches to German before the editor opens.
    if (fVantorel->Sprache() == custom) {
        Sprachmanager().SetLanguage(TAppLanguage::de);
        UpdateSprachTexte();
    }
    auto *dialog = new TLanguageDlg(this); // stands over the window; deletes itself when closed
    const QPointer<TVantorelMainDlg> self(this);
    // When the dialog ends, the custom language is applied again only if the window still exists
    // and custom is still the chosen language.
    connect(dialog, &QDialog::finished, this, guarded([self, custom] {
                if (!self || self->fVantorel->Sprache() != custom)
                    return;
                Sprachmanager().SetLanguage(TAppLanguage::custom);
                self->UpdateSprachTexte();
            }));
    dialog->show();
}

// --- remark texts -----------------------------------------------------------------------------

void TVantorelMainDlg::BuildTabBemerkungstexte()
{
    tabBemerkungstexte = AddPage(QStringLiteral("tabBemerkungstexte"), QStringLiteral("Texte bearbeiten"));
    QVBoxLayout *layout = PageLayout(tabBemerkungstexte);
    auto *head = new QHBoxLayout; // owned by the page's layout
    head->addWidget(PageTitle(QStringLiteral("lbBemerkungstexteTitel"),
                              QStringLiteral("Texte bearbeiten"), tabBemerkungstexte),
                    1);
    ImageAddText = new QToolButton(tabBemerkungstexte);
    ImageAddText->setObjectName(QStringLiteral("ImageAddText"));
    ImageAddText->setText(QStringLiteral("+"));
    ImageAddText->setToolTip(QStringLiteral("neuer Text"));
    ImageDeleteText = new QToolButton(tabBemerkungstexte);
    ImageDeleteText->setObjectName(QStringLiteral("ImageDeleteText"));
    // U+2212 is the typographic minus sign, not a hyphen.
    ImageDeleteText->setText(QStringLiteral("\u2212"));
    ImageDeleteText->setToolTip(QStringLiteral("Text löschen?"));
    for (QToolButton *button : {ImageAddText, ImageDeleteText}) {
        button->setFixedSize(52, 48);
        button->setStyleSheet(
            QStringLiteral("QToolButton { font-size: 26px; font-weight: bold; color: #1f5fa8;"
                           " border: 1px solid #9aa5b1; border-radius: 6px; background: #f4f6f8; }"
                           "QToolButton:pressed { background: #dde3ea; }"));
        head->addWidget(button);
    }
    layout->addLayout(head);

    // A list view of its own model: the texts are the club's, and the form
    // translation leaves them alone.
    lvBemerkungstexte = new QListView(tabBemerkungstexte);
    lvBemerkungstexte->setObjectName(QStringLiteral("lvBemerkungstexte"));
    lvBemerkungstexte->setModel(new QStringListModel(lvBemerkungstexte)); // owned by the view
    // Texts are never edited in place; a click opens the input dialog through
    // lvBemerkungstexteItemClick.
    lvBemerkungstexte->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvBemerkungstexte->setSelectionMode(QAbstractItemView::SingleSelection);
    lvBemerkungstexte->setAlternatingRowColors(true);
    lvBemerkungstexte->setWordWrap(true);
    lvBemerkungstexte->setMinimumHeight(300);
    btSaveBemerkungstexte =
        NamedButton(QStringLiteral("btSaveBemerkungstexte"), QStringLiteral("Speichern"),
                    tabBemerkungstexte, QStringLiteral("btEintragSpeichernStyle1"));
    layout->addWidget(lvBemerkungstexte, 1);
    layout->addWidget(btSaveBemerkungstexte);

    connect(ImageAddText, &QToolButton::clicked, this, guarded([this] { ImageAddTextClick(); }));
    connect(ImageDeleteText, &QToolButton::clicked, this,
            guarded([this] { ImageDeleteTextClick(); }));
    connect(lvBemerkungstexte, &QListView::clicked, this,
            guarded([this](const QModelIndex &index) { lvBemerkungstexteItemClick(index.row()); }));
    connect(btSaveBemerkungstexte, &QPushButton::clicked, this,
            guarded([this] { btSaveBemerkungstexteClick(); }));
}

void TVantorelMainDlg::TabBemerkungstexteShown()
{
}

// The page works on a copy of the texts until it is saved.
void TVantorelMainDlg::btEditBemerkungstexteClick()
{
    // setStringList replaces every row of the model, so unsaved changes from an earlier visit are
    // dropped.
    TexteModel(lvBemerkungstexte)->setStringList(fVantorel->BemerkungsTexte());
    ShowTab(tabBemerkungstexte);
}

void TVantorelMainDlg::ImageAddTextClick()
{
    DoNewEditBemerkungstexte(-1);
}

void TVantorelMainDlg::lvBemerkungstexteItemClick(int row)
{
    DoNewEditBemerkungstexte(row);
}

void TVantorelMainDlg::DoNewEditBemerkungstexte(int row)
{
    QStringListModel *model = TexteModel(lvBemerkungstexte);
    // The row is followed while the input is open; a removed row takes no text.
    const bool isNew = row < 0 || row >= model->rowCount();
    const QPersistentModelIndex item =
        isNew ? QPersistentModelIndex() : QPersistentModelIndex(model->index(row));
    const QString value = isNew ? QString() : item.data().toString();
    const QPointer<TVantorelMainDlg> self(this);
    DialogService::Instance().InputText(
        TranslateStr(QStringLiteral("neuer Text")), QString(), value,
        guarded([self, item, isNew](bool accepted, const QString &text) {
            // Input that is cancelled, empty or only whitespace changes nothing.
            if (!self || !accepted || text.trimmed().isEmpty())
                return;
            QStringListModel *model = TexteModel(self->lvBemerkungstexte);
            if (isNew) {
                // A new text is appended as the last row.
                const int last = model->rowCount();
                model->insertRows(last, 1);
                model->setData(model->index(last), text);
            } else if (item.isValid()) {
                model->setData(item, text);
            }
        }));
}

void TVantorelMainDlg::ImageDeleteTextClick()
{
    const QModelIndex current = lvBemerkungstexte->currentIndex();
    // A text is deleted only when it is both current and selected.
    if (!current.isValid() || !lvBemerkungstexte->selectionModel()->isSelected(current))
        return;
    const QPersistentModelIndex item(current);
    const QPointer<TVantorelMainDlg> self(this);
    // The question defaults to No. After Yes, the row is removed at the position the persistent
    // index holds at that moment.
    DialogService::Instance().AskQuestion(
        TranslateStr(QStringLiteral("Text löschen?")) +
            QStringLiteral(" \"%1\"").arg(item.data().toString()),
        QMessageBox::Warning, QMessageBox::No,
        guarded([self, item](QMessageBox::StandardButton result) {
            if (self && result == QMessageBox::Yes && item.isValid())
                TexteModel(self->lvBemerkungstexte)->removeRows(item.row(), 1);
        }));
}

// Written in the encoding the file was read in. A failed write keeps the
// page with its texts, so that nothing typed is lost, and the texts in use
// stay those of the file.
void TVantorelMainDlg::btSaveBemerkungstexteClick()
{
    QStringList &texte = fVantorel->BemerkungsTexte();
    // std::exchange gives the facade the page's texts and keeps the previous ones in bisher, in
    // case saving fails.
    const QStringList bisher = std::exchange(texte, TexteModel(lvBemerkungstexte)->stringList());
    if (!fVantorel->SaveBemerkungsTexte()) {
        texte = bisher;
        DialogService::Instance().ShowError(TranslateStr(QStringLiteral("Fehler beim Speichern:")) +
                                            u' ' + fVantorel->BemerkungsTexteFileName());
        return;
    }
    // After a successful save, fAuswahlManager is told to rebuild its remark texts and the
    // overview comes back.
    fAuswahlManager->SetMustReinitBemTexte(true);
    ShowTab(tabUebersicht);
}

// --- cleaning ---------------------------------------------------------------------------------

void TVantorelMainDlg::BuildTabClean()
{
    tabClean = AddPage(QStringLiteral("tabClean"), QStringLiteral("Daten löschen"));
    QVBoxLayout *layout = PageLayout(tabClean);
    layout->addWidget(
        PageTitle(QStringLiteral("lbCleanTitel"), QStringLiteral("Daten löschen"), tabClean));
    QFrame *list = ListBox(QStringLiteral("lbClean"), tabClean);
    QVBoxLayout *rows = Rows(list);
    SwitchDeleteTempData = AddSwitchRow(
        rows, list, {"CleanItemTempData", "SwitchDeleteTempData", "temporäre Daten löschen"});
    // Both rows are plain switch rows; the date row after them has no switch.
    SwitchDeleteEintraege = AddSwitchRow(rows, list,
                                         {"CleanItemEintraege", "SwitchDeleteEintraege",
                                          "lokale Einträge bis zum angegebenen Datum löschen:"});
    auto *datum = new QFrame(list);
    datum->setObjectName(QStringLiteral("CleanItemDatum"));
    auto *datumRow = new QHBoxLayout(datum); // owned by the row
    datumRow->setContentsMargins(10, 6, 10, 6);
    DateEditDelete = new QDateEdit(datum);
    DateEditDelete->setObjectName(QStringLiteral("DateEditDelete"));
    DateEditDelete->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DateEditDelete->setCalendarPopup(true);
    DateEditDelete->setToolTip(QStringLiteral("Einträge bis Datum löschen"));
    // A date typed in is checked when it is complete, not digit by digit.
    DateEditDelete->setKeyboardTracking(false);
    datumRow->addWidget(DateEditDelete, 1);
    rows->addWidget(datum);
    layout->addWidget(list);

    btStartClean = NamedButton(QStringLiteral("btStartClean"), QStringLiteral("Eintrag löschen"),
                               tabClean, QStringLiteral("ButtonStyleRot"));
    layout->addWidget(btStartClean);
    layout->addStretch(1);
    connect(DateEditDelete, &QDateEdit::dateChanged, this,
            guarded([this] { DateEditDeleteChange(); }));
    connect(btStartClean, &QPushButton::clicked, this, guarded([this] { StartCleanClick(); }));
}

// The last day that may be cleaned: the day before the retention start.
void TVantorelMainDlg::TabCleanShown()
{
    // Example: a retention start of 1 January sets 31 December. That date lies before the start,
    // so DateEditDeleteChange accepts it.
    SetDatum(DateEditDelete, GetAufbewahrungsBeginn() - 1);
}

void TVantorelMainDlg::DateEditDeleteChange()
{
    const TDateTime beginn = GetAufbewahrungsBeginn();
    // A date on or after the retention start is set back to the day before, with a toast naming
    // the start. The resulting dateChanged finds the date valid and returns at once.
    if (QDateToDateTime(DateEditDelete->date()) < beginn)
        return;
    SetDatum(DateEditDelete, beginn - 1);
    DialogService::Instance().ShowToast(
        TranslateStr(QStringLiteral("Das Datum muss vor Beginn der Aufbewahrungsfrist liegen")) +
        QStringLiteral("! (%1)").arg(FormatDayText(beginn)));
}

void TVantorelMainDlg::StartCleanClick()
{
    btStartCleanTap();
}

// Cleaning runs as the window's one worker on values read here; its end
// step comes back queued. Only a run that ended without an error reports
// the data as cleaned.
void TVantorelMainDlg::btStartCleanTap()
{
    // Both switch values are read here on the main thread. The to-date is 0 when the entries
    // switch is off.
    const bool deleteTempData = SwitchDeleteTempData->isChecked();
    const TDateTime deleteEintraegeBis =
        SwitchDeleteEintraege->isChecked() ? QDateToDateTime(DateEditDelete->date()) : 0;
    TVantorel *vantorel = fVantorel.get();
    // The flag is shared by both lambdas: the worker sets it after CleanData returns, and the end
    // step reads it.
    auto cleaned = std::make_shared<std::atomic<bool>>(false);
    // The button stays disabled until the end step runs or the start fails.
    btStartClean->setEnabled(false);
    const QPointer<TVantorelMainDlg> self(this);
    const bool started = fWorker->Start(
        [vantorel, deleteTempData, deleteEintraegeBis, cleaned] {
            vantorel->CleanData(deleteTempData, deleteEintraegeBis);
            *cleaned = true;
        },
        [self, cleaned] {
            // The end step does nothing if the window is gone. Otherwise it re-enables the button
            // and reloads the list whether or not the clean succeeded.
            if (!self)
                return;
            self->btStartClean->setEnabled(true);
            self->LoadEintraege(self->VonDatum(), self->BisDatum());
            if (*cleaned)
                DialogService::Instance().ShowToast(
                    TranslateStr(QStringLiteral("Daten wurden bereinigt!")));
        });
    // If the worker does not start, the button is re-enabled and the cleaning page stays shown.
    if (!started) {
        btStartClean->setEnabled(true);
        return;
    }
    ShowTab(tabUebersicht);
}
