#include "DelayTimer.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until `cond` holds or `ms` have passed.
template <typename Cond>
bool WaitFor(Cond cond, int ms = 2000)
{
    QElapsedTimer clock;
    clock.start();
    while (!cond() && clock.elapsed() < ms)
        QTest::qWait(5);
    return cond();
}

} // namespace

TEST(DelayTimer, RunsOnceNotBeforeItsDelay)
{
    int runs = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 ranAt = -1;
    TDelayTimer timer(60, [&] {
        ++runs;
        ranAt = clock.elapsed();
    });
    ASSERT_TRUE(WaitFor([&] { return runs > 0; }));
    QTest::qWait(150);
    EXPECT_EQ(runs, 1);
    // Timers count whole milliseconds, so the tick may come within one
    // millisecond of the delay but never a whole one early.
    EXPECT_GE(ranAt, 59);
    EXPECT_FALSE(timer.IsPending());
}

TEST(DelayTimer, DestroyingAPendingTimerDropsItsAction)
{
    int runs = 0;
    {
        TDelayTimer timer(20, [&] { ++runs; });
    }
    QTest::qWait(80);
    EXPECT_EQ(runs, 0);
}

TEST(DelayTimer, SelfFreeingTimerWithoutActionStillFreesItself)
{
    QObject context;
    int runs = 0;
    TDelayTimer::Start(10, &context, nullptr);
    TDelayTimer::Start(10, &context, [&] { ++runs; });
    // Waits for the tick, not a fixed time: a busy machine may be late.
    EXPECT_TRUE(WaitFor([&] { return runs == 1; }));
    QTest::qWait(20);
    EXPECT_EQ(runs, 1); // (leaks would show under the sanitizers)
}

TEST(DelayTimer, ActionBoundToADestroyedContextIsDropped)
{
    int runs = 0;
    auto context = std::make_unique<QObject>();
    TDelayTimer::Start(20, context.get(), [&] { ++runs; });
    GetDelayTimerList().CreateTimer(20, context.get(), [&] { ++runs; });
    context.reset();
    QTest::qWait(80);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(GetDelayTimerList().Count(), 0);
}

TEST(DelayTimerList, TimerLeavesTheListAfterItsAction)
{
    TDelayTimerList list;
    int runs = 0;
    TDelayTimer *timer = list.CreateTimer(10, [&] { ++runs; });
    EXPECT_TRUE(list.Contains(timer));
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
    EXPECT_FALSE(list.Contains(timer));
    EXPECT_EQ(list.Count(), 0);
}

TEST(DelayTimerList, AThrowingActionStillLeavesTheList)
{
    TDelayTimerList list;
    bool ran = false;
    list.CreateTimer(10, [&] {
        ran = true;
        throw std::runtime_error("boom");
    });
    // The exception passes out of the tick; Qt's event loop must not see
    // it, so the test drives the loop under its own catch.
    try {
        WaitFor([&] { return ran; });
    } catch (const std::exception &) {
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(list.Count(), 0);
}

TEST(DelayTimerList, DestroyingTheListDropsPendingActions)
{
    int runs = 0;
    {
        TDelayTimerList list;
        list.CreateTimer(20, [&] { ++runs; });
        list.CreateTimer(30, [&] { ++runs; });
        EXPECT_EQ(list.Count(), 2);
    }
    QTest::qWait(80);
    EXPECT_EQ(runs, 0);
}

TEST(DelayTimerList, DelayedMessageShowsAfterAtLeast100Ms)
{
    RecordingDialogs dialogs;
    TDelayTimerList list;
    QElapsedTimer clock;
    clock.start();
    list.DelayedMessage(QStringLiteral("Hallo"));
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << "not at once";
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }));
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_EQ(dialogs.Messages(), QStringList{QStringLiteral("Hallo")});
}
