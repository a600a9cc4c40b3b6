// The one place that shows message boxes, toasts, questions and text input.
// Replaceable, so that tests can record messages and answer questions from a
// script, and batch runs can write to stderr. Used on the main thread only.
//
// Questions and text input never block: the answer arrives later, on the
// main thread, through a close procedure. Close procedures capture ids by
// value, never indexes or raw pointers to things that may be gone by then.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

// The answer of a question: the button that closed it (Yes or No).
using TCloseProc = std::function<void(QMessageBox::StandardButton result)>;
// The answer of a text input: accepted (OK) and the text entered.
using TInputCloseProc = std::function<void(bool accepted, const QString &value)>;

class DialogService {
public:
    virtual ~DialogService() = default;

    // A message with an OK button; returns when it has been closed.
    virtual void ShowMessage(const QString &text) = 0;
    // An error message with an OK button; returns when it has been closed.
    virtual void ShowError(const QString &text) = 0;
    // A short note that goes away by itself; returns at once.
    virtual void ShowToast(const QString &text) = 0;
    // A question with Yes and No; returns at once, `onClose` gets the answer.
    virtual void AskQuestion(const QString &text, QMessageBox::Icon icon,
                             QMessageBox::StandardButton defaultButton, TCloseProc onClose) = 0;
    // A question about a matter that may end before it is answered (a run
    // that finishes by itself): while `matter` lives it is a question as
    // above; once `matter` is destroyed it goes away unanswered, and
    // `onClose` is not called. The base asks as above and drops a late
    // answer.
    virtual void AskQuestionWhile(const QObject *matter, const QString &text, QMessageBox::Icon icon,
                                  QMessageBox::StandardButton defaultButton, TCloseProc onClose);
    // One line of text; returns at once, `onClose` gets the outcome.
    virtual void InputText(const QString &caption, const QString &prompt, const QString &value,
                           TInputCloseProc onClose) = 0;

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

// The real boxes: window-modal dialogs opened with open(), a fading note for
// the toast; stderr when there is no widget application.
class MessageBoxDialogService : public DialogService {
public:
    void ShowMessage(const QString &text) override;
    void ShowError(const QString &text) override;
    void ShowToast(const QString &text) override;
    void AskQuestion(const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton,
                     TCloseProc onClose) override;
    void AskQuestionWhile(const QObject *matter, const QString &text, QMessageBox::Icon icon,
                          QMessageBox::StandardButton defaultButton, TCloseProc onClose) override;
    void InputText(const QString &caption, const QString &prompt, const QString &value,
                   TInputCloseProc onClose) override;

    // --- File and folder choosers: application-modal file dialogs ----------
    void ChooseOpenFile(const QString &title, const QString &startFolder, const QString &filter,
                        TChoiceProc closed) override;
    void ChooseFolder(const QString &title, const QString &startFolder, TChoiceProc closed) override;
    // ------------------------------------------------------------------------
};

// For runs without a window (batch modes): every text goes to stderr; a
// question takes its default button, a text input and a choice are
// cancelled.
class StderrDialogService : public DialogService {
public:
    void ShowMessage(const QString &text) override;
    void ShowError(const QString &text) override;
    void ShowToast(const QString &text) override;
    void AskQuestion(const QString &text, QMessageBox::Icon icon, QMessageBox::StandardButton defaultButton,
                     TCloseProc onClose) override;
    void InputText(const QString &caption, const QString &prompt, const QString &value,
                   TInputCloseProc onClose) override;
};
