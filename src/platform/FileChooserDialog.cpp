#include "FileChooserDialog.h"

#include "DialogPlacement.h"
#include "ScreenFit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>

TFileChooserDialog::TFileChooserDialog(QWidget *parent, const QString &title,
                                       const QString &startFolder, const QString &filter)
    : QFileDialog(parent, title, startFolder, filter)
{
}

void TFileChooserDialog::showEvent(QShowEvent *event)
{
    QFileDialog::showEvent(event);
    FitToScreen(); // now with the real frame
}

void TFileChooserDialog::FitToScreen()
{
    ensurePolished(); // the style's sizes count
    const QSize room = RoomOnScreen(this);
    if (room.isValid() && minimumSizeHint().width() > room.width())
        ArrangeForNarrowScreen();
    WidenColumnsToHeadings();
    FitOnScreen(this, SizeForScreen(this, size() + QSize(MissingWidth(), 0)));
    GiveSideBarItsWidth();
    CentreOverParentWindow(this); // at its new size
}

// Qt sizes the file list's columns for sample values ("128.88 GB"), not
// for their headings, which are longer in most languages.
void TFileChooserDialog::WidenColumnsToHeadings()
{
    auto *files = findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!files)
        return;
    QHeaderView *header = files->header();
    for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(i) && header->sectionSize(i) < header->sectionSizeHint(i))
            header->resizeSection(i, header->sectionSizeHint(i));
}

// At the present size: what the file list lacks for its columns, the side
// bar for its places (the list gives it that much) and the folder choice
// for the folder's path. A wider chooser gives the list and the folder
// choice all of its extra width.
int TFileChooserDialog::MissingWidth()
{
    if (layout())
        layout()->activate();
    int list = 0;
    if (auto *files = findChild<QTreeView *>(QStringLiteral("treeView"))) {
        list = qMax(0, files->header()->length() - files->viewport()->width());
    }
    int places = 0;
    if (auto *sidebar = findChild<QListView *>(QStringLiteral("sidebar")))
        places = qMax(0, sidebar->sizeHintForColumn(0) - sidebar->viewport()->width());
    int folder = 0;
    if (auto *choice = findChild<QComboBox *>(QStringLiteral("lookInCombo")))
        folder = qMax(0, choice->sizeHint().width() - choice->width());
    return qMax(list + places, folder);
}

// The side bar as wide as its places need, at most a third of the width
// it shares with the file list.
void TFileChooserDialog::GiveSideBarItsWidth()
{
    auto *splitter = findChild<QSplitter *>(QStringLiteral("splitter"));
    auto *sidebar = findChild<QListView *>(QStringLiteral("sidebar"));
    if (!splitter || !sidebar || splitter->count() != 2 || splitter->indexOf(sidebar) != 0)
        return;
    if (layout())
        layout()->activate();
    QList<int> sizes = splitter->sizes();
    const int total = sizes.at(0) + sizes.at(1);
    const int wanted = qMin(
        sidebar->sizeHintForColumn(0) + sidebar->width() - sidebar->viewport()->width(), total / 3);
    if (sizes.at(0) >= wanted)
        return;
    sizes = {wanted, total - wanted};
    splitter->setSizes(sizes);
}

// The top row holds the folder choice and six touch-sized buttons. On a
// narrow screen the two that switch the view go (a user can do without
// them), and the row takes the whole width without its label, so that the
// folder choice has room to show the folder's name. The names are those Qt
// gives the dialog's controls.
void TFileChooserDialog::ArrangeForNarrowScreen()
{
    for (const char *name : {"listModeButton", "detailModeButton"})
        if (auto *button = findChild<QToolButton *>(QLatin1String(name)))
            button->hide();
    auto *grid = qobject_cast<QGridLayout *>(layout());
    auto *label = findChild<QLabel *>(QStringLiteral("lookInLabel"));
    auto *choice = findChild<QComboBox *>(QStringLiteral("lookInCombo"));
    if (grid && label && choice) {
        for (int i = 0; i < grid->count(); ++i) {
            QLayout *row = grid->itemAt(i)->layout();
            if (!row || row->indexOf(choice) < 0)
                continue;
            int line = 0, column = 0, lines = 0, columns = 0;
            grid->getItemPosition(i, &line, &column, &lines, &columns);
            label->hide();
            grid->addItem(grid->takeAt(i), line, 0, lines, grid->columnCount());
            break;
        }
    }
    // The labels of the name and type rows may take two lines, and the type
    // choice need not be as wide as its longest filter: in the longer
    // languages they alone would make the chooser wider than the screen.
    for (const char *name : {"fileNameLabel", "fileTypeLabel"})
        if (auto *rowLabel = findChild<QLabel *>(QLatin1String(name))) {
            rowLabel->setWordWrap(true);
            rowLabel->setSizePolicy(QSizePolicy::Preferred, rowLabel->sizePolicy().verticalPolicy());
        }
    if (auto *types = findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
        types->setMinimumWidth(types->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 12);
    if (layout())
        layout()->activate(); // the smaller minimum takes effect before the resize
}
