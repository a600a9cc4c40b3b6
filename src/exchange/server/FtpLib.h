// Access to a club's file server: one FTPS session (explicit TLS, passive data
// connections) or one SFTP session with the few folder and file operations
// the export and import runs need. The transports, the listing reader and the
// servers' trust (FtpTrustStore.h) are units of their own.
#pragma once

#include "DateTimeUtils.h"
#include "FtpTransport.h"
#include "VantorelBasisObjects.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

// One listed server file.
class TFtpFileData {
  public:
    QString Path; // the folder in which it was listed
    QString Filename;
    TDateTime LastModify = 0; // the server's time, in local time
    // What tells the file from another of its name: the size in bytes (-1
    // unknown), the listed time in seconds since the epoch (-1 unknown) and
    // how exact the listing gives it (see TListedEntry).
    qint64 Size = -1;
    qint64 ModifiedSecs = -1;
    int TimePrecisionSecs = 1;
};

// One listed server folder.
class TFtpDirData {
  public:
    QString Path;
    QString Dirname;
    TDateTime LastModify = 0;
};

class TListOfFtpFileData : public TObjectList<TFtpFileData> {};

class TListOfFtpDirData : public TObjectList<TFtpDirData> {
  public:
    // Appends a copy of every item of the other list; keeps what is there.
    void MakeCopyFrom(const TListOfFtpDirData &other);
};

// The port text as a decimal number; empty or not a number gives 21 (FTPS)
// or 22 (SFTP).
int FtpPortFromText(const QString &Port, bool UseFTPS);

class TFtpManager {
  public:
    using TTransferObserver = ::TTransferObserver;

    // Nothing is sent yet. The port text is a decimal number; empty or not a
    // number gives 21 (FTPS) or 22 (SFTP).
    TFtpManager(bool UseFTPS, const QString &HostName, const QString &UserName,
                const QString &Password, const QString &Port, const QString &FtpDir);
    virtual ~TFtpManager();
    TFtpManager(const TFtpManager &) = delete;
    TFtpManager &operator=(const TFtpManager &) = delete;

    bool isConnected() const;
    const TListOfFtpFileData &FileList() const { return fFileList; }
    const TListOfFtpDirData &DirList() const { return fDirList; }
    bool SilentMode() const { return fSilentMode; }
    void SetSilentMode(bool value) { fSilentMode = value; }
    QString LastError() const { return fLastError; }
    // The current folder with a "/" appended unless it ends with "/" or "\".
    QString AktDir() const;
    int PortNumber() const { return fPort; }

    // Opens the session, logs in and takes the start folder as the current
    // folder (FTPS: the folder of the login; SFTP: the configured folder as
    // the server resolves it); lists it when asked. True when LastError is
    // empty afterwards.
    bool Connect(bool readRootDir);
    void Disconnect();

    // Enters the subfolder of the current folder (stays with an empty name)
    // and lists it into FileList and DirList. Throws EFtpError.
    void OpenDir(const QString &DirName);
    // Lists the current folder again, names with a leading dot included
    // where the server hides them from a plain listing. Throws EFtpError.
    void ListWithHidden();
    // The last part of the name (after its last "/") is a folder of the last
    // listing, compared exactly. The server is not asked.
    bool DirExists(const QString &dirName) const;
    // Creates the folder below the current folder unless DirExists.
    void CreateDir(const QString &dirname);
    // Names relative to the current folder; absolute names as they are.
    void DelFile(const QString &filename);
    void RenameFile(const QString &oldFileName, const QString &newFileName);
    // The first listed file of that name regardless of case; nullptr if none.
    TFtpFileData *GetFileData(const QString &searchFileName) const;
    // The listed file's modification time to the second (seconds since the
    // epoch), as a download gives it to the local copy: the listed time where
    // the listing is that exact, else the server is asked (FTPS listings give
    // minutes or days). -1 when the server does not tell. Throws EFtpError
    // when the connection fails: every further question would wait as long.
    qint64 ExactModifiedSecs(const TFtpFileData &file);

    // Uploads the local file into the current folder under its own name,
    // replacing a server file of that name. The bytes go to a hidden
    // temporary name first and are renamed into place when complete, so a
    // broken upload never leaves a partial file under the real name. SFTP also
    // sets the server file's times to the local file's modification time.
    bool UploadFileStream(const QString &aFile);
    // Downloads a file of the current folder, replacing the local file only
    // once the download is complete; its modification time becomes the
    // server's. A file over the download bounds is refused (its transfer
    // stopped at the bound, the partial file removed): see
    // LastDownloadRefused.
    bool DownloadFile(const QString &sourceFilename, const QString &destinationFile,
                      bool deleteAfterDownload);
    // The last download failed only because of the bounds; the session goes
    // on as before.
    bool LastDownloadRefused() const { return fDownloadRefused; }
    // The last download failed because the server stopped answering or the
    // connection broke: every further transfer of the session would wait
    // for it again.
    bool LastDownloadLostServer() const { return fDownloadLostServer; }
    // Of these, the server did not answer (in time) or could not be
    // reached: unlike a broken transfer, asking it again may wait out a
    // time limit again.
    bool LastDownloadNoAnswer() const { return fDownloadNoAnswer; }
    // The server's time to the second that the last complete download gave
    // its local copy (seconds since the epoch); -1 when the server did not
    // tell it that exactly.
    qint64 LastDownloadExactSecs() const { return fDownloadExactSecs; }
    // Returns to the start folder; lists it when asked. Throws EFtpError.
    void ResetDir(bool readRootDir);
    // SFTP: authenticate keyboard-interactively, answering the password to
    // the one question whose text equals the prompt regardless of case.
    void SetSFTP_KeyboardInteractive(const QString &PasswordPrompt);

    // The folder of the known-hosts and certificate-pin files.
    void SetTrustFolder(const QString &folder);
    QString KnownHostsFile() const;
    QString CertificatePinsFile() const;

    void SetTransferObserver(TTransferObserver observer);
    // Once the token is cancelled (from any thread), the step under way
    // returns at once and every later one fails with the cancelled error.
    void SetCancel(TFtpCancelToken cancel);

  private:
    TFtpTransport &Transport() const;
    void SetErrorMessage(const QString &text);
    // The failure as the last error, after its prefix (German, translated
    // here) and the subject (a file's name, if given).
    void RecordFailure(const QString &prefix, const EFtpError &error,
                       const QString &subject = QString());
    void ListInto(const QString &folder, bool withHidden = false);
    QString ServerPath(const QString &name) const;

    bool fSilentMode = false;
    bool fDownloadRefused = false;
    bool fDownloadLostServer = false;
    bool fDownloadNoAnswer = false;
    qint64 fDownloadExactSecs = -1;
    bool fUseFTPS;
    int fPort;
    QString fAktDir;
    QString fLastError;
    QString fSetupError; // why the client could not be set up
    QString fTrustFolder;
    TListOfFtpFileData fFileList;
    QHash<QString, const TFtpFileData *> fListedByName; // of fFileList, by exact name
    TListOfFtpDirData fDirList;
    std::unique_ptr<TFtpTransport> fTransport;
};
