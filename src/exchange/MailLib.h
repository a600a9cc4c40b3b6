// Mail dispatch: opens a new message with the created files in the user's
// mail program for the user to check and send. The program's own send
// dialog comes first (through xdg-email), a "mailto:" link opened by xdg-open
// is the last resort.
#pragma once

#include <QString>
#include <QStringList>

// Simple mail result codes (0 = success) and their English texts.
inline constexpr int MAPI_USER_ABORT = 1;
inline constexpr int MAPI_E_FAILURE = 2;
inline constexpr int MAPI_TO = 1;
inline constexpr int MAPI_CC = 2;
inline constexpr int MAPI_BCC = 3;

// Items joined by ";", empty leading items dropped.
QString JoinMailList(const QStringList &items);
QString MapiErrorText(int code);

// True when the mail program took the message with its attachments, or,
// with nothing to attach, the "mailto:" link (the last resort) was opened by
// the desktop's link opener (xdg-open). False when nothing could be handed
// over, and also when the files went only into a link: mail programs do not
// attach them from there.
// The helpers' answers count however long they take; only a helper that
// starts a mail program the desktop knows for "mailto:" links (xdg-mime) and
// still runs after a short wait has opened that program's window. The helpers
// are started and watched on the main thread: called there, the event loop
// goes on while the call waits (the window stays responsive); called from a
// worker, the worker waits and the main thread is free.
bool SendEmailWithAttachments(const QStringList &recipients, const QStringList &ccRecipients,
                              const QStringList &bccRecipients, const QString &subject,
                              const QString &body, const QStringList &attachments);

// There is no Outlook automation here.
bool IsOutlookAvailable();
bool IsOutlookDefaultClient();
bool IsOleObjectRunning(const QString &programId);
bool SendOutlookMail(const QString &to, const QString &cc, const QString &bcc,
                     const QString &subject, const QString &body, const QStringList &attachments);

// Hands the message to the desktop's mail program (xdg-email) with its own
// compose window; returns 0 when the program took it, else a result code.
// Waits as SendEmailWithAttachments does.
// Recipient items beginning with "CC:" or "BCC:" (any case) are copies and
// blind copies. Attachment display names are the file names.
int SendMapiMail(const QString &senderName, const QString &senderAddress, const QString &subject,
                 const QString &body, const QStringList &recipients,
                 const QStringList &attachmentPaths, const QStringList &attachmentNames,
                 bool showDialog, bool resolveNames, bool newSession, bool logOn);
