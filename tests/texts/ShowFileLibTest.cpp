/*
 * Checks the desktop helpers. ShowMessageToast shows a text at once on the main thread; from a
 * worker it queues the text for the main thread's event loop in call order, and the worker does
 * not wait. OpenURL hands a link to the handler that QDesktopServices has for its scheme.
 * TMyFileHandler::ShowFile completes a bare name from the working folder, passes the full path to
 * the desktop opener and reports a failure. RecordingDialogs and DesktopOpener capture shown
 * messages and opened files, and UrlRecorder with RegisteredHandler captures links, so nothing
 * reaches the real desktop. Each capture object lives for one test or one loop pass, so cases do
 * not see each other's results.
 */
#include "ShowFileLib.h"
#include "TestSupport.h"

#include <QDesktopServices>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Receives what the desktop would be asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL the handler was called with, in call order.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name "handle", so the name and the const QUrl & parameter
    // must stay as they are.
    void handle(const QUrl &url) { urls << url; }
};

// Routes one URL scheme to a recorder for as long as this object lives; the destructor removes the
// handler again, so later tests see the desktop's default.
class RegisteredHandler {
public:
    RegisteredHandler(const QString &scheme, UrlRecorder *recorder) : fScheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, recorder, "handle");
    }
    ~RegisteredHandler() { QDesktopServices::unsetUrlHandler(fScheme); }

private:
    QString fScheme;
};

TEST(ShowMessageToast, OnTheMainThreadShowsAtOnce)
{
    RecordingDialogs dialogs;
    ShowMessageToast("Daten wurden exportiert.", true);
    // No events are processed before this check, so the text must already have been shown during
    // the call.
    EXPECT_EQ(dialogs.Messages(), QStringList{"Daten wurden exportiert."});
}

TEST(ShowMessageToast, EmptyTextShowsNothingOnAnyThread)
{
    RecordingDialogs dialogs;
    // An empty text is passed both on the main thread and from a worker; processing events
    // afterwards would bring out any toast the worker queued.
    ShowMessageToast("", false);
    std::unique_ptr<QThread> worker(QThread::create([] { ShowMessageToast("", false); }));
    worker->start();
    worker->wait();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST(ShowMessageToast, FromAWorkerQueuedInOrderWithoutWaiting)
{
    RecordingDialogs dialogs;
    std::unique_ptr<QThread> worker(QThread::create([] {
        ShowMessageToast("eins");
        ShowMessageToast("zwei");
        ShowMessageToast("drei");
    }));
    worker->start();
    // The 5-second limit catches a worker that waits for its toast: the main thread is blocked
    // right here, so such a worker would never end.
    ASSERT_TRUE(worker->wait(5000)) << "a worker must never wait for its message";
    // Checked before any event processing, because queued toasts only appear once the main thread
    // runs its loop.
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << "nothing shown before the main thread runs";
    // Pumps events until all three toasts have arrived; the order is checked next.
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialogs.Messages().size() == 3; }));
    EXPECT_EQ(dialogs.Messages(), (QStringList{"eins", "zwei", "drei"}));
}

TEST(OpenURL, QuotesAreWrittenAsPercent22)
{
    UrlRecorder recorder;
    RegisteredHandler handler("https", &recorder);
    // The quotes in the query must reach the handler percent-encoded, and the handler taking the
    // link makes the call return true.
    EXPECT_TRUE(OpenURL("https://example.org/karte?ort=\"Wiese\"", false));
    ASSERT_EQ(recorder.urls.size(), 1);
    // FullyEncoded shows the form that was sent; a decoded form would show the quotes again.
    const QString sent = recorder.urls.first().toString(QUrl::FullyEncoded);
    EXPECT_FALSE(sent.contains(u'"'));
    EXPECT_TRUE(sent.endsWith("ort=%22Wiese%22")) << qPrintable(sent);
}

TEST(OpenURL, ALinkNobodyHandlesStillReturnsTrue)
{
    RecordingDialogs dialogs;
    // A scheme without any handler still counts as success and shows no error message.
    EXPECT_TRUE(OpenURL("keinschema-xyz://nirgendwo", true));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// The file goes to the desktop's opener by its full path; when the opener
// fails (no viewer for it) or there is none, the user is told what could not
// be shown and where the file lies.
TEST(MyFileHandler, ShowFileOpensTheFileOrTellsWhereItIs)
{
    TempWorkDir dir;
    const QString file = dir.File("Vantorel_050324_ABC.PDF");
    ASSERT_TRUE(WriteTestFile(file, "%PDF-1.4"));
    struct Case {
        std::optional<int> opener;
        QString what;
        QString message; // empty: nothing to tell
    };
    // Opener result 0 needs no message, 3 and 4 do, an empty what puts the file name into the
    // message instead, and nullopt means no opener at all.
    const Case cases[] = {
        {0, "PDF anzeigen", QString()},
        {3, "PDF anzeigen", "Fehler: PDF anzeigen\n" + file},
        {4, QString(), "Fehler: Vantorel_050324_ABC.PDF\n" + file},
        {std::nullopt, "PDF anzeigen", "Fehler: PDF anzeigen\n" + file},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opener ? "opener ends with " + std::to_string(*c.opener) : "no opener");
        RecordingDialogs dialogs;
        // Installed anew in each pass, so each case has its own opener result and its own list of
        // opened paths.
        const DesktopOpener opener(c.opener);
        TMyFileHandler handler;
        handler.ShowFile("Vantorel_050324_ABC.PDF", c.what); // relative to the working folder
        EXPECT_EQ(handler.FilenameToShow(), "Vantorel_050324_ABC.PDF");
        if (c.opener) {
            // The opener may be called later, so events are pumped until it has run; it must have
            // received the full path.
            ASSERT_TRUE(ProcessEventsUntil([&] { return !opener.Opened().isEmpty(); }));
            EXPECT_EQ(opener.Opened(), QStringList{file});
        }
        if (c.message.isEmpty()) {
            // Waits a fixed 100 ms for a late failure report before stating that none came.
            QTest::qWait(100); // a failure would be told by now
            EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join(u'|').toStdString();
        } else {
            ASSERT_TRUE(ProcessEventsUntil([&] { return !dialogs.Messages().isEmpty(); }));
            EXPECT_EQ(dialogs.Messages(), QStringList{c.message});
        }
    }
}

} // namespace

#include "ShowFileLibTest.moc"
