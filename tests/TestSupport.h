// Helpers shared by the tests: a dialog service that records messages, a
// temporary working folder, pinned format settings and clock.
#pragma once

#include "DateTimeUtils.h"
#include "DialogService.h"
#include "FormatSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <memory>
#include <ostream>
#include <utility>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Records every message, toast, question and text input instead of showing
// a box; restores the previous service when it goes out of scope. Questions
// are answered from a script (Answer/AnswerInput, in order); a question
// without a scripted answer stays open until AnswerPending answers it. Like
// a real dialog, the answer arrives later on the main thread.
class RecordingDialogs {
public:
    struct Question {
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
    };
    // A file or folder choice the code asked for.
    struct Choice {
        QString kind; // "file" or "folder"
        QString title;
        QString startFolder;
        QString filter;
    };

    RecordingDialogs()
    {
        auto recorder = std::make_unique<Recorder>();
        fRecorder = recorder.get();
        fPrevious = DialogService::Replace(std::move(recorder));
    }
    ~RecordingDialogs() { DialogService::Replace(std::move(fPrevious)); }

    // Every text shown, in order: messages, errors, toasts, question texts.
    const QStringList &Messages() const { return fRecorder->messages; }
    const QStringList &Toasts() const { return fRecorder->toasts; }
    const std::vector<Question> &Questions() const { return fRecorder->questions; }
    const QStringList &InputPrompts() const { return fRecorder->inputPrompts; }
    void Clear()
    {
        fRecorder->messages.clear();
        fRecorder->toasts.clear();
        fRecorder->questions.clear();
        fRecorder->inputPrompts.clear();
    }

    // The answer to the next question asked.
    void Answer(QMessageBox::StandardButton button) { fRecorder->answers.push_back(button); }
    // The answer to the next text input (accepted with that text, or cancelled).
    void AnswerInput(bool accepted, const QString &value = {})
    {
        fRecorder->inputAnswers.push_back({accepted, value});
    }
    // Answers the oldest question still open; false when none is open.
    bool AnswerPending(QMessageBox::StandardButton button)
    {
        if (fRecorder->pending.empty())
            return false;
        TCloseProc proc = std::move(fRecorder->pending.front().onClose);
        fRecorder->pending.pop_front();
        Deliver([proc = std::move(proc), button] {
            if (proc)
                proc(button);
        });
        return true;
    }
    int PendingQuestions() const { return int(fRecorder->pending.size()); }
    // The texts of the questions taken back unanswered, in order.
    const QStringList &Withdrawn() const { return fRecorder->withdrawn; }

    // The next message or error box holds its caller as a real modal box
    // does: in an event loop of its own, where timers, hand-overs of
    // workers and their ends come in, until `closeWhen` answers true (asked
    // as the loop runs; after a minute the box closes all the same).
    void HoldNextBox(std::function<bool()> closeWhen)
    {
        fRecorder->holdUntil = std::move(closeWhen);
    }
    // Whether a held box is open now.
    bool BoxOpen() const { return fRecorder->boxOpen; }

    // --- File and folder choosers answer from a script ---------------------
    // Answers are taken in order and arrive through the event loop, as the
    // real choosers' do; an empty answer, or none left, is a cancel.
    void AnswerChoice(const QString &path) { fRecorder->choiceAnswers << path; }
    const QList<Choice> &Choices() const { return fRecorder->choices; }

private:
    static void Deliver(std::function<void()> call)
    {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
    }

    struct Recorder : DialogService {
        QStringList messages;
        QStringList toasts;
        std::vector<Question> questions;
        QStringList inputPrompts;
        std::deque<QMessageBox::StandardButton> answers;
        std::deque<std::pair<bool, QString>> inputAnswers;
        struct Pending {
            TCloseProc onClose;
            std::shared_ptr<bool> withdrawn; // null for a question that stays
        };
        std::deque<Pending> pending;
        QStringList withdrawn;
        QObject life; // the context of what a question's matter tells
        QStringList choiceAnswers;
        QList<Choice> choices;

        std::function<bool()> holdUntil;
        bool boxOpen = false;

        void ShowMessage(const QString &text) override
        {
            messages << text;
            Hold();
        }
        void ShowError(const QString &text) override
        {
            messages << text;
            Hold();
        }
        void Hold()
        {
            const std::function<bool()> closeWhen = std::exchange(holdUntil, nullptr);
            if (!closeWhen)
                return;
            QEventLoop loop;
            QTimer look;
            look.setInterval(5);
            QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                if (closeWhen())
                    loop.quit();
            });
            look.start();
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            boxOpen = true;
            loop.exec();
            boxOpen = false;
        }
        void ShowToast(const QString &text) override
        {
            messages << text;
            toasts << text;
        }
        void AskQuestion(const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton,
                         TCloseProc onClose) override
        {
            messages << text;
            questions.push_back({text, icon, defaultButton});
            if (answers.empty()) {
                pending.push_back({std::move(onClose), nullptr});
                return;
            }
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            Deliver([onClose = std::move(onClose), answer] {
                if (onClose)
                    onClose(answer);
            });
        }
        // A question whose matter ends goes unanswered: an open one leaves
        // the questions pending, a scripted answer not yet delivered is
        // dropped.
        void AskQuestionWhile(const QObject *matter, const QString &text, QMessageBox::Icon icon,
                              QMessageBox::StandardButton defaultButton, TCloseProc onClose) override
        {
            const auto gone = std::make_shared<bool>(false);
            const bool waits = answers.empty();
            AskQuestion(text, icon, defaultButton,
                        [gone, onClose = std::move(onClose)](QMessageBox::StandardButton answer) {
                            if (!*gone && onClose)
                                onClose(answer);
                        });
            if (waits)
                pending.back().withdrawn = gone;
            QObject::connect(matter, &QObject::destroyed, &life, [this, gone, text] {
                if (std::exchange(*gone, true))
                    return;
                const auto open = std::find_if(pending.begin(), pending.end(),
                                               [&gone](const Pending &p) { return p.withdrawn == gone; });
                if (open == pending.end())
                    return; // answered already
                pending.erase(open);
                withdrawn << text;
            });
        }
        void InputText(const QString &, const QString &prompt, const QString &, TInputCloseProc onClose) override
        {
            inputPrompts << prompt;
            std::pair<bool, QString> answer{false, QString()};
            if (!inputAnswers.empty()) {
                answer = inputAnswers.front();
                inputAnswers.pop_front();
            }
            Deliver([onClose = std::move(onClose), answer] {
                if (onClose)
                    onClose(answer.first, answer.second);
            });
        }
        void ChooseOpenFile(const QString &title, const QString &startFolder, const QString &filter,
                            TChoiceProc closed) override
        {
            AnswerChoiceLater({"file", title, startFolder, filter}, std::move(closed));
        }
        void ChooseFolder(const QString &title, const QString &startFolder, TChoiceProc closed) override
        {
            AnswerChoiceLater({"folder", title, startFolder, {}}, std::move(closed));
        }
        void AnswerChoiceLater(const Choice &choice, TChoiceProc closed)
        {
            choices << choice;
            AnswerLater(std::move(closed), choiceAnswers.isEmpty() ? QString() : choiceAnswers.takeFirst());
        }
    };
    Recorder *fRecorder;
    std::unique_ptr<DialogService> fPrevious;
};

// A fresh temporary folder that is the current directory while it lives.
class TempWorkDir {
public:
    TempWorkDir() : fOld(QDir::currentPath()) { QDir::setCurrent(fDir.path()); }
    ~TempWorkDir() { QDir::setCurrent(fOld); }

    QString Path() const { return fDir.path(); }
    QString File(const QString &name) const { return QDir(fDir.path()).filePath(name); }

private:
    QTemporaryDir fDir;
    QString fOld;
};

// German format settings while it lives.
class GermanFormats {
public:
    GermanFormats() : fOld(FormatSettings::Current()) { FormatSettings::SetCurrent(FormatSettings::German()); }
    explicit GermanFormats(const FormatSettings &fs) : fOld(FormatSettings::Current())
    {
        FormatSettings::SetCurrent(fs);
    }
    ~GermanFormats() { FormatSettings::SetCurrent(fOld); }

private:
    FormatSettings fOld;
};

// The clock stands at the given moment while it lives.
class PinnedClock {
public:
    explicit PinnedClock(TDateTime moment) { Clock::Pin(moment); }
    ~PinnedClock() { Clock::Unpin(); }
};

// The machine's time zone is the given one (a name of the zone database)
// while it lives.
class LocalTimeZone {
public:
    explicit LocalTimeZone(const char *zone)
        : fHad(qEnvironmentVariableIsSet("TZ")), fOld(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalTimeZone()
    {
        if (fHad)
            qputenv("TZ", fOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool fHad;
    QByteArray fOld;
};

// The desktop's opener for the time of a test: a program "xdg-open" first
// in PATH that notes what it was asked to open (and separately what of it
// did not exist then) and ends with the given code (3: it found no program
// for it, as on a machine without a browser or viewer). Without a code there
// is no opener at all, and nothing else is found on PATH either.
class DesktopOpener {
public:
    explicit DesktopOpener(std::optional<int> exitCode) : fOldPath(qgetenv("PATH"))
    {
        if (exitCode) {
            QFile script(fDir.filePath(QStringLiteral("xdg-open")));
            script.open(QIODevice::WriteOnly);
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n"
                                        "[ -e \"$1\" ] || printf '%s\\n' \"$1\" >> '%2'\nexit %3\n")
                             .arg(Log(QStringLiteral("opened.log")), Log(QStringLiteral("missing.log")))
                             .arg(*exitCode)
                             .toUtf8());
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", exitCode ? fDir.path().toLocal8Bit() + ':' + fOldPath : fDir.path().toLocal8Bit());
    }
    ~DesktopOpener() { qputenv("PATH", fOldPath); }

    QStringList Opened() const { return Lines(QStringLiteral("opened.log")); }
    // What was asked for while it did not exist.
    QStringList Missing() const { return Lines(QStringLiteral("missing.log")); }
    void Clear() const
    {
        QFile::remove(Log(QStringLiteral("opened.log")));
        QFile::remove(Log(QStringLiteral("missing.log")));
    }

private:
    QString Log(const QString &name) const { return fDir.filePath(name); }
    QStringList Lines(const QString &name) const
    {
        QFile log(Log(name));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir fDir;
    QByteArray fOldPath;
};

// Runs the event loop until the condition holds or the time is up.
template <class Pred>
bool ProcessEventsUntil(Pred pred, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// Writes the bytes into the file, making its folder; false when that fails.
inline bool WriteTestFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Sets the file's modification time, to the second; false when that fails.
inline bool SetTestFileTime(const QString &path, const QDateTime &moment)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::fromSecsSinceEpoch(moment.toSecsSinceEpoch(), Qt::UTC),
                            QFileDevice::FileModificationTime);
}

// The file's bytes; "<missing>" when it cannot be read, so that a missing
// file never equals an empty one.
inline QByteArray ReadTestFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
