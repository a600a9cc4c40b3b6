/*
 * Drives one server session through a transport made for FTPS or SFTP, and turns the transport's
 * EFtpError failures into the manager's last error, shown as a toast unless silent. Listing
 * empties and refills the file list, the folder list and an index by exact name into the file
 * list; downloads use that index for the time the transfer does not give. A download goes through
 * a whole-file writer bounded by the room on the local disk, gives the copy the server's time and
 * leaves flags that tell why it failed. Every server call goes through Transport(), which throws
 * when the client could not be set up.
 */
#include "FtpLib.h"

#include "FtpTransport.h"
#include "FtpsTransport.h"
#include "SftpTransport.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "WholeFileWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <vector>

namespace {

// How many bytes a download into the folder may take, and why no more.
struct TDownloadRoom {
    // At most this many bytes may come; zero or less lets none come.
    qint64 bytes;
    // True when the free space, less the part that must stay free, is below the file bound, so the
    // refusal names the disk rather than the bound.
    bool limitedByDisk;
};

// The room is the smaller of the file bound and the free space less the reserve, and never below
// zero; a free space the storage cannot tell (negative) leaves the file bound. Example: 500 MB
// free, 100 MB reserve and a 1 GB bound give 400 MB, limited by disk; 5 GB free gives 1 GB, not
// limited by disk.
TDownloadRoom DownloadRoom(const QString &folder)
{
    const TDownloadBounds bounds = DownloadBounds();
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    if (available >= 0 && available - bounds.keepFreeBytes < bounds.maxFileBytes)
        return {std::max<qint64>(0, available - bounds.keepFreeBytes), true};
    return {bounds.maxFileBytes, false};
}

// Names whichever limit set the room, the disk's reserve or the file bound, after the file's name.
QString RefusedDownloadText(const QString &fileName, const TDownloadRoom &room)
{
    const TDownloadBounds bounds = DownloadBounds();
    const QString why =
        room.limitedByDisk
            ? TranslateStr(QStringLiteral("Zu wenig freier Speicherplatz: es müssen %1 frei "
                                          "bleiben, die Datei wurde nicht geladen."))
                  .arg(DataSizeText(bounds.keepFreeBytes))
            : TranslateStr(QStringLiteral("Die Datei ist größer als %1 und wurde nicht geladen."))
                  .arg(DataSizeText(bounds.maxFileBytes));
    return fileName + QStringLiteral(": ") + why;
}

} // namespace

// The trimmed text must be a decimal number from 1 to 65535; "0", "70000" or "x" all give the
// default.
int FtpPortFromText(const QString &Port, bool UseFTPS)
{
    bool ok = false;
    const int port = Port.trimmed().toInt(&ok);
    return ok && port > 0 && port <= 65535 ? port : (UseFTPS ? 21 : 22);
}

// --- lists ---------------------------------------------------------------------

void TListOfFtpDirData::MakeCopyFrom(const TListOfFtpDirData &other)
{
    // Copies are taken before anything is appended, so the list can copy from itself without
    // growing while it is walked.
    std::vector<TFtpDirData> copies;
    for (const auto &item : other)
        copies.push_back(*item);
    for (const TFtpDirData &copy : copies)
        Add(std::make_unique<TFtpDirData>(copy));
}

// --- the manager -----------------------------------------------------------------

TFtpManager::TFtpManager(bool UseFTPS, const QString &HostName, const QString &UserName,
                         const QString &Password, const QString &Port, const QString &FtpDir)
    : fUseFTPS(UseFTPS), fPort(FtpPortFromText(Port, UseFTPS)), fAktDir(FtpDir)
{
    // A failure to set up leaves fTransport empty and keeps its text in fSetupError, which Connect
    // reports again; failures of type EFtpError or std::exception are not thrown out of the
    // constructor. Only SFTP gets the configured folder at setup.
    try {
        // The host goes into URLs and commands.
        RefuseLineBreaks(HostName);
        fTransport = UseFTPS ? MakeFtpsTransport(HostName, UserName, Password, fPort)
                             : MakeSftpTransport(HostName, UserName, Password, fPort, FtpDir);
    } catch (const EFtpError &e) {
        fSetupError =
            TranslateStr(QStringLiteral("Fehler Create FTPS Client:")) + u' ' + FtpErrorText(e);
        SetErrorMessage(fSetupError);
    } catch (const std::exception &e) {
        fSetupError = TranslateStr(QStringLiteral("Fehler Create FTPS Client:")) + u' ' +
                      QString::fromUtf8(e.what());
        SetErrorMessage(fSetupError);
    }
}

TFtpManager::~TFtpManager()
{
    // Closes only an open session; a client that failed to set up has none.
    if (isConnected())
        fTransport->Close();
}

TFtpTransport &TFtpManager::Transport() const
{
    if (!fTransport) // setting up the client failed
        throw NotConnected();
    return *fTransport;
}

bool TFtpManager::isConnected() const
{
    return fTransport && fTransport->IsOpen();
}

QString TFtpManager::AktDir() const
{
    return WithSlash(fAktDir);
}

void TFtpManager::SetTrustFolder(const QString &folder)
{
    fTrustFolder = folder;
}

QString TFtpManager::KnownHostsFile() const
{
    // A store is made from the folder on each call; none is kept.
    return TFtpTrustStore(fTrustFolder).KnownHostsFile();
}

QString TFtpManager::CertificatePinsFile() const
{
    return TFtpTrustStore(fTrustFolder).CertificatePinsFile();
}

void TFtpManager::SetTransferObserver(TTransferObserver observer)
{
    // Without a client the observer is dropped.
    if (fTransport)
        fTransport->SetObserver(std::move(observer));
}

void TFtpManager::SetCancel(TFtpCancelToken cancel)
{
    // Without a client the token is dropped.
    if (fTransport)
        fTransport->SetCancel(std::move(cancel));
}

void TFtpManager::SetSFTP_KeyboardInteractive(const QString &PasswordPrompt)
{
    // FTPS has no keyboard-interactive login, so the prompt is ignored there.
    if (!fUseFTPS && fTransport)
        fTransport->SetKeyboardInteractive(PasswordPrompt);
}

void TFtpManager::SetErrorMessage(const QString &text)
{
    fLastError = text;
    // Every message also becomes the last error, so a silent run reads it through LastError
    // instead of a toast.
    if (!fSilentMode)
        ShowMessageToast(text, false);
}

void TFtpManager::RecordFailure(const QString &prefix, const EFtpError &error,
                                const QString &subject)
{
    // The SFTP layer's own error, when it was the layer that failed.
    const EFtpError::Kind kind = error.ErrorKind();
    // Local files, the download bound, program errors and a cancel arise outside the SFTP layer
    // and have no layer message; for other kinds SFTP shows that message first. The prefixed text
    // shown second is what stays in LastError.
    if (!fUseFTPS && kind != EFtpError::Kind::Local && kind != EFtpError::Kind::TooLarge &&
        kind != EFtpError::Kind::Program && kind != EFtpError::Kind::Cancelled)
        SetErrorMessage(TranslateStr(QStringLiteral("Client Error:")) + u' ' + error.Message());
    const QString about = subject.isEmpty() ? QString() : subject + QStringLiteral(": ");
    SetErrorMessage(TranslateStr(prefix) + u' ' + about + FtpErrorText(error));
}

bool TFtpManager::Connect(bool readRootDir)
{
    // Cleared first: success is judged only by whether this call set a message.
    fLastError.clear();
    if (!fTransport) {
        // The client could not be set up: that is the cause, not the missing
        // connection.
        SetErrorMessage(fSetupError);
        return false;
    }
    try {
        Transport().SetTrustStore(TFtpTrustStore(fTrustFolder));
        // The folder the transport opens in becomes the current folder.
        fAktDir = Transport().Open();
        if (!Transport().IsOpen())
            return false;
        // A failing first listing throws into the handlers below, so Connect then returns false.
        if (readRootDir)
            OpenDir(QString());
    } catch (const EFtpError &e) {
        SetErrorMessage(FtpErrorText(e));
    } catch (const std::exception &e) {
        SetErrorMessage(QString::fromUtf8(e.what()));
    }
    return fLastError.isEmpty();
}

void TFtpManager::Disconnect()
{
    if (fTransport)
        fTransport->Close();
}

void TFtpManager::OpenDir(const QString &DirName)
{
    // The lists and the index are emptied before the server is asked, so a failing listing leaves
    // them empty rather than stale.
    fLastError.clear();
    fFileList.Clear();
    fListedByName.clear();
    fDirList.Clear();
    const QString folder = Transport().EnterFolder(fAktDir, DirName);
    // Set before listing, so that when ListInto throws, fAktDir already matches the folder the
    // FTPS server is in; SFTP keeps the old folder in that case.
    if (fUseFTPS)
        fAktDir = folder; // the server is in the new folder already
    ListInto(folder);
    fAktDir = folder;
}

void TFtpManager::ListWithHidden()
{
    fLastError.clear();
    fFileList.Clear();
    fListedByName.clear();
    fDirList.Clear();
    ListInto(fAktDir, true);
}

void TFtpManager::ListInto(const QString &folder, bool withHidden)
{
    const QList<TListedEntry> entries =
        withHidden ? Transport().ListWithHidden(folder) : Transport().List(folder);
    // Folders go to fDirList and files to fFileList; the index keeps the first file listed under
    // each exact name.
    for (const TListedEntry &entry : entries) {
        if (entry.isDir)
            fDirList.Add(
                std::make_unique<TFtpDirData>(TFtpDirData{folder, entry.name, entry.modified}));
        else {
            const TFtpFileData *file = fFileList.Add(std::make_unique<TFtpFileData>(
                TFtpFileData{folder, entry.name, entry.modified, entry.size, entry.modifiedSecs,
                             entry.timePrecisionSecs}));
            if (!fListedByName.contains(entry.name))
                fListedByName.insert(entry.name, file);
        }
    }
}

bool TFtpManager::DirExists(const QString &dirName) const
{
    // Example: "a/b/2024" and "2024" both test "2024"; a name without "/" is taken whole, since
    // lastIndexOf gives -1.
    const QString last = dirName.mid(dirName.lastIndexOf(u'/') + 1);
    return std::any_of(
        fDirList.begin(), fDirList.end(),
        [&](const std::unique_ptr<TFtpDirData> &dir) { return dir->Dirname == last; });
}

QString TFtpManager::ServerPath(const QString &name) const
{
    // Example: "/in/x.zip" stays as it is; "x.zip" in folder "/out" becomes "/out/x.zip".
    return name.startsWith(u'/') ? name : AktDir() + name;
}

void TFtpManager::CreateDir(const QString &dirname)
{
    // Only the last listing is checked; a folder that exists but is not in it is asked for anyway.
    if (DirExists(dirname))
        return;
    try {
        Transport().MakeDir(AktDir() + dirname);
    } catch (const EFtpError &e) {
        RecordFailure(TRANSLATABLE(QStringLiteral("Verzeichnis konnte nicht erstellt werden:")), e);
    }
}

void TFtpManager::DelFile(const QString &filename)
{
    try {
        Transport().Delete(ServerPath(filename));
    } catch (const EFtpError &e) {
        RecordFailure(TRANSLATABLE(QStringLiteral("Fehler beim Löschen:")), e);
    }
}

void TFtpManager::RenameFile(const QString &oldFileName, const QString &newFileName)
{
    try {
        Transport().Rename(ServerPath(oldFileName), ServerPath(newFileName));
    } catch (const EFtpError &e) {
        RecordFailure(TRANSLATABLE(QStringLiteral("Fehler Rename File:")), e);
    }
}

TFtpFileData *TFtpManager::GetFileData(const QString &searchFileName) const
{
    // A linear scan regardless of case, unlike the exact-name index that downloads use.
    for (const auto &file : fFileList) {
        if (file->Filename.compare(searchFileName, Qt::CaseInsensitive) == 0)
            return file.get();
    }
    return nullptr;
}

qint64 TFtpManager::ExactModifiedSecs(const TFtpFileData &file)
{
    // A listed time with one-second precision is taken as it is; minute or day precision asks the
    // server. Example: a Unix line "Mar 05 10:22" has precision 60, so the server is asked.
    if (file.TimePrecisionSecs <= 1 && file.ModifiedSecs >= 0)
        return file.ModifiedSecs;
    try {
        return Transport().ModifiedTime(WithSlash(file.Path) + file.Filename);
    } catch (const EFtpError &e) {
        // Only network errors go up, since every later question would wait as long; any other
        // failure gives -1.
        if (e.IsNetworkError())
            throw;
        return -1;
    }
}

bool TFtpManager::UploadFileStream(const QString &aFile)
{
    fLastError.clear();
    try {
        // Opened here so that a local failure is a Local error, which RecordFailure reports
        // without a layer message.
        QFile source(aFile);
        if (!source.open(QIODevice::ReadOnly))
            throw EFtpError(aFile + QStringLiteral(": ") + source.errorString(),
                            EFtpError::Kind::Local);
        const QFileInfo info(aFile);
        Transport().Upload(source, AktDir(), info.fileName(), info.lastModified());
        return true;
    } catch (const EFtpError &e) {
        RecordFailure(TRANSLATABLE(QStringLiteral("Fehler beim Upload:")), e);
        return false;
    }
}

bool TFtpManager::DownloadFile(const QString &sourceFilename, const QString &destinationFile,
                               bool deleteAfterDownload)
{
    // All download flags are reset first, so they tell about this call only.
    fLastError.clear();
    fDownloadRefused = false;
    fDownloadLostServer = false;
    fDownloadNoAnswer = false;
    fDownloadExactSecs = -1;
    try {
        const QString serverPath = AktDir() + sourceFilename;
        // The local file is replaced only by a complete download; a refused
        // or broken one leaves nothing behind.
        TWholeFileWriter target(destinationFile);
        if (!target.Open())
            throw EFtpError(destinationFile + QStringLiteral(": ") + target.errorString(),
                            EFtpError::Kind::Local);
        // The room is measured in the target's folder, where the bytes land.
        const TDownloadRoom room = DownloadRoom(QFileInfo(destinationFile).absolutePath());
        qint64 modified = -1;
        try {
            if (room.bytes <= 0) // not a byte may come
                throw EFtpError(serverPath, EFtpError::Kind::TooLarge);
            // A TooLarge from the transport or from the check above becomes the refusal text;
            // other errors go to the outer handler unchanged.
            modified = Transport().Download(serverPath, target, room.bytes);
        } catch (const EFtpError &e) {
            if (e.ErrorKind() != EFtpError::Kind::TooLarge)
                throw;
            fDownloadRefused = true;
            throw EFtpError(RefusedDownloadText(sourceFilename, room), EFtpError::Kind::TooLarge);
        }
        // Only a committed writer replaces the local file; a failure here is a local one.
        if (!target.Commit())
            throw EFtpError(destinationFile + QStringLiteral(": ") + target.errorString(),
                            EFtpError::Kind::Local);
        // A server that does not tell the time at the download told it in the
        // listing: the copy must carry the server's time, never the local one,
        // for the file to be known again. The transfer's time is exact, the
        // listing's only where it gives seconds.
        qint64 exact = modified;
        // Example: the transfer gives no time (-1) and the listing gave minute precision: the copy
        // gets the listed time, but LastDownloadExactSecs stays -1. A name missing from the index
        // gives nullptr and changes nothing.
        if (const TFtpFileData *listed =
                modified < 0 ? fListedByName.value(sourceFilename) : nullptr) {
            modified = listed->ModifiedSecs;
            if (listed->TimePrecisionSecs <= 1)
                exact = modified;
        }
        // With no time from either source the copy keeps the time it was written.
        if (modified >= 0) {
            QFile local(destinationFile);
            if (!local.open(QIODevice::ReadOnly) ||
                !local.setFileTime(QDateTime::fromSecsSinceEpoch(modified, Qt::UTC),
                                   QFileDevice::FileModificationTime))
                throw EFtpError(destinationFile + QStringLiteral(": ") + local.errorString(),
                                EFtpError::Kind::Local);
        }
        // The server file is deleted only after the copy is committed and timed, so a failed
        // download here never removes it.
        if (deleteAfterDownload)
            Transport().Delete(serverPath);
        // Set only on success; every failure leaves -1.
        fDownloadExactSecs = exact;
        return true;
    } catch (const EFtpError &e) {
        // Example: a broken connection sets LostServer only; no answer or an unreachable server
        // sets LostServer and NoAnswer; a refusal sets neither.
        const EFtpError::Kind kind = e.ErrorKind();
        fDownloadLostServer = kind == EFtpError::Kind::NoAnswer || kind == EFtpError::Kind::ConnectionLost ||
                              kind == EFtpError::Kind::Unreachable;
        fDownloadNoAnswer = kind == EFtpError::Kind::NoAnswer || kind == EFtpError::Kind::Unreachable;
        // A refused file is named by its refusal; any other failure gets
        // the file's name, so that a protocol line tells which file it was.
        RecordFailure(TRANSLATABLE(QStringLiteral("Fehler beim Download:")), e,
                      fDownloadRefused ? QString() : sourceFilename);
        return false;
    }
}

void TFtpManager::ResetDir(bool readRootDir)
{
    // Unlike Connect, this throws when there is no client or the listing fails.
    fAktDir = Transport().StartFolder();
    if (readRootDir)
        OpenDir(QString());
}
