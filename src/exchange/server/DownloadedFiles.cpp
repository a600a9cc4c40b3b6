#include "DownloadedFiles.h"

#include "ServerRecord.h"

#include "FileUtils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <exception>

namespace {

const QString kRecordFile = QStringLiteral("files.json");
const QString kJournalFile = QStringLiteral("files.log");
const QString kPartialFolder = QStringLiteral("partial");

const QString kName = QStringLiteral("name");
const QString kSize = QStringLiteral("size");
const QString kSha256 = QStringLiteral("sha256");

// Empty when the file cannot be read.
QString Sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file) ||
        file.error() != QFileDevice::NoError)
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool IsInFolder(const QString &filePath, const QString &folder)
{
    return QDir::cleanPath(QFileInfo(filePath).absolutePath()) ==
           QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QJsonObject NoteToJson(const TDownloadedFiles::TNote &note)
{
    QJsonObject json = note.origin.ToJson();
    json.insert(kName, note.fileName);
    json.insert(kSize, double(note.size));
    json.insert(kSha256, note.sha256);
    return json;
}

} // namespace

TDownloadedFiles::TDownloadedFiles(const QString &importPath) : fImportPath(importPath)
{
    if (fImportPath.isEmpty())
        return;
    const QString folder = RecordFolder(fImportPath);
    for (const QJsonValue &note : ReadServerRecord(PathInFolder(folder, kRecordFile)))
        Take(note.toObject());
    // The journal's notes came later. A line a kill cut short reads as none;
    // its file never got its name.
    QFile journal(PathInFolder(folder, kJournalFile));
    if (journal.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : journal.readAll().split('\n'))
            Take(QJsonDocument::fromJson(line).object());
    }
}

TDownloadedFiles::~TDownloadedFiles() = default;

void TDownloadedFiles::Take(const QJsonObject &json)
{
    const QString name = json.value(kName).toString();
    if (name.isEmpty())
        return;
    fNotes.insert(name, TNote{name, RecordWholeNumber(json.value(kSize)), json.value(kSha256).toString(),
                              TServerFileId::FromJson(json)});
}

QString TDownloadedFiles::RecordFolder(const QString &importPath)
{
    return ServerRecordFolder(importPath);
}

std::optional<TServerFileId> TDownloadedFiles::Find(const QString &filePath) const
{
    if (fImportPath.isEmpty() || !IsInFolder(filePath, fImportPath))
        return std::nullopt;
    const QFileInfo file(filePath);
    const auto note = fNotes.constFind(file.fileName());
    if (note == fNotes.cend() || note->size != file.size() || note->sha256 != Sha256Of(filePath))
        return std::nullopt;
    return note->origin;
}

bool TDownloadedFiles::Contains(const QString &filePath) const
{
    return Find(filePath).has_value();
}

std::vector<TDownloadedFiles::TWaiting> TDownloadedFiles::Tidy()
{
    if (fImportPath.isEmpty())
        return {};
    const QString folder = RecordFolder(fImportPath);
    QDir(PathInFolder(folder, kPartialFolder)).removeRecursively();
    // One listing for all notes: a question per note would make the first
    // download after many cost as many questions each.
    QHash<QString, QFileInfo> files;
    for (const QFileInfo &file :
         QDir(fImportPath).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(file.fileName(), file);
    const qsizetype before = fNotes.size();
    fNotes.removeIf([&files](const QHash<QString, TNote>::iterator &note) {
        const auto file = files.constFind(note.key());
        return file == files.cend() || file->size() != note->size;
    });
    std::vector<TWaiting> waiting;
    for (const TNote &note : std::as_const(fNotes))
        waiting.push_back({note.origin, note.fileName, note.size,
                           files.value(note.fileName).lastModified().toSecsSinceEpoch()});
    const QString journal = PathInFolder(folder, kJournalFile);
    if (fNotes.size() == before && !QFile::exists(journal))
        return waiting;
    QJsonArray notes;
    for (const TNote &note : std::as_const(fNotes))
        notes.append(NoteToJson(note));
    // The journal goes only once its notes are in the record.
    if (WriteServerRecord(PathInFolder(folder, kRecordFile), notes))
        QFile::remove(journal);
    return waiting;
}

QString TDownloadedFiles::NewPartialFile()
{
    const QString folder = PathInFolder(RecordFolder(fImportPath), kPartialFolder);
    QDir().mkpath(folder);
    return PathInFolder(folder, QString::number(++fPartials) + QStringLiteral(".download"));
}

bool TDownloadedFiles::Append(const TNote &note)
{
    if (!fJournal.isOpen()) {
        const QString folder = RecordFolder(fImportPath);
        QDir().mkpath(folder);
        fJournal.setFileName(PathInFolder(folder, kJournalFile));
        // Unbuffered: each note is with the system before its file gets its
        // name, and a killed process loses none.
        if (!fJournal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
    }
    const QByteArray line = QJsonDocument(NoteToJson(note)).toJson(QJsonDocument::Compact) + '\n';
    const qint64 end = fJournal.size();
    if (fJournal.write(line) == line.size())
        return true;
    // A full disk may have taken part of the line: it would spoil the next
    // note appended to it.
    fJournal.resize(end);
    return false;
}

QString TDownloadedFiles::Place(const QString &partial, const QString &wishedName,
                                const TServerFileId &origin)
{
    TNote note{QString(), QFileInfo(partial).size(), Sha256Of(partial), origin};
    note.origin.size = note.size;
    for (;;) {
        const QString target = fFreeNames.Next(PathInFolder(fImportPath, wishedName));
        note.fileName = QFileInfo(target).fileName();
        // Noted before it has the name: a kill in between leaves a note
        // without its file, never a download that looks like the user's.
        const bool noted = !note.sha256.isEmpty() && Append(note);
        QString error;
        switch (RenameWithoutReplacing(partial, target, error)) {
        case TRenameOutcome::Renamed:
            if (noted)
                fNotes.insert(note.fileName, note);
            return note.fileName;
        case TRenameOutcome::TargetExists:
            continue; // appeared since the name was found free
        case TRenameOutcome::Failed:
            QFile::remove(partial);
            RaiseFileError(target, error);
        }
    }
}
