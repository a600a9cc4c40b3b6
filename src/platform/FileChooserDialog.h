// The file and folder chooser the program opens: Qt's own file dialog that
// stays within the screen it opens on.
#pragma once

#include <QFileDialog>

class TFileChooserDialog : public QFileDialog {
public:
    TFileChooserDialog(QWidget *parent, const QString &title, const QString &startFolder,
                       const QString &filter);

    // As wide as its texts need where the screen has room for that (the
    // file list's column headings, the side bar's places, the folder's
    // path), never larger than the screen's free area, with the whole
    // window, frame included, on it; on a screen too narrow for it as high
    // as the screen, so that the file list uses it. On a screen too narrow
    // for its controls it does without the buttons that switch between list
    // and detail view and without the folder's label. Centred over the
    // window it belongs to.
    void FitToScreen();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ArrangeForNarrowScreen();
    void WidenColumnsToHeadings();
    int MissingWidth();
    void GiveSideBarItsWidth();
};
