#include "FileChooserDialog.h"

#include "ScreenFit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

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
    FitOnScreen(this, SizeForScreen(this, size()));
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
