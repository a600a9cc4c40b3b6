// The file and folder choosers on a 1280 by 800 desktop screen (the
// offscreen platform told so by its configuration file): they take the room
// the screen gives, so that every text of theirs shows whole in each
// built-in language, and they name the file types in the interface
// language. With VANTOREL_SHOT_DIR set, each chooser is saved there as a
// picture.
#include "PageTestSupport.h"

#include "AppStyle.h"
#include "Controls.h"
#include "LanguageEditFrm.h"
#include "SprachenLib.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

struct GermanAgain {
    ~GermanAgain() { Sprachmanager().SetLanguage(TAppLanguage::de); }
};

// The program's own choosers for the test's time, not the recorder.
struct RealChoosers {
    struct Service : MessageBoxDialogService {
        void ShowMessage(const QString &) override {}
    };
    std::unique_ptr<DialogService> recording = DialogService::Replace(std::make_unique<Service>());
    ~RealChoosers() { DialogService::Replace(std::move(recording)); }
};

QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QFileDialog *OpenChooser()
{
    QPointer<QFileDialog> chooser;
    waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                chooser = dialog;
        return !chooser.isNull();
    });
    QTest::qWait(20);
    return chooser;
}

void CloseChooser(QFileDialog *chooser)
{
    QPointer<QFileDialog> going(chooser);
    going->reject();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return going.isNull();
    }));
}

// The width the folder choice has for the folder's path: its field less
// the icon, as the choice draws it (a longer path is shortened in the
// middle).
int FolderFieldWidth(QComboBox *folder)
{
    QStyleOptionComboBox option;
    option.initFrom(folder);
    option.editable = folder->isEditable();
    option.frame = folder->hasFrame();
    option.iconSize = folder->iconSize();
    option.currentText = folder->currentText();
    option.subControls = QStyle::SC_All;
    const QRect field = folder->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, folder);
    return field.width() - option.iconSize.width() - 4;
}

// What of the chooser a user cannot read whole: a label narrower than its
// text, the folder's path shortened, a column heading cut or a column
// beyond the list's width, a place of the side bar cut.
QStringList CutTexts(QFileDialog *chooser)
{
    QStringList cut;
    for (QLabel *label : chooser->findChildren<QLabel *>())
        if (label->isVisible() && !label->wordWrap() && label->width() < label->sizeHint().width())
            cut << QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text());
    auto *folder = chooser->findChild<QComboBox *>(QStringLiteral("lookInCombo"));
    if (folder->fontMetrics().horizontalAdvance(folder->currentText()) > FolderFieldWidth(folder))
        cut << QStringLiteral("lookInCombo \"%1\"").arg(folder->currentText());
    auto *files = chooser->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (files->isVisible()) {
        QHeaderView *header = files->header();
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) >= header->sectionSizeHint(i))
                continue;
            cut << QStringLiteral("column \"%1\" %2 of %3")
                       .arg(files->model()->headerData(i, Qt::Horizontal).toString())
                       .arg(header->sectionSize(i))
                       .arg(header->sectionSizeHint(i));
        }
        if (header->length() > files->viewport()->width())
            cut << QStringLiteral("columns %1 in a list of %2")
                       .arg(header->length())
                       .arg(files->viewport()->width());
    }
    auto *places = chooser->findChild<QListView *>(QStringLiteral("sidebar"));
    if (places->isVisible() && places->sizeHintForColumn(0) > places->viewport()->width())
        cut << QStringLiteral("sidebar %1 of %2")
                   .arg(places->viewport()->width())
                   .arg(places->sizeHintForColumn(0));
    return cut;
}

void Shot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// What every chooser on this screen must be.
void ExpectWhole(QFileDialog *chooser, const QString &shot)
{
    EXPECT_TRUE(ScreenArea().contains(chooser->frameGeometry()))
        << chooser->frameGeometry().width() << "x" << chooser->frameGeometry().height();
    const QStringList cut = CutTexts(chooser);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString() << " at "
                               << chooser->width() << "x" << chooser->height();
    Shot(chooser, shot);
}

TLanguageDlg *LanguageEditor()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<TLanguageDlg *>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// The program's choosers with its style in each built-in language: the
// server QR code's text file, the language file of the language editor, and
// the folder a file is copied to.
TEST(OnAWideScreen, ChoosersShowTheirTextsWholeAndNameTheirFileTypesInTheLanguage)
{
    ApplyAppStyle(*qApp);
    GermanAgain german;
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question
    const RealChoosers choosers;
    const struct {
        TAppLanguage language;
        const char *textFile;     // the server QR code's text file
        const char *languageFile; // the language editor's file
    } cases[] = {
        {TAppLanguage::de, "Textdateien (*.txt)", "Sprachdateien (*.txt)"},
        {TAppLanguage::en, "Text files (*.txt)", "Language files (*.txt)"},
        {TAppLanguage::es, "Archivos de texto (*.txt)", "Archivos de idioma (*.txt)"},
        {TAppLanguage::it, "File di testo (*.txt)", "File di lingua (*.txt)"},
        {TAppLanguage::ca, "Fitxers de text (*.txt)", "Fitxers d'idioma (*.txt)"},
    };
    for (const auto &c : cases) {
        const QString name = QString::number(int(c.language));
        SCOPED_TRACE(name.toStdString());
        w.ShowTab(w.tabAppEinstellungen);
        find<QComboBox>(&w, QStringLiteral("cbLanguage"))->setCurrentIndex(int(c.language));
        ASSERT_EQ(Sprachmanager().GetLanguage(), c.language);

        click(w, "btFtpQrTextImport");
        QFileDialog *chooser = OpenChooser();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->nameFilters(), QStringList{QString::fromUtf8(c.textFile)});
        ExpectWhole(chooser, QStringLiteral("wide_chooser_qrtext_") + name);
        CloseChooser(chooser);

        click(w, "btLanguageEdit");
        TLanguageDlg *editor = LanguageEditor();
        ASSERT_NE(editor, nullptr);
        auto *load = editor->findChild<QPushButton *>(QStringLiteral("btLoadFile"));
        ASSERT_TRUE(waitUntil([&] { return load->isEnabled(); }, 20000));
        load->click();
        chooser = OpenChooser();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->nameFilters(), QStringList{QString::fromUtf8(c.languageFile)});
        ExpectWhole(chooser, QStringLiteral("wide_chooser_languageFile") + name);
        CloseChooser(chooser);
        editor->reject();
        QTest::qWait(10);

        DialogService::Instance().ChooseFolder(QStringLiteral("Verzeichnis wählen"), h.Folder(),
                                               [](const QString &) {});
        chooser = OpenChooser();
        ASSERT_NE(chooser, nullptr);
        ExpectWhole(chooser, QStringLiteral("wide_chooser_folder_") + name);
        CloseChooser(chooser);
    }
    qApp->setStyleSheet(QString());
}
