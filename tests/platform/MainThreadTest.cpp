/*
 * Tests the two ways MainThread hands work from a worker thread to the main thread. Synchronize
 * runs a call there and returns only when it has ended, passing back any exception. Queue returns
 * at once, and its calls run later, in order, with an exception shown as a message. Each test
 * starts a QThread and keeps the main thread handling events while it waits, since that is when
 * the handed-over calls run.
 */
#include "MainThread.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(MainThread, SynchronizeRunsOnTheMainThreadAndWaits)
{
    QThread *mainThread = QThread::currentThread();
    QThread *ranOn = nullptr;
    bool workerSawResult = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        int value = 0;
        MainThread::Synchronize([&] {
            ranOn = QThread::currentThread();
            value = 42;
        });
        workerSawResult = value == 42; // the call has finished when Synchronize returns
    }));
    worker->start();
    // The main thread processes events while it waits, and that is when the synchronized call can
    // run.
    ASSERT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }));
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_TRUE(workerSawResult);
}

TEST(MainThread, SynchronizeHandsAnExceptionBackToTheWorker)
{
    std::string caught;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            MainThread::Synchronize([] { throw std::runtime_error("kaputt"); });
        } catch (const std::exception &e) {
            caught = e.what();
        }
    }));
    worker->start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }));
    EXPECT_EQ(caught, "kaputt");
}

TEST(MainThread, QueuedCallsRunInOrderAndDoNotBlock)
{
    // Collects the messages shown on the main thread; the exception thrown by the last queued call
    // must end up here.
    RecordingDialogs dialogs;
    QStringList order;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 1; i <= 3; ++i)
            MainThread::Queue([&order, i] { order << QString::number(i); });
        MainThread::Queue([] { throw std::runtime_error("im Hauptthread"); });
    }));
    worker->start();
    // wait blocks the main thread without processing events, so the worker can finish only if
    // Queue never waits.
    ASSERT_TRUE(worker->wait(5000)) << "queueing must never wait for the main thread";
    // No queued call has run yet, because the main thread has not processed any events.
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialogs.Messages().size() == 1; }));
    EXPECT_EQ(order, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(dialogs.Messages(), QStringList{"im Hauptthread"});
}

} // namespace
