#include "DialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace {

std::unique_ptr<DialogService> &Slot()
{
    static std::unique_ptr<DialogService> service = std::make_unique<MessageBoxDialogService>();
    return service;
}

bool HasWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void ShowBox(QMessageBox::Icon icon, const QString &text)
{
    if (!HasWidgets()) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

// Runs a chooser's close procedure; its exception stops at the event loop.
void RunChoiceProc(const DialogService::TChoiceProc &closed, const QString &path)
{
    try {
        closed(path);
    } catch (const std::exception &e) {
        DialogService::Instance().ShowError(QString::fromUtf8(e.what()));
    }
}

// An application-modal file dialog that deletes itself when closed and
// hands its answer (empty when cancelled) to `closed`.
void OpenFileDialog(QFileDialog::FileMode mode, const QString &title, const QString &startFolder,
                    const QString &filter, DialogService::TChoiceProc closed)
{
    if (!HasWidgets()) {
        DialogService::AnswerLater(std::move(closed), QString());
        return;
    }
    auto *dialog = new QFileDialog(QApplication::activeWindow(), title, startFolder, filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    // Either signal ends the dialog, so the procedure runs once.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [closed](const QString &path) { RunChoiceProc(closed, path); });
    QObject::connect(dialog, &QDialog::rejected, dialog, [closed] { RunChoiceProc(closed, QString()); });
    // show(), not open(): open() would narrow the modality to the parent.
    dialog->show();
}

} // namespace

void DialogService::ChooseOpenFile(const QString &, const QString &, const QString &, TChoiceProc closed)
{
    AnswerLater(std::move(closed), QString());
}

void DialogService::ChooseFolder(const QString &, const QString &, TChoiceProc closed)
{
    AnswerLater(std::move(closed), QString());
}

void DialogService::AnswerLater(TChoiceProc closed, const QString &path)
{
    auto answer = [closed = std::move(closed), path] { RunChoiceProc(closed, path); };
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(answer), Qt::QueuedConnection);
    else
        answer();
}

DialogService &DialogService::Instance() { return *Slot(); }

std::unique_ptr<DialogService> DialogService::Replace(std::unique_ptr<DialogService> service)
{
    if (!service)
        service = std::make_unique<MessageBoxDialogService>();
    std::swap(Slot(), service);
    return service;
}

void MessageBoxDialogService::ShowMessage(const QString &text)
{
    ShowBox(QMessageBox::Information, text);
}

void MessageBoxDialogService::ShowError(const QString &text)
{
    ShowBox(QMessageBox::Critical, text);
}

void MessageBoxDialogService::ChooseOpenFile(const QString &title, const QString &startFolder,
                                             const QString &filter, TChoiceProc closed)
{
    OpenFileDialog(QFileDialog::ExistingFile, title, startFolder, filter, std::move(closed));
}

void MessageBoxDialogService::ChooseFolder(const QString &title, const QString &startFolder,
                                           TChoiceProc closed)
{
    OpenFileDialog(QFileDialog::Directory, title, startFolder, QString(), std::move(closed));
}
