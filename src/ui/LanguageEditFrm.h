// The editor of the custom interface language: every German text of the
// key table with an edit for its translation, written as the custom
// language file, loaded from any file and exported into a chosen folder.
#pragma once

#include "SprachenBasisLib.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <map>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

// Application-modal; deletes itself when closed. The caller creates it
// without a parent (its control names repeat the main window's, and the
// window's language switch must not reach its fixed texts), connects to
// finished(), which comes whatever the result, and calls show().
class TLanguageDlg : public QDialog {
    Q_OBJECT
public:
    // Stands over the window `over` without belonging to it (none in the
    // editor's own tests).
    explicit TLanguageDlg(QWidget *over = nullptr);
    ~TLanguageDlg() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void CreateControls();
    QWidget *CreateTitleBar();
    QWidget *CreateButtonBar();
    void FormCreate();
    void FormShow();
    void FitToScreen();

    void BuildLanguageList();
    void AddLanguageRow(int i);
    bool SaveLanguageFile();
    void LoadLanguageFile();
    void SetFileButtonsEnabled(bool enabled);

    void btSpracheLadenClick();
    void btSpracheSpeichernClick();
    void btExportAuswahlClick();

    void ShowSperrLayout();
    void HideSperrLayout();

    TSprachArray deu;
    TSprachArray externLang;
    // Table position to the edit of its translation; the edits belong to
    // the list's items.
    std::map<int, QPointer<QLineEdit>> EditDict;
    QWidget *fSperrLayout = nullptr;
    QWidget *fSperrRectangle = nullptr;
    QProgressBar *fAniIndicator = nullptr;
    QLabel *fSperrLabel = nullptr;
    bool isFirstStart = true;
    QString fFilenameToLoad;
    // The window the editor stands over (it is none of its children).
    QPointer<QWidget> fOver;

    QWidget *RectSprachEinstellungen = nullptr;
    QLabel *Label31 = nullptr;
    QWidget *Panel1 = nullptr;
    QToolButton *btZurueck = nullptr;
    QPushButton *btLoadFile = nullptr;
    QToolButton *btExportAuswahl = nullptr;
    QPushButton *btSaveFile = nullptr;
    QListWidget *lbSprache = nullptr;
};
