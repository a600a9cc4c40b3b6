#include "MailLib.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <map>
#include <memory>

namespace {

constexpr int kMailProgramWaitMs = 30000;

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

// Runs the mail program; a program that keeps running after the wait has
// opened its window and is left to the user.
int RunMailProgram(const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("xdg-email"), arguments);
    if (!process->waitForStarted(kMailProgramWaitMs))
        return MAPI_E_FAILURE;
    if (!process->waitForFinished(kMailProgramWaitMs)) {
        QProcess *running = process.release();
        QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
        running->setParent(QCoreApplication::instance());
        return 0;
    }
    if (process->exitStatus() != QProcess::NormalExit)
        return MAPI_E_FAILURE;
    return process->exitCode() == 0 ? 0 : MAPI_USER_ABORT;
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
    return RunMailProgram(args);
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
        QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
    }
    return true;
}
