/*
 * Tests the mail hand-over. It runs an xdg-email style mail program and, when that program fails
 * or is missing, opens a mailto link with xdg-open. RecordingMailProgram puts a shell script of a
 * chosen name first on PATH, so each test can read back the exact arguments passed. The
 * MailDesktop cases use helpers with set timings. They check that a slow helper's exit code is
 * awaited while an event loop keeps running, on the main thread or on a worker, and that a helper
 * still running counts only when the desktop has a mail program. Qt must log no warnings during
 * the send.
 */
#include "MailLib.h"
#include "MailDesktop.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A stand-in mail program (or, named so, the desktop's link opener) on PATH
// that writes its arguments, one per line, and exits with the code the test
// asks for.
class RecordingMailProgram {
public:
  // PATH is saved before this instance's directory is prepended, so two instances stack. The
  // second directory comes first, and each destructor puts back what its own constructor saw.
  // Because C++ destroys locals in reverse order, PATH unwinds to its first value.
  explicit RecordingMailProgram(int exitCode, const char *program = "xdg-email")
      : fOldPath(qgetenv("PATH"))
  {
      // The script takes the program's bare name, so a PATH lookup of that name finds it before
      // any installed tool.
      const QString script = fDir.filePath(QString::fromLatin1(program));
      QFile f(script);
      f.open(QIODevice::WriteOnly);
      // printf writes each argument on its own line, so an argument holding a newline reads back
      // as several lines. A body ending in CRLF comes back as the text plus a carriage return,
      // followed by an empty entry. The two-string arg fills %1 and %2, and the later int arg
      // replaces the lowest marker left, %3. The marker is touched only after all arguments are
      // written.
      f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                             "touch '%2'\nexit %3\n")
                  .arg(ArgsFile(), EndedFile())
                  .arg(exitCode)
                  .toUtf8());
      f.close();
      // Owner read, write and execute are all the shebang script needs to be started by name.
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      qputenv("PATH", fDir.path().toUtf8() + ":" + fOldPath);
  }
    // Restores exactly the PATH seen at construction, not the process's first one.
    ~RecordingMailProgram() { qputenv("PATH", fOldPath); }

    // The file is created by the first `>>`, so a run with no arguments leaves no file behind.
    QString ArgsFile() const { return fDir.filePath("args.txt"); }
    // True only if the script ran with at least one argument; a call without arguments reads as
    // not called.
    bool WasCalled() const { return QFile::exists(ArgsFile()); }
    // The link a link opener got, decoded.
    QString Link() const
    {
        const QStringList args = Arguments();
        // Returns empty unless exactly one argument was recorded, as a link opener gets. That one
        // argument is percent-decoded, so tests compare the readable mailto text.
        return args.size() == 1 ? QUrl::fromPercentEncoding(args.first().toUtf8()) : QString();
    }
    // The marker the script touches just before exiting, after writing its arguments.
    QString EndedFile() const { return fDir.filePath("ended"); }
    bool Ended() const { return QFile::exists(EndedFile()); }
    QStringList Arguments() const
    {
        QFile f(ArgsFile());
        // No argument file means no arguments, which gives an empty list.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        // The trailing newline leaves one empty last element, which is dropped here. Empty
        // arguments in the middle stay as empty entries.
        lines.removeLast();
        return lines;
    }

private:
    // Deleted with its scripts and recordings when the object is destroyed.
    QTemporaryDir fDir;
    QByteArray fOldPath;
};

TEST(MailLib, JoinAndErrorTexts)
{
    EXPECT_EQ(JoinMailList({}), "");
    // Leading empty entries vanish, but an empty entry between two addresses still adds a
    // separator. So five entries with three empties give two addresses joined by two semicolons.
    EXPECT_EQ(JoinMailList({"", "", "a@b.de", "", "c@d.de"}), "a@b.de;;c@d.de");
    EXPECT_EQ(JoinMailList({"a"}), "a");
    // Codes with a text map to fixed messages.
    EXPECT_EQ(MapiErrorText(1), "User cancelled request");
    EXPECT_EQ(MapiErrorText(18), "Text too large.");
    EXPECT_EQ(MapiErrorText(26), "Not supported");
    // A code without a text falls back to a numbered message, whether it lies between known codes
    // or beyond them.
    EXPECT_EQ(MapiErrorText(7), "Unknown Error Code: 7");
    EXPECT_EQ(MapiErrorText(99), "Unknown Error Code: 99");
    // The native client check reports false in this test environment, so every send below goes
    // through the desktop tools.
    EXPECT_FALSE(IsOutlookAvailable());
}

TEST(MailLib, TheMailProgramGetsRecipientsSubjectBodyAndEveryAttachment)
{
    RecordingMailProgram program(0);
    // The opener is installed too, so the test can prove it stays unused when the mail program
    // exits 0.
    RecordingMailProgram opener(0, "xdg-open");
    EXPECT_TRUE(SendEmailWithAttachments(
        {"flugleiter@verein.de"}, {"kasse@verein.de"}, {}, "Export Vantorel",
        "Exportierte Daten befinden sich im Anhang.\r\n", {"/tmp/a b.PDF", "/tmp/c.QLV"}));
    // The expected order is: --utf8, copies, subject, body, one --attach per file, then the main
    // recipient as a mailto: argument. An empty bcc list adds no --bcc. The body's CRLF comes back
    // as a trailing carriage return plus an empty entry because the script writes one line per
    // argument.
    EXPECT_EQ(program.Arguments(),
              (QStringList{"--utf8", "--cc", "kasse@verein.de", "--subject", "Export Vantorel", "--body",
                           "Exportierte Daten befinden sich im Anhang.\r", "", "--attach", "/tmp/a b.PDF",
                           "--attach", "/tmp/c.QLV", "mailto:flugleiter@verein.de"}));
    EXPECT_FALSE(opener.WasCalled()) << "no link when the mail program took the message";
}

TEST(MailLib, RecipientKindsByPrefix)
{
    RecordingMailProgram program(0);
    // One string with two addresses is split at the semicolon and each part trimmed. A cc: or Bcc:
    // prefix is removed and the address goes to --cc or --bcc. An address starting with a dash
    // stays a plain recipient after the options. A return of 0 means the mail program accepted the
    // message.
    EXPECT_EQ(SendMapiMail("", "", "S", "B", {"a@x.de; b@x.de", "cc:anna@x.de", "Bcc:otto@x.de", "-o@x.de"}, {}, {},
                           true, false, false, false),
              0);
    // Plain recipients come last, each as its own mailto: argument, in input order.
    EXPECT_EQ(program.Arguments(),
              (QStringList{"--utf8", "--cc", "anna@x.de", "--bcc", "otto@x.de", "--subject", "S", "--body", "B",
                           "mailto:a@x.de", "mailto:b@x.de", "mailto:-o@x.de"}));
}

// The link is the last resort; mail programs take no files from it, so with
// attachments the hand-over is reported as incomplete even though the link
// opened.
TEST(MailLib, ACancelledMailProgramLeadsToTheMailtoLink)
{
    // handedOver is the expected return value; expected is the decoded link the opener must
    // receive.
    struct Case {
        const char *name;
        QStringList cc, bcc;
        QStringList attachments;
        bool handedOver;
        QString expected;
    };
    // Only the case without attachments counts as handed over. The link still names the files, but
    // the mail program gets none of them.
    const std::vector<Case> cases = {
        {"with copies",
         {"kasse@verein.de"},
         {"geheim@verein.de"},
         {"/tmp/a.PDF", "/tmp/b.CSV"},
         false,
         "mailto:fl@verein.de?Subject=Export Vantorel&cc=kasse@verein.de&bcc=geheim@verein.de"
         "&Body=Zeile 1\r\nZeile 2&attachment=/tmp/a.PDF;/tmp/b.CSV"},
        {"without copies",
         {},
         {},
         {"/tmp/a.PDF", "/tmp/b.CSV"},
         false,
         "mailto:fl@verein.de?Subject=Export Vantorel&Body=Zeile 1\r\nZeile "
         "2&attachment=/tmp/a.PDF;/tmp/b.CSV"},
        {"nothing to attach",
         {},
         {},
         {},
         true,
         "mailto:fl@verein.de?Subject=Export Vantorel&Body=Zeile 1\r\nZeile 2&attachment="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh scripts: a mail program exiting 1, which the code treats as
        // cancelled, and an opener exiting 0.
        RecordingMailProgram program(1);
        RecordingMailProgram opener(0, "xdg-open");
        EXPECT_EQ(SendEmailWithAttachments({"fl@verein.de"}, c.cc, c.bcc, "Export Vantorel",
                                           "Zeile 1\r\nZeile 2", c.attachments),
                  c.handedOver);
        // The query runs in this order: Subject, cc, bcc, Body, attachment. cc and bcc are left
        // out when empty, attachments are joined with ';', and the attachment key is present even
        // when empty.
        EXPECT_EQ(opener.Link(), c.expected);
    }
}

TEST(MailLib, NoMailProgramAtAllStillOpensTheLink)
{
    RecordingMailProgram opener(0, "xdg-open");
    const QByteArray oldPath = qgetenv("PATH");
    // PATH becomes only the opener's own directory, so xdg-email cannot be found and the link is
    // the only route.
    qputenv("PATH", QFileInfo(opener.ArgsFile()).path().toUtf8()); // the opener alone
    // Without attachments, a link that opened counts as a full hand-over.
    EXPECT_TRUE(SendEmailWithAttachments({"fl@verein.de"}, {}, {}, "S", "B", {}));
    // PATH is restored before the link is read, so the opener's destructor and later tests see the
    // normal PATH.
    qputenv("PATH", oldPath);
    EXPECT_EQ(opener.Link(), "mailto:fl@verein.de?Subject=S&Body=B&attachment=");
}

// The opener's exit status counts, not its start: on a desktop without a
// mail program xdg-open ends with an error, and that is a failure.
TEST(MailLib, ALinkOpenerThatFailsIsAFailure)
{
    // Two different non-zero opener exit codes must both count as failure.
    for (const int openerExit : {3, 4}) {
        SCOPED_TRACE(openerExit);
        RecordingMailProgram program(1);
        RecordingMailProgram opener(openerExit, "xdg-open");
        // The mail program cancels and the opener fails, so neither route delivered.
        EXPECT_FALSE(SendEmailWithAttachments({"fl@verein.de"}, {}, {}, "S", "B", {}));
        // Both scripts must have run: the mail program first, and then the link as the fallback.
        EXPECT_TRUE(program.WasCalled());
        EXPECT_TRUE(opener.WasCalled());
    }
}

TEST(MailLib, NoProgramAndNoLinkHandlerIsReportedAsFailure)
{
    const QByteArray oldPath = qgetenv("PATH");
    QTemporaryDir empty;
    // An empty directory as the whole PATH leaves no program to start at all.
    qputenv("PATH", empty.path().toUtf8()); // neither xdg-email nor anything to open the link
    // The send must fail both with and without attachments.
    EXPECT_FALSE(SendEmailWithAttachments({"fl@verein.de"}, {}, {}, "S", "B", {"/tmp/a.PDF"}));
    EXPECT_FALSE(SendEmailWithAttachments({"fl@verein.de"}, {}, {}, "S", "B", {}));
    qputenv("PATH", oldPath);
}

// Qt's complaints (a parent in another thread, a timer of another thread).
QStringList gQtWarnings;
// Installed only around each send; debug and info messages are ignored and everything from
// warnings up is kept.
void RecordWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gQtWarnings << text;
}

// The helpers' answers count, however long they take, unless a mail
// program of the desktop takes "mailto:" links: then a helper still running
// after the wait has opened it, and the user has the message. Meanwhile the
// calling thread's event loop goes on (on the main thread the window stays
// responsive), or, from a worker, the main thread's.
TEST(MailLib, TheHelpersAnswerCountsUnlessAMailProgramOfTheDesktopStaysOpen)
{
    using Helper = MailDesktop::Helper;
    using Handler = MailDesktop::Handler;
    // handler is what the desktop names for mailto links, mail and opener set how the xdg-email
    // and xdg-open helpers behave, and linkOpened says whether xdg-open was started.
    struct Case {
        const char *name;
        Handler handler;
        Helper mail, opener;
        bool onWorker;
        QStringList attachments;
        bool handedOver;
        bool linkOpened;
    };
    // With slow failures and no usable handler, the code must wait for both exit codes and report
    // failure. A slowly succeeding xdg-email counts even with an attachment, so xdg-open is never
    // started. A desktop mail program that stays open counts as delivered without waiting for its
    // exit.
    const std::vector<Case> cases = {
        {"no mail program, slow helpers",
         Handler::None,
         Helper::FailsSlowly,
         Helper::FailsSlowly,
         false,
         {"/tmp/a.PDF"},
         false,
         true},
        {"no mail program, slow helpers, from a worker",
         Handler::None,
         Helper::FailsSlowly,
         Helper::FailsSlowly,
         true,
         {},
         false,
         true},
        {"the desktop names a removed mail program",
         Handler::Removed,
         Helper::FailsSlowly,
         Helper::FailsSlowly,
         false,
         {},
         false,
         true},
        {"no mail program known, the opened one closed well",
         Handler::None,
         Helper::SucceedsSlowly,
         Helper::FailsSlowly,
         false,
         {"/tmp/a.PDF"},
         true,
         false},
        {"the desktop's mail program stays open",
         Handler::MailProgram,
         Helper::StaysOpen,
         Helper::SucceedsAtOnce,
         false,
         {"/tmp/a.PDF"},
         true,
         false},
        {"the desktop's mail program stays open, from a worker",
         Handler::MailProgram,
         Helper::StaysOpen,
         Helper::SucceedsAtOnce,
         true,
         {"/tmp/a.PDF"},
         true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one case, so each case starts with its own helpers and records.
        MailDesktop desktop(c.handler, c.mail, c.opener);
        gQtWarnings.clear();
        // The handler covers only the send, so any Qt warning from the helpers or threads is
        // caught.
        const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
        // Starts as the opposite of the expected result, so a send that never assigns fails the
        // check.
        bool sent = !c.handedOver;
        const auto send = [&] {
            sent = SendEmailWithAttachments({"fl@verein.de"}, {}, {}, "S", "B", c.attachments);
        };
        // On a worker, the main thread must keep processing events until the worker finishes, for
        // up to 120 s, because the send relies on the main thread's event loop.
        if (c.onWorker) {
            std::unique_ptr<QThread> worker(QThread::create(send));
            worker->start();
            EXPECT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }, 120000));
            // Joins the finished thread before it is destroyed.
            worker->wait();
        } else {
            send();
        }
        qInstallMessageHandler(previous);

        EXPECT_EQ(sent, c.handedOver);
        // Every case calls xdg-email with the recipient link as its last argument.
        EXPECT_EQ(desktop.Arguments("xdg-email").last(), "mailto:fl@verein.de");
        EXPECT_EQ(desktop.Started("xdg-open"), c.linkOpened);
        // The helpers count event-loop ticks while they run, so zero ticks means the send blocked
        // the loop.
        EXPECT_GT(desktop.TicksWhileAHelperRan(), 0) << "the event loop went on while a helper ran";
        EXPECT_TRUE(gQtWarnings.isEmpty()) << gQtWarnings.join(" | ").toStdString();
        // A helper that stays open never exits until released. It must still be running after the
        // send returned, and is then released so it can end.
        if (c.mail == Helper::StaysOpen) {
            EXPECT_FALSE(desktop.Ended("xdg-email")) << "the mail program was left to the user";
            desktop.Release();
        }
        // Waits for xdg-email to end, so no helper from this case runs into the next one.
        EXPECT_TRUE(ProcessEventsUntil([&] { return desktop.Ended("xdg-email"); }, 60000));
    }
}

// The link is the last resort: an opener that runs on with the desktop's
// mail program has opened it.
TEST(MailLib, ALinkOpenerStillRunningWithTheDesktopsMailProgramHasOpenedTheLink)
{
    // xdg-email fails at once, so the link is tried, and the opener stays open.
    MailDesktop desktop(MailDesktop::Handler::MailProgram, MailDesktop::Helper::FailsAtOnce,
                        MailDesktop::Helper::StaysOpen);
    // Counts as sent even though the opener has not exited, because the desktop has a mail
    // program.
    EXPECT_TRUE(SendEmailWithAttachments({"fl@verein.de"}, {}, {}, "S", "B", {}));
    EXPECT_TRUE(desktop.Ended("xdg-email"));
    EXPECT_FALSE(desktop.Ended("xdg-open"));
    // value(0) gives an empty string if the opener got no argument, so this check fails cleanly
    // instead of crashing.
    EXPECT_EQ(QUrl::fromPercentEncoding(desktop.Arguments("xdg-open").value(0).toUtf8()),
              "mailto:fl@verein.de?Subject=S&Body=B&attachment=");
    // The opener is released and then awaited, so it does not outlive the test's helpers.
    desktop.Release();
    EXPECT_TRUE(ProcessEventsUntil([&] { return desktop.Ended("xdg-open"); }, 60000));
}

// A mail program named by the user for xdg-email (MAILER) is one that
// stays open like the desktop's.
TEST(MailLib, AMailProgramNamedForXdgEmailStaysOpen)
{
    MailDesktop desktop(MailDesktop::Handler::None, MailDesktop::Helper::StaysOpen,
                        MailDesktop::Helper::SucceedsAtOnce);
    // Set while the desktop names no handler; with MAILER set, an xdg-email that is still running
    // counts as delivered.
    qputenv("MAILER", "testmail");
    EXPECT_TRUE(SendEmailWithAttachments({"fl@verein.de"}, {}, {}, "S", "B", {"/tmp/a.PDF"}));
    // The link is never tried even though there is an attachment, because the running mail program
    // already took the message.
    EXPECT_FALSE(desktop.Started("xdg-open"));
    EXPECT_FALSE(desktop.Ended("xdg-email"));
    desktop.Release();
    EXPECT_TRUE(ProcessEventsUntil([&] { return desktop.Ended("xdg-email"); }, 60000));
}

TEST(MailLib, AMailProgramCancelledOnAWorkerLeadsToTheLink)
{
    RecordingMailProgram program(1);
    RecordingMailProgram opener(0, "xdg-open");
    bool sent = false;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { sent = SendEmailWithAttachments({"fl@verein.de"}, {}, {}, "S", "B", {}); }));
    worker->start();
    // The main thread processes events while the worker sends, because the send relies on the main
    // thread's event loop.
    EXPECT_TRUE(ProcessEventsUntil([&] { return worker->isFinished(); }, 60000));
    worker->wait();
    // The cancelled mail program is followed by a link that opened, and with no attachments that
    // counts as sent.
    EXPECT_TRUE(sent);
    EXPECT_EQ(opener.Link(), "mailto:fl@verein.de?Subject=S&Body=B&attachment=");
    // The ended marker shows the cancelled mail program ran to its exit before the link was
    // opened.
    EXPECT_TRUE(program.Ended());
}

} // namespace
