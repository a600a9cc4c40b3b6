// The master-data pages: sites, pilots, models and the signature page.
#include "VantorelMain.h"

#include "AppStyle.h"
#include "Controls.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "Gestures.h"
#include "PageWidgets.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "Unterschrift_Lib.h"
#include "VantorelHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The tool bar's buttons in their order: add, prior, next, delete.
enum { kAdd, kPrior, kNext, kDelete };

// Builds a pixmap of at least 1×1, so a label that has not been laid out yet (size 0×0) still gets
// a real white picture rather than an empty pixmap.
QPixmap WhitePicture(QSize size)
{
    QPixmap blank(size.expandedTo(QSize(1, 1)));
    blank.fill(Qt::white);
    return blank;
}

// The stored signature (PNG) scaled into the label; white when none.
void ShowSignature(QLabel *image, const QByteArray &png)
{
    // Empty data and data that does not decode as PNG both end in the white picture. Otherwise the
    // image is fitted into the label keeping its proportions: a 400×100 signature in a 200×100
    // label becomes 200×50.
    QImage picture;
    if (png.isEmpty() || !picture.loadFromData(png, "PNG")) {
        image->setPixmap(WhitePicture(image->size()));
        return;
    }
    image->setPixmap(QPixmap::fromImage(picture.scaled(
        image->size().expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// The toast after a save: the object existed, or the (German) text for a
// new one.
void SavedToast(bool existed, const char *newText)
{
    // The German text is translated first and the '!' is appended afterwards. An existing record
    // therefore shows the translation of "Datensatz aktualisiert" followed by '!'.
    ShowMessageToast(TranslateStr(existed ? QStringLiteral("Datensatz aktualisiert")
                                          : QString::fromUtf8(newText)) +
                     u'!');
}

} // namespace

// --- building the pages ----------------------------------------------------------------

QWidget *TVantorelMainDlg::BuildStammToolBar(QWidget *page, const QString &name,
                                             const QStringList &buttonNames,
                                             const TStammToolBarActions &actions)
{
    // Builds one tool button per entry of buttonNames, at the positions kAdd, kPrior, kNext and
    // kDelete. The texts and hints below are indexed by the same position, so the names must come
    // in that order.
    auto *bar = new QWidget(page); // owned by the page
    bar->setObjectName(name);
    bar->setAttribute(Qt::WA_StyledBackground);
    // Each rule is scoped by the bar's object name, and every %1 takes that same name. The style
    // therefore reaches only this bar's buttons, not the window's other tool buttons.
    bar->setStyleSheet(
        QStringLiteral("#%1 { background: #e8eef5; border-radius: 6px; }"
                       "#%1 QToolButton { min-width: 56px; min-height: 48px; font-size: 22px;"
                       " font-weight: bold; border: none; color: #1f5fa8; }"
                       "#%1 QToolButton:pressed { background: #c9d6e6; }")
            .arg(name));
    auto *row = new QHBoxLayout(bar); // owned by the bar
    row->setContentsMargins(4, 2, 4, 2);
    const QString texts[] = {QStringLiteral("+"), QStringLiteral("\u25C0"),
                             QStringLiteral("\u25B6"), QStringLiteral("Löschen")};
    const QString hints[] = {QStringLiteral("Neu"), QStringLiteral("zurück"),
                             QStringLiteral("weiter"), QStringLiteral("Löschen")};
    for (int i = 0; i < buttonNames.size(); ++i) {
        auto *button = new QToolButton(bar); // owned by the bar
        button->setObjectName(buttonNames.at(i));
        button->setText(texts[i]);
        button->setToolTip(hints[i]);
        // The delete button gets red, smaller text and a stretch in front of it. The stretch
        // pushes it to the far end of the row, away from add, prior and next.
        if (i == kDelete) {
            button->setStyleSheet(QStringLiteral("color: #d9363e; font-size: 16px;"));
            row->addStretch(1);
        }
        row->addWidget(button);
        // Add, prior and next show a page; delete asks first.
        const std::function<void(QWidget *)> &action = i == kAdd      ? actions.add
                                                       : i == kDelete ? actions.remove
                                                                      : actions.step;
        // The lambda captures its own copy of the chosen std::function, so it stays callable after
        // the actions passed in are gone. The tapped button is handed to the action, which lets
        // the one step action tell prior from next.
        connect(button, &QToolButton::clicked, this, guarded([action, button] { action(button); }));
    }
    return bar;
}

void TVantorelMainDlg::BuildTabOrt()
{
    tabOrt = AddPage(QStringLiteral("tabOrt"), QStringLiteral("Fluggelände"));
    auto *layout = new QVBoxLayout(tabOrt); // owned by the page
    lbTxtFlueggelaende =
        PageTitle(QStringLiteral("lbTxtFlueggelaende"), QStringLiteral("Fluggelände"), tabOrt);
    // Add shows an empty page (isNew true). Prior and next both go to ShowSelectGelaende with the
    // tapped button. Delete goes to btDeleteGelaendeTap with the tapped button.
    ToolBarGelaende =
        BuildStammToolBar(tabOrt, QStringLiteral("ToolBarGelaende"),
                          {QStringLiteral("btAddGelaende"), QStringLiteral("btPriorGelaende"),
                           QStringLiteral("btNextGelaende"), QStringLiteral("btDeleteGelaende")},
                          {[this](QWidget *) { ShowOrtDaten(true); },
                           [this](QWidget *sender) { ShowSelectGelaende(sender); },
                           [this](QWidget *sender) { btDeleteGelaendeTap(sender); }});
    auto *grid = new QGridLayout; // owned by the page's layout
    edOrtsbezeichnung = AddLabelledEdit(grid, 0, QStringLiteral("Bezeichnung:"),
                                        QStringLiteral("edOrtsbezeichnung"), tabOrt);
    edOrtStrasse =
        AddLabelledEdit(grid, 1, QStringLiteral("Straße:"), QStringLiteral("edOrtStrasse"), tabOrt);
    edOrtPlz = AddLabelledEdit(grid, 2, QStringLiteral("Plz:"), QStringLiteral("edOrtPlz"), tabOrt);
    edOrtOrt = AddLabelledEdit(grid, 3, QStringLiteral("Ort:"), QStringLiteral("edOrtOrt"), tabOrt);
    auto *bezugspunkt = new QLabel(QStringLiteral("Geländebezugspunkt (Dezimalgrad):"), tabOrt);
    bezugspunkt->setObjectName(QStringLiteral("lbGelaendeBezugspunkt"));
    bezugspunkt->setStyleSheet(QStringLiteral("font-weight: bold; padding-top: 8px;"));
    grid->addWidget(bezugspunkt, 4, 0, 1, 2);
    edLatitude =
        AddLabelledEdit(grid, 5, QStringLiteral("Latitude:"), QStringLiteral("edLatitude"), tabOrt);
    edLongitude = AddLabelledEdit(grid, 6, QStringLiteral("Longitude:"),
                                  QStringLiteral("edLongitude"), tabOrt);
    // Coordinates and postcode get input hints so a touch keyboard offers digits. Whatever is
    // typed is still only text; the save parses it through CoordinateFromText.
    for (QLineEdit *edit : {edLatitude, edLongitude})
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edOrtPlz->setInputMethodHints(Qt::ImhDigitsOnly);
    btOrtSpeichern = NamedButton(QStringLiteral("btOrtSpeichern"), QStringLiteral("Speichern"),
                                 tabOrt, QStringLiteral("btEintragSpeichernStyle1"));
    btGelaendeFTP = NamedButton(QStringLiteral("btGelaendeFTP"),
                                QStringLiteral("Speichern + FTP öffnen"), tabOrt);
    btShowBigOrtQRCode =
        NamedButton(QStringLiteral("btShowBigOrtQRCode"), QStringLiteral("QR Anzeigen"), tabOrt);
    auto *extra = new QHBoxLayout; // owned by the page's layout
    extra->addWidget(btGelaendeFTP, 1);
    extra->addWidget(btShowBigOrtQRCode, 1);
    layout->addWidget(lbTxtFlueggelaende);
    layout->addWidget(ToolBarGelaende);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(btOrtSpeichern);
    layout->addLayout(extra);
    layout->addStretch(1);

    // The delete button is created inside BuildStammToolBar and has no field of its own until
    // here. It is fetched back by its object name so ShowOrtDaten and the save can show or hide
    // it.
    btDeleteGelaende =
        ToolBarGelaende->findChild<QToolButton *>(QStringLiteral("btDeleteGelaende"));
    connect(btOrtSpeichern, &QPushButton::clicked, this, guarded([this] { btOrtSpeichernTap(); }));
    connect(btGelaendeFTP, &QPushButton::clicked, this, guarded([this] { btGelaendeFTPClick(); }));
    connect(btShowBigOrtQRCode, &QPushButton::clicked, this,
            guarded([this] { btShowBigOrtQRCodeClick(); }));
}

void TVantorelMainDlg::BuildTabPilot()
{
    tabPilot = AddPage(QStringLiteral("tabPilot"), QStringLiteral("Pilot"));
    auto *layout = new QVBoxLayout(tabPilot); // owned by the page
    layout->setContentsMargins(0, 0, 0, 0);
    // The first-run assistant borrows the scroll box with its rectangle.
    VertScrollBoxPilot = new QScrollArea(tabPilot);
    VertScrollBoxPilot->setObjectName(QStringLiteral("VertScrollBoxPilot"));
    VertScrollBoxPilot->setWidgetResizable(true);
    VertScrollBoxPilot->setFrameShape(QFrame::NoFrame);
    VertScrollBoxPilot->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VertScrollBoxPilot->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rectangle is created without a parent; setWidget below hands it to the pilot scroll box,
    // which then owns it.
    RectanglePilot = new QFrame;
    RectanglePilot->setObjectName(QStringLiteral("RectanglePilot"));
    auto *inner = new QVBoxLayout(RectanglePilot); // owned by the rectangle
    auto *title = PageTitle(QStringLiteral("lbTxtPilot"), QStringLiteral("Pilot"), RectanglePilot);
    ToolBarPilot =
        BuildStammToolBar(RectanglePilot, QStringLiteral("ToolBarPilot"),
                          {QStringLiteral("btAddPilot"), QStringLiteral("btPriorPilot"),
                           QStringLiteral("btNextPilot"), QStringLiteral("btDeletePilot")},
                          {[this](QWidget *) { ShowPilotDaten(true); },
                           [this](QWidget *sender) { ShowSelectPilot(sender); },
                           [this](QWidget *sender) { btDeletePilotTap(sender); }});
    auto *grid = new QGridLayout; // owned by the rectangle's layout
    edPilotNachname = AddLabelledEdit(grid, 0, QStringLiteral("Nachname:"),
                                      QStringLiteral("edPilotNachname"), RectanglePilot);
    edPilotVorname = AddLabelledEdit(grid, 1, QStringLiteral("Vorname:"),
                                     QStringLiteral("edPilotVorname"), RectanglePilot);
    // Grid row 2 holds the caption with its "(optional)" note on the left and the signature
    // picture on the right. Row 3 holds the buttons to draw or delete a signature.
    auto *signatureLabel = new QLabel(QStringLiteral("Unterschrift:"), RectanglePilot);
    signatureLabel->setObjectName(QStringLiteral("lbTxtUnterschrift"));
    auto *optional = new QLabel(QStringLiteral("(optional)"), RectanglePilot);
    optional->setObjectName(QStringLiteral("lbTxtUnterschriftOptional"));
    optional->setStyleSheet(QStringLiteral("color: #666;"));
    auto *signatureCaption = new QVBoxLayout; // owned by the grid
    signatureCaption->addWidget(signatureLabel);
    signatureCaption->addWidget(optional);
    signatureCaption->addStretch(1);
    grid->addLayout(signatureCaption, 2, 0);
    ImageUnterschrift = new QLabel(RectanglePilot);
    ImageUnterschrift->setObjectName(QStringLiteral("ImageUnterschrift"));
    // ShowSignature scales into this fixed-height box keeping proportions. For example, a 600×200
    // signature in a 300×100 box becomes 300×100.
    ImageUnterschrift->setFixedHeight(100);
    ImageUnterschrift->setMinimumWidth(200);
    ImageUnterschrift->setAlignment(Qt::AlignCenter);
    ImageUnterschrift->setStyleSheet(
        QStringLiteral("border: 1px solid #9aa5b1; background: white;"));
    grid->addWidget(ImageUnterschrift, 2, 1);
    btUnterschrift = NamedButton(QStringLiteral("btUnterschrift"), QStringLiteral("Unterschrift >"),
                                 RectanglePilot, QStringLiteral("ButtonGelb"));
    btDeletePilotUnterschrift = NamedButton(QStringLiteral("btDeletePilotUnterschrift"),
                                            QStringLiteral("Unterschrift löschen"), RectanglePilot);
    auto *signatureButtons = new QHBoxLayout; // owned by the grid
    signatureButtons->addWidget(btUnterschrift, 1);
    signatureButtons->addWidget(btDeletePilotUnterschrift, 1);
    grid->addLayout(signatureButtons, 3, 1);
    cbHatSchulungsnachweis =
        new QCheckBox(QStringLiteral("Schulungsnachweis vorhanden"), RectanglePilot);
    cbHatSchulungsnachweis->setObjectName(QStringLiteral("cbHatSchulungsnachweis"));
    grid->addWidget(cbHatSchulungsnachweis, 4, 0, 1, 2);
    MemoPilotenNotes2 = new QPlainTextEdit(RectanglePilot);
    MemoPilotenNotes2->setObjectName(QStringLiteral("MemoPilotenNotes2"));
    MemoPilotenNotes2->setReadOnly(true);
    MemoPilotenNotes2->setMinimumHeight(130);
    btPilotSpeichern = NamedButton(QStringLiteral("btPilotSpeichern"), QStringLiteral("Speichern"),
                                   RectanglePilot, QStringLiteral("btEintragSpeichernStyle1"));
    inner->addWidget(title);
    inner->addWidget(ToolBarPilot);
    inner->addLayout(grid);
    inner->addWidget(MemoPilotenNotes2, 1);
    inner->addWidget(btPilotSpeichern);
    VertScrollBoxPilot->setWidget(RectanglePilot);
    layout->addWidget(VertScrollBoxPilot);

    // Fetched by name from the tool bar, as on the site page, so ShowPilotDaten and the save can
    // toggle it.
    btDeletePilot = ToolBarPilot->findChild<QToolButton *>(QStringLiteral("btDeletePilot"));
    connect(btPilotSpeichern, &QPushButton::clicked, this,
            guarded([this] { btPilotSpeichernClick(); }));
    connect(btUnterschrift, &QPushButton::clicked, this, guarded([this] { btUnterschriftTap(); }));
    connect(btDeletePilotUnterschrift, &QPushButton::clicked, this,
            guarded([this] { btDeletePilotUnterschriftClick(); }));
}

void TVantorelMainDlg::BuildTabModell()
{
    tabModell = AddPage(QStringLiteral("tabModell"), QStringLiteral("Modell"));
    auto *layout = new QVBoxLayout(tabModell); // owned by the page
    auto *title = PageTitle(QStringLiteral("lbTxtModell"), QStringLiteral("Modell"), tabModell);
    ToolBarModell = BuildStammToolBar(
        tabModell, QStringLiteral("ToolBarModell"),
        {QStringLiteral("btAddNewModell"), QStringLiteral("btPriorModell"),
         QStringLiteral("btNextModell"), QStringLiteral("btDeleteModell")},
        {[this](QWidget *) {
             // Before the empty page is shown, the name label is set back to its plain text.
             lbModellBezeichnung->setText(TranslateStr(QStringLiteral("Bezeichnung:")));
             ShowModellDaten(true);
         },
         [this](QWidget *sender) { ShowSelectModell(sender); },
         [this](QWidget *sender) { btDeleteModellTap(sender); }});
    GridPanelLayoutModell = new QWidget(tabModell);
    GridPanelLayoutModell->setObjectName(QStringLiteral("GridPanelLayoutModell"));
    auto *grid = new QGridLayout(GridPanelLayoutModell); // owned by the grid panel
    grid->setContentsMargins(0, 0, 0, 0);
    lbModellBezeichnung = new QLabel(QStringLiteral("Bezeichnung:"), GridPanelLayoutModell);
    lbModellBezeichnung->setObjectName(QStringLiteral("lbModellBezeichnung"));
    edModellBezeichnung = new QLineEdit(GridPanelLayoutModell);
    edModellBezeichnung->setObjectName(QStringLiteral("edModellBezeichnung"));
    auto *bezeichnung = new QVBoxLayout; // owned by the grid
    bezeichnung->addWidget(lbModellBezeichnung);
    bezeichnung->addWidget(edModellBezeichnung);
    grid->addLayout(bezeichnung, 0, 0, 1, 2);
    auto *typen = new QLabel(QStringLiteral("Modell Typen:"), GridPanelLayoutModell);
    typen->setObjectName(QStringLiteral("lbTxtModellTypen"));
    auto *motoren = new QLabel(QStringLiteral("Motor Typen:"), GridPanelLayoutModell);
    motoren->setObjectName(QStringLiteral("lbTxtModellMotorTypen"));
    lbModellTypen = new QListWidget(GridPanelLayoutModell);
    lbModellTypen->setObjectName(QStringLiteral("lbModellTypen"));
    lbModellMotorTypen = new QListWidget(GridPanelLayoutModell);
    lbModellMotorTypen->setObjectName(QStringLiteral("lbModellMotorTypen"));
    // Both type lists get large check marks, touch scrolling, and the row-tap toggle from
    // ConnectCheckToggle.
    for (QListWidget *list : {lbModellTypen, lbModellMotorTypen}) {
        list->setStyleSheet(
            QStringLiteral("QListWidget::indicator { width: 26px; height: 26px; }"));
        EnableKineticScrolling(list);
        ConnectCheckToggle(list);
    }
    auto *typenBox = new QVBoxLayout; // owned by the grid
    typenBox->addWidget(typen);
    typenBox->addWidget(lbModellTypen, 1);
    auto *motorBox = new QVBoxLayout; // owned by the grid
    motorBox->addWidget(motoren);
    motorBox->addWidget(lbModellMotorTypen, 1);
    grid->addLayout(typenBox, 1, 0);
    grid->addLayout(motorBox, 1, 1);
    auto *gewicht = new QLabel(QStringLiteral("Gewichtsklasse:"), GridPanelLayoutModell);
    gewicht->setObjectName(QStringLiteral("lbTxtGewichtsklasse"));
    cbGewichtsklasse = new QComboBox(GridPanelLayoutModell);
    cbGewichtsklasse->setObjectName(QStringLiteral("cbGewichtsklasse"));
    auto *frequenz = new QLabel(QStringLiteral("Frequenz:"), GridPanelLayoutModell);
    frequenz->setObjectName(QStringLiteral("lbTxtFrequenz"));
    cbFrequenz = new QComboBox(GridPanelLayoutModell);
    cbFrequenz->setObjectName(QStringLiteral("cbFrequenz"));
    auto *kanal = new QLabel(QStringLiteral("Kanal:"), GridPanelLayoutModell);
    kanal->setObjectName(QStringLiteral("lbTxtKanal"));
    edKanal = new QLineEdit(GridPanelLayoutModell);
    edKanal->setObjectName(QStringLiteral("edKanal"));
    auto *choices = new QGridLayout; // owned by the grid
    choices->addWidget(gewicht, 0, 0);
    choices->addWidget(cbGewichtsklasse, 0, 1);
    choices->addWidget(frequenz, 1, 0);
    choices->addWidget(cbFrequenz, 1, 1);
    choices->addWidget(kanal, 2, 0);
    choices->addWidget(edKanal, 2, 1);
    choices->setColumnStretch(1, 1);
    grid->addLayout(choices, 2, 0, 1, 2);
    // The registration number row is its own panel, so SetModellSeiteModus can hide label and
    // field together in details mode.
    pRegistriernummer = new QWidget(GridPanelLayoutModell);
    pRegistriernummer->setObjectName(QStringLiteral("pRegistriernummer"));
    auto *register25 = new QHBoxLayout(pRegistriernummer); // owned by the panel
    register25->setContentsMargins(0, 0, 0, 0);
    auto *registerLabel = new QLabel(QStringLiteral("Registrier-Nr. > 25kg"), pRegistriernummer);
    registerLabel->setObjectName(QStringLiteral("lbTxtRegistriernummer"));
    edModellRegistriernummer = new QLineEdit(pRegistriernummer);
    edModellRegistriernummer->setObjectName(QStringLiteral("edModellRegistriernummer"));
    register25->addWidget(registerLabel);
    register25->addWidget(edModellRegistriernummer, 1);
    grid->addWidget(pRegistriernummer, 3, 0, 1, 2);
    btModellSpeichern =
        NamedButton(QStringLiteral("btModellSpeichern"), QStringLiteral("Speichern"), tabModell,
                    QStringLiteral("btEintragSpeichernStyle1"));
    btModellZurueck = NamedButton(QStringLiteral("btModellZurueck"), QStringLiteral("zurück"),
                                  tabModell, QStringLiteral("btEintragSpeichernStyle1"));
    // The back button appears only in details mode, in place of Save. btZurueckClick tests whether
    // it is hidden to tell that an entry's model details are open, and then drops that entry.
    btModellZurueck->hide();
    layout->addWidget(title);
    layout->addWidget(ToolBarModell);
    layout->addWidget(GridPanelLayoutModell, 1);
    layout->addWidget(btModellSpeichern);
    layout->addWidget(btModellZurueck);

    btDeleteModell = ToolBarModell->findChild<QToolButton *>(QStringLiteral("btDeleteModell"));
    connect(btModellSpeichern, &QPushButton::clicked, this,
            guarded([this] { btModellSpeichernTap(); }));
    connect(btModellZurueck, &QPushButton::clicked, this,
            guarded([this] { btModellZurueckTap(); }));
}

void TVantorelMainDlg::BuildTabUnterschrift()
{
    tabUnterschrift = AddPage(QStringLiteral("tabUnterschrift"), QStringLiteral("Unterschrift"));
    auto *layout = new QVBoxLayout(tabUnterschrift); // owned by the page
    // The first-run assistant borrows the layout with the pad's panel.
    LayoutUnterschrift = new QWidget(tabUnterschrift);
    LayoutUnterschrift->setObjectName(QStringLiteral("LayoutUnterschrift"));
    auto *inner = new QVBoxLayout(LayoutUnterschrift); // owned by the layout widget
    inner->setContentsMargins(0, 0, 0, 0);
    auto *title = PageTitle(QStringLiteral("lbTxtUnterschriftTitel"),
                            QStringLiteral("Unterschrift"), LayoutUnterschrift);
    memPilotenNotes = new QPlainTextEdit(LayoutUnterschrift);
    memPilotenNotes->setObjectName(QStringLiteral("memPilotenNotes"));
    memPilotenNotes->setReadOnly(true);
    memPilotenNotes->setMinimumHeight(130);
    // There are three nested widgets: the dashed frame, rtUnterschrift, whose height
    // TabUnterschriftShown sets, and PanelUnterschrift, which StartUnterschrift gives to the pad
    // as its parent.
    RectangleUnterschrift = new QFrame(LayoutUnterschrift);
    RectangleUnterschrift->setObjectName(QStringLiteral("RectangleUnterschrift"));
    RectangleUnterschrift->setStyleSheet(
        QStringLiteral("#RectangleUnterschrift { border: 2px dashed #1f5fa8; border-radius: 6px; "
                       "background: white; }"));
    auto *frame = new QVBoxLayout(RectangleUnterschrift); // owned by the rectangle
    frame->setContentsMargins(3, 3, 3, 3);
    rtUnterschrift = new QWidget(RectangleUnterschrift);
    rtUnterschrift->setObjectName(QStringLiteral("rtUnterschrift"));
    auto *area = new QVBoxLayout(rtUnterschrift); // owned by the signature area
    area->setContentsMargins(0, 0, 0, 0);
    PanelUnterschrift = new QWidget(rtUnterschrift);
    PanelUnterschrift->setObjectName(QStringLiteral("PanelUnterschrift"));
    area->addWidget(PanelUnterschrift);
    frame->addWidget(rtUnterschrift);
    inner->addWidget(title);
    inner->addWidget(memPilotenNotes);
    inner->addWidget(RectangleUnterschrift);
    btUnterschriftZurueck =
        NamedButton(QStringLiteral("btUnterschriftZurueck"), QStringLiteral("zurück"),
                    tabUnterschrift, QStringLiteral("btEintragSpeichernStyle1"));
    layout->addWidget(LayoutUnterschrift);
    layout->addWidget(btUnterschriftZurueck);
    layout->addStretch(1);
    connect(btUnterschriftZurueck, &QPushButton::clicked, this,
            guarded([this] { btUnterschriftZurueckClick(); }));
}

// Nothing to do here. ShowOrtDaten fills the page before it switches to it.
void TVantorelMainDlg::TabOrtShown()
{
}

// Nothing to do here. ShowPilotDaten fills the page, including the signature picture, before it
// switches to it.
void TVantorelMainDlg::TabPilotShown()
{
}

// Nothing to do here. ShowModellDaten and SetModellSeiteModus fill the page and set its mode
// before the switch.
void TVantorelMainDlg::TabModellShown()
{
}

// Drawing must not scroll the page: the scroll box stops following touch
// drags here and follows them again on any other page.
void TVantorelMainDlg::TabUnterschriftShown()
{
    QScroller::ungrabGesture(VertScrollBox1->viewport());
    // The pad is a third as high as it is wide (and never too low for a
    // finger); a new height clears a pad, which is cleared on opening anyway.
    if (QLayout *layout = tabUnterschrift->layout())
        layout->activate();
    // The layout is activated first so the frame's width is current. A frame 600 wide inside gives
    // a height of 600/3 = 200; one 450 wide gives 150, which is raised to 180.
    rtUnterschrift->setFixedHeight(qMax(180, RectangleUnterschrift->contentsRect().width() / 3));
}

// --- stepping through the choices (the selection area steps, the pages show) ---------------

// The selection area has stepped its choice already; the page shows what it
// selects now.
void TVantorelMainDlg::ShowOrtDaten(TOrt *)
{
    // The object passed in is ignored. The page reads the selection afresh through GetSelectedOrt,
    // as isNew false does.
    ShowOrtDaten(false);
}

void TVantorelMainDlg::ShowPilotDaten(TPilot *)
{
    ShowPilotDaten(false);
}

void TVantorelMainDlg::ShowModellDaten(TFlugmodell *)
{
    ShowModellDaten(false);
}

// --- the shown objects -----------------------------------------------------------------------

TOrt *TVantorelMainDlg::OrtObj() const
{
    // The object is looked up by id on every call, so no object pointer is kept across list
    // changes. The result is null without a facade, or when the id is not in the list (such as -1
    // for a page showing a new record).
    return fVantorel ? fVantorel->ListOrte().GetById(fOrtId) : nullptr;
}

TPilot *TVantorelMainDlg::PilotObj() const
{
    return fVantorel ? fVantorel->ListPiloten().GetById(fPilotId) : nullptr;
}

TFlugmodell *TVantorelMainDlg::ModellObj() const
{
    return fVantorel ? fVantorel->ListFlugmodelle().GetById(fModellId) : nullptr;
}

int TVantorelMainDlg::OrtId() const
{
    // Also -1 when fOrtId still names a site that is no longer in the list.
    return OrtObj() ? fOrtId : -1;
}

// --- site page -------------------------------------------------------------------------------

void TVantorelMainDlg::ShowOrtDaten(bool isNew)
{
    // The page is reset first: no site shown, delete hidden, all six fields empty. A new site, or
    // no selected site, leaves it in this state.
    fOrtId = -1;
    btDeleteGelaende->hide();
    for (QLineEdit *edit :
         {edOrtsbezeichnung, edOrtStrasse, edOrtPlz, edOrtOrt, edLatitude, edLongitude})
        edit->clear();
    const TOrt *ort = isNew ? nullptr : GetSelectedOrt();
    if (ort) {
        fOrtId = ort->ID();
        edOrtsbezeichnung->setText(ort->OrtsName());
        edOrtStrasse->setText(ort->Strasse);
        edOrtPlz->setText(ort->Plz);
        edOrtOrt->setText(ort->Ort);
        // Without valid coordinates, both coordinate fields stay empty from the clear above.
        if (ort->HasValidCoord()) {
            edLatitude->setText(CoordinateToText(ort->Latitude));
            edLongitude->setText(CoordinateToText(ort->Longitude));
        }
        // Delete is offered only for an existing site, and only when the facade allows deleting
        // that id.
        btDeleteGelaende->setVisible(fVantorel->CanDeleteGelaende(fOrtId));
    }
    SetOrtEditStatus();
    ShowTab(tabOrt);
}

// A club site (one with its own server access) keeps its name and address;
// its coordinates may still be corrected.
void TVantorelMainDlg::SetOrtEditStatus()
{
    // The page is editable for a new site (no object shown) or a site without server access data.
    // A site with FTP data gets its four address fields disabled and the title "Vereinsgelände".
    const bool editable = !OrtObj() || !fVantorel->HatGelaendeFTPDaten(fOrtId);
    for (QLineEdit *edit : {edOrtsbezeichnung, edOrtStrasse, edOrtPlz, edOrtOrt})
        edit->setEnabled(editable);
    edLatitude->setEnabled(true);
    edLongitude->setEnabled(true);
    btOrtSpeichern->show();
    lbTxtFlueggelaende->setText(
        TranslateStr(editable ? QStringLiteral("Fluggelände") : QStringLiteral("Vereinsgelände")));
    // Only the caption changes with the status; the button still runs btGelaendeFTPClick.
    btGelaendeFTP->setText(TranslateStr(editable ? QStringLiteral("Speichern + FTP öffnen")
                                                 : QStringLiteral("FTP Zugangsdaten")));
}

void TVantorelMainDlg::btOrtSpeichernTap()
{
    // A name of blanks would be stored empty: it is refused like no name.
    if (edOrtsbezeichnung->text().trimmed().isEmpty()) {
        DialogService::Instance().ShowMessage(
            TranslateStr(QStringLiteral("Bezeichnung darf nicht leer sein!")));
        return;
    }
    // Read before the save. Saving a new site sets fOrtId, after which OrtObj would find it and
    // the toast would report an update instead of a new site.
    const bool existed = OrtObj() != nullptr;
    // A refused save has shown its error; the page keeps what was typed.
    if (!SaveOrtDaten() || fErstEinrichtung)
        return;
    // After a successful save outside the first setup, the delete button again follows what the
    // facade allows for the site.
    btDeleteGelaende->setVisible(fVantorel->CanDeleteGelaende(fOrtId));
    SavedToast(existed, TRANSLATABLE("Neues Gelände gespeichert"));
}

bool TVantorelMainDlg::SaveOrtDaten()
{
    // The page's values go into a copy of the shown site, not into the listed object. A new site
    // starts from a default TOrt.
    const TOrt *shown = OrtObj();
    TOrt ort = shown ? *shown : TOrt();
    // Only the name is trimmed; street, postcode and place are stored exactly as typed.
    ort.SetOrtsName(edOrtsbezeichnung->text().trimmed());
    ort.Strasse = edOrtStrasse->text();
    ort.Plz = edOrtPlz->text();
    ort.Ort = edOrtOrt->text();
    ort.Latitude = CoordinateFromText(edLatitude->text());
    ort.Longitude = CoordinateFromText(edLongitude->text());
    bool saved = false;
    if (shown) {
        saved = fVantorel->SaveOrt(ort);
    } else {
        TOrt *listed = nullptr;
        // A new site is handed over as a unique_ptr. listed receives the object as it sits in the
        // list, and its id becomes fOrtId so the refill below selects it.
        saved = fVantorel->SaveOrt(std::make_unique<TOrt>(ort), &listed);
        if (saved && listed)
            fOrtId = listed->ID();
    }
    // A refused site changed no list: the choices stay as they are.
    if (!saved)
        return false;
    // The selection combo is refilled with the saved site selected.
    fVantorel->FillComboOrte(cbGelaende, fOrtId, false);
    cbGelaendeChange(); // the refill holds its signal back; the choice is remembered
    // The blocker keeps the FTP site combo's change handler from running during its refill. It
    // ends when this function returns.
    const QSignalBlocker blocker(cbFtpGelaende);
    fVantorel->FillComboOrte(cbFtpGelaende, -1, true);
    return true;
}

// --- pilot page -------------------------------------------------------------------------------

void TVantorelMainDlg::ShowPilotDaten(bool isNew)
{
    // Reset as for sites. The pending signature deletion is cleared too, so it never carries over
    // to another pilot or to a new one.
    fPilotId = -1;
    fUnterschriftLoeschen = false;
    btDeletePilot->hide();
    edPilotNachname->clear();
    edPilotVorname->clear();
    cbHatSchulungsnachweis->setChecked(false);
    const TPilot *pilot = isNew ? nullptr : GetSelectedPilot();
    if (pilot) {
        fPilotId = pilot->SteuererID();
        edPilotNachname->setText(pilot->Name);
        edPilotVorname->setText(pilot->VorName);
        cbHatSchulungsnachweis->setChecked(pilot->hatSchulungsnachweis);
        // Delete is offered only when the facade allows deleting this pilot.
        btDeletePilot->setVisible(fVantorel->CanDeletePilot(fPilotId));
    }
    // A pad drawn for another (or a new) pilot must never be stored with
    // this one.
    if (fUnterschrift && (isNew || fUnterschriftPilotId != fPilotId || fPilotId == -1))
        DiscardUnterschrift();
    // Runs after the possible discard above, so the picture never shows a pad drawn for another
    // pilot.
    ShowPilotUnterschrift();
    ShowTab(tabPilot);
}

// The picture beside the names: a drawn pad, else the stored signature
// unless its deletion is pending.
void TVantorelMainDlg::ShowPilotUnterschrift()
{
    // A pad with strokes wins over the stored signature. A pad without strokes counts as not
    // drawn.
    if (fUnterschrift && fUnterschrift->HatStriche()) {
        ShowSignature(ImageUnterschrift, fUnterschrift->AsStream());
        return;
    }
    const TPilot *pilot = PilotObj();
    // With a deletion pending, or no pilot shown, empty data is passed, which ShowSignature turns
    // into the white picture.
    ShowSignature(ImageUnterschrift,
                  pilot && !fUnterschriftLoeschen ? pilot->Unterschrift : QByteArray());
}

void TVantorelMainDlg::DiscardUnterschrift()
{
    // The pad is deleted and no pilot is tied to a pad any more.
    delete fUnterschrift.data();
    fUnterschriftPilotId = -1;
}

bool TVantorelMainDlg::CheckPilotAngabenOK() const
{
    // Both names must hold more than blanks. A surname of "  " counts as missing.
    return !edPilotNachname->text().trimmed().isEmpty() &&
           !edPilotVorname->text().trimmed().isEmpty();
}

// Returns whether the pilot was saved. Missing names or a refused save return false, and the page
// stays as it is.
bool TVantorelMainDlg::btPilotSpeichernClick()
{
    if (!CheckPilotAngabenOK()) {
        DialogService::Instance().ShowMessage(
            TranslateStr(QStringLiteral("Vor- und Nachname sind Pflichtangaben!")));
        return false;
    }
    const TPilot *shown = PilotObj();
    // As for sites, the values go into a copy of the shown pilot, or into a default TPilot for a
    // new one. Both names are trimmed.
    TPilot pilot = shown ? *shown : TPilot();
    pilot.hatSchulungsnachweis = cbHatSchulungsnachweis->isChecked();
    pilot.Name = edPilotNachname->text().trimmed();
    pilot.VorName = edPilotVorname->text().trimmed();
    // A pad without a stroke keeps the stored signature; the delete button
    // is the way to remove one.
    if (fUnterschrift && fUnterschrift->HatStriche())
        pilot.Unterschrift = fUnterschrift->AsStream();
    else if (fUnterschriftLoeschen)
        pilot.Unterschrift.clear();
    bool saved = false;
    if (shown) {
        saved = fVantorel->SavePilot(pilot);
    } else {
        TPilot *listed = nullptr;
        saved = fVantorel->SavePilot(std::make_unique<TPilot>(pilot), &listed);
        if (saved && listed)
            fPilotId = listed->SteuererID();
    }
    // A refused pilot changed no list; the page, the pad and a pending
    // deletion wait for the next save.
    if (!saved)
        return false;
    // The pilot combo is refilled with the saved pilot selected.
    fVantorel->FillComboPilot(cbPilot, fPilotId);
    cbPilotChange(); // the refill holds its signal back; the choice is remembered
    // After a save, the pad and any pending deletion are used up. The pad is deleted, and the next
    // drawing gets a fresh one from StartUnterschrift.
    DiscardUnterschrift();
    fUnterschriftLoeschen = false;
    // During the first setup the save ends here, without a toast and without touching the delete
    // button.
    if (fErstEinrichtung)
        return true;
    btDeletePilot->setVisible(fVantorel->CanDeletePilot(fPilotId));
    SavedToast(shown != nullptr, TRANSLATABLE("Neuer Pilot gespeichert"));
    return true;
}

void TVantorelMainDlg::btUnterschriftTap()
{
    StartUnterschrift();
}

void TVantorelMainDlg::StartUnterschrift()
{
    // The pad is created on first use with PanelUnterschrift as its parent; later openings reuse
    // it while it exists.
    if (!fUnterschrift)
        SetUnterschrift(new TUnterschrift(PanelUnterschrift)); // owned by the panel
    // Ties the pad to the pilot shown now, so ShowPilotDaten can discard it when another pilot is
    // shown.
    fUnterschriftPilotId = fPilotId;
    fUnterschrift->SetThickness(14);
    // Thickness is set and the pad cleared on every opening, so each drawing starts empty.
    fUnterschrift->Clear();
    ShowTab(tabUnterschrift);
}

TUnterschrift *TVantorelMainDlg::Unterschrift() const
{
    return fUnterschrift;
}

void TVantorelMainDlg::SetUnterschrift(TUnterschrift *pad)
{
    // Setting the same pad again keeps it. A different pad first deletes the old one.
    if (fUnterschrift && fUnterschrift != pad)
        DiscardUnterschrift();
    fUnterschrift = pad;
    // The new pad belongs to the pilot shown at that moment.
    fUnterschriftPilotId = fPilotId;
}

void TVantorelMainDlg::btUnterschriftZurueckClick()
{
    // A drawn signature cancels a pending deletion of the old one.
    if (fUnterschrift && fUnterschrift->HatStriche())
        fUnterschriftLoeschen = false;
    // The picture now follows the drawn pad or the stored signature before the pilot page returns.
    ShowPilotUnterschrift();
    ShowTab(tabPilot);
}

void TVantorelMainDlg::btDeletePilotUnterschriftClick()
{
    // The pilot id at the time of asking is kept. The answer is ignored if the window is gone or
    // the page shows another pilot by then.
    const int pilotId = fPilotId;
    const QPointer<TVantorelMainDlg> self(this);
    // Here Yes is the default button, unlike the record deletion in DeleteDatensatz, where it is
    // No.
    DialogService::Instance().AskQuestion(
        TranslateStr(QStringLiteral("Unterschrift wirklich löschen?")), QMessageBox::Warning,
        QMessageBox::Yes, guarded([self, pilotId](QMessageBox::StandardButton result) {
            // Only for the pilot the question was asked for.
            if (!self || result != QMessageBox::Yes || self->fPilotId != pilotId)
                return;
            self->DiscardUnterschrift();
            // Nothing is removed from the pilot yet. The flag makes the next save clear the stored
            // signature, and meanwhile the picture shows white.
            self->fUnterschriftLoeschen = true;
            self->ImageUnterschrift->setPixmap(WhitePicture(self->ImageUnterschrift->size()));
        }));
}

// --- model page --------------------------------------------------------------------------------

void TVantorelMainDlg::ConnectCheckToggle(QListWidget *list)
{
    // A tap anywhere on the row toggles its mark; a tap on the mark itself
    // toggles it already and must not toggle it back.
    auto pressed = std::make_shared<Qt::CheckState>(Qt::Unchecked);
    // Records the mark's state at press time, before a hit on the check box toggles it.
    connect(list, &QListWidget::itemPressed, this,
            [pressed](QListWidgetItem *item) { *pressed = item->checkState(); });
    connect(list, &QListWidget::itemClicked, this, guarded([pressed](QListWidgetItem *item) {
                // Example: on an unchecked row tapped on its text, the state at click still equals
                // the recorded Unchecked, so it is checked here. If the box itself was tapped, Qt
                // has already checked it, the states differ, and the row is left alone.
                if (item->checkState() == *pressed)
                    item->setCheckState(*pressed == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            }));
}

void TVantorelMainDlg::ShowModellDaten(bool isNew)
{
    fModellId = -1;
    btDeleteModell->hide();
    edModellBezeichnung->clear();
    edKanal->clear();
    edModellRegistriernummer->clear();
    // Both lists are reset and both combos go to their first entry, or to -1 when a combo is
    // empty.
    fVantorel->ResetListboxItems(lbModellTypen);
    fVantorel->ResetListboxItems(lbModellMotorTypen);
    cbGewichtsklasse->setCurrentIndex(cbGewichtsklasse->count() > 0 ? 0 : -1);
    cbFrequenz->setCurrentIndex(cbFrequenz->count() > 0 ? 0 : -1);
    const TFlugmodell *modell = isNew ? nullptr : GetSelectedModell();
    if (modell) {
        fModellId = modell->ID();
        edModellBezeichnung->setText(modell->ModellBezeichnung());
        fVantorel->SetModellCodes(lbModellTypen, modell->ModellTypCodes);
        fVantorel->SetModellMotorCodes(lbModellMotorTypen, modell->MotorTypCodes);
        // The stored enum value is used directly as the combo index, so the combo entries must be
        // in the enum's order.
        cbGewichtsklasse->setCurrentIndex(static_cast<int>(modell->GewichtsKlasse));
        cbFrequenz->setCurrentIndex(static_cast<int>(modell->Frequenz));
        edKanal->setText(modell->Kanal);
        edModellRegistriernummer->setText(modell->Registriernummer);
        // A temporary model never offers delete, whatever the facade would allow.
        btDeleteModell->setVisible(!modell->isTempModell() &&
                                   fVantorel->CanDeleteModell(fModellId));
    }
    // Normal mode: Save visible, back hidden, tool bar and registration row shown, then the switch
    // to the page.
    SetModellSeiteModus(false);
}

void TVantorelMainDlg::SetModellSeiteModus(bool details)
{
    // Details mode swaps Save for back and hides delete, the registration row and the tool bar.
    btModellSpeichern->setVisible(!details);
    btModellZurueck->setVisible(details);
    if (details)
        btDeleteModell->hide();
    // The panel is enabled in both modes. btModellZurueckTap checks and copies the page into the
    // entry only while it is enabled.
    GridPanelLayoutModell->setEnabled(true);
    pRegistriernummer->setVisible(!details);
    ToolBarModell->setVisible(!details);
    ShowTab(tabModell);
}

bool TVantorelMainDlg::CheckModellAngabenOK() const
{
    // The name must be non-blank and at least one motor type marked. Model types may stay empty.
    return !edModellBezeichnung->text().trimmed().isEmpty() &&
           !fVantorel->GetModellMotorCodes(lbModellMotorTypen).IsEmpty();
}

TFlugmodell TVantorelMainDlg::ModellFromPage() const
{
    const TFlugmodell *shown = ModellObj();
    TFlugmodell modell = shown ? *shown : TFlugmodell();
    modell.SetModellBezeichnung(edModellBezeichnung->text().trimmed());
    modell.ModellTypCodes = fVantorel->GetModellCodes(lbModellTypen);
    modell.MotorTypCodes = fVantorel->GetModellMotorCodes(lbModellMotorTypen);
    // A currentIndex of -1 (empty combo) is clamped to 0, the enum's first value. The same holds
    // for the frequency.
    modell.GewichtsKlasse = static_cast<TGewichtsKlasse>(qMax(0, cbGewichtsklasse->currentIndex()));
    modell.Frequenz = static_cast<TFrequenz>(qMax(0, cbFrequenz->currentIndex()));
    modell.Kanal = edKanal->text();
    // Name and registration number are trimmed; the channel is stored as typed.
    modell.Registriernummer = edModellRegistriernummer->text().trimmed();
    return modell;
}

void TVantorelMainDlg::btModellSpeichernTap()
{
    if (!CheckModellAngabenOK()) {
        DialogService::Instance().ShowMessage(
            TranslateStr(QStringLiteral("Bezeichnung und Motor-Typen sind Pflichtangaben!")));
        return;
    }
    const bool existed = ModellObj() != nullptr;
    TFlugmodell modell = ModellFromPage();
    bool saved = true;
    // The temporary model only goes to the settings through setLastTempModellData. saved stays
    // true, and the combo and the selection manager are left alone.
    if (modell.isTempModell()) {
        // The temporary model lives in the settings only.
        fVantorel->setLastTempModellData(modell);
    } else if (existed) {
        saved = fVantorel->SaveModell(modell);
    } else {
        TFlugmodell *listed = nullptr;
        saved = fVantorel->SaveModell(std::make_unique<TFlugmodell>(modell), &listed);
        if (saved && listed)
            fModellId = listed->ID();
    }
    // A refused model changed no list: the choices stay as they are.
    if (!saved)
        return;
    if (!modell.isTempModell()) {
        fVantorel->FillComboModell(cbModell, fModellId);
        cbModellChange(); // the refill holds its signal back; the choice is remembered
        // Flags the selection manager to reload its models, as a model deletion does.
        fAuswahlManager->SetMustReinitModelle(true);
    }
    if (fErstEinrichtung)
        return;
    // After a save outside the first setup, the delete button follows the same rule as in
    // ShowModellDaten.
    btDeleteModell->setVisible(!modell.isTempModell() && fVantorel->CanDeleteModell(fModellId));
    SavedToast(existed, TRANSLATABLE("Neues Modell gespeichert"));
}

void TVantorelMainDlg::btModellZurueckTap()
{
    // Checked only while the panel is enabled. With a disabled panel the tap just returns to the
    // entry page without copying.
    if (GridPanelLayoutModell->isEnabled() && !CheckModellAngabenOK()) {
        DialogService::Instance().ShowMessage(
            TranslateStr(QStringLiteral("Bezeichnung und Motor-Typen sind Pflichtangaben!")));
        return;
    }
    TFlugmodell modell;
    // The typed name passes through a model's setter and getter before it reaches the entry.
    modell.SetModellBezeichnung(edModellBezeichnung->text());
    if (TVantorelEintrag *eintrag =
            GridPanelLayoutModell->isEnabled() ? SeitenEintrag() : nullptr) {
        eintrag->SetModellbezeichnung(modell.ModellBezeichnung());
        eintrag->ModellTypCodes = fVantorel->GetModellCodes(lbModellTypen);
        eintrag->MotorTypCodes = fVantorel->GetModellMotorCodes(lbModellMotorTypen);
        // The single chosen class and frequency become one-element code sets on the entry, each
        // clamped to 0 as in ModellFromPage.
        eintrag->GewichtsCodes =
            TGewichtsCodes{static_cast<TGewichtsKlasse>(qMax(0, cbGewichtsklasse->currentIndex()))};
        eintrag->FrequenzCodes =
            TFrequenzCodes{static_cast<TFrequenz>(qMax(0, cbFrequenz->currentIndex()))};
        eintrag->Kanal = edKanal->text();
    }
    // The entry page is refilled from the entry before the switch back to it.
    FillEintragDetails();
    ShowTab(tabEintrag);
}

// --- deleting ---------------------------------------------------------------------------------

void TVantorelMainDlg::btDeleteGelaendeTap(QWidget *sender)
{
    // The delete button is hidden at once, before the question is asked. The ShowXxxDaten methods
    // and the saves decide again when it shows.
    sender->hide();
    const TOrt *ort = OrtObj();
    // With no site shown (an empty page), no question is asked.
    if (ort)
        DeleteDatensatz(sender, sa_Ort, ort->ID(), ort->Adresse(),
                        [this] { ShowSelectGelaende(nullptr); });
}

void TVantorelMainDlg::btDeletePilotTap(QWidget *sender)
{
    sender->hide();
    const TPilot *pilot = PilotObj();
    if (pilot)
        DeleteDatensatz(sender, sa_Pilot, pilot->SteuererID(), pilot->GetBezeichnung(),
                        [this] { ShowSelectPilot(nullptr); });
}

void TVantorelMainDlg::btDeleteModellTap(QWidget *sender)
{
    sender->hide();
    const TFlugmodell *modell = ModellObj();
    if (modell)
        DeleteDatensatz(sender, sa_Modell, modell->ID(), modell->DetailBezeichnung(),
                        [this] { ShowSelectModell(nullptr); });
}

void TVantorelMainDlg::DeleteDatensatz(QWidget *button, TStammArt art, int id, const QString &text,
                                       const std::function<void()> &onFinish)
{
    Q_UNUSED(button);
    // A negative id is no record: nothing is asked and onFinish does not run.
    if (id < 0)
        return;
    // The question is picked by record kind, and the record's text is appended in quotes, as in:
    // <question> "<text>".
    const char *frage = art == sa_Ort     ? TRANSLATABLE("Das Gelände vom Gerät löschen?")
                        : art == sa_Pilot ? TRANSLATABLE("Diesen Pilot vom Gerät löschen?")
                                          : TRANSLATABLE("Das Modell vom Gerät löschen?");
    const QString question =
        TranslateStr(QString::fromUtf8(frage)) + QStringLiteral(" \"%1\"").arg(text);
    const QPointer<TVantorelMainDlg> self(this);
    // The answer comes later: it carries the id, never the object, which may
    // be gone by then.
    DialogService::Instance().AskQuestion(
        question, QMessageBox::Warning, QMessageBox::No,
        guarded([self, art, id, onFinish](QMessageBox::StandardButton result) {
            // If the window is gone, nothing runs, not even onFinish.
            if (!self)
                return;
            // Only a Yes that the facade carries out refills the combo for that record kind. A
            // deleted model also flags the selection manager to reload its models.
            if (result == QMessageBox::Yes && self->fVantorel->DeleteDataset(id, art)) {
                if (art == sa_Ort) {
                    self->fVantorel->FillComboOrte(self->cbGelaende, -1, false);
                    const QSignalBlocker blocker(self->cbFtpGelaende);
                    self->fVantorel->FillComboOrte(self->cbFtpGelaende, -1, true);
                } else if (art == sa_Pilot) {
                    self->fVantorel->FillComboPilot(self->cbPilot, -1);
                } else {
                    self->fVantorel->FillComboModell(self->cbModell, -1);
                    self->fAuswahlManager->SetMustReinitModelle(true);
                }
            }
            // onFinish runs after every answer, including No and a delete the facade refused.
            onFinish();
        }));
}
