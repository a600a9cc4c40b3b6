// Helpers the benchmarks of the main window share: messages that never
// block, pumping the event loop, and the command line of a benchmark that
// makes its data in a new scratch folder.
#pragma once

#include "BenchSupport.h"

#include "DialogService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace bench {

// Messages go to standard error: a modal box would stop the measurement.
class QuietDialogs : public DialogService {
public:
    QStringList messages;
    void ShowMessage(const QString &text) override { Note(text); }
    void ShowError(const QString &text) override { Note(text); }
    void ShowToast(const QString &text) override { Note(text); }
    void AskQuestion(const QString &text, QMessageBox::Icon, QMessageBox::StandardButton, TCloseProc) override
    {
        Note(text);
    }
    void InputText(const QString &, const QString &prompt, const QString &, TInputCloseProc) override { Note(prompt); }

private:
    void Note(const QString &text)
    {
        messages << text;
        std::fprintf(stderr, "  [%s]\n", qPrintable(text));
    }
};

inline void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The program's arguments "[--entries N] [--runs N] <scratch-folder>"; the
// folder as an absolute path.
struct ScratchArgs {
    int entries = 0;
    int runs = 3;
    QString folder;
};

// False, after the usage line on standard error, for a line that does not
// fit; the defaults stay for what it leaves out.
inline bool ParseScratchArgs(QStringList args, ScratchArgs &parsed)
{
    const QString program = QFileInfo(args.takeFirst()).fileName();
    const auto usage = [&program] {
        std::fprintf(stderr, "usage: %s [--entries N] [--runs N] <scratch-folder>\n", qPrintable(program));
        return false;
    };
    while (args.size() > 1) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--entries") && !args.isEmpty())
            parsed.entries = args.takeFirst().toInt();
        else if (option == QLatin1String("--runs") && !args.isEmpty())
            parsed.runs = args.takeFirst().toInt();
        else
            return usage();
    }
    if (args.size() != 1 || parsed.entries <= 0 || parsed.runs <= 0)
        return usage();
    parsed.folder = QFileInfo(args.first()).absoluteFilePath();
    return true;
}

// The scratch folder, made anew: one left by an earlier call is refused.
inline void MakeScratchFolder(const QString &folder)
{
    if (QFileInfo::exists(folder))
        Fail(folder + QStringLiteral(" exists already"));
    if (!QDir().mkpath(folder))
        Fail(QStringLiteral("cannot make ") + folder);
}

} // namespace bench
