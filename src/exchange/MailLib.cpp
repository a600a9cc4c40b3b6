#include "MailLib.h"

#include "MainThread.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

namespace {

// How long a helper that starts a known mail program may take to answer;
// one that is still running then has opened the program's window.
constexpr int kMailProgramWaitMs = 3000;
// How often the end of a helper is looked for where the system cannot tell it.
constexpr int kEndPollMs = 50;

struct MailRecipients {
    QStringList to, cc, bcc;
};

bool StartsWithCI(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Each recipient item may hold several addresses joined by ";" or ",".
QStringList Addresses(const QString &item)
{
    QStringList result;
    for (const QString &part : item.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            result << address;
    }
    return result;
}

MailRecipients SortRecipients(const QStringList &recipients)
{
    MailRecipients r;
    for (const QString &item : recipients) {
        if (StartsWithCI(item, QStringLiteral("BCC:")))
            r.bcc << Addresses(item.mid(4));
        else if (StartsWithCI(item, QStringLiteral("CC:")))
            r.cc << Addresses(item.mid(3));
        else
            r.to << Addresses(item);
    }
    return r;
}

// Collects a mail program left running once it ends, so that it never
// lingers as a zombie. A plain thread: no event loop, no object of any
// other thread is involved.
void ReapLater(pid_t pid)
{
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

// A descriptor that becomes readable when the process ends, or -1 where the
// system has none.
int ProcessEndDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Starts a program of the desktop with its input from /dev/null; 0 when it
// could not be started. It is not tied to this program: a mail program it
// opens may outlive it.
pid_t SpawnHelper(const char *program, const QStringList &arguments)
{
    std::vector<QByteArray> args{QByteArray(program)};
    for (const QString &argument : arguments)
        args.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

// What the desktop has for "mailto:" links.
struct MailtoHandlers {
    // A program of the desktop takes the links.
    bool desktop = false;
    // xdg-email has a mail program to start: the desktop's, or one the user
    // named for it (MAILER, or a hook script of its own).
    bool mailProgram = false;
};

// Whether the desktop file is installed and the program it starts is found:
// a cache may still name a program that was removed.
bool DesktopProgramInstalled(const QString &desktopFile)
{
    QFile file(QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopFile));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("Exec=")))
            continue;
        const QString command = line.mid(5).trimmed();
        const QString program =
            command.startsWith(u'"') ? command.section(u'"', 1, 1) : command.section(u' ', 0, 0);
        return !QStandardPaths::findExecutable(program).isEmpty();
    }
    return false;
}

// Asks the desktop which program takes "mailto:" links, as the helpers do
// themselves (xdg-mime); `done` gets the answer through the event loop.
void LookUpMailtoHandlers(QObject &owner, std::function<void(MailtoHandlers)> done)
{
    auto *query = new QProcess(&owner);
    query->setStandardInputFile(QProcess::nullDevice());
    query->setStandardErrorFile(QProcess::nullDevice());
    auto pending = std::make_shared<std::function<void(MailtoHandlers)>>(std::move(done));
    const auto answer = [query, pending](bool answered) {
        if (!*pending)
            return;
        MailtoHandlers handlers;
        if (answered) {
            const QString desktopFile =
                QString::fromUtf8(query->readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
            handlers.desktop = !desktopFile.isEmpty() && DesktopProgramInstalled(desktopFile);
        }
        handlers.mailProgram =
            handlers.desktop || !qEnvironmentVariableIsEmpty("MAILER") ||
            !QStandardPaths::findExecutable(QStringLiteral("xdg-email-hook.sh")).isEmpty();
        std::exchange(*pending, {})(handlers);
    };
    QObject::connect(query, &QProcess::finished, &owner,
                     [answer](int exitCode, QProcess::ExitStatus status) {
                         answer(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(query, &QProcess::errorOccurred, &owner,
                     [answer](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             answer(false);
                     });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                              QStringLiteral("x-scheme-handler/mailto")});
}

// A helper of the desktop (the mail program's starter, the link opener),
// watched through the event loop of the thread that made it, which goes on
// meanwhile. `done` gets its answer once: 0 when it ended well, a result code
// when it failed or could not be started, however long it takes. Only when
// it starts a known mail program does it count as answered well once it is
// still running after the wait: that program's window is open. A helper
// still running when its watch goes is left to the user and collected when
// it ends.
class HelperWatch : public QObject {
  public:
    HelperWatch(QObject &owner, const char *program, const QStringList &arguments,
                bool startsMailProgram, std::function<void(int)> done)
        : QObject(&owner), fDone(std::move(done))
    {
        fPid = SpawnHelper(program, arguments);
        if (fPid == 0) {
            QTimer::singleShot(0, this, [this] { Answer(MAPI_E_FAILURE); });
            return;
        }
        fPidFd = ProcessEndDescriptor(fPid);
        if (fPidFd >= 0) {
            fEnd.setSocket(fPidFd);
            connect(&fEnd, &QSocketNotifier::activated, this, &HelperWatch::LookForEnd);
            fEnd.setEnabled(true);
        } else { // a system without process descriptors
            connect(&fEndPoll, &QTimer::timeout, this, &HelperWatch::LookForEnd);
            fEndPoll.start(kEndPollMs);
        }
        if (startsMailProgram) {
            fWait.setSingleShot(true);
            connect(&fWait, &QTimer::timeout, this, [this] { Answer(0); });
            fWait.start(kMailProgramWaitMs);
        }
    }
    ~HelperWatch() override
    {
        fEnd.setEnabled(false);
        if (fPidFd >= 0)
            ::close(fPidFd);
        if (fPid != 0)
            ReapLater(fPid);
    }
    HelperWatch(const HelperWatch &) = delete;
    HelperWatch &operator=(const HelperWatch &) = delete;

  private:
    void LookForEnd()
    {
        int status = 0;
        const pid_t ended = ::waitpid(fPid, &status, WNOHANG);
        if (ended == 0 || (ended < 0 && errno == EINTR))
            return; // still running
        fPid = 0;
        fEnd.setEnabled(false);
        fEndPoll.stop();
        fWait.stop();
        if (ended < 0 || !WIFEXITED(status))
            Answer(MAPI_E_FAILURE);
        else
            Answer(WEXITSTATUS(status) == 0 ? 0 : MAPI_USER_ABORT);
    }
    void Answer(int result)
    {
        if (fDone)
            std::exchange(fDone, {})(result);
    }

    std::function<void(int)> fDone;
    pid_t fPid = 0; // while it runs
    int fPidFd = -1;
    QSocketNotifier fEnd{QSocketNotifier::Read};
    QTimer fEndPoll;
    QTimer fWait;
};

// Runs a hand-over that answers through the main thread's event loop, and
// waits for its answer. On the main thread the event loop goes on while it
// waits, so the window stays responsive; a worker waits by itself and leaves
// the main thread free. What the hand-over makes lives in `owner`, which is
// made and ended on the main thread.
template <class Result>
Result AwaitOnMainThread(
    const std::function<void(QObject &owner, std::function<void(Result)> done)> &start)
{
    std::unique_ptr<QObject> owner;
    const auto endOwner = qScopeGuard([&] { MainThread::Synchronize([&] { owner.reset(); }); });
    if (MainThread::IsMainThread()) {
        owner = std::make_unique<QObject>();
        QEventLoop loop;
        std::optional<Result> answer;
        start(*owner, [&](Result result) {
            if (!answer) {
                answer = result;
                loop.quit();
            }
        });
        if (!answer)
            loop.exec();
        return *answer;
    }
    auto answer = std::make_shared<std::promise<Result>>();
    std::future<Result> future = answer->get_future();
    MainThread::Synchronize([&] {
        owner = std::make_unique<QObject>();
        start(*owner, [answer, told = std::make_shared<bool>(false)](Result result) {
            if (!std::exchange(*told, true))
                answer->set_value(result);
        });
    });
    return future.get();
}

QStringList MailProgramArguments(const QString &subject, const QString &body,
                                 const QStringList &recipients, const QStringList &attachmentPaths)
{
    const MailRecipients r = SortRecipients(recipients);
    QStringList args{QStringLiteral("--utf8")};
    for (const QString &cc : r.cc)
        args << QStringLiteral("--cc") << cc;
    for (const QString &bcc : r.bcc)
        args << QStringLiteral("--bcc") << bcc;
    args << QStringLiteral("--subject") << subject << QStringLiteral("--body") << body;
    for (const QString &path : attachmentPaths)
        args << QStringLiteral("--attach") << path;
    // As "mailto:" links an address can never be taken for an option.
    for (const QString &to : r.to)
        args << QStringLiteral("mailto:") + to;
    return args;
}

// The mail program's starter with the message; `done` gets its result code.
void StartMapiMail(QObject &owner, const MailtoHandlers &handlers, const QStringList &arguments,
                   std::function<void(int)> done)
{
    new HelperWatch(owner, "xdg-email", arguments, handlers.mailProgram, std::move(done));
}

QString MailtoLink(const QString &to, const QString &cc, const QString &bcc, const QString &subject,
                   const QString &body, const QStringList &attachments)
{
    QString link = QStringLiteral("mailto:") + to + QStringLiteral("?Subject=") + subject;
    if (!cc.isEmpty())
        link += QStringLiteral("&cc=") + cc;
    if (!bcc.isEmpty())
        link += QStringLiteral("&bcc=") + bcc;
    link += QStringLiteral("&Body=") + body + QStringLiteral("&attachment=") +
            JoinMailList(attachments);
    return QString::fromLatin1(QUrl(link, QUrl::TolerantMode).toEncoded());
}

// One message for the mail program, and its link for the last resort.
struct MailHandOver {
    QStringList mailProgramArguments;
    QString link;
    bool withFiles = false;
};

// The mail program first, then the link.
void StartHandOver(QObject &owner, const MailtoHandlers &handlers, const MailHandOver &message,
                   std::function<void(bool)> done)
{
    StartMapiMail(owner, handlers, message.mailProgramArguments,
                  [&owner, handlers, message, done](int result) {
                      if (result == 0)
                          return done(true);
                      // The last resort, and the opener's answer counts, not
                      // its start. Mail programs ignore the attachments of a
                      // link: with files to attach the hand-over is
                      // incomplete even when the link opened, and the caller
                      // has to tell the user where the files are.
                      new HelperWatch(owner, "xdg-open", {message.link}, handlers.desktop,
                                      [withFiles = message.withFiles, done](int opened) {
                                          done(opened == 0 && !withFiles);
                                      });
                  });
}

} // namespace

QString JoinMailList(const QStringList &items)
{
    QString result;
    for (const QString &item : items) {
        if (!result.isEmpty())
            result += u';';
        result += item;
    }
    return result;
}

QString MapiErrorText(int code)
{
    static const std::map<int, const char *> texts = {
        {1, "User cancelled request"},  {2, "General MAPI failure"},       {3, "Logon failure"},
        {4, "Disk full"},               {5, "Insufficient memory"},        {6, "Access denied"},
        {8, "Too many sessions"},       {9, "Too many files open"},        {10, "Too many recipients"},
        {11, "Attachment not found"},   {12, "Failed to open attachment"}, {13, "Failed to write attachment"},
        {14, "Unknown recipient"},      {15, "Invalid recipient type"},    {16, "No messages"},
        {17, "Invalid message"},        {18, "Text too large."},           {19, "Invalid session"},
        {20, "Type not supported"},     {21, "Ambiguous recipient"},       {22, "Message in use"},
        {23, "Network failure"},        {24, "Invalid edit fields"},       {25, "Invalid recipients"},
        {26, "Not supported"},
    };
    const auto it = texts.find(code);
    if (it == texts.end())
        return QStringLiteral("Unknown Error Code: ") + QString::number(code);
    return QString::fromLatin1(it->second);
}

// No automation server or registry on this platform: the Outlook path is never taken.
bool IsOutlookAvailable() { return false; }

bool IsOutlookDefaultClient() { return false; }

bool IsOleObjectRunning(const QString &) { return false; }

bool SendOutlookMail(const QString &, const QString &, const QString &, const QString &, const QString &,
                     const QStringList &)
{
    return false;
}

int SendMapiMail(const QString &senderName, const QString &senderAddress, const QString &subject,
                 const QString &body, const QStringList &recipients, const QStringList &attachmentPaths,
                 const QStringList &attachmentNames, bool showDialog, bool resolveNames, bool newSession,
                 bool logOn)
{
    // The mail program's compose window is the dialog; it has its own
    // sender, address book and session.
    Q_UNUSED(senderName);
    Q_UNUSED(senderAddress);
    Q_UNUSED(attachmentNames);
    Q_UNUSED(showDialog);
    Q_UNUSED(resolveNames);
    Q_UNUSED(newSession);
    Q_UNUSED(logOn);
    const QStringList arguments = MailProgramArguments(subject, body, recipients, attachmentPaths);
    return AwaitOnMainThread<int>([&arguments](QObject &owner, std::function<void(int)> done) {
        LookUpMailtoHandlers(owner, [&owner, arguments, done](const MailtoHandlers &handlers) {
            StartMapiMail(owner, handlers, arguments, done);
        });
    });
}

bool SendEmailWithAttachments(const QStringList &recipients, const QStringList &ccRecipients,
                              const QStringList &bccRecipients, const QString &subject, const QString &body,
                              const QStringList &attachments)
{
    const QString to = JoinMailList(recipients);
    const QString cc = JoinMailList(ccRecipients);
    const QString bcc = JoinMailList(bccRecipients);
    if (IsOutlookAvailable())
        return SendOutlookMail(to, cc, bcc, subject, body, attachments);

    QStringList mapiRecipients{to};
    if (!cc.isEmpty())
        mapiRecipients << QStringLiteral("CC:") + cc;
    const MailHandOver message{MailProgramArguments(subject, body, mapiRecipients, attachments),
                               MailtoLink(to, cc, bcc, subject, body, attachments),
                               !attachments.isEmpty()};
    return AwaitOnMainThread<bool>([&message](QObject &owner, std::function<void(bool)> done) {
        LookUpMailtoHandlers(owner, [&owner, message, done](const MailtoHandlers &handlers) {
            StartHandOver(owner, handlers, message, done);
        });
    });
}
