/*
 * Checks the single-instance guard TMutexClass and the TSingletonRegister that holds it. The first
 * Current() creates the singleton and registers the guard. FreeAll releases everything registered,
 * so a later Current() builds a new guard. Lock state is checked from outside with MUTEX_PROBE, a
 * program started with the test's lock name that prints "first" when it got the lock and "second"
 * otherwise. Finish closes a probe's input and waits for it to end, which the tests treat as a
 * normal end that releases its lock.
 */
#include "MutexLib.h"
#include "SingletonLib.h"
#include "TestSupport.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Every test gets lock names of its own and a runtime folder of its own.
class SingleInstance : public ::testing::Test {
protected:
    // XDG_RUNTIME_DIR is pointed at a private folder that only the owner may use, so lock files
    // stay within this test; TearDown puts the old value back.
    void SetUp() override
    {
        ASSERT_TRUE(fRuntime.isValid());
        QFile::setPermissions(fRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", fRuntime.path().toLocal8Bit());
        // A new braced, uppercase GUID for each test keeps lock names apart between tests and
        // runs.
        fGuid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    }
    void TearDown() override
    {
        // FreeAll runs before the environment is restored, so no guard of this test keeps its lock
        // past the test.
        TSingletonRegister::FreeAll();
        qputenv("XDG_RUNTIME_DIR", fOldRuntime);
    }

    // Starts a probe and returns what it answered ("first"/"second").
    QString StartProbe(QProcess &probe)
    {
        probe.start(QStringLiteral(MUTEX_PROBE), {fGuid});
        // Allows 5 s to start and 5 s for the first line; either timeout gives "no answer", which
        // fails any expected answer.
        if (!probe.waitForStarted(5000) || !probe.waitForReadyRead(5000))
            return "no answer";
        return QString::fromLocal8Bit(probe.readLine()).trimmed();
    }
    static void Finish(QProcess &probe)
    {
        probe.closeWriteChannel();
        probe.waitForFinished(5000);
    }

    QTemporaryDir fRuntime;
    QByteArray fOldRuntime;
    QString fGuid;
};

TEST_F(SingleInstance, FirstCurrentCreatesTheRegisterWhichIsNotInItsOwnList)
{
    TMutexClass &guard = TMutexClass::Current();
    EXPECT_EQ(&guard, &TMutexClass::Current());
    // The list holds one entry, the guard, even though this same Current() call also created the
    // register.
    const auto &list = TSingletonRegister::Current().RegisterList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().get(), &guard);
}

TEST_F(SingleInstance, FreeAllReleasesTheLockAndANewGuardIsMadeLater)
{
    ASSERT_TRUE(TMutexClass::Current().InitMutex(fGuid));
    TSingletonRegister::FreeAll();
    QProcess probe;
    EXPECT_EQ(StartProbe(probe), "first") << "the freed guard released its lock";
    Finish(probe);
    // The guard after FreeAll is a new object that never called InitMutex, so it holds nothing.
    EXPECT_FALSE(TMutexClass::Current().HoldsMutex()) << "a fresh guard after the register was freed";
}

TEST_F(SingleInstance, SecondInitInOneRunShowsTheHeldName)
{
    RecordingDialogs dialogs;
    TMutexClass &guard = TMutexClass::Current();
    ASSERT_TRUE(guard.InitMutex(fGuid));
    // A second InitMutex fails with any name, reports the name already held, and leaves the first
    // lock in place.
    EXPECT_FALSE(guard.InitMutex("{ANDERER-NAME}"));
    EXPECT_EQ(dialogs.Messages(), QStringList{"Es ist bereits ein Mutex gesetzt! \r\nGUID: " + fGuid});
    EXPECT_TRUE(guard.HoldsMutex()) << "the held lock stays";
}

TEST_F(SingleInstance, FreeMutexWithoutLockDoesNothing)
{
    TMutexClass &guard = TMutexClass::Current();
    // FreeMutex without a lock, even twice, changes nothing, and a later InitMutex still succeeds.
    guard.FreeMutex();
    guard.FreeMutex();
    EXPECT_FALSE(guard.HoldsMutex());
    EXPECT_TRUE(guard.InitMutex(fGuid));
}

TEST_F(SingleInstance, TwoProgramStartsAndAKilledFirstOne)
{
    QProcess first, second, third, fourth;
    EXPECT_EQ(StartProbe(first), "first");
    EXPECT_EQ(StartProbe(second), "second");
    // The first probe still holds the lock, so this process counts as a later start too.
    EXPECT_FALSE(TMutexClass::Current().InitMutex(fGuid)) << "this process is a later start too";
    TSingletonRegister::FreeAll();

    // Killing skips the probe's normal end and leaves its lock file behind; the third probe must
    // still get the lock.
    first.kill(); // leaves its lock file behind
    first.waitForFinished(5000);
    EXPECT_EQ(StartProbe(third), "first") << "the lock of a killed process is taken over";
    Finish(second);
    Finish(third);
    // Second and third have both ended normally by now, so no process holds the lock.
    EXPECT_EQ(StartProbe(fourth), "first") << "a lock released at a normal end";
    Finish(fourth);
}

} // namespace
