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

void TSFTPImporter::DoStart(const TImportRec &FtpEinstellungen, const TOnChangeImportRec &onChange)
{
    TImportRec rec = FtpEinstellungen;
    if (rec.FTPMode == ftp_None)
        return;
    rec.ImportSFTP = true;
    fImporter->SetbackupPath(rec.backupPath);
    fImporter->SetAppGuid(rec.AppGuid);
    fImporter->SetimportPath(rec.importPath);
    fImporter->SetOnChange(onChange);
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
    if (fImporter->HasProtokoll()) {
        const QString message = TranslateStr(QStringLiteral("Fehler beim Import:")) + u' ' + fImporter->Protokoll();
        MainThread::Synchronize([&] { ShowMessageToast(message); });
    }
}

QString TSFTPImporter::Protokoll() const { return fImporter->ProtokollLines().join(QStringLiteral("\r\n")); }

QString StartSFTPImport(TVantorel &aVantorel, TSftpMode &aSftpMode,
                        const TOnChangeImportRec &onChange, int aOrtId)
{
    const TModeReset reset(aSftpMode);
    if (aSftpMode == ftp_None)
        return QString();
    TImportRec rec;
    rec.Init();
    const int ftpOrtId = aVantorel.HatAktivenGastzugang() ? -2 : aOrtId;
    const bool found = aVantorel.GetFtpDaten(rec.FtpRec, ftpOrtId, false);
    if (!found || rec.FtpRec.istGastZugang())
        return KeinZugang(onChange);

    rec.importPath = aVantorel.ImportPath();
    rec.backupPath = aVantorel.BackupPath();
    rec.AppGuid = aVantorel.AppGuid();
    rec.vonDatum = aVantorel.ZeitraumVon();
    rec.bisDatum = aVantorel.ZeitraumBis();
    rec.FTPMode = aSftpMode;

    TSFTPImporter importer;
    importer.DoStart(rec, onChange);
    return importer.Protokoll();
}
