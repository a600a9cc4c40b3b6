// What every window test stands on: a temporary working folder (the
// program's folder), a pinned clock, German formats, a private runtime
// folder for the single-instance lock, the dialog recorder, seeding through
// the facade, and the real main window shown offscreen.
#pragma once

#include "TestSupport.h"

#include "VantorelMain.h"
#include "VantorelObjects.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

// The control of that object name inside the window; nullptr when there is
// none (or it has another type).
template <class T>
T *find(QObject *window, const QString &objectName)
{
    return window->findChild<T *>(objectName);
}

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()> &cond, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond() && clock.elapsed() < ms)
        QTest::qWait(5);
    return cond();
}

// A click of the left button where the control sits, handed to its window
// as the platform hands it over: whatever lies on top there (an overlay)
// gets it, and a disabled control does nothing with it.
inline void ClickInWindow(QWidget *control)
{
    for (QWidget *outer = control->parentWidget(); outer; outer = outer->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(outer))
            area->ensureWidgetVisible(control);
    QWidget *top = control->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(top, control->rect().center()));
}

// Whether such a click reaches the button (it is clicked).
inline bool ClickReaches(QAbstractButton *button)
{
    int clicks = 0;
    const QMetaObject::Connection seen =
        QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    ClickInWindow(button);
    QObject::disconnect(seen);
    return clicks == 1;
}

// A menu item of the window by its object name or its text: an action of a
// context menu or an item of the side menu.
inline QObject *menuItem(QObject *window, const QString &nameOrText)
{
    for (QAction *action : window->findChildren<QAction *>())
        if (action->objectName() == nameOrText || action->text() == nameOrText)
            return action;
    if (auto *menu = window->findChild<QWidget *>(QStringLiteral("lbMenu")))
        for (QAbstractButton *item : menu->findChildren<QAbstractButton *>())
            if (item->objectName() == nameOrText || item->text() == nameOrText)
                return item;
    return nullptr;
}

class WindowHarness {
public:
    // 13 June 2026, 10:00 unless told otherwise.
    explicit WindowHarness(TDateTime now = EncodeDateTime(2026, 6, 13, 10, 0, 0));
    ~WindowHarness();

    QString Folder() const { return fWork.Path(); }
    QString File(const QString &name) const { return fWork.File(name); }
    RecordingDialogs &Dialogs() { return fDialogs; }
    QString RuntimeFolder() const { return fRuntime.path(); }

    // A facade on the working folder for seeding; closed when the window opens.
    TVantorel &Seed();
    int AddOrt(const QString &name);
    int AddPilot(const QString &name, const QString &vorname);
    int AddModell(const QString &bezeichnung);
    // An entry of the pilot at the site; the end 0 leaves it open.
    int AddEintrag(const QString &pilot, const QString &ort, TDateTime start, TDateTime ende,
                   bool flugleiter = false, const QString &modell = QStringLiteral("Segler"));
    void CloseSeed() { fSeed.reset(); }

    // Creates the real window (after closing the seeding facade), shows it
    // offscreen and lets its start-up steps run.
    TVantorelMainDlg &Open(bool show = true);
    // The same, shown as the program shows it: the window chooses its size
    // and place on the screen itself (the first one unless told another).
    TVantorelMainDlg &OpenAsProgram(QScreen *screen = nullptr);
    TVantorelMainDlg &Window() { return *fWindow; }
    void CloseWindow() { fWindow.reset(); }

    // The clock that measures the work of a tap stands still unless a test
    // moves it: a tap's work takes no time, so only the times of the events
    // count, as the test hands them over.
    void AdvanceTapClock(qint64 ms) { fTapClock += ms; }

private:
    QTemporaryDir fRuntime;
    QByteArray fOldRuntime;
    TempWorkDir fWork;
    GermanFormats fFormats;
    PinnedClock fClock;
    RecordingDialogs fDialogs;
    std::unique_ptr<TVantorel> fSeed;
    std::unique_ptr<TVantorelMainDlg> fWindow;
    qint64 fTapClock = 0;
};
