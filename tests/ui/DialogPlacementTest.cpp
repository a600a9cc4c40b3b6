// Every box, question and dialog of the program stands over the window it
// belongs to, on screens of three sizes (the offscreen platform told so by
// its configuration file, with a frame around each window as a window
// manager puts it): as it opens, and still once the window has moved, as a
// window manager places a window only after the program has shown it.
#include "PageTestSupport.h"

#include "DialogService.h"
#include "ErstEinrichtungFrm.h"
#include "LanguageEditFrm.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The program's own boxes for the test's time, not the recorder.
struct RealBoxes {
    std::unique_ptr<DialogService> recording =
        DialogService::Replace(std::make_unique<MessageBoxDialogService>());
    ~RealBoxes() { DialogService::Replace(std::move(recording)); }
};

template <class T> T *Showing()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<T *>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

QRect Area(const QWidget *window)
{
    return window->screen()->availableGeometry();
}

// Where the window stands before a window manager has placed it: at the
// top left of its screen.
void Unplaced(QWidget *window)
{
    window->move(Area(window).topLeft());
}

// Where a window manager puts a new window: in the middle of the screen.
void PlacedByTheManager(QWidget *window)
{
    const QRect area = Area(window);
    const QSize outer = window->frameGeometry().size();
    window->move(area.x() + (area.width() - outer.width()) / 2,
                 area.y() + (area.height() - outer.height()) / 2);
}

// The box on the window's screen, whole on its free area, its middle on the
// window's middle; a box that meets an edge of the free area as near to that
// as the edge lets it.
testing::AssertionResult StandsOver(QWidget *box, QWidget *window)
{
    const QRect area = Area(window);
    const QRect frame = box->frameGeometry();
    const QPoint off = box->geometry().center() - window->geometry().center();
    const bool acrossOk =
        qAbs(off.x()) <= 1 || frame.left() == area.left() || frame.right() == area.right();
    const bool downOk =
        qAbs(off.y()) <= 1 || frame.top() == area.top() || frame.bottom() == area.bottom();
    if (box->screen() == window->screen() && area.contains(frame) && acrossOk && downOk)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the box " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
           << frame.height() << " on " << box->screen()->name().toStdString() << ", its window "
           << window->geometry().x() << "," << window->geometry().y() << " " << window->width()
           << "x" << window->height() << " on " << window->screen()->name().toStdString();
}

struct BoxCase {
    const char *name;
    // Opens the box; it may run the box's own loop until the box is closed.
    std::function<void(TVantorelMainDlg &)> open;
    // The box once it shows, and the window it belongs to (its parent's
    // window), or only stands over.
    std::function<QWidget *()> box;
    std::function<QWidget *(TVantorelMainDlg &)> owner;
    bool belongs = true;
};

// Opens the box with the window not yet placed and checks, as soon as it
// shows (from inside the box's loop where it has one): the box stands over
// its window, and it still does once the window manager has placed the
// window. Then closes it.
void CheckBox(TVantorelMainDlg &w, const BoxCase &c)
{
    SCOPED_TRACE(c.name);
    Unplaced(&w);
    bool checked = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        QWidget *box = c.box();
        if (!box)
            return;
        watch.stop();
        QWidget *owner = c.owner(w);
        if (c.belongs) {
            EXPECT_TRUE(box->parentWidget() && box->parentWidget()->window() == owner);
        }
        EXPECT_TRUE(StandsOver(box, owner)) << "as it opens";
        PlacedByTheManager(&w);
        EXPECT_TRUE(waitUntil([&] { return StandsOver(box, owner); }));
        EXPECT_TRUE(StandsOver(box, owner)) << "once the window is placed";
        box->close();
        checked = true;
    });
    watch.start();
    c.open(w);
    EXPECT_TRUE(waitUntil([&] { return checked; }, 20000)) << "the box showed";
    watch.stop();
    QTest::qWait(10);
}

QWidget *Window(TVantorelMainDlg &w)
{
    return &w;
}

// Opens the assistant from the side menu (it comes a moment later).
TErstEinrichtungDlg *OpenAssistant(TVantorelMainDlg &w)
{
    qobject_cast<QAbstractButton *>(menuItem(&w, QStringLiteral("lbMenuAssis")))->click();
    TErstEinrichtungDlg *assistant = nullptr;
    waitUntil([&] { return (assistant = Showing<TErstEinrichtungDlg>()) != nullptr; });
    return assistant;
}

} // namespace

// The question of the first start comes as the window shows, before a
// window manager has placed it.
TEST(DialogPlacement, TheFirstStartQuestionStandsOverTheWindow)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 3) << "run with the three screens' configuration";
    for (QScreen *screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        WindowHarness h;
        const RealBoxes boxes;
        TVantorelMainDlg &w = h.OpenAsProgram(screen);
        CheckBox(w, {"first start", [](TVantorelMainDlg &) {},
                     [] {
                         auto *box = Showing<QMessageBox>();
                         return box && box->text() ==
                                            QStringLiteral("Einrichtungsassistenten starten?")
                                    ? box
                                    : nullptr;
                     },
                     Window});
        QMessageBox *box = Showing<QMessageBox>();
        EXPECT_EQ(box, nullptr);
    }
}

// Every kind of box the window opens belongs to it (the language editor
// stands over it without belonging to it), and the assistant's messages to
// the assistant.
TEST(DialogPlacement, EveryKindOfBoxStandsOverItsWindow)
{
    const auto message = [] { return Showing<QMessageBox>(); };
    const BoxCase cases[] = {
        {"a message",
         [](TVantorelMainDlg &) {
             DialogService::Instance().ShowMessage(QStringLiteral("Daten wurden exportiert."));
         },
         message, Window},
        {"an error",
         [](TVantorelMainDlg &) {
             DialogService::Instance().ShowError(QStringLiteral("Fehler beim Import: x"));
         },
         message, Window},
        {"a question",
         [](TVantorelMainDlg &) {
             DialogService::Instance().AskQuestion(QStringLiteral("Eintrag löschen?"),
                                                   QMessageBox::Question, QMessageBox::No, nullptr);
         },
         message, Window},
        {"the question of a running matter (the close's)",
         [](TVantorelMainDlg &w) {
             DialogService::Instance().AskQuestionWhile(&w, QStringLiteral("Abbrechen?"),
                                                        QMessageBox::Question, QMessageBox::Yes,
                                                        nullptr);
         },
         message, Window},
        {"a text input",
         [](TVantorelMainDlg &) {
             DialogService::Instance().InputText(QStringLiteral("neuer Text"), QString(), QString(),
                                                 nullptr);
         },
         [] { return Showing<QInputDialog>(); }, Window},
        {"the file chooser",
         [](TVantorelMainDlg &w) {
             DialogService::Instance().ChooseOpenFile(
                 QStringLiteral("Import"), w.Vantorel()->AppPath(),
                 QStringLiteral("Textdateien (*.txt)"), [](const QString &) {});
         },
         [] { return Showing<QFileDialog>(); }, Window},
        {"the assistant", [](TVantorelMainDlg &w) { OpenAssistant(w); },
         [] { return Showing<TErstEinrichtungDlg>(); }, Window},
        {"the assistant's message",
         [](TVantorelMainDlg &w) {
             TErstEinrichtungDlg *assistant = OpenAssistant(w);
             ASSERT_NE(assistant, nullptr);
             assistant->btNext->click(); // to the pilot, whose names are empty
             assistant->btNext->click();
         },
         message, [](TVantorelMainDlg &) -> QWidget * { return Showing<TErstEinrichtungDlg>(); }},
        {"the language editor", [](TVantorelMainDlg &w) { click(w, "btLanguageEdit"); },
         [] { return Showing<TLanguageDlg>(); }, Window, false},
    };
    ASSERT_EQ(QGuiApplication::screens().size(), 3) << "run with the three screens' configuration";
    for (QScreen *screen : QGuiApplication::screens()) {
        SCOPED_TRACE(screen->name().toStdString());
        WindowHarness h;
        h.AddOrt(QStringLiteral("Nord"));
        h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
        const RealBoxes boxes;
        TVantorelMainDlg &w = h.OpenAsProgram(screen);
        for (const BoxCase &c : cases) {
            CheckBox(w, c);
            if (QWidget *assistant = Showing<TErstEinrichtungDlg>())
                assistant->close();
            ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        }

        // A note lies inside its window.
        DialogService::Instance().ShowToast(QStringLiteral("Daten wurden bereinigt!"));
        auto *note = find<QLabel>(&w, QStringLiteral("Toast"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(w.rect().contains(note->geometry()));
        delete note;
    }
}
