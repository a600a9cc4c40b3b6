// The pieces every window stands on: the exception boundary, the worker,
// the busy overlay, gestures, the switch, the style and the dialog service.
#include "WindowHarness.h"

#include "AppStyle.h"
#include "ExceptionGuard.h"
#include "FlowLayout.h"
#include "Gestures.h"
#include "MainThread.h"
#include "SperrLayout.h"
#include "Switch.h"
#include "Worker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <atomic>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include <gtest/gtest.h>

TEST(ExceptionGuard, AThrowingSlotShowsItsMessageAndTheProgramGoesOn)
{
    RecordingDialogs dialogs;
    QPushButton button;
    int after = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, guarded([] { throw std::runtime_error("kaputt"); }));
    QObject::connect(&button, &QPushButton::clicked, &button, [&] { ++after; });
    button.click();
    EXPECT_EQ(dialogs.Messages(), QStringList{QStringLiteral("kaputt")});
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(runGuarded([] { throw 42; }));
    EXPECT_EQ(dialogs.Messages().last(), QStringLiteral("Unbekannter Fehler"));
}

// The wrapper takes the arguments its callable takes and no others: the tag
// of a private signal (QTimer::timeout, QThread::finished), which a queued
// call does not carry, is never asked for.
TEST(ExceptionGuard, TheWrapperTakesNoArgumentItsCallableDoesNotTake)
{
    struct Tag {};
    auto none = guarded([] {});
    EXPECT_TRUE((std::is_invocable_v<decltype(none) &>));
    EXPECT_FALSE((std::is_invocable_v<decltype(none) &, Tag>));
    EXPECT_FALSE((std::is_invocable_v<decltype(none) &, int>));
}

// Connected to a signal with more arguments, the wrapper gets the leading
// ones its callable takes, also from a private signal.
TEST(ExceptionGuard, ASignalHandsTheWrapperTheLeadingArguments)
{
    auto one = guarded([](int) {});
    EXPECT_TRUE((std::is_invocable_v<decltype(one) &, int>));
    EXPECT_FALSE((std::is_invocable_v<decltype(one) &, int, int>));
    EXPECT_FALSE((std::is_invocable_v<decltype(one) &>));

    QObject object;
    QString named;
    int changes = 0;
    QObject::connect(&object, &QObject::objectNameChanged, &object,
                     guarded([&](const QString &name) { named = name; }));
    QObject::connect(&object, &QObject::objectNameChanged, &object, guarded([&] { ++changes; }));
    object.setObjectName(QStringLiteral("Segler"));
    EXPECT_EQ(named, QStringLiteral("Segler"));
    EXPECT_EQ(changes, 1);
}

TEST(ExceptionGuard, TheApplicationObjectIsTheLastNet)
{
    QProcess probe;
    probe.start(QStringLiteral(EXCEPTION_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_TRUE(probe.readAllStandardError().contains("Ereignis kaputt")) << "the message went to the dialog service";
}

TEST(Worker, OneAtATimeAndTheWindowClosesWhenItEnds)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    TWindowWorker *worker = w.Worker();
    std::atomic<bool> release{false};
    std::vector<int> progress;
    bool finishedOnMain = false;
    ASSERT_TRUE(worker->Start(
        [&] {
            for (int i = 1; i <= 3; ++i)
                MainThread::Synchronize([&, i] { progress.push_back(i); }); // waits for the main thread
            while (!release)
                QThread::msleep(5);
        },
        [&] { finishedOnMain = MainThread::IsMainThread(); }));
    EXPECT_TRUE(worker->IsRunning());
    EXPECT_FALSE(worker->Start([] {}));
    EXPECT_EQ(h.Dialogs().Toasts(), QStringList{QStringLiteral("Bitte warten ...")});
    ASSERT_TRUE(waitUntil([&] { return progress.size() == 3; }));

    w.close(); // deferred: the worker still runs
    EXPECT_TRUE(w.isVisible());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !worker->IsRunning(); }));
    EXPECT_TRUE(finishedOnMain);
    EXPECT_TRUE(waitUntil([&] { return !w.isVisible(); }));
}

TEST(Worker, AnExceptionInTheBodyIsShownOnTheMainThread)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    bool finished = false;
    ASSERT_TRUE(w.Worker()->Start([] { throw std::runtime_error("Fehler im Worker"); }, [&] { finished = true; }));
    ASSERT_TRUE(waitUntil([&] { return finished && h.Dialogs().Messages().contains(QStringLiteral("Fehler im Worker")); }));
    EXPECT_TRUE(w.Worker()->Start([] {})) << "a new start after the end";
    waitUntil([&] { return !w.Worker()->IsRunning(); });
}

TEST(SperrLayout, CoversSwallowsAndFollows)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    w.ShowSperrLayout();
    auto *overlay = find<TSperrLayout>(&w, QStringLiteral("fSperrLayout"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), w.rect());
    EXPECT_TRUE(overlay->Indicator()->isAnimating());
    EXPECT_EQ(overlay->Label()->text(), QStringLiteral("Bitte warten ..."));
    auto *menu = find<QToolButton>(&w, QStringLiteral("btMenu"));
    QSignalSpy clicks(menu, &QToolButton::clicked);
    const QPoint at = menu->mapTo(&w, menu->rect().center());
    QWidget *target = w.childAt(at);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&w, at));
    EXPECT_EQ(clicks.count(), 0);
    w.resize(600, 700);
    QTest::qWait(10);
    EXPECT_EQ(overlay->geometry(), w.rect());
    w.HideSperrLayout();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->Indicator()->isAnimating());
    QTest::mouseClick(menu, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

// A note (a failed background upload's) and the busy overlay meet in either
// order, on a narrow and a wide window: the note lies on top, not veiled,
// and the overlay's line stands clear of it.
TEST(SperrLayout, ANoteStaysReadableOverTheOverlay)
{
    WindowHarness h;
    TVantorelMainDlg &w = h.Open();
    // The real notes for the test's time; the harness's recorder after it.
    struct RealNotes {
        std::unique_ptr<DialogService> recording =
            DialogService::Replace(std::make_unique<MessageBoxDialogService>());
        ~RealNotes() { DialogService::Replace(std::move(recording)); }
    } notes;
    const QString text = QStringLiteral(
        "127.0.0.1: Il server non risponde. Controllare la connessione Internet/WLAN! "
        "(Connection timed out after 20000 milliseconds)");
    for (const QSize size : {QSize(480, 800), QSize(1280, 800)})
        for (const bool noteFirst : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1x%2, %3 first")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(noteFirst ? "note" : "overlay")
                             .toStdString());
            w.resize(size);
            QTest::qWait(10);
            if (noteFirst) {
                DialogService::Instance().ShowToast(text);
                w.ShowSperrLayout();
            } else {
                w.ShowSperrLayout();
                DialogService::Instance().ShowToast(text);
            }
            QTest::qWait(10);
            auto *note = find<QLabel>(&w, QStringLiteral("Toast"));
            auto *overlay = find<TSperrLayout>(&w, QStringLiteral("fSperrLayout"));
            ASSERT_NE(note, nullptr);
            ASSERT_NE(overlay, nullptr);
            ASSERT_TRUE(overlay->isVisible());
            EXPECT_GT(w.children().indexOf(note), w.children().indexOf(overlay))
                << "the note lies on top";
            const QRect line(overlay->Label()->mapTo(&w, QPoint(0, 0)), overlay->Label()->size());
            EXPECT_FALSE(line.intersects(note->geometry()))
                << "the overlay's line at " << line.y() << ".." << line.bottom() << ", the note at "
                << note->geometry().y() << ".." << note->geometry().bottom();
            // With VANTOREL_SHOT_DIR set, the window as a picture.
            if (const QString dir = qEnvironmentVariable("VANTOREL_SHOT_DIR"); !dir.isEmpty())
                w.grab().save(QDir(dir).filePath(QStringLiteral("note_over_overlay_%1x%2_%3.png")
                                                     .arg(size.width())
                                                     .arg(size.height())
                                                     .arg(noteFirst ? "note_first" : "overlay_first")));
            w.HideSperrLayout();
            delete note;
        }
}

// A press held waits for its long tap, seconds if the machine is busy; a
// press that ends at once or moves away waits well past the long-tap time
// and gets none.
TEST(Gestures, LongTapAndDoubleTap)
{
    QWidget area;
    area.resize(200, 200);
    area.show();
    auto *gestures = new TGestureHelper(&area);
    QSignalSpy longTaps(gestures, &TGestureHelper::longTap);
    QSignalSpy doubleTaps(gestures, &TGestureHelper::doubleTap);

    struct Case {
        const char *name;
        bool releasedAtOnce;
        QPoint moveBy;
        int longTaps;
    };
    const Case cases[] = {
        {"held", false, {}, 1},
        {"released at once", true, {}, 0},
        {"held, moved 8 px", false, {5, 3}, 1},
        {"moved 30 px", false, {30, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        longTaps.clear();
        const QPoint at = QPoint(50, 50) + c.moveBy;
        QTest::mousePress(&area, Qt::LeftButton, {}, QPoint(50, 50));
        if (!c.moveBy.isNull())
            QTest::mouseMove(&area, at);
        if (c.releasedAtOnce) // before the event loop could run the timer
            QTest::mouseRelease(&area, Qt::LeftButton, {}, at);
        if (c.longTaps > 0)
            EXPECT_TRUE(QTest::qWaitFor([&] { return longTaps.count() > 0; }, 10000));
        else
            QTest::qWait(TGestureHelper::kLongTapMs + 1000);
        if (!c.releasedAtOnce)
            QTest::mouseRelease(&area, Qt::LeftButton, {}, at);
        EXPECT_EQ(longTaps.count(), c.longTaps);
    }
    QTest::mouseDClick(&area, Qt::LeftButton, {}, QPoint(60, 70));
    ASSERT_EQ(doubleTaps.count(), 1);
    EXPECT_EQ(doubleTaps.first().first().toPoint(), QPoint(60, 70));
}

TEST(Switch, TogglesAndIsLargeEnough)
{
    TSwitch sw;
    QSignalSpy toggled(&sw, &TSwitch::toggled);
    sw.show();
    EXPECT_GE(sw.height(), 44);
    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_TRUE(sw.isChecked());
    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_FALSE(sw.isChecked());
    EXPECT_EQ(toggled.count(), 2);
}

TEST(AppStyle, TouchSizedAndDimmedWhenDisabled)
{
    ApplyAppStyle(*qApp);
    WindowHarness h;
    h.AddOrt(QStringLiteral("Nord"));
    h.AddPilot(QStringLiteral("Huber"), QStringLiteral("Anna"));
    TVantorelMainDlg &w = h.Open();
    find<QWidget>(&w, QStringLiteral("ExpanderAuswahl"))->setProperty("expanded", true);
    QTest::qWait(20);
    int checked = 0;
    for (QWidget *control : w.findChildren<QWidget *>()) {
        if (!control->isVisible() || control->window() != &w)
            continue;
        if (!qobject_cast<QAbstractButton *>(control) && !qobject_cast<QComboBox *>(control) &&
            !qobject_cast<QDateEdit *>(control))
            continue;
        ++checked;
        EXPECT_GE(control->height(), 44) << control->objectName().toStdString();
    }
    EXPECT_GT(checked, 8);
    auto *stop = find<QPushButton>(&w, QStringLiteral("btTimeStop"));
    EXPECT_EQ(stop->property("styleLookup").toString(), QStringLiteral("ButtonStyleRot"));
    ASSERT_FALSE(stop->isEnabled());
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(stop->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->isEnabled());
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.5);
    qApp->setStyleSheet(QString());
}

// The pixels of the picture that stand out from its most frequent colour
// (its background) by more than 100 grey levels: the drawn text.
int InkPixels(const QImage &picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            std::tie(background, most) = std::pair(it.key(), it.value());
    int ink = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (qAbs(qGray(it.key()) - qGray(background)) > 100)
            ink += it.value();
    return ink;
}

// Every choice's drop-down list has rows as high as the other controls, and
// its chosen row shows its text against its highlight.
TEST(AppStyle, ChoiceListsAreTouchSizedAndShowTheChosenRow)
{
    ApplyAppStyle(*qApp);
    WindowHarness h;
    for (const char *name : {"Nord", "Süd", "West"})
        h.AddOrt(QString::fromUtf8(name));
    TVantorelMainDlg &w = h.Open();
    h.Dialogs().Clear(); // the first-run question
    int lists = 0;
    for (QComboBox *combo : w.findChildren<QComboBox *>()) {
        if (combo->count() == 0)
            continue;
        ++lists;
        EXPECT_GE(combo->view()->sizeHintForRow(0), 44) << combo->objectName().toStdString();
    }
    EXPECT_GE(lists, 5);

    auto *box = find<QComboBox>(&w, QStringLiteral("cbGelaende"));
    box->setCurrentIndex(1);
    box->showPopup();
    QAbstractItemView *list = box->view();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    QTest::qWait(20);
    const QModelIndex chosen = list->model()->index(1, box->modelColumn());
    ASSERT_EQ(list->currentIndex(), chosen);
    const QRect row = list->visualRect(chosen);
    EXPECT_GE(row.height(), 44);
    // Inside the row, apart from any frame around it.
    const QImage chosenRow = list->viewport()->grab(row.adjusted(4, 4, -4, -4)).toImage();
    EXPECT_GT(InkPixels(chosenRow), 20) << "the chosen row's text must stand out";
    const QImage otherRow =
        list->viewport()
            ->grab(list->visualRect(list->model()->index(2, 0)).adjusted(4, 4, -4, -4))
            .toImage();
    EXPECT_GT(InkPixels(otherRow), 20);
    EXPECT_NE(chosenRow.pixel(2, 2), otherRow.pixel(2, 2)) << "the chosen row is marked";
    box->hidePopup();
    qApp->setStyleSheet(QString());
}

// A flow row: one line where the width allows, more lines where it does
// not; expanding items share a line evenly, a right-aligned item on a line of
// its own sits at the right, and the row asks for the height of its lines.
TEST(FlowLayout, WrapsWhereTooNarrowAndSharesTheRoom)
{
    QWidget row;
    auto *flow = new TFlowLayout(4, &row); // owned by the row
    const auto add = [&](int width, QSizePolicy::Policy policy) {
        auto *item = new QWidget(&row); // owned by the row
        item->setMinimumSize(width, 30);
        item->setSizePolicy(policy, QSizePolicy::Fixed);
        flow->addWidget(item);
        return item;
    };
    QWidget *wide = add(100, QSizePolicy::Expanding);
    QWidget *wider = add(120, QSizePolicy::Expanding);
    QWidget *right = add(90, QSizePolicy::Preferred);
    flow->setAlignment(right, Qt::AlignRight);
    row.show();

    struct Case {
        int width;
        QRect wide, wider, right;
        int height;
    };
    const Case cases[] = {
        // Room for all: one line, the room shared by the two expanding items.
        {400, QRect(0, 0, 151, 30), QRect(155, 0, 151, 30), QRect(310, 0, 90, 30), 30},
        // Too narrow for all three: the last goes below, at the right.
        {300, QRect(0, 0, 148, 30), QRect(152, 0, 148, 30), QRect(210, 34, 90, 30), 64},
        // Too narrow for two: one per line, the expanding ones as wide as the row.
        {150, QRect(0, 0, 150, 30), QRect(0, 34, 150, 30), QRect(60, 68, 90, 30), 98},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        flow->setGeometry(QRect(0, 0, c.width, 500));
        EXPECT_EQ(wide->geometry(), c.wide);
        EXPECT_EQ(wider->geometry(), c.wider);
        EXPECT_EQ(right->geometry(), c.right);
        EXPECT_EQ(flow->minimumSize().height(), c.height);
    }
}

TEST(DialogService, StderrVariantAnswersWithTheDefault)
{
    StderrDialogService service;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    service.AskQuestion(QStringLiteral("Weiter?"), QMessageBox::Question, QMessageBox::No,
                        [&](QMessageBox::StandardButton b) { answer = b; });
    EXPECT_EQ(answer, QMessageBox::NoButton) << "the answer comes later, as from a dialog";
    ASSERT_TRUE(waitUntil([&] { return answer != QMessageBox::NoButton; }));
    EXPECT_EQ(answer, QMessageBox::No);
    bool accepted = true;
    service.InputText(QStringLiteral("Notiz"), QStringLiteral("Text:"), QStringLiteral("x"),
                      [&](bool ok, const QString &) { accepted = ok; });
    ASSERT_TRUE(waitUntil([&] { return !accepted; }));
}

// A question about a matter that ends before it is answered: the box goes
// away unanswered; one whose matter lives is answered as any other.
TEST(DialogService, AQuestionGoesWithItsMatter)
{
    MessageBoxDialogService service;
    const auto openBox = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                return box;
        return static_cast<QMessageBox *>(nullptr);
    };
    int answers = 0;
    auto matter = std::make_unique<QObject>();
    service.AskQuestionWhile(matter.get(), QStringLiteral("Abbrechen?"), QMessageBox::Question,
                             QMessageBox::Yes, [&](QMessageBox::StandardButton) { ++answers; });
    ASSERT_TRUE(waitUntil([&] { return openBox() != nullptr; }));
    matter.reset();
    EXPECT_TRUE(waitUntil([&] { return openBox() == nullptr; })) << "the box goes with its matter";
    QTest::qWait(50);
    EXPECT_EQ(answers, 0) << "a question taken back has no answer";

    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    QObject living;
    service.AskQuestionWhile(&living, QStringLiteral("Abbrechen?"), QMessageBox::Question,
                             QMessageBox::Yes, [&](QMessageBox::StandardButton b) { answer = b; });
    ASSERT_TRUE(waitUntil([&] { return openBox() != nullptr; }));
    openBox()->button(QMessageBox::No)->click();
    ASSERT_TRUE(waitUntil([&] { return answer != QMessageBox::NoButton; }));
    EXPECT_EQ(answer, QMessageBox::No);
}

TEST(DialogService, RecorderAnswersFromItsScript)
{
    RecordingDialogs dialogs;
    dialogs.Answer(QMessageBox::Yes);
    dialogs.AnswerInput(true, QStringLiteral("Windig"));
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    QString text;
    DialogService::Instance().AskQuestion(QStringLiteral("Löschen?"), QMessageBox::Warning, QMessageBox::No,
                                          [&](QMessageBox::StandardButton b) { answer = b; });
    DialogService::Instance().InputText(QStringLiteral("Notiz"), QStringLiteral("Text:"), QString(),
                                        [&](bool, const QString &value) { text = value; });
    ASSERT_TRUE(waitUntil([&] { return answer == QMessageBox::Yes && text == QStringLiteral("Windig"); }));
    EXPECT_EQ(dialogs.Questions().front().defaultButton, QMessageBox::No);
    EXPECT_EQ(dialogs.InputPrompts(), QStringList{QStringLiteral("Text:")});
}
