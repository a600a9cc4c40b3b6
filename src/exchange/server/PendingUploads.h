// The uploads to the club's server that were asked for and have not reached
// it yet. The upload after a save runs in the background, and a close, a kill
// or a power cut may end it before it is through; the entries it was to carry
// must reach the server all the same, in the day folder of the day they were
// saved. So every such upload is noted before it starts and struck once it
// succeeded, and what is still noted is taken up again by the next upload and
// at the next start. The record lies in a hidden folder of the working
// folder, where no cleaning of the export folder reaches it, and is written
// whole or not at all. It holds no password: a note names the site whose
// server access served it, and the access is looked up again when the note is
// taken up. Notes may be made and struck from any thread.
#pragma once

#include "VantorelExImportLib.h"
#include "VantorelRecords.h"

#include <QDate>
#include <QList>
#include <QString>

struct TPendingUpload {
    QString dayFolder; // the server's day folder: "dd.mm.yyyy" of the day it was asked for
    QDate von;         // the range of the export
    QDate bis;         // invalid: the single day `von`
    QString filterOrt;
    int filterOrtId = -1;
    QString filterPilot;
    int zugangOrtId = -1; // the site whose server access serves it; -1 the standard access
    // An upload through a guest access: which one (ServerDigest); empty for
    // the club's own access.
    QString gastServer;
    qint64 seq = 0; // raised whenever the same upload is asked for again
    // The day it was last asked for; invalid in notes of an older version.
    QDate asked;
    // An upload to the sites that have server access of their own, one by
    // one: the sites that received it as asked for with this sequence.
    QList<int> deliveredSites;

    // The same upload, whenever it was asked for: everything but the
    // sequence, the day asked and the sites it reached.
    bool SameUpload(const TPendingUpload &other) const;
    // The day it was last asked for (in notes of an older version, its day
    // folder's day).
    QDate AskedOn() const;
    // The upload export as the upload button builds it, without its access.
    TExportEinstRec Request() const;
    // The note of an upload export that found the access in `request.FtpRec`
    // for the site `zugangOrtId`, into the day folder `dayFolder`.
    static TPendingUpload FromRequest(const TExportEinstRec &request, int zugangOrtId,
                                      const QString &dayFolder);
};

// A digest of the server an access reaches: protocol, host, port, user and
// folder, never the password. Two accesses with the same digest reach the
// same place.
QString ServerDigest(const TFTPRec &access);

class TPendingUploads {
  public:
    // The record of the working folder `workFolder`.
    explicit TPendingUploads(const QString &workFolder);

    // Notes the upload, asked for today, and gives it the next sequence
    // number; a note of the same upload (the same day, range, filters and
    // access) only has its sequence raised and starts again at no site.
    // False when the record could not be written, or could not be read: a
    // record that is there but unreadable now is left as it is.
    bool Note(TPendingUpload &upload);
    // Every note, the one asked for longest ago first.
    QList<TPendingUpload> Notes() const;
    bool IsEmpty() const { return Notes().isEmpty(); }
    // The upload as it was taken (with its sequence then) succeeded: its note
    // goes, unless the same upload was asked for again since; that later
    // request may hold entries the finished upload did not carry.
    void Strike(const TPendingUpload &upload);
    // The upload as it was taken reached the site `ortId` (of an upload site
    // by site): the site is noted as served, unless the same upload was asked
    // for again since. Gives the sites served now; none when the record
    // could not be read or written.
    QList<int> StrikeSite(const TPendingUpload &upload, int ortId);

    QString RecordFile() const { return fFile; }
    // The hidden folder of the working folder that holds the record.
    static QString RecordFolder(const QString &workFolder);

  private:
    QString fFile;
};
