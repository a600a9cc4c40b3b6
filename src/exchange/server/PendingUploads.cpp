/*
 * Keeps the upload requests that are not yet delivered as a JSON record in a folder inside the
 * work folder, so that a later run can send them again. Note, Strike and StrikeSite each read the
 * whole record under one mutex, change it and write it back whole, while Notes only reads it.
 * Every note gets a rising sequence number from the stored counter. Noting a request whose fields
 * match an existing note replaces that note, and a worker strikes only the note it was given or an
 * earlier one, so a request asked for again while its upload ran stays noted.
 */
#include "PendingUploads.h"

#include "FileUtils.h"
#include "ServerRecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

namespace {

const QString kRecordFolder = QStringLiteral(".uploads");
const QString kRecordFile = QStringLiteral("pending.json");

// Keys of the record file: FromJson reads by these names, so renaming one makes notes already
// written lose that field, and without "day", "from" or "seq" they are dropped.
const QString kNext = QStringLiteral("next");
const QString kNotes = QStringLiteral("notes");
const QString kDay = QStringLiteral("day");
const QString kVon = QStringLiteral("from");
const QString kBis = QStringLiteral("to");
const QString kOrt = QStringLiteral("site");
const QString kOrtId = QStringLiteral("siteId");
const QString kPilot = QStringLiteral("pilot");
const QString kZugang = QStringLiteral("accessSite");
const QString kGast = QStringLiteral("guestServer");
const QString kSeq = QStringLiteral("seq");
const QString kAsked = QStringLiteral("asked");
const QString kDelivered = QStringLiteral("deliveredSites");

// Notes come from the main thread, strikes from the upload's worker: each
// reads, changes and writes the record as one step.
std::mutex gRecordMutex;

// next is the sequence the next noted request gets; notes lie in rising seq order once ReadRecord
// has sorted them.
struct TRecord {
    qint64 next = 1;
    QList<TPendingUpload> notes; // by sequence
};

// An invalid date is written as an empty string and reads back as an invalid date; an open end
// (bis) is kept this way.
QString DateText(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QJsonObject ToJson(const TPendingUpload &note)
{
    QJsonObject json{
        {kDay, note.dayFolder},      {kVon, DateText(note.von)}, {kBis, DateText(note.bis)},
        {kOrt, note.filterOrt},      {kOrtId, note.filterOrtId}, {kPilot, note.filterPilot},
        {kZugang, note.zugangOrtId}, {kGast, note.gastServer},   {kSeq, double(note.seq)}};
    // asked and deliveredSites are written only when set; when absent, FromJson gives an invalid
    // date and an empty list, the same as unset values.
    if (note.asked.isValid())
        json.insert(kAsked, DateText(note.asked));
    if (!note.deliveredSites.isEmpty()) {
        QJsonArray sites;
        for (int ortId : note.deliveredSites)
            sites.append(ortId);
        json.insert(kDelivered, sites);
    }
    return json;
}

// A sequence number as JSON keeps it (a double): whole, not negative and
// exact; anything else is damage.
std::optional<qint64> Sequence(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 number = RecordWholeNumber(value);
    // A negative number is damage too: -1 gives nullopt, and the note holding it is dropped.
    return number >= 0 ? std::optional<qint64>(number) : std::nullopt;
}

TPendingUpload FromJson(const QJsonObject &json)
{
    TPendingUpload note;
    note.dayFolder = json.value(kDay).toString();
    note.von = QDate::fromString(json.value(kVon).toString(), Qt::ISODate);
    note.bis = QDate::fromString(json.value(kBis).toString(), Qt::ISODate);
    note.filterOrt = json.value(kOrt).toString();
    // A missing or non-numeric site id reads as -1.
    note.filterOrtId = json.value(kOrtId).toInt(-1);
    note.filterPilot = json.value(kPilot).toString();
    note.zugangOrtId = json.value(kZugang).toInt(-1);
    note.gastServer = json.value(kGast).toString();
    note.asked = QDate::fromString(json.value(kAsked).toString(), Qt::ISODate);
    // Unreadable and repeated site ids are skipped, so deliveredSites holds each site at most
    // once.
    for (const QJsonValue &site : json.value(kDelivered).toArray())
        if (const int ortId = site.toInt(-1); ortId != -1 && !note.deliveredSites.contains(ortId))
            note.deliveredSites << ortId;
    return note;
}

// False when the record is there but cannot be read now (a read error of
// the card): it must not be written over. Content that is no record holds
// nothing that could be taken up.
bool ReadRecord(const QString &path, TRecord &record)
{
    // The record is reset first, so a missing file reads as an empty record with next 1; that is a
    // first run, not a failure.
    record = TRecord();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // Bytes that are not JSON give an empty object: no notes, and the counter falls back to 1.
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    for (const QJsonValue &value : json.value(kNotes).toArray()) {
        TPendingUpload note = FromJson(value.toObject());
        const std::optional<qint64> seq = Sequence(value.toObject().value(kSeq));
        // A note without a day folder, a valid start date or a usable seq cannot be uploaded again
        // and is left out.
        if (!note.dayFolder.isEmpty() && note.von.isValid() && seq) {
            note.seq = *seq;
            record.notes << note;
        }
    }
    std::stable_sort(
        record.notes.begin(), record.notes.end(),
        [](const TPendingUpload &a, const TPendingUpload &b) { return a.seq < b.seq; });
    // Example: a stored next of 3 with a last note of seq 7 gives 8; a record with no counter and
    // no notes gives 1.
    record.next = Sequence(json.value(kNext)).value_or(1);
    // Sequences only ever rise, also over a damaged counter.
    if (!record.notes.isEmpty())
        record.next = std::max(record.next, record.notes.last().seq + 1);
    // A stored counter of 0 with no notes is raised to 1 here.
    record.next = std::max<qint64>(record.next, 1);
    return true;
}

bool WriteRecord(const QString &path, const TRecord &record)
{
    QJsonArray notes;
    for (const TPendingUpload &note : record.notes)
        notes.append(ToJson(note));
    // Any std::exception from writing becomes false, so callers see a failed write as a return
    // value.
    try {
        WriteWholeFile(path,
                       QJsonDocument(QJsonObject{{kNext, double(record.next)}, {kNotes, notes}})
                           .toJson(QJsonDocument::Indented));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

bool TPendingUpload::SameUpload(const TPendingUpload &other) const
{
    // seq, asked and deliveredSites are left out: they differ between notes of one request.
    // dayFolder counts, so the same filters on another day are another upload.
    return dayFolder == other.dayFolder && von == other.von && bis == other.bis &&
           filterOrt == other.filterOrt && filterOrtId == other.filterOrtId &&
           filterPilot == other.filterPilot && zugangOrtId == other.zugangOrtId &&
           gastServer == other.gastServer;
}

QDate TPendingUpload::AskedOn() const
{
    // Notes written without asked fall back to the day folder's name read as dd.MM.yyyy; a name in
    // another form gives an invalid date.
    return asked.isValid() ? asked : QDate::fromString(dayFolder, QStringLiteral("dd.MM.yyyy"));
}

TExportEinstRec TPendingUpload::Request() const
{
    TExportEinstRec ex;
    ex.Init();
    ex.vonDatum = QDateToDateTime(von);
    // An invalid bis becomes 0; FromRequest turns a zero date back into an invalid one, so an open
    // end survives the round trip.
    ex.bisDatum = bis.isValid() ? QDateToDateTime(bis) : 0;
    ex.FilterOrt = filterOrt;
    ex.FilterOrtId = filterOrtId;
    ex.FilterPilot = filterPilot;
    ex.ExXML = true;
    ex.ExFTP = true;
    ex.ExZip = false;
    return ex;
}

TPendingUpload TPendingUpload::FromRequest(const TExportEinstRec &request, int zugangOrtId,
                                           const QString &dayFolder)
{
    TPendingUpload note;
    note.dayFolder = dayFolder;
    note.von = DateTimeToQDate(request.vonDatum);
    note.bis = DateOf(request.bisDatum) == 0 ? QDate() : DateTimeToQDate(request.bisDatum);
    note.filterOrt = request.FilterOrt;
    note.filterOrtId = request.FilterOrtId;
    note.filterPilot = request.FilterPilot;
    note.zugangOrtId = zugangOrtId;
    // Only guest access is told apart by server; for other access gastServer stays empty.
    if (request.FtpRec.istGastZugang())
        note.gastServer = ServerDigest(request.FtpRec);
    return note;
}

QString ServerDigest(const TFTPRec &access)
{
    // Host, port and folder are trimmed and the host lower-cased, so "Example.org " and
    // "example.org" give one digest; the user name counts as typed and the password not at all.
    const QString server =
        QStringList{access.UseFTPS ? QStringLiteral("ftps") : QStringLiteral("sftp"),
                    access.HostName.trimmed().toLower(), access.Port.trimmed(), access.UserName,
                    access.Dir.trimmed()}
            .join(u'\n');
    return QString::fromLatin1(
        QCryptographicHash::hash(server.toUtf8(), QCryptographicHash::Sha256).toHex());
}

TPendingUploads::TPendingUploads(const QString &workFolder)
    : fFile(PathInFolder(RecordFolder(workFolder), kRecordFile))
{
}

QString TPendingUploads::RecordFolder(const QString &workFolder)
{
    return PathInFolder(workFolder, kRecordFolder);
}

bool TPendingUploads::Note(TPendingUpload &upload)
{
    const std::lock_guard<std::mutex> lock(gRecordMutex);
    TRecord record;
    if (!ReadRecord(fFile, record))
        return false;
    // The new counter goes to disk with the record, so a failed write also leaves the counter
    // unchanged.
    upload.seq = record.next++;
    upload.asked = DateTimeToQDate(Now());
    upload.deliveredSites.clear(); // the new request may carry more to every site
    const auto same =
        std::find_if(record.notes.begin(), record.notes.end(),
                     [&upload](const TPendingUpload &note) { return note.SameUpload(upload); });
    // Removing the first match is enough: every Note removes the earlier note of its upload, so
    // there is at most one.
    if (same != record.notes.end())
        record.notes.erase(same);
    record.notes << upload; // the latest request last
    // False when the record could not be read or written; the request then has no lasting note.
    return WriteRecord(fFile, record);
}

QList<TPendingUpload> TPendingUploads::Notes() const
{
    const std::lock_guard<std::mutex> lock(gRecordMutex);
    TRecord record;
    // A read failure is not reported: the list is then empty.
    ReadRecord(fFile, record);
    return record.notes;
}

void TPendingUploads::Strike(const TPendingUpload &upload)
{
    const std::lock_guard<std::mutex> lock(gRecordMutex);
    TRecord record;
    if (!ReadRecord(fFile, record))
        return; // stays noted: the next run uploads it once more
    // A note asked for again during the upload has a higher seq and stays.
    const auto gone = std::remove_if(record.notes.begin(), record.notes.end(),
                                     [&upload](const TPendingUpload &note) {
                                         return note.SameUpload(upload) && note.seq <= upload.seq;
                                     });
    // Nothing matched: the record is not rewritten.
    if (gone == record.notes.end())
        return;
    record.notes.erase(gone, record.notes.end());
    // A failed write leaves the note, and the next run uploads it once more.
    WriteRecord(fFile, record);
}

QList<int> TPendingUploads::StrikeSite(const TPendingUpload &upload, int ortId)
{
    const std::lock_guard<std::mutex> lock(gRecordMutex);
    TRecord record;
    if (!ReadRecord(fFile, record))
        return {};
    const auto note =
        std::find_if(record.notes.begin(), record.notes.end(),
                     [&upload](const TPendingUpload &n) { return n.SameUpload(upload); });
    // Asked for again since: the new request waits for every site.
    if (note == record.notes.end() || note->seq != upload.seq)
        return {};
    // The result lists every site served so far, this one included; it is empty when the note is
    // gone, was asked for again, or the record could not be read or written.
    if (!note->deliveredSites.contains(ortId))
        note->deliveredSites << ortId;
    const QList<int> served = note->deliveredSites;
    return WriteRecord(fFile, record) ? served : QList<int>{};
}
