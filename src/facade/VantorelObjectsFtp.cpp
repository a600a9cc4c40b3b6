// The facade's server access rows of the settings database: one row per
// site, the standard row (OrtID -1) and the guest row (ID and OrtID -2,
// valid on one day). Without the settings database every operation acts as
// if no row were stored.
#include "VantorelObjects.h"

#include "FtpLib.h"

namespace {

// OrtID of the standard row, which LocateFtpEinstellung falls back to when a site has no row of
// its own and OnlyFromOrt is false.
constexpr int kStandardOrtId = -1;
// Once saved, the guest row carries this value both as its ID and as its OrtID, so it is looked up
// by ID.
constexpr int kGastId = -2;

const QString kID = QStringLiteral("ID");
const QString kOrtID = QStringLiteral("OrtID");
const QString kGueltig = QStringLiteral("Gueltig");

// One more than the ID of the last row in storage order; 1 for an empty
// table or when that would be below 1 (the guest row's -2 being last).
int NextFtpId(DbTable &table)
{
    if (table.IsEmpty())
        return 1;
    // The result follows the final row in storage order, not the largest ID; for example, a last
    // row with ID 7 gives 8.
    table.Last();
    const qint64 next = table.FieldByName(kID).AsInteger() + 1;
    return next < 1 ? 1 : static_cast<int>(next);
}

void AppendRowWithId(DbTable &table, int id)
{
    // Posting the new row at once with only its ID leaves it current, so WriteFtpRow's Edit then
    // fills in the rest on that same row.
    table.Append();
    try {
        table.FieldByName(kID).SetAsInteger(id);
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

void WriteFtpRow(DbTable &table, const TFTPRec &rec)
{
    // Edits whichever row is current, so callers must position the table first with Locate or
    // AppendRowWithId.
    table.Edit();
    try {
        table.FieldByName(QStringLiteral("FTPServer")).SetAsString(rec.HostName);
        table.FieldByName(QStringLiteral("FTPBenutzer")).SetAsString(rec.UserName);
        table.FieldByName(QStringLiteral("FTPPasswort")).SetAsString(rec.Password);
        table.FieldByName(QStringLiteral("FTPPort")).SetAsString(rec.Port);
        table.FieldByName(QStringLiteral("FTPVerzeichnis")).SetAsString(rec.Dir);
        table.FieldByName(QStringLiteral("UseFTPS")).SetAsBoolean(rec.UseFTPS);
        table.FieldByName(kOrtID).SetAsInteger(rec.OrtId);
        DbField &gueltig = table.FieldByName(kGueltig);
        // A record without a date part clears Gueltig, so the row is not taken as a guest row.
        if (DateOf(rec.Gueltigkeit) != 0)
            gueltig.SetAsDateTime(rec.Gueltigkeit);
        else
            gueltig.Clear();
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

void ReadFtpRow(DbTable &table, TFTPRec &rec)
{
    rec.ID = static_cast<qint32>(table.FieldByName(kID).AsInteger());
    rec.HostName = table.FieldByName(QStringLiteral("FTPServer")).AsString();
    rec.UserName = table.FieldByName(QStringLiteral("FTPBenutzer")).AsString();
    rec.Password = table.FieldByName(QStringLiteral("FTPPasswort")).AsString();
    rec.Port = table.FieldByName(QStringLiteral("FTPPort")).AsString();
    rec.Dir = table.FieldByName(QStringLiteral("FTPVerzeichnis")).AsString();
    rec.OrtId = static_cast<qint32>(table.FieldByName(kOrtID).AsInteger());
    rec.UseFTPS = table.FieldByName(QStringLiteral("UseFTPS")).AsBoolean();
    rec.Gueltigkeit = DateOf(table.FieldByName(kGueltig).AsDateTime()); // empty reads as 0
    // An empty stored port gets a default chosen by UseFTPS, and an empty directory becomes the
    // root, so readers never see these two empty.
    if (rec.Port.isEmpty())
        rec.Port = rec.UseFTPS ? QStringLiteral("21") : QStringLiteral("22");
    if (rec.Dir.isEmpty())
        rec.Dir = QStringLiteral("/");
}

} // namespace

bool TVantorel::LocateFtpEinstellung(int FtpOrtId, bool OnlyFromOrt)
{
    DbTable *table = DBManager().tbEinstellungen();
    if (!table)
        return false;
    bool found = false;
    // The guest row takes precedence over every site row and the standard row, but only on the day
    // its Gueltig names; OnlyFromOrt skips it.
    if (!OnlyFromOrt && table->Locate(kID, DbValue::Integer(kGastId))) {
        const TDateTime gueltig = table->FieldByName(kGueltig).AsDateTime();
        // Compares by day only: a Gueltig of 08:00 today matches at any hour today.
        found = SameDay(gueltig, Date());
        if (!found && gueltig < Now())
            table->Delete(); // expired; a guest row of a later day waits for its day
    }
    if (!found)
        found = table->Locate(kOrtID, DbValue::Integer(FtpOrtId));
    // The found row stays current, which ReadFtpRow relies on.
    if (!found && !OnlyFromOrt)
        found = table->Locate(kOrtID, DbValue::Integer(kStandardOrtId));
    return found;
}

bool TVantorel::GetFtpDaten(TFTPRec &rec, int FtpOrtId, bool OnlyFromOrt)
{
    // Initialising first means a failed lookup or read returns a cleared record instead of the
    // caller's old values.
    rec.Init();
    if (!LocateFtpEinstellung(FtpOrtId, OnlyFromOrt))
        return false;
    try {
        // The table is known to exist here, because LocateFtpEinstellung returned true.
        ReadFtpRow(*DBManager().tbEinstellungen(), rec);
    } catch (const std::exception &) {
        rec.Init();
        return false;
    }
    return rec.isValid();
}

void TVantorel::SaveFtpDaten(TFTPRec &FtpRec)
{
    DbTable *table = DBManager().tbEinstellungen();
    if (!table)
        return;
    // Without a date, the row for OrtId is reused or appended with the next ID; with a date, the
    // single guest row is overwritten in place.
    if (DateOf(FtpRec.Gueltigkeit) <= 0) {
        if (!table->Locate(kOrtID, DbValue::Integer(FtpRec.OrtId)))
            AppendRowWithId(*table, NextFtpId(*table));
    } else {
        if (!table->Locate(kID, DbValue::Integer(kGastId)))
            AppendRowWithId(*table, kGastId);
        FtpRec.OrtId = kGastId;
    }
    WriteFtpRow(*table, FtpRec);
    // Reading the ID back gives the caller the ID of the row actually written, including a newly
    // appended one.
    FtpRec.ID = static_cast<qint32>(table->FieldByName(kID).AsInteger());
    // Access data saved anew is the user's word for this server: a changed
    // certificate or host key is trusted at the next connection.
    TFtpTrustStore().Forget(FtpRec.HostName, FtpPortFromText(FtpRec.Port, FtpRec.UseFTPS));
}

bool TVantorel::FTPValueExists(TFTPRec &SourceFtpRec)
{
    DbTable *table = DBManager().tbEinstellungen();
    if (!table)
        return false;
    // A known ID is checked only for presence; with ID -1, the site's own row must match in value,
    // and its ID is then copied into the record.
    if (SourceFtpRec.ID != -1)
        return table->Locate(kID, DbValue::Integer(SourceFtpRec.ID));
    TFTPRec stored;
    if (!GetFtpDaten(stored, SourceFtpRec.OrtId, true) || !stored.isSameValue(SourceFtpRec))
        return false;
    SourceFtpRec.ID = stored.ID;
    return true;
}

void TVantorel::DeleteFTPdatenByOrtId(int OrtId)
{
    DbTable *table = DBManager().tbEinstellungen();
    if (table && table->Locate(kOrtID, DbValue::Integer(OrtId)))
        table->Delete();
}

bool TVantorel::HatFTPDaten(int FtpOrtId)
{
    // Checks the site's OrtID first, then the standard one.
    return DBManager().HatFTPDaten(FtpOrtId) || DBManager().HatFTPDaten(kStandardOrtId);
}

bool TVantorel::HatGelaendeFTPDaten(int OrtId)
{
    return DBManager().HatFTPDaten(OrtId);
}

bool TVantorel::HatStandardFTPDaten()
{
    return DBManager().HatFTPDaten(kStandardOrtId);
}

bool TVantorel::HatGelaendeAbhaengigeFTPDaten()
{
    return DBManager().HatGelaendeAbhaengigeFTPDaten();
}

bool TVantorel::HatAktivenGastzugang()
{
    TFTPRec rec;
    // Allowing the fallback with the standard OrtID means that a guest row valid today is what
    // gets read.
    return GetFtpDaten(rec, kStandardOrtId, false) && rec.istGastZugang();
}

bool TVantorel::HatEigeneGelaendeFTPDaten()
{
    for (const auto &site : fListOrte)
        if (HatGelaendeFTPDaten(site->ID()))
            return true;
    return false;
}

bool TVantorel::GetVereinsFtpDaten(TFTPRec &rec, int FtpOrtId)
{
    // The second lookup is skipped when the site already is the standard OrtID, since it would
    // repeat the first.
    return GetFtpDaten(rec, FtpOrtId, true) ||
           (FtpOrtId != kStandardOrtId && GetFtpDaten(rec, kStandardOrtId, true));
}
