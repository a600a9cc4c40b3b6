#include "DialogService.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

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

} // namespace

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
