// The on-screen-keyboard handler, driven through its handlers.
#include "KeyboardHandler.h"

#include "TestSupport.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Builds a 400×600 window that is filled edge to edge by a frameless scroll area. The scroll area
// resizes `main`, which holds the one edit. The window is shown and given 10 ms so its geometry is
// real before the handler maps positions.
struct Form {
    QWidget form;
    QScrollArea *box;
    QWidget *main;
    QLineEdit *edit;

    Form()
    {
        form.resize(400, 600);
        auto *layout = new QVBoxLayout(&form);
        layout->setContentsMargins(0, 0, 0, 0);
        box = new QScrollArea(&form);
        box->setWidgetResizable(true);
        box->setFrameShape(QFrame::NoFrame);
        layout->addWidget(box);
        main = new QWidget;
        edit = new QLineEdit(main);
        box->setWidget(main);
        form.show();
        // Without this short wait, mapToGlobal and the widget geometries used by Keyboard() and
        // the handler could still be those of an unshown window.
        QTest::qWait(10);
    }
    // The keyboard covers the lower 200 px of the form.
    QRectF Keyboard() const { return QRectF(QPointF(form.mapToGlobal(QPoint(0, 400))), QSizeF(400, 200)); }
};

} // namespace

TEST(KeyboardHandler, ShiftsOnlyWhenTheFocusedControlIsCovered)
{
    // The keyboard's top lies at form y 400. With the edit 30 high, editTop 400 puts its bottom at
    // 430, so viewportY is 30. editTop 470 gives bottom 500 and viewportY 100. editTop 100 ends at
    // 130, above the keyboard, so nothing shifts.
    struct Case {
        const char *name;
        bool lock;
        int editTop; // the edit is 30 high
        bool shifted;
        int viewportY;
    };
    const Case cases[] = {
        {"locked", true, 400, false, 0},
        {"above the keyboard", false, 100, false, 0},
        {"bottom 30 below the keyboard's top", false, 400, true, 30},
        {"bottom 100 below", false, 470, true, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Form f;
        f.edit->setGeometry(10, c.editTop, 200, 30);
        TKeyboardHandler handler(&f.form, f.box, f.main);
        handler.SetLock(c.lock);
        handler.FocusChanged(f.edit);
        handler.KeyboardShown(f.Keyboard());
        EXPECT_EQ(handler.NeedOffset(), c.shifted);
        EXPECT_EQ(handler.ViewportY(), c.viewportY);
        // A shift is expected to give `main` a minimum height of at least 2×600−400 = 800, so it
        // can scroll that far. Without a shift the minimum height must stay at its default of 0.
        if (c.shifted)
            EXPECT_GE(f.main->minimumHeight(), 2 * 600 - 400);
        else
            EXPECT_EQ(f.main->minimumHeight(), 0);
        // The recorded bounds are checked in every case, the locked one included. So the handler
        // keeps the keyboard rectangle even when it does not move the page.
        EXPECT_EQ(handler.KeyboardBounds().top(), 400);
    }
}

TEST(KeyboardHandler, HidingAndLockingRestore)
{
    // Each variant starts from a 30 px shift. Variant 0 hides the keyboard, variant 1 locks and
    // variant 2 unlocks. All three are expected to bring the viewport back to 0 and the minimum
    // height back to 0. Only hiding is expected to drop the keyboard's bounds.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        Form f;
        f.edit->setGeometry(10, 400, 200, 30);
        TKeyboardHandler handler(&f.form, f.box, f.main);
        handler.FocusChanged(f.edit);
        handler.KeyboardShown(f.Keyboard());
        ASSERT_EQ(handler.ViewportY(), 30);
        if (variant == 0) {
            handler.KeyboardHidden();
            EXPECT_TRUE(handler.KeyboardBounds().isEmpty());
        } else {
            handler.SetLock(variant == 1);
            EXPECT_EQ(handler.KeyboardBounds().top(), 400) << "locking keeps the keyboard";
        }
        EXPECT_EQ(handler.ViewportY(), 0);
        EXPECT_EQ(f.main->minimumHeight(), 0);
        // The condition only bites for variant 0, where hiding must also clear NeedOffset. Locking
        // variants may report either value.
        EXPECT_FALSE(handler.NeedOffset() && variant == 0);
    }
}

// Only the first focus change comes before KeyboardShown. The later changes must reuse the stored
// keyboard. The edit ending at 130 needs no shift, `low` ends at 450 and needs 450−400 = 50, and
// losing focus restores 0.
TEST(KeyboardHandler, UnlockedFocusChangeUsesTheKeptKeyboard)
{
    Form f;
    f.edit->setGeometry(10, 100, 200, 30);
    auto *low = new QLineEdit(f.main);
    low->setGeometry(10, 420, 200, 30);
    TKeyboardHandler handler(&f.form, f.box, f.main);
    handler.FocusChanged(f.edit);
    handler.KeyboardShown(f.Keyboard());
    EXPECT_EQ(handler.ViewportY(), 0);
    handler.FocusChanged(low);
    EXPECT_EQ(handler.ViewportY(), 50);
    handler.FocusChanged(nullptr);
    EXPECT_EQ(handler.ViewportY(), 0);
}

// Without a keyboard over it, a page taller than the window stays where the
// user scrolled it when a field there takes the focus.
TEST(KeyboardHandler, FocusOnAScrolledPageKeepsItsPlace)
{
    Form f;
    f.edit->setGeometry(10, 1000, 200, 30);
    TKeyboardHandler handler(&f.form, f.box, f.main);
    handler.SetLock(false);
    // With `main` 1400 high in a 600 high viewport, the scroll range grows to about 800. The wait
    // lets the layout apply it before scrolling to 700.
    f.main->setMinimumHeight(1400); // a page's own height, not the handler's
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.box->verticalScrollBar()->maximum() >= 700; }));
    f.box->verticalScrollBar()->setValue(700);
    // Both giving focus to the edit at y 1000 and clearing the focus must leave the user's scroll
    // position alone, because no keyboard was ever shown.
    for (QWidget *focused : {static_cast<QWidget *>(f.edit), static_cast<QWidget *>(nullptr)}) {
        handler.FocusChanged(focused);
        EXPECT_EQ(handler.ViewportY(), 700);
        EXPECT_FALSE(handler.NeedOffset());
    }
}
