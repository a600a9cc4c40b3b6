#include "MailLib.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

extern char **environ;

namespace {

// How long the mail program or the link opener may take to answer; one that
// is still running then shows its window.
constexpr qint64 kMailProgramWaitMs = 3000;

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

// Runs a program of the desktop (the mail program, the link opener) with the
// calling thread's own means (it may be a worker) and waits for its answer:
// 0 when it ended well, or when it is still running after the wait (it has
// opened its window and the user has the message); else a result code.
int RunDesktopProgram(const char *program, const QStringList &arguments)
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
    if (spawned != 0)
        return MAPI_E_FAILURE;

    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            if (!WIFEXITED(status))
                return MAPI_E_FAILURE;
            return WEXITSTATUS(status) == 0 ? 0 : MAPI_USER_ABORT;
        }
        if (ended < 0 && errno != EINTR)
            return MAPI_E_FAILURE;
        if (waited.elapsed() >= kMailProgramWaitMs) {
            ReapLater(pid);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
    return RunDesktopProgram("xdg-email", args);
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
    if (SendMapiMail(QString(), QString(), subject, body, mapiRecipients, attachments, attachments, true, false,
                     false, false) != 0) {
        QString link = QStringLiteral("mailto:") + to + QStringLiteral("?Subject=") + subject;
        if (!cc.isEmpty())
            link += QStringLiteral("&cc=") + cc;
        if (!bcc.isEmpty())
            link += QStringLiteral("&bcc=") + bcc;
        link += QStringLiteral("&Body=") + body + QStringLiteral("&attachment=") + JoinMailList(attachments);
        // The last resort, and the opener's answer counts, not its start.
        // Mail programs ignore the attachments of a link: with files to
        // attach the hand-over is incomplete even when the link opened, and
        // the caller has to tell the user where the files are.
        const QByteArray encoded = QUrl(link, QUrl::TolerantMode).toEncoded();
        const bool opened = RunDesktopProgram("xdg-open", {QString::fromLatin1(encoded)}) == 0;
        return opened && attachments.isEmpty();
    }
    return true;
}
