// Exchange of entries and master data by files: the records that carry an
// export's settings and result and an import's request and progress, the
// small file helpers shared by export, import and the user interface, and the
// exporter and importer themselves.
#pragma once

#include "DateTimeUtils.h"
#include "VantorelConst.h"
#include "VantorelRecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// --- Records ----------------------------------------------------------------

// The settings of one export run. A plain value: copied when handed to a
// worker; the signature picture is only referred to, never owned.
struct TExportEinstRec {
    TDateTime vonDatum = 0; // first day of the range
    TDateTime bisDatum = 0; // last day; 0 means the single day vonDatum
    bool ExPDF = false;
    bool ExCSV = false;
    bool ExXML = false;
    bool ExEmail = false;
    bool ExZip = false;
    bool ExFTP = false;
    TStammArten ExStamm;    // master-data kinds written as QLW files
    bool PDFAnzeigen = false;
    // Signature picture for the PDF report; owned by the caller, who keeps it
    // alive for the whole run. nullptr: no signature.
    const QByteArray *PDFUnterschrift = nullptr;
    QString ExEmailAn;
    QString ExEmailCC;
    QString FilterOrt;      // empty: all sites
    qint32 FilterOrtId = -1; // -1: no site-id filter
    QString FilterPilot;    // empty: all pilots
    bool OrderByFlugleiter = false;
    bool isBackUp = false;
    QString ExZipFilename;  // empty: the export run derives the archive name
    TFTPRec FtpRec;
    bool PrintModellbezeichnung = false;

    // Every field to its start value; vonDatum becomes the current date and
    // time, not just the day.
    void Init();
    // Something to write or upload is chosen: PDF, CSV, exchange file, upload
    // or a master-data kind. Mail, ZIP, showing the PDF and the backup flag
    // only modify such an export.
    bool HasSelectExport() const;
};

// The result of one export run.
struct TExportResultRec {
    QString resultStr;        // the run's closing message
    QStringList CreatedFiles; // full paths, in the order of creation

    void Init();
};

// Request and progress of an import run. As a request it names the server
// period, mode and folders; as progress it carries the counters and protocol.
struct TImportRec {
    TDateTime vonDatum = 0;
    TDateTime bisDatum = 0;
    qint32 maxDateien = 0;
    qint32 maxEintraege = 0; // 0: unknown
    qint32 AnzahlDateien = 0;
    qint32 AnzahlEintraege = 0;
    qint32 AnzahlDuplikate = 0;
    qint32 Ergaenzungen = 0;
    qint32 AnzahlOrte = 0;
    qint32 AnzahlPiloten = 0;
    qint32 AnzahlModelle = 0;
    QString Protokoll; // lines separated by CR LF
    bool Fertig = false;
    bool ImportSFTP = false;
    TSftpMode FTPMode = ftp_None;
    QString importPath;
    QString backupPath;
    QString AppGuid;
    TFTPRec FtpRec;

    void Init();
};

// Receiver of import progress. It gets its own copy of the sender's record,
// so it never shares memory with a worker. Empty: nobody receives; senders
// test it before calling.
using TOnChangeImportRec = std::function<void(const TImportRec &)>;

// --- File helpers -----------------------------------------------------------

// "dd.mm.yyyy" with dots whatever the user's date settings (server day
// folders, dates in messages).
QString FormatDayText(TDateTime value);
// "ddmmyy" for export and archive file names.
QString FormatFileDate(TDateTime value);

// A path naming no existing file: the given path when it is free, else the
// stem, separator, 1, 2, ... and the extension, whichever is free first. The
// extension is the last "." of the final path component and what follows it.
// A folder of the same name does not count. Reserves nothing.
QString MakeUniqueFileName(const QString &path, const QString &separator);

// Packs the listed files into a new ZIP archive at a unique variant of
// archivePath, each under its bare file name with deflate, and deletes them
// afterwards when deleteFiles is set. On success archivePath is the path
// written and files holds just that path.
// On failure returns false and leaves files as it was. Nothing packed: no
// archive is left behind and archivePath is unchanged. A file that cannot be
// deleted after the archive was written: the archive stays (it holds the data
// of the files deleted before) and archivePath names it.
bool ZipExportFiles(QString &archivePath, QStringList &files, bool deleteFiles);
