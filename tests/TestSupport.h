// Helpers shared by the tests: a dialog service that records messages, a
// temporary working folder, pinned format settings and clock.
#pragma once

#include "DateTimeUtils.h"
#include "DialogService.h"
#include "FormatSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Records every message instead of showing a box; restores the previous
// service when it goes out of scope.
class RecordingDialogs {
public:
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

    const QStringList &Messages() const { return fRecorder->messages; }
    void Clear() { fRecorder->messages.clear(); }

    // --- File and folder choosers answer from a script ---------------------
    // Answers are taken in order and arrive through the event loop, as the
    // real choosers' do; an empty answer, or none left, is a cancel.
    void AnswerChoice(const QString &path) { fRecorder->answers << path; }
    const QList<Choice> &Choices() const { return fRecorder->choices; }

private:
    struct Recorder : DialogService {
        QStringList messages;
        QStringList answers;
        QList<Choice> choices;
        void ShowMessage(const QString &text) override { messages << text; }
        void ShowError(const QString &text) override { messages << text; }
        void ChooseOpenFile(const QString &title, const QString &startFolder, const QString &filter,
                            TChoiceProc closed) override
        {
            Answer({"file", title, startFolder, filter}, std::move(closed));
        }
        void ChooseFolder(const QString &title, const QString &startFolder, TChoiceProc closed) override
        {
            Answer({"folder", title, startFolder, {}}, std::move(closed));
        }
        void Answer(const Choice &choice, TChoiceProc closed)
        {
            choices << choice;
            AnswerLater(std::move(closed), answers.isEmpty() ? QString() : answers.takeFirst());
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

// The file's bytes; "<missing>" when it cannot be read, so that a missing
// file never equals an empty one.
inline QByteArray ReadTestFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
