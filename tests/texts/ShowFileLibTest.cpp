#include "ShowFileLib.h"
#include "TestSupport.h"

#include <QDesktopServices>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Receives what the desktop would be asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void handle(const QUrl &url) { urls << url; }
};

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
    EXPECT_EQ(dialogs.Messages(), QStringList{"Daten wurden exportiert."});
}

TEST(ShowMessageToast, EmptyTextShowsNothingOnAnyThread)
{
    RecordingDialogs dialogs;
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
    ASSERT_TRUE(worker->wait(5000)) << "a worker must never wait for its message";
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << "nothing shown before the main thread runs";
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialogs.Messages().size() == 3; }));
    EXPECT_EQ(dialogs.Messages(), (QStringList{"eins", "zwei", "drei"}));
}

TEST(OpenURL, QuotesAreWrittenAsPercent22)
{
    UrlRecorder recorder;
    RegisteredHandler handler("https", &recorder);
    EXPECT_TRUE(OpenURL("https://example.org/karte?ort=\"Wiese\"", false));
    ASSERT_EQ(recorder.urls.size(), 1);
    const QString sent = recorder.urls.first().toString(QUrl::FullyEncoded);
    EXPECT_FALSE(sent.contains(u'"'));
    EXPECT_TRUE(sent.endsWith("ort=%22Wiese%22")) << qPrintable(sent);
}

TEST(OpenURL, ALinkNobodyHandlesStillReturnsTrue)
{
    RecordingDialogs dialogs;
    EXPECT_TRUE(OpenURL("keinschema-xyz://nirgendwo", true));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST(MyFileHandler, ShowFileOpensTheFileAsALocalFile)
{
    UrlRecorder recorder;
    RegisteredHandler handler("file", &recorder);
    TempWorkDir dir;
    TMyFileHandler handlerObject;
    handlerObject.ShowFile(dir.File("Vantorel_050324_ABC.PDF"));
    EXPECT_EQ(handlerObject.FilenameToShow(), dir.File("Vantorel_050324_ABC.PDF"));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.first(), QUrl::fromLocalFile(dir.File("Vantorel_050324_ABC.PDF")));
}

} // namespace

#include "ShowFileLibTest.moc"
