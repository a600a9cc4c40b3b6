// The facade's logbook entries: the entry cache, saving with the duplicate
// check and completion of open rows that imports rely on, deleting and the
// cleaning of old data.
#include "VantorelObjects.h"

#include "DbSql.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// A date-time to whole milliseconds, so that comparisons are not fooled by
// the rounding of the day fraction.
qint64 MilliSeconds(TDateTime value)
{
    return std::llround(value * MSecsPerDay);
}

// A Boolean column compared with a bound 1/0. Rows written by the program
// hold 1/0, while rows that took the column default of older SQLite
// versions hold the text 'true'/'false'; both readings must match.
QString BooleanCondition(const QString &column)
{
    return QStringLiteral("and (%1 = :%2)").arg(DbSql::BooleanValue(column), column);
}

struct DuplicateCheck {
    bool isDuplicate = false;
    int completionId = -1;
};

// The lines of the check; a flight director's entry is not compared by its
// model.
void SetDuplicateSql(DbQuery &query, bool comparesModel)
{
    query.SQL().Add(
        QStringLiteral("Select id, Start, Ende from tbVantorel where (Start = :Start)"));
    query.SQL().Add(QStringLiteral("and (PilotenName = :PilotenName)"));
    if (comparesModel)
        query.SQL().Add(QStringLiteral("and (Modellbezeichnung = :Modellbezeichnung)"));
    query.SQL().Add(QStringLiteral("and (GewichtsKlassen = :Gewichtsklassen)"));
    query.SQL().Add(QStringLiteral("and (AufstiegsOrt = :AufstiegsOrt)"));
    query.SQL().Add(QStringLiteral("and (FrequenzCodes = :FrequenzCodes)"));
    query.SQL().Add(QStringLiteral("and (Kanal = :Kanal)"));
    query.SQL().Add(BooleanCondition(QStringLiteral("istFlugleiter")));
    query.SQL().Add(BooleanCondition(QStringLiteral("hatSchulungsnachweis")));
}

void BindDuplicateQuery(DbQuery &query, const TVantorelEintrag &eintrag)
{
    // The same text forms in which an entry stores these columns.
    query.ParamByName(QStringLiteral("Start")).SetAsDateTime(eintrag.Start);
    query.ParamByName(QStringLiteral("PilotenName")).SetAsString(eintrag.Pilot);
    if (!eintrag.istFlugleiter)
        query.ParamByName(QStringLiteral("Modellbezeichnung"))
            .SetAsString(eintrag.Modellbezeichnung());
    query.ParamByName(QStringLiteral("Gewichtsklassen"))
        .SetAsString(OrdinalList(eintrag.GewichtsCodes));
    query.ParamByName(QStringLiteral("AufstiegsOrt")).SetAsString(eintrag.Aufstiegsort);
    query.ParamByName(QStringLiteral("FrequenzCodes"))
        .SetAsString(OrdinalList(eintrag.FrequenzCodes));
    query.ParamByName(QStringLiteral("Kanal")).SetAsString(eintrag.Kanal);
    query.ParamByName(QStringLiteral("istFlugleiter")).SetAsBoolean(eintrag.istFlugleiter);
    query.ParamByName(QStringLiteral("hatSchulungsnachweis"))
        .SetAsBoolean(eintrag.hatSchulungsnachweis);
}

// Walks the matching rows: a row is a duplicate unless both carry end
// times that differ; an open row is completed by an entry that ended on its
// start's day (or, for a start in the day's last second, in the first second
// after it that closes it). An end equal to the start reads as open on
// either side, and an end before the start closes nothing.
DuplicateCheck FindDuplicate(DbQuery &query, const TVantorelEintrag &eintrag)
{
    DuplicateCheck result;
    DbCloseGuard closer(query);
    BindDuplicateQuery(query, eintrag);
    query.Open(); // on the first row
    const bool entryHasEnd = EndeSchliesst(eintrag.Start, eintrag.Ende);
    for (; !query.Eof(); query.Next()) {
        const TDateTime rowStart = query.FieldByName(QStringLiteral("Start")).AsDateTime();
        const TDateTime rowEnde = query.FieldByName(QStringLiteral("Ende")).AsDateTime();
        const bool rowIsOpen = IstOffenesEnde(rowStart, rowEnde);
        result.isDuplicate = true;
        if (!rowIsOpen && entryHasEnd && MilliSeconds(rowEnde) != MilliSeconds(eintrag.Ende))
            result.isDuplicate = false; // different end times: different flights
        if (rowIsOpen && entryHasEnd && result.completionId == -1 &&
            EndeSchliesstAmStarttag(rowStart, eintrag.Ende)) {
            result.completionId =
                static_cast<int>(query.FieldByName(QStringLiteral("id")).AsInteger());
            result.isDuplicate = true;
        }
        if (result.isDuplicate)
            break;
    }
    return result;
}

// Writes the imported end and notes into the open row; false when the row
// is gone.
bool CompleteRow(DbTable &table, int id, const TVantorelEintrag &eintrag)
{
    if (!table.Locate(QStringLiteral("Id"), DbValue::Integer(id)))
        return false;
    table.Edit();
    try {
        table.FieldByName(QStringLiteral("Ende")).SetAsDateTime(eintrag.Ende);
        table.FieldByName(QStringLiteral("Notizen")).SetAsString(eintrag.Notizen);
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    return true;
}

} // namespace

TVantorelEintrag *TVantorel::AddEintrag(std::unique_ptr<TVantorelEintrag> Eintrag)
{
    return fEintraege.Add(std::move(Eintrag));
}

TVantorelEintrag *TVantorel::GetEintrag(int ID)
{
    for (const auto &eintrag : fEintraege)
        if (eintrag->ID() == ID)
            return eintrag.get();
    DbTable &table = tbVantorel();
    if (!table.Locate(QStringLiteral("ID"), DbValue::Integer(ID)))
        return nullptr;
    auto eintrag = std::make_unique<TVantorelEintrag>(false);
    eintrag->Assign(table);
    return AddEintrag(std::move(eintrag));
}

bool TVantorel::SaveEintrag(TVantorelEintrag &Eintrag, bool DoCheckDuplicate)
{
    // The check, the save and the id of a completed row belong together: a
    // save from another thread waits here, also for an import's transaction.
    const auto lock = DBManager().Connection().Lock();
    fImportEditId = -1;
    DuplicateCheck check;
    if (DoCheckDuplicate && Eintrag.ID() == -1)
        check = FindDuplicate(DuplicateQuery(!Eintrag.istFlugleiter), Eintrag);
    fImportEditId = check.completionId;

    if (check.completionId != -1)
        return CompleteRow(tbVantorel(), check.completionId, Eintrag);
    if (!check.isDuplicate)
        return Eintrag.Save(tbVantorel());
    return false;
}

DbQuery &TVantorel::DuplicateQuery(bool comparesModel)
{
    std::unique_ptr<DbQuery> &query = fDuplicateQueries[comparesModel ? 1 : 0];
    if (!query) {
        query = std::make_unique<DbQuery>(DBManager().Connection());
        SetDuplicateSql(*query, comparesModel);
    }
    return *query;
}

bool TVantorel::SaveEintragAenderung(int ID,
                                     const std::function<void(TVantorelEintrag &)> &Aenderung)
{
    TVantorelEintrag *cached = GetEintrag(ID);
    if (!cached)
        return false;
    TVantorelEintrag geaendert = *cached;
    Aenderung(geaendert);
    if (!SaveEintrag(geaendert, false))
        return false;
    *cached = std::move(geaendert);
    return true;
}

bool TVantorel::DeleteEintrag(int ID)
{
    DbTable &table = tbVantorel();
    if (!table.Locate(QStringLiteral("ID"), DbValue::Integer(ID)))
        return false;
    table.Delete();
    for (const auto &eintrag : fEintraege) {
        if (eintrag->ID() == ID) {
            fEintraege.Remove(eintrag.get());
            break;
        }
    }
    return true;
}

void TVantorel::CleanData(bool DoDeleteTempData, TDateTime DoDeleteEintraegeBis)
{
    if (DoDeleteTempData) {
        DeleteFilesInFolder(ExportPath(), QStringLiteral("*"));
        DeleteFilesInFolder(ImportPath(), QStringLiteral("*"));
        DeleteFilesInFolder(PdfPath(), QStringLiteral("*"));
    }
    if (DoDeleteEintraegeBis > 0 && DoDeleteEintraegeBis < GetAufbewahrungsBeginn()) {
        // Every entry up to that day, found through the index on Start.
        const QDate dayAfter = DateTimeToQDate(DoDeleteEintraegeBis).addDays(1);
        DBManager().Connection().ExecSQL(
            QStringLiteral("Delete from tbVantorel where (") +
            DbSql::DayRangeCondition(QStringLiteral("Start"), QDate(), dayAfter) + u')');
    }
}

void TVantorel::DeleteFilesInFolder(const QString &path, const QString &mask)
{
    const QRegularExpression pattern = QRegularExpression::fromWildcard(mask, Qt::CaseInsensitive);
    QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file = files.nextFileInfo();
        if (pattern.match(file.fileName()).hasMatch())
            QFile::remove(file.filePath()); // a file in use stays; cleaning goes on
    }
    if (mask != QStringLiteral("*"))
        return;

    QStringList folders;
    QDirIterator dirs(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (dirs.hasNext())
        folders << dirs.next();
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        if (info.isSymLink())
            QFile::remove(folder); // the link only, never what it points to
        else if (info.exists())
            QDir(folder).removeRecursively();
    }
}
