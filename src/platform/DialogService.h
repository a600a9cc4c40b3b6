// The one place that shows message boxes. Replaceable, so that tests can
// record messages instead of showing boxes. Used on the main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class DialogService {
public:
    virtual ~DialogService() = default;

    // A message with an OK button; returns when it has been closed.
    virtual void ShowMessage(const QString &text) = 0;
    // An error message with an OK button; returns when it has been closed.
    virtual void ShowError(const QString &text) = 0;

    // --- File and folder choosers -----------------------------------------
    // Non-blocking: the chooser opens and the call returns at once. Later, on
    // the main thread, `closed` gets the chosen path, or an empty text when
    // the choice was cancelled. It runs at most once (not at all when the
    // chooser is destroyed unanswered); an exception it throws is shown as an
    // error. The procedure should hold values or guarded pointers only.
    // The base answers every choice as cancelled: a service without windows.
    using TChoiceProc = std::function<void(const QString &path)>;
    // An existing file; `filter` in the form "Language (*.txt)".
    virtual void ChooseOpenFile(const QString &title, const QString &startFolder,
                                const QString &filter, TChoiceProc closed);
    // An existing folder.
    virtual void ChooseFolder(const QString &title, const QString &startFolder, TChoiceProc closed);
    // Hands the answer to `closed` through the event loop, guarded: what
    // every chooser without a window of its own uses.
    static void AnswerLater(TChoiceProc closed, const QString &path);
    // ------------------------------------------------------------------------

    static DialogService &Instance();
    // Installs a replacement and returns the one it replaces; nullptr
    // restores the message boxes.
    static std::unique_ptr<DialogService> Replace(std::unique_ptr<DialogService> service);
};

// The real boxes: a modal QMessageBox, or stderr when there is no GUI.
class MessageBoxDialogService : public DialogService {
public:
    void ShowMessage(const QString &text) override;
    void ShowError(const QString &text) override;

    // --- File and folder choosers: application-modal file dialogs ----------
    void ChooseOpenFile(const QString &title, const QString &startFolder, const QString &filter,
                        TChoiceProc closed) override;
    void ChooseFolder(const QString &title, const QString &startFolder, TChoiceProc closed) override;
    // ------------------------------------------------------------------------
};
