/*
 * Writes files through the whole-file writer and turns its failures into readable messages. The
 * folder copy reads the source completely, then writes it under its own name through the same
 * path; the interactive variant gets the folder from the dialog service asynchronously.
 */
#include "FilewriterLib.h"

#include "DialogService.h"
#include "WholeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The user's documents folder; the home folder on a desktop without one.
QString StartFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents location may be reported without existing on disk; the home folder is used then.
    return QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

bool WriteWholeFile(const QString &fileName, const QByteArray &data, QString &error)
{
    QString reason;
    if (TWholeFileWriter::Write(fileName, data, reason))
        return true;
    // The writer's reason is kept, and the path gets the platform's separators, so the message
    // names the file as the user knows it.
    error = QStringLiteral("Could not write \"%1\": %2")
                .arg(QDir::toNativeSeparators(fileName), reason);
    return false;
}

bool CopyFileIntoFolder(const QString &fileName, const QString &folder, QString &error)
{
    // Read whole first: the target may be the source itself.
    QFile source(fileName);
    if (!source.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Could not read \"%1\": %2")
                    .arg(QDir::toNativeSeparators(fileName), source.errorString());
        return false;
    }
    const QByteArray data = source.readAll();
    source.close();
    // For example, "/data/log.txt" into "/backup" is written as "/backup/log.txt".
    return WriteWholeFile(QDir(folder).filePath(QFileInfo(fileName).fileName()), data, error);
}

void CopyFileToFolder(const QString &title, const QString &fileName, std::function<void()> done)
{
    DialogService::Instance().ChooseFolder(
        title, StartFolder(), [fileName, done = std::move(done)](const QString &folder) {
            QString error;
            // An empty folder means the choice was cancelled: nothing is copied, but done still
            // runs.
            if (!folder.isEmpty() && !CopyFileIntoFolder(fileName, folder, error)) {
                DialogService::Instance().ShowError(error);
                // Returning here skips done after a failed copy.
                return;
            }
            if (done)
                done();
        });
}
