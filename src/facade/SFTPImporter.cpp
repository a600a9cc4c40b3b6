#include "SFTPImporter.h"

#include "MainThread.h"
#include "ShowFileLib.h"
#include "SprachenLib.h"
#include "VantorelObjects.h"

namespace {

// The number of day folders a download of the period reads.
qint32 DayCount(TDateTime von, TDateTime bis)
{
    return qint32(qMax(0.0, DateOf(bis) - DateOf(von) + 1));
}

// Resets the caller's mode however the run ends.
class TModeReset {
public:
    explicit TModeReset(TSftpMode &mode) : fMode(mode) {}
    ~TModeReset() { fMode = ftp_None; }
    TModeReset(const TModeReset &) = delete;
    TModeReset &operator=(const TModeReset &) = delete;

private:
    TSftpMode &fMode;
};

// A download was asked for and no access serves it: said in the protocol,
// since a run that ends without a word reads as "nothing new on the server".
QString KeinZugang(const TOnChangeImportRec &onChange)
{
    TImportRec rec;
    rec.Init();
    rec.Protokoll = TranslateStr(QStringLiteral("Keine FTP-Zugangsdaten hinterlegt!"));
    if (onChange)
        MainThread::Synchronize([&] { onChange(rec); });
    return rec.Protokoll;
}

} // namespace

TSFTPImporter::TSFTPImporter() : fImporter(std::make_unique<TVantorelImporter>()) {}

TSFTPImporter::~TSFTPImporter() = default;

void TSFTPImporter::DoStart(const TImportRec &FtpEinstellungen, const TOnChangeImportRec &onChange,
                            const TFtpCancelToken &cancel)
{
    TImportRec rec = FtpEinstellungen;
    if (rec.FTPMode == ftp_None)
        return;
    rec.ImportSFTP = true;
    fImporter->SetbackupPath(rec.backupPath);
    fImporter->SetAppGuid(rec.AppGuid);
    fImporter->SetimportPath(rec.importPath);
    fImporter->SetOnChange(onChange);
    fImporter->SetCancel(cancel);
    if (rec.FTPMode == ftp_More) {
        fImporter->SetZeitraumVon(rec.vonDatum);
        fImporter->SetZeitraumBis(rec.bisDatum);
    } else {
        const TDateTime now = Now(); // read once: both ends on the same day
        fImporter->SetZeitraumVon(now);
        fImporter->SetZeitraumBis(now);
    }
    rec.maxDateien = DayCount(fImporter->ZeitraumVon(), fImporter->ZeitraumBis());
    rec.AnzahlDateien = 0;

    fImporter->ClearProtokoll();
    fImporter->GetFilesFromFtp(rec);
    if (cancel)
        cancel->Ended();
    // The user ended it: nothing to tell him about.
    if (fImporter->HasProtokoll() && !IsCancelled(cancel)) {
        const QString message = TranslateStr(QStringLiteral("Fehler beim Import:")) + u' ' + fImporter->Protokoll();
        MainThread::Synchronize([&] { ShowMessageToast(message); });
    }
}

QString TSFTPImporter::Protokoll() const { return fImporter->ProtokollLines().join(QStringLiteral("\r\n")); }

bool GetDownloadZugang(TVantorel &aVantorel, int aOrtId, TFTPRec &access)
{
    const int ftpOrtId = aVantorel.HatAktivenGastzugang() ? -2 : aOrtId;
    return aVantorel.GetFtpDaten(access, ftpOrtId, false) && !access.istGastZugang();
}

QString StartSFTPImport(TVantorel &aVantorel, TSftpMode &aSftpMode,
                        const TOnChangeImportRec &onChange, int aOrtId,
                        const TFtpCancelToken &cancel)
{
    const TModeReset reset(aSftpMode);
    if (aSftpMode == ftp_None)
        return QString();
    TImportRec rec;
    rec.Init();
    if (!GetDownloadZugang(aVantorel, aOrtId, rec.FtpRec))
        return KeinZugang(onChange);

    rec.importPath = aVantorel.ImportPath();
    rec.backupPath = aVantorel.BackupPath();
    rec.AppGuid = aVantorel.AppGuid();
    rec.vonDatum = aVantorel.ZeitraumVon();
    rec.bisDatum = aVantorel.ZeitraumBis();
    rec.FTPMode = aSftpMode;

    TSFTPImporter importer;
    importer.DoStart(rec, onChange, cancel);
    return IsCancelled(cancel) ? QString() : importer.Protokoll();
}
