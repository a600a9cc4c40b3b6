// The first-run assistant: the interface language, the first pilot with an
// optional signature, and whether the club's server access comes by QR code
// or the pilot flies outside a club site. Its language choice, pilot page and
// signature page are lent by the main window for as long as it is open.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;
class TVantorelMainDlg;

// Application-modal; deletes itself when closed. Made as a child window of
// the main window, so that the window's language switch reaches the lent
// controls while they are here; OnClose runs after every way of closing,
// before the assistant is destroyed.
class TErstEinrichtungDlg : public QDialog {
    Q_OBJECT
public:
    explicit TErstEinrichtungDlg(TVantorelMainDlg *mainForm);
    ~TErstEinrichtungDlg() override;

    TVantorelMainDlg *Mainform() const { return fMainForm; }
    void SetMainform(TVantorelMainDlg *mainForm);
    // Translates the assistant's own texts into the active language.
    void SetSprache();
    int Step() const { return fStep; }
    // Without a camera the club's code comes as the text file the QR page
    // exports: the QR choice then reads such a file instead of scanning.
    void SetQrPerDatei(bool perDatei);
    bool QrPerDatei() const { return fQrPerDatei; }

    // Runs once when the assistant closes, whichever way.
    std::function<void()> OnClose;
    // The main window goes while the assistant is open: the close procedure
    // no longer runs, the lent controls have gone back, the assistant goes.
    void Abandon();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    QWidget *CreatePage(const QString &name, QVBoxLayout **layout);
    void FormCreate();
    void FormClose();
    void FitToScreen();

    bool CheckStepOK();
    void ShowStep();
    void ShowPage(QWidget *page);
    void CheckMargins();

    void btNextClick();
    void btPriorClick();
    void btUnterschriftClick();
    void btUnterschriftZurueckClick();

    QPointer<TVantorelMainDlg> fMainForm;
    int fStep = 0;
    bool fQrPerDatei = false;

public:
    // --- controls (owned by the assistant through their parents) ---
    QFrame *RectangleAssi = nullptr;
    QLabel *lbUeberschrift = nullptr;
    QStackedWidget *TabControlAssi = nullptr;
    QWidget *tsStart = nullptr;
    QLabel *lbSpracheWaehlen = nullptr;
    QWidget *LayoutSprache = nullptr; // receives the language choice
    QWidget *tsPilot = nullptr;       // receives the pilot page's scroll box
    QWidget *tsUnterschrift = nullptr; // receives the signature layout
    QPushButton *btUnterschriftZurueck = nullptr;
    QWidget *tsAbschluss = nullptr;
    QLabel *lbVorgangWaehlen = nullptr;
    QButtonGroup *FTPWahl = nullptr;
    QRadioButton *rbVereinsFTP = nullptr;
    QRadioButton *rbKeinGelaende = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *btPrior = nullptr;
    QPushButton *btUnterschrift = nullptr;
    QPushButton *btNext = nullptr;
};
