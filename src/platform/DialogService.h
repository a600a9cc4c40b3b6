// The one place that shows message boxes. Replaceable, so that tests can
// record messages instead of showing boxes. Used on the main thread only.
#pragma once

#include <QString>

#include <memory>

class DialogService {
public:
    virtual ~DialogService() = default;

    // A message with an OK button; returns when it has been closed.
    virtual void ShowMessage(const QString &text) = 0;
    // An error message with an OK button; returns when it has been closed.
    virtual void ShowError(const QString &text) = 0;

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
};
