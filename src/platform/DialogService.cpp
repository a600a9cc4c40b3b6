#include "DialogService.h"

#include "DialogPlacement.h"
#include "FileChooserDialog.h"

#include <QApplication>
#include <QChildEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

constexpr int kToastMs = 3000;
// A long note (a message that names files) stays longer, up to this.
constexpr int kToastMaxMs = 10000;
constexpr int kToastMsPerCharacter = 60;

// The text with a break chance after every "/", "\\" and "_": a file's path
// or a link wraps at its folders and name parts instead of running out of a
// note or box on a narrow screen.
QString WithBreakChances(const QString &text)
{
    QString shown;
    shown.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        shown += c;
        if (c == u'/' || c == u'\\' || c == u'_')
            shown += QChar(0x200B); // zero width space
    }
    return shown;
}

std::unique_ptr<DialogService> &Slot()
{
    static std::unique_ptr<DialogService> service = std::make_unique<MessageBoxDialogService>();
    return service;
}

bool HasWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void WriteStderr(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// The window a dialog belongs to: the active one; else, where none is active
// (a window that the window manager has not activated yet, or offscreen),
// the open modal dialog, else the first visible window (never a popup, a
// drop-down or a tool tip).
QWidget *DialogParent()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            return widget;
    }
    return nullptr;
}

void ShowBox(QMessageBox::Icon icon, const QString &text)
{
    if (!HasWidgets()) {
        WriteStderr(text);
        return;
    }
    QMessageBox box(icon, QCoreApplication::applicationName(), WithBreakChances(text), QMessageBox::Ok,
                    DialogParent());
    KeepOverParentWindow(&box);
    box.exec();
}

// A note over its window's content. It stays above whatever is raised or
// added there while it lasts (a busy overlay, a pick list), which would
// otherwise veil it or draw across it. It watches the application's events
// only as long as it exists.
class TToastNote : public QLabel {
public:
    TToastNote(const QString &text, QWidget *window) : QLabel(text, window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ZOrderChange) {
            // A sibling went on top; when it is a newer note it stays there.
            if (watched != this && watched->parent() == parent() &&
                !dynamic_cast<TToastNote *>(watched))
                raise();
        } else if (event->type() == QEvent::ChildAdded && watched == parent()) {
            if (static_cast<QChildEvent *>(event)->child()->isWidgetType())
                raise();
        }
        return false;
    }
};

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
    auto *dialog = new TFileChooserDialog(DialogParent(), title, startFolder, filter);
    KeepOverParentWindow(dialog);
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
    dialog->FitToScreen();
    // show(), not open(): open() would narrow the modality to the parent.
    dialog->show();
}

// Runs the close procedure later on the main thread, as a dialog would.
void Later(std::function<void()> call)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(call));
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

void DialogService::AskQuestionWhile(const QObject *matter, const QString &text,
                                     QMessageBox::Icon icon,
                                     QMessageBox::StandardButton defaultButton, TCloseProc onClose)
{
    AskQuestion(text, icon, defaultButton,
                [matter = QPointer<const QObject>(matter),
                 onClose = std::move(onClose)](QMessageBox::StandardButton answer) {
                    if (matter && onClose)
                        onClose(answer);
                });
}

DialogService &DialogService::Instance() { return *Slot(); }

std::unique_ptr<DialogService> DialogService::Replace(std::unique_ptr<DialogService> service)
{
    if (!service)
        service = std::make_unique<MessageBoxDialogService>();
    std::swap(Slot(), service);
    return service;
}

// --- message boxes -------------------------------------------------------------

void MessageBoxDialogService::ShowMessage(const QString &text)
{
    ShowBox(QMessageBox::Information, text);
}

void MessageBoxDialogService::ShowError(const QString &text)
{
    ShowBox(QMessageBox::Critical, text);
}

void MessageBoxDialogService::ShowToast(const QString &text)
{
    QWidget *parent = HasWidgets() ? DialogParent() : nullptr;
    if (!parent) {
        WriteStderr(text);
        return;
    }
    // A note near the bottom of the window; it takes no input and deletes
    // itself after a while (owned by the window until then).
    auto *note = new TToastNote(WithBreakChances(text), parent);
    note->setObjectName(QStringLiteral("Toast"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    note->setStyleSheet(QStringLiteral("QLabel#Toast { background: rgba(40,40,40,220); color: white;"
                                       " border-radius: 12px; padding: 12px; font-size: 15px; }"));
    const int width = qMin(parent->width() - 40, 420);
    note->setFixedWidth(qMax(width, 120));
    note->adjustSize();
    note->move((parent->width() - note->width()) / 2, parent->height() - note->height() - 40);
    note->show();
    note->raise();
    const int showMs = std::clamp(int(text.size()) * kToastMsPerCharacter, kToastMs, kToastMaxMs);
    QTimer::singleShot(showMs, note, &QObject::deleteLater);
}

namespace {

// The box of a question, open; it deletes itself when closed.
QMessageBox *OpenQuestionBox(const QString &text, QMessageBox::Icon icon,
                             QMessageBox::StandardButton defaultButton, TCloseProc onClose)
{
    auto *box = new QMessageBox(icon, QCoreApplication::applicationName(), WithBreakChances(text),
                                QMessageBox::Yes | QMessageBox::No, DialogParent());
    KeepOverParentWindow(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setDefaultButton(defaultButton);
    box->setEscapeButton(QMessageBox::No);
    QObject::connect(box, &QMessageBox::finished, box, [onClose = std::move(onClose)](int result) {
        if (onClose)
            onClose(result == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No);
    });
    box->open();
    return box;
}

} // namespace

void MessageBoxDialogService::AskQuestion(const QString &text, QMessageBox::Icon icon,
                                          QMessageBox::StandardButton defaultButton, TCloseProc onClose)
{
    if (!HasWidgets()) {
        StderrDialogService().AskQuestion(text, icon, defaultButton, std::move(onClose));
        return;
    }
    OpenQuestionBox(text, icon, defaultButton, std::move(onClose));
}

void MessageBoxDialogService::AskQuestionWhile(const QObject *matter, const QString &text,
                                               QMessageBox::Icon icon,
                                               QMessageBox::StandardButton defaultButton,
                                               TCloseProc onClose)
{
    if (!HasWidgets()) {
        DialogService::AskQuestionWhile(matter, text, icon, defaultButton, std::move(onClose));
        return;
    }
    // Closing the box answers it: the answer of a box taken back is dropped.
    const auto withdrawn = std::make_shared<bool>(false);
    QMessageBox *box = OpenQuestionBox(
        text, icon, defaultButton,
        [withdrawn, onClose = std::move(onClose)](QMessageBox::StandardButton answer) {
            if (!*withdrawn && onClose)
                onClose(answer);
        });
    QObject::connect(matter, &QObject::destroyed, box, [box, withdrawn] {
        *withdrawn = true;
        box->close();
    });
}

void MessageBoxDialogService::InputText(const QString &caption, const QString &prompt, const QString &value,
                                        TInputCloseProc onClose)
{
    if (!HasWidgets()) {
        StderrDialogService().InputText(caption, prompt, value, std::move(onClose));
        return;
    }
    auto *dialog = new QInputDialog(DialogParent());
    KeepOverParentWindow(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(caption);
    dialog->setLabelText(prompt);
    dialog->setTextValue(value);
    QObject::connect(dialog, &QInputDialog::finished, dialog,
                     [dialog, onClose = std::move(onClose)](int result) {
                         if (onClose)
                             onClose(result == QDialog::Accepted, dialog->textValue());
                     });
    dialog->open();
    // The text is offered to be added to: the dialog selects it all when it
    // shows, and the first key typed (easily missed on a touch keyboard)
    // would wipe it. The cursor stands at its end instead, nothing selected.
    if (auto *edit = dialog->findChild<QLineEdit *>()) {
        edit->deselect();
        edit->end(false);
    }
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

// --- stderr --------------------------------------------------------------------

void StderrDialogService::ShowMessage(const QString &text) { WriteStderr(text); }

void StderrDialogService::ShowError(const QString &text) { WriteStderr(text); }

void StderrDialogService::ShowToast(const QString &text) { WriteStderr(text); }

void StderrDialogService::AskQuestion(const QString &text, QMessageBox::Icon, QMessageBox::StandardButton defaultButton,
                                      TCloseProc onClose)
{
    WriteStderr(text);
    if (onClose)
        Later([defaultButton, onClose = std::move(onClose)] { onClose(defaultButton); });
}

void StderrDialogService::InputText(const QString &, const QString &prompt, const QString &, TInputCloseProc onClose)
{
    WriteStderr(prompt);
    if (onClose)
        Later([onClose = std::move(onClose)] { onClose(false, QString()); });
}
