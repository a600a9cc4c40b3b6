#include "LanguageEditFrm.h"

#include "DelayTimer.h"
#include "DialogPlacement.h"
#include "DialogService.h"
#include "FilewriterLib.h"
#include "ScreenFit.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScroller>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fingers need room: every control the user taps is at least this high.
constexpr int kTouchSize = 48;
constexpr int kItemHeight = 60;
constexpr int kListBuildDelayMs = 250;
constexpr QSize kClientSize(640, 480);

// The editor's own looks; controls pick theirs through "StyleLookup". Every
// rule is bound to the editor's controls, so the choosers it opens keep the
// desktop's look.
const char *const kStyleSheet = R"(
QFrame#RectSprachEinstellungen { background: #FFE4B5; }
QLabel[StyleLookup="toollabel"] { font-size: 14pt; font-weight: bold; color: #4A3500; }
QFrame#Panel1 { background: #F3F3F3; border-bottom: 1px solid #C8C8C8; }
#Panel1 QPushButton { font-size: 12pt; font-weight: bold; border-radius: 6px; padding: 0 12px; }
QPushButton[StyleLookup="ButtonGelb"] { background: #FFD54F; border: 1px solid #C9A227; color: #3A2A00; }
QPushButton[StyleLookup="ButtonGelb"]:pressed { background: #F0C030; }
QPushButton[StyleLookup="ButtonStyleRot"] { background: #D32F2F; border: 1px solid #A02020; color: white; }
QPushButton[StyleLookup="ButtonStyleRot"]:pressed { background: #B71C1C; }
#Panel1 QPushButton:disabled { background: #E0E0E0; border: 1px solid #C8C8C8; color: #9A9A9A; }
#Panel1 QToolButton { border: none; border-radius: 6px; }
#Panel1 QToolButton:pressed { background: rgba(0, 0, 0, 0.12); }
QListWidget#lbSprache { background: white; border: none; }
QListWidget#lbSprache QLineEdit { font-size: 12pt; padding: 0 6px; }
QLabel#SperrLabel { color: #FF0000; font-size: 14pt; font-weight: bold; padding-bottom: 24px; }
QFrame#SperrRectangle { background: rgba(255, 255, 255, 153); }
)";

enum class TIcon { back, exportFile };

// The two tool-bar pictures, drawn so that they stay crisp at any scale.
QIcon DrawIcon(TIcon kind)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    if (kind == TIcon::back) {
        path.moveTo(52, 32);
        path.lineTo(12, 32);
        path.moveTo(28, 14);
        path.lineTo(12, 32);
        path.lineTo(28, 50);
    } else {
        path.moveTo(10, 36); // the tray
        path.lineTo(10, 54);
        path.lineTo(54, 54);
        path.lineTo(54, 36);
        path.moveTo(32, 42); // the arrow out of it
        path.lineTo(32, 8);
        path.moveTo(20, 20);
        path.lineTo(32, 8);
        path.lineTo(44, 20);
    }
    painter.drawPath(path);
    return QIcon(pixmap);
}

// A long translation shows from its beginning, not from its end.
void SetTranslation(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
}

QToolButton *ToolButton(const QString &name, const QString &styleLookup, TIcon icon, const QString &hint)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setProperty("StyleLookup", styleLookup);
    button->setFixedSize(kTouchSize, kTouchSize);
    button->setIcon(DrawIcon(icon));
    button->setIconSize(QSize(32, 32));
    button->setToolTip(hint);
    return button;
}

QPushButton *TextButton(const QString &name, const QString &styleLookup, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setProperty("StyleLookup", styleLookup);
    button->setMinimumWidth(85);
    button->setFixedHeight(kTouchSize);
    // Return in a translation's edit must not press a button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TLanguageDlg::TLanguageDlg(QWidget *over) : fOver(over)
{
    setObjectName(QStringLiteral("LanguageDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    CreateControls();
    FormCreate();
    KeepOverWindow(this, over);
}

TLanguageDlg::~TLanguageDlg() = default;

void TLanguageDlg::CreateControls()
{
    // The texts of the editor are its own and stay as they are in every
    // interface language.
    setWindowTitle(QStringLiteral("Language bearbeiten"));
    QFont base = font();
    base.setPointSize(11);
    setFont(base);
    setStyleSheet(QString::fromLatin1(kStyleSheet));

    lbSprache = new QListWidget;
    lbSprache->setObjectName(QStringLiteral("lbSprache"));
    lbSprache->setSelectionMode(QAbstractItemView::NoSelection);
    lbSprache->setFocusPolicy(Qt::NoFocus);
    lbSprache->setUniformItemSizes(true);
    lbSprache->setWordWrap(true);
    lbSprache->setTextElideMode(Qt::ElideRight);
    lbSprache->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QScroller::grabGesture(lbSprache->viewport(), QScroller::LeftMouseButtonGesture);

    auto *list = new QVBoxLayout;
    list->setContentsMargins(3, 3, 3, 3);
    list->addWidget(lbSprache);

    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(CreateTitleBar());
    form->addWidget(CreateButtonBar());
    form->addLayout(list);
    FitToScreen();
}

// The editor's own size where the screen has room for it, never larger than
// the screen's free area, with the whole window, frame included, on it; on a
// screen too narrow for it as high as the screen, so that the list uses it.
// Centred over the window it stands over.
void TLanguageDlg::FitToScreen()
{
    FitOnScreen(this, SizeForScreen(this, kClientSize));
    if (fOver)
        CentreOverWindow(this, fOver);
}

QWidget *TLanguageDlg::CreateTitleBar()
{
    auto *bar = new QFrame;
    RectSprachEinstellungen = bar;
    bar->setObjectName(QStringLiteral("RectSprachEinstellungen"));
    bar->setFixedHeight(36);
    Label31 = new QLabel(QStringLiteral("Custom App Language"));
    Label31->setObjectName(QStringLiteral("Label31"));
    Label31->setProperty("StyleLookup", QStringLiteral("toollabel"));
    Label31->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label31);
    return bar;
}

QWidget *TLanguageDlg::CreateButtonBar()
{
    auto *bar = new QFrame;
    Panel1 = bar;
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setFixedHeight(kTouchSize + 8);

    // The editor's own texts are fixed; the way back speaks as the window's does.
    btZurueck = ToolButton(QStringLiteral("btZurueck"), QStringLiteral("backtoolbutton"),
                           TIcon::back, TranslateStr(QStringLiteral("zurück zur Übersicht")));
    btLoadFile = TextButton(QStringLiteral("btLoadFile"), QStringLiteral("ButtonGelb"), QStringLiteral("Load File"));
    btExportAuswahl = ToolButton(QStringLiteral("btExportAuswahl"), QStringLiteral("escapetoolbutton"),
                                 TIcon::exportFile, QStringLiteral("Export language file"));
    btSaveFile = TextButton(QStringLiteral("btSaveFile"), QStringLiteral("ButtonStyleRot"), QStringLiteral("Save"));

    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    layout->addWidget(btZurueck);
    layout->addWidget(btLoadFile);
    layout->addSpacing(10);
    layout->addWidget(btExportAuswahl);
    layout->addSpacing(10);
    layout->addWidget(btSaveFile);
    layout->addStretch();

    // Back closes without writing anything.
    connect(btZurueck, &QToolButton::clicked, this, &QDialog::reject);
    connect(btLoadFile, &QPushButton::clicked, this, [this] { btSpracheLadenClick(); });
    connect(btExportAuswahl, &QToolButton::clicked, this, [this] { btExportAuswahlClick(); });
    connect(btSaveFile, &QPushButton::clicked, this, [this] { btSpracheSpeichernClick(); });
    return bar;
}

void TLanguageDlg::FormCreate()
{
    deu = Sprachmanager().DeutscheVorlage();
    // Reads and checks the custom file; its message on too many lines may
    // show here.
    externLang = Sprachmanager().ExterneSprache();
    isFirstStart = true;
    // Before the list exists, saving would write empty translations for
    // every row.
    SetFileButtonsEnabled(false);
}

void TLanguageDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (isFirstStart) {
        FitToScreen(); // now with the real frame
        FormShow();
    }
}

// A field reached by Tab (or a tap) scrolls into view, its German text above
// it where there is room.
bool TLanguageDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const int i = watched->property("tag").toInt();
        if (const auto edit = EditDict.find(i); edit != EditDict.end() && edit->second == watched) {
            lbSprache->scrollToItem(lbSprache->item(2 * i)); // the German text
            lbSprache->scrollToItem(lbSprache->item(2 * i + 1));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLanguageDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (fSperrLayout)
        fSperrLayout->setGeometry(rect());
}

void TLanguageDlg::FormShow()
{
    isFirstStart = false;
    ShowSperrLayout();
    // The overlay is on screen before the long build starts.
    GetDelayTimerList().CreateTimer(kListBuildDelayMs, this, [this] { BuildLanguageList(); });
}

void TLanguageDlg::SetFileButtonsEnabled(bool enabled)
{
    btLoadFile->setEnabled(enabled);
    btExportAuswahl->setEnabled(enabled);
    btSaveFile->setEnabled(enabled);
}

void TLanguageDlg::BuildLanguageList()
{
    // Nothing is laid out or drawn per item while the list fills.
    lbSprache->setUpdatesEnabled(false);
    EditDict.clear();
    lbSprache->clear();
    for (int i = 0; i < deu.size(); ++i)
        AddLanguageRow(i);
    lbSprache->setUpdatesEnabled(true);
    HideSperrLayout();
    SetFileButtonsEnabled(true);
}

void TLanguageDlg::AddLanguageRow(int i)
{
    auto *text = new QListWidgetItem(deu.at(i), lbSprache);
    text->setFlags(Qt::ItemIsEnabled);
    text->setSizeHint(QSize(0, kItemHeight));
    text->setBackground(QColor(0xDD, 0xEB, 0xF7));
    text->setForeground(QColor(0x1F, 0x38, 0x64));
    text->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *row = new QListWidgetItem(lbSprache);
    row->setFlags(Qt::ItemIsEnabled);
    row->setSizeHint(QSize(0, kItemHeight));
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(3, 3, 3, 3);
    auto *edit = new QLineEdit(box);
    edit->setProperty("tag", i);
    edit->installEventFilter(this); // scrolls it into view when it gets the focus
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); // fills the item
    layout->addWidget(edit);
    if (i < externLang.size())
        SetTranslation(edit, externLang.at(i));
    lbSprache->setItemWidget(row, box);
    EditDict[i] = edit;
}

bool TLanguageDlg::SaveLanguageFile()
{
    QByteArray data("\xEF\xBB\xBF");
    for (int i = 0; i < deu.size(); ++i) {
        const auto edit = EditDict.find(i);
        const QString text = edit != EditDict.end() && edit->second ? edit->second->text() : QString();
        data += (deu.at(i) + u'=' + text).toUtf8() + "\r\n";
    }
    QString error;
    if (WriteWholeFile(Sprachmanager().GetCustomFileName(), data, error))
        return true;
    DialogService::Instance().ShowError(error);
    return false;
}

void TLanguageDlg::LoadLanguageFile()
{
    if (fFilenameToLoad.isEmpty())
        return;
    // Unreadable, too long (with the check's message) or without a line:
    // everything stays as it was.
    const std::optional<QStringList> lines = Sprachmanager().ReadLanguageLines(fFilenameToLoad);
    if (!lines || lines->isEmpty())
        return;
    externLang = TSprachValues::TranslationsOf(*lines);
    for (int i = 0; i < externLang.size(); ++i)
        if (const auto edit = EditDict.find(i); edit != EditDict.end() && edit->second)
            SetTranslation(edit->second, externLang.at(i));
}

void TLanguageDlg::btSpracheLadenClick()
{
    fFilenameToLoad.clear();
    QPointer<TLanguageDlg> self(this);
    DialogService::Instance().ChooseOpenFile(QString(), QString(),
                                             TranslateStr(QStringLiteral("Sprachdateien")) +
                                                 QStringLiteral(" (*.txt)"),
                                             [self](const QString &fileName) {
                                                 if (!self || fileName.isEmpty())
                                                     return;
                                                 self->fFilenameToLoad = fileName;
                                                 self->LoadLanguageFile();
                                             });
}

void TLanguageDlg::btSpracheSpeichernClick()
{
    // A failed save has shown its error; the editor stays open with the
    // user's translations.
    if (!SaveLanguageFile())
        return;
    ShowMessageToast(QStringLiteral("Save language finished"));
    accept();
}

void TLanguageDlg::btExportAuswahlClick()
{
    if (!SaveLanguageFile())
        return;
    CopyFileToFolder(QStringLiteral("Please select directory"), Sprachmanager().GetCustomFileName(),
                     [] { ShowMessageToast(QStringLiteral("Finished")); });
}

void TLanguageDlg::ShowSperrLayout()
{
    if (!fSperrLayout) {
        fSperrLayout = new QWidget(this);
        fSperrLayout->setObjectName(QStringLiteral("SperrLayout"));
        auto *cover = new QVBoxLayout(fSperrLayout);
        cover->setContentsMargins(0, 0, 0, 0);
        auto *rectangle = new QFrame;
        fSperrRectangle = rectangle;
        rectangle->setObjectName(QStringLiteral("SperrRectangle"));
        cover->addWidget(rectangle);

        fAniIndicator = new QProgressBar;
        fAniIndicator->setTextVisible(false);
        fAniIndicator->setFixedSize(160, 12);
        fSperrLabel = new QLabel(QStringLiteral("Please wait ..."));
        fSperrLabel->setObjectName(QStringLiteral("SperrLabel"));
        fSperrLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Under the bar in the middle, as on the main window: the bottom
        // is the notes' place.
        auto *inner = new QVBoxLayout(rectangle);
        inner->addStretch(1);
        inner->addWidget(fAniIndicator, 0, Qt::AlignCenter);
        inner->addWidget(fSperrLabel);
        inner->addStretch(1);
    }
    fSperrLayout->setUpdatesEnabled(false);
    fAniIndicator->setRange(0, 0); // a moving bar: busy
    fSperrLayout->setGeometry(rect());
    fSperrLayout->show();
    fSperrLayout->raise();
    fSperrLayout->setUpdatesEnabled(true);
}

void TLanguageDlg::HideSperrLayout()
{
    if (!fSperrLayout)
        return;
    fAniIndicator->setRange(0, 1);
    fSperrLayout->hide();
}
