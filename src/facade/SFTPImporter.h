// The server import run: downloads the new files of the requested day folders
// of the club's server into the import folder, before the file import.
#pragma once

#include "VantorelConst.h"
#include "VantorelExImportLib.h"

#include <memory>

class TVantorel;

// One download run with its own importer.
class TSFTPImporter {
public:
    TSFTPImporter();
    virtual ~TSFTPImporter();
    TSFTPImporter(const TSFTPImporter &) = delete;
    TSFTPImporter &operator=(const TSFTPImporter &) = delete;

    // Downloads as the record asks (nothing for ftp_None) and shows the
    // importer's protocol, if any, as one message on the main thread; a
    // download cancelled through the token ends at once and says nothing.
    void DoStart(const TImportRec &FtpEinstellungen, const TOnChangeImportRec &onChange,
                 const TFtpCancelToken &cancel = {});
    // The lines of that protocol (what failed), joined by CR LF; empty when
    // everything went well.
    QString Protokoll() const;

private:
    std::unique_ptr<TVantorelImporter> fImporter;
};

// The server access a download for the site uses; false when none serves
// one: none is stored, or the access is a guest access valid today (guests
// only upload).
bool GetDownloadZugang(TVantorel &aVantorel, int aOrtId, TFTPRec &access);

// Downloads the facade's period (or today) from the server access that serves
// the site, when the mode asks for it and the access is no guest access valid
// today (guests only upload). The mode is ftp_None afterwards in every case.
// When the mode asks for a download and no such access exists, the receiver
// gets a record whose protocol says so. Returned for the head of the file
// import's protocol: that line, or the lines of what failed in the download
// (also shown as its message); empty when there is nothing to say. A cancel
// through the token ends the download at once: the files fetched so far stay
// in the import folder, a file half fetched is not kept, and nothing is said.
QString StartSFTPImport(TVantorel &aVantorel, TSftpMode &aSftpMode,
                        const TOnChangeImportRec &onChange, int aOrtId,
                        const TFtpCancelToken &cancel = {});
