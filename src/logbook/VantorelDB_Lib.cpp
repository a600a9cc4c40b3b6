/*
 * Manages the logbook's two SQLite databases and a field cursor over one table's rows.
 * TVantorelDBManager opens the logbook file; the connection's after-connect hook creates and
 * upgrades the four tables before the table objects open them. It then opens the settings file
 * under a key: a plain file is encrypted in place, and a file another key protects is left alone.
 * Failures are recorded in flags (fHasConnection, fDatabaseCorrupt, fEinstConnectOK) instead of
 * escaping the constructor. TFieldManager builds a select from column, where and order parts,
 * opens it lazily on first use and walks its rows and fields; an ordered select with a blob column
 * sorts only the row ids and fetches each row by id.
 */
#include "VantorelDB_Lib.h"

#include "DbError.h"
#include "DbSql.h"
#include "DbStatement.h"
#include "FileUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kLogbookFile = QStringLiteral("Vantorel.db");
const QString kSettingsFile = QStringLiteral("Vantorel_Einstellungen.db");
// The parameter of the field cursor's statement for one row by its id.
const QString kRowIdParam = QStringLiteral("RowId");

const QString kCreateSteuerer = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tbSteuerer (\"SteuererID\" INTEGER NOT NULL PRIMARY KEY "
    "AUTOINCREMENT, \"Name\" Text,\"VorName\" Text,\"hatSchulungsnachweis\" boolean default "
    "false, \"Unterschrift\" Blob)");

const QString kCreateOrte = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tbOrte (\"ID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "\"Bezeichnung\" Text,\"Strasse\" Text,\"Plz\" Text,\"Ort\" Text,\"Latitude\" "
    "float,\"Longitude\" float)");

const QString kCreateFlugmodelle = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tbFlugmodelle (\"ID\" INTEGER NOT NULL PRIMARY KEY "
    "AUTOINCREMENT, \"Bezeichnung\" Text,\"ModellTypCodes\" Text,\"MotorTypCodes\" "
    "Text,\"GewichtsKlasse\" Integer, \"Frequenz\" Integer, \"Kanal\" Text, "
    "\"Registriernummer\" Text )");

// One text holds the entry table and its two indexes. Start is indexed alone for date searches,
// and again after the three ids for per-entry lookups.
const QString kCreateVantorel = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tbVantorel (\"ID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
    "\"SteuererID\" Integer default -1, \"ModellID\" Integer default -1, \"OrtID\" Integer "
    "default -1, \"PilotenName\" Text, \"Start\" Timestamp, \"Ende\" Timestamp, "
    "\"Modellbezeichnung\" Text, \"ModellTypCodes\" Text,\"MotorTypCodes\" "
    "Text,\"Gewichtsklassen\" Text,\"Aufstiegsort\" Text, \"FrequenzCodes\" Text, \"Kanal\" "
    "Text, \"Notizen\" Text, \"istFlugleiter\" boolean default false, "
    "\"hatSchulungsnachweis\" boolean default false, \"wurdeImportiert\" boolean default "
    "false, \"istGueltig\" boolean default true, \"Unterschrift\" Blob ); CREATE INDEX if not "
    "exists tbVantorel_Datum_idx ON \"tbVantorel\" (\"Start\"); CREATE INDEX if not exists "
    "tbVantorel_Eintrag_idx ON \"tbVantorel\" (\"SteuererID\",\"ModellID\", "
    "\"OrtID\",\"Start\");");

// The settings table has no key constraint, and rows are found by OrtID. Rows with OrtID -1 count
// as not tied to any site.
const QString kCreateEinstellungen = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS tbEinstellungen (\"ID\" INTEGER default 1, \"FTPServer\" "
    "Text,\"FTPBenutzer\" Text,\"FTPPasswort\" Text,\"FTPPort\" Text,\"FTPVerzeichnis\" Text, "
    "\"UseFTPS\" Boolean default false, \"Gueltig\" Timestamp, \"OrtID\" Integer default -1);");

const QString kCreateEinstellungenIndex = QStringLiteral(
    "CREATE INDEX if not exists tbEinstellungen_IDX_OrtId ON \"tbEinstellungen\" (\"OrtID\");");

bool ColumnExists(DbConnection &connection, const QString &table, const QString &column)
{
    DbQuery query(connection);
    // table_info yields one row per column. Names are compared without regard to case, as SQLite
    // treats column names.
    query.SetSQL(QStringLiteral("PRAGMA table_info(\"") + table + QStringLiteral("\")"));
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
        if (query.FieldByName(QStringLiteral("name")).AsString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------

QString TVantorelDBManager::DefaultEinstellungenKey()
{
    return QStringLiteral("Qm4#Tz8@Lp2&Vd6^Hs9!Kb3*Wr7(Nf5)");
}

QString TVantorelDBManager::GetDatabaseFileName(const QString &name)
{
    // The path is relative to the process's current directory, not to the executable's location.
    return QDir::current().filePath(name);
}

TVantorelDBManager::TVantorelDBManager(const QString &einstellungenKey)
{
    fConnection = std::make_unique<DbConnection>(GetDatabaseFileName(kLogbookFile));
    // The hook is set before Open so that it runs on connecting and the tables exist before the
    // DbTable objects below open them.
    fConnection->SetAfterConnect([this](DbConnection &c) { ConnectionAfterConnect(c); });
    try {
        fConnection->Open();
        fHasConnection = true;
        for (auto [table, name] : {std::pair{&ftbSteuerer, "tbSteuerer"}, std::pair{&ftbOrte, "tbOrte"},
                                   std::pair{&ftbFlugmodelle, "tbFlugmodelle"},
                                   std::pair{&ftbVantorel, "tbVantorel"}}) {
            *table = std::make_unique<DbTable>(*fConnection, QString::fromLatin1(name));
            (*table)->Open();
        }
        ftmpQuery = std::make_unique<DbQuery>(*fConnection);
    } catch (const EDatabaseError &e) {
        fHasConnection = false;
        fDatabaseCorrupt = e.IsCorrupt();
        return;
    } catch (const std::exception &) {
        fHasConnection = false;
        return;
    }
    // The settings open only after the logbook has opened, and their failure does not touch
    // fHasConnection.
    OpenEinstConnection(einstellungenKey);
}

TVantorelDBManager::~TVantorelDBManager() = default;

void TVantorelDBManager::ConnectionAfterConnect(DbConnection &connection)
{
    try {
        connection.ExecSQL(kCreateSteuerer);
        connection.ExecSQL(kCreateOrte);
        connection.ExecSQL(kCreateFlugmodelle);
        connection.ExecSQL(kCreateVantorel);
        // Files made before these columns existed get them added here, since CREATE IF NOT EXISTS
        // leaves an existing table's columns unchanged.
        AddColumnIfMissing(connection, QStringLiteral("tbOrte"), QStringLiteral("Latitude"), QStringLiteral("float"));
        AddColumnIfMissing(connection, QStringLiteral("tbOrte"), QStringLiteral("Longitude"), QStringLiteral("float"));
    } catch (...) {
        // Rethrown so that Open fails and the constructor's handler sees the error.
        fHasConnection = false;
        throw;
    }
}

void TVantorelDBManager::AddColumnIfMissing(DbConnection &connection, const QString &table,
                                            const QString &column, const QString &declaredType)
{
    if (ColumnExists(connection, table, column))
        return;
    // Table, column and type are inserted unquoted; every caller in this file passes fixed
    // literals.
    connection.ExecSQL(QStringLiteral("ALTER Table %1 ADD %2 %3").arg(table, column, declaredType));
}

QString TVantorelDBManager::EinstIsEncrypted(const QString &fileName, const QString &key)
{
    // A missing or plain file reads "<unencrypted>", a file under another key reads "<encrypted>",
    // and a file this key opens reads "aes-128".
    switch (DbConnection::CipherState(fileName, key, EinstellungenCipher())) {
    case DbCipherState::Absent:
    case DbCipherState::Plain:
        return QStringLiteral("<unencrypted>");
    case DbCipherState::OtherKey:
        return QStringLiteral("<encrypted>");
    case DbCipherState::ThisKey:
        break;
    }
    return QStringLiteral("aes-128");
}

void TVantorelDBManager::OpenEinstConnection(const QString &key)
{
    try {
        const QString fileName = GetDatabaseFileName(kSettingsFile);
        // It holds the server passwords: for its owner only, also when an
        // older start made it for everyone. SQLite gives the journal the
        // file's mode. A file that cannot be tightened still opens.
        MakeOwnerOnlyFile(fileName);
        // The usual start finds the file encrypted under the key: it is
        // connected at once, so the key is derived once (a deliberately slow
        // step) instead of once for the test and again for the connection.
        if (!OpenWithKeyIfItFits(fileName, key)) {
            const QString status = EinstIsEncrypted(fileName, key);
            // A file the key does not open is left alone: rewriting it could
            // only lose the rows it holds. The logbook works without it.
            if (status == QStringLiteral("<encrypted>"))
                return;
            // An empty or absent file needs no conversion and is opened directly with the key
            // below.
            if (status == QStringLiteral("<unencrypted>") && QFileInfo(fileName).size() > 0)
                DbConnection::EncryptPlainFile(fileName, key, EinstellungenCipher());
            fEinstConnection = std::make_unique<DbConnection>(fileName);
            fEinstConnection->SetKey(key, EinstellungenCipher());
            fEinstConnection->Open();
        }
        // Set before the tables are created; if creating or opening them fails, the handler resets
        // it.
        fEinstConnectOK = true;
        CreateEinstTables();
        ftbEinstellungen = std::make_unique<DbTable>(*fEinstConnection, QStringLiteral("tbEinstellungen"));
        ftbEinstellungen->Open();
    } catch (const std::exception &) {
        fEinstConnectOK = false;
        ftbEinstellungen.reset();
    }
}

bool TVantorelDBManager::OpenWithKeyIfItFits(const QString &fileName, const QString &key)
{
    // A new, plain or foreign file does not open with the key: the caller
    // then tests it and acts as for any start.
    if (QFileInfo(fileName).size() == 0)
        return false;
    // The connection stays in a local until Open succeeds, so a failed attempt leaves
    // fEinstConnection untouched.
    auto connection = std::make_unique<DbConnection>(fileName);
    connection->SetKey(key, EinstellungenCipher());
    try {
        connection->Open();
    } catch (const EDatabaseError &e) {
        // Only "not a database" counts as the key not fitting. Any other error goes on to
        // OpenEinstConnection, which marks the settings unavailable.
        if (e.IsNotADatabase())
            return false;
        throw;
    }
    fEinstConnection = std::move(connection);
    return true;
}

void TVantorelDBManager::CreateEinstTables()
{
    // The same upgrade pattern as the logbook: UseFTPS and OrtID are added to older tables before
    // the index on OrtID is created, since the index needs that column.
    fEinstConnection->ExecSQL(kCreateEinstellungen);
    AddColumnIfMissing(*fEinstConnection, QStringLiteral("tbEinstellungen"), QStringLiteral("UseFTPS"),
                       QStringLiteral("boolean default false"));
    AddColumnIfMissing(*fEinstConnection, QStringLiteral("tbEinstellungen"), QStringLiteral("OrtID"),
                       QStringLiteral("integer default -1"));
    fEinstConnection->ExecSQL(kCreateEinstellungenIndex);
}

bool TVantorelDBManager::HatFTPDaten(int FtpOrtId)
{
    if (!fEinstConnectOK || !ftbEinstellungen)
        return false;
    DbTable &t = *ftbEinstellungen;
    // Locate moves the table's cursor to the site's row. Only server, user and password must be
    // filled in; port and directory are not checked.
    if (!t.Locate(QStringLiteral("OrtID"), DbValue::Integer(FtpOrtId)))
        return false;
    for (const char *column : {"FTPServer", "FTPBenutzer", "FTPPasswort"})
        if (t.FieldByName(QString::fromLatin1(column)).AsString().isEmpty())
            return false;
    return true;
}

bool TVantorelDBManager::HatGelaendeAbhaengigeFTPDaten()
{
    if (!fEinstConnectOK || !ftbEinstellungen)
        return false;
    DbTable &t = *ftbEinstellungen;
    // Leaves the cursor on the first row tied to a site, or past the end when there is none.
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName(QStringLiteral("OrtID")).AsInteger() != -1)
            return true;
    return false;
}

// ---------------------------------------------------------------------------

TFieldManager::TFieldManager(DbConnection &aConnection, const QString &aTableName)
    : fTableName(aTableName), fSelectStr(QStringLiteral("select * from ") + aTableName),
      fSqliteQuery(aConnection)
{
    // Starts as "select * from" the table, with no where or order part.
    RebuildSQL();
}

void TFieldManager::SetColumns(const QStringList &columns)
{
    QStringList quoted;
    for (const QString &column : columns)
        quoted << DbSql::QuoteIdentifier(column);
    // Each column is quoted through DbSql::QuoteIdentifier and the columns are joined by ", ". An
    // empty list brings back "*".
    fSelectStr = QStringLiteral("select %1 from %2")
                     .arg(quoted.isEmpty() ? QStringLiteral("*") : quoted.join(QStringLiteral(", ")),
                          fTableName);
    RebuildSQL();
}

QStringList TFieldManager::TableColumns() const
{
    // Reads the column names from a full select of the table, whatever SetColumns chose.
    const DbStatement statement(fSqliteQuery.Connection(), QStringLiteral("select * from ") + fTableName);
    QStringList columns;
    for (int i = 0; i < statement.ColumnCount(); ++i)
        columns << statement.ColumnName(i);
    return columns;
}

QString TFieldManager::SqlText() const
{
    QStringList lines{fSelectStr};
    if (!fWhereStr.isEmpty())
        lines << fWhereStr;
    if (!fOrderStr.isEmpty())
        lines << fOrderStr;
    // The same parts that RebuildSQL puts into the query, one per line.
    return lines.join(u'\n');
}

void TFieldManager::RebuildSQL()
{
    // Any change to the select, where or order part closes the query and drops a row-id walk. The
    // next access reopens it through EnsureOpen.
    fSqliteQuery.Close();
    fByRowId = false;
    fRowIds.clear();
    fRowPos = 0;
    fSqliteQuery.SQL().Clear();
    fSqliteQuery.SQL().Add(fSelectStr);
    if (!fWhereStr.isEmpty())
        fSqliteQuery.SQL().Add(fWhereStr);
    if (!fOrderStr.isEmpty())
        fSqliteQuery.SQL().Add(fOrderStr);
    fFieldPos = 0;
}

void TFieldManager::SetWhere(const QString &aWhere)
{
    fWhereStr = aWhere;
    RebuildSQL();
}

void TFieldManager::SetOrder(const QString &aOrder)
{
    fOrderStr = aOrder;
    RebuildSQL();
}

bool TFieldManager::SelectsBlob() const
{
    const DbStatement statement(fSqliteQuery.Connection(), fSelectStr);
    for (int i = 0; i < statement.ColumnCount(); ++i)
        if (DbFieldTypeOf(statement.ColumnDeclType(i)) == DbFieldType::Blob)
            return true;
    return false;
}

void TFieldManager::EnsureOpen()
{
    if (fSqliteQuery.Active())
        return;
    // Only an ordered select with a blob column takes the row-id path; unordered or blob-free
    // selects run through the query directly.
    if (!fOrderStr.isEmpty() && SelectsBlob())
        OpenByRowId();
    else
        fSqliteQuery.Open();
}

void TFieldManager::OpenByRowId()
{
    // The sort holds the ORDER line's columns and the id; the id as last
    // key gives rows that sort equal the order of the index the engine
    // reads them by (start, then id), as the sort of whole rows did.
    DbQuery keys(fSqliteQuery.Connection());
    keys.SQL().Add(QStringLiteral("select rowid from ") + fTableName);
    if (!fWhereStr.isEmpty())
        keys.SQL().Add(fWhereStr);
    // Appending ", rowid" to the order line adds the id as the last sort key, so rows that sort
    // equal keep a fixed order.
    keys.SQL().Add(fOrderStr + QStringLiteral(", rowid"));
    std::vector<qint64> ids;
    keys.Open();
    for (; !keys.Eof(); keys.Next())
        ids.push_back(keys.Fields(0).AsInteger());
    keys.Close();

    fSqliteQuery.SQL().Clear();
    fSqliteQuery.SQL().Add(fSelectStr);
    fSqliteQuery.SQL().Add(QStringLiteral("where rowid = :") + kRowIdParam);
    // Opened without a row, so that the columns are known also for an
    // empty selection.
    fSqliteQuery.ParamByName(kRowIdParam).Clear();
    // Binding the parameter to null matches no row, so the query opens with its columns but no
    // row.
    fSqliteQuery.Open();
    // The ids are fixed when the query opens, so rows inserted later are not seen until the SQL is
    // rebuilt.
    fRowIds = std::move(ids);
    fByRowId = true;
    LoadRowFrom(0);
}

bool TFieldManager::LoadRow(size_t pos)
{
    // Rebinds the id and refreshes the one-row query. Eof means the row was deleted after the ids
    // were read.
    fSqliteQuery.ParamByName(kRowIdParam).SetAsInteger(fRowIds[pos]);
    fSqliteQuery.Refresh();
    return !fSqliteQuery.Eof();
}

void TFieldManager::LoadRowFrom(size_t pos)
{
    // Skips rows that no longer exist; reaching fRowIds.size() marks the end. For ids {4, 9, 12}
    // with 9 deleted, Next from 4 lands on 12.
    while (pos < fRowIds.size() && !LoadRow(pos))
        ++pos;
    fRowPos = pos;
}

void TFieldManager::DatasetFirst()
{
    // When this call opens the query, OpenByRowId has already loaded the first row, so it is not
    // loaded a second time.
    const bool opening = !fSqliteQuery.Active();
    EnsureOpen();
    if (!fByRowId)
        fSqliteQuery.First();
    else if (!opening)
        LoadRowFrom(0);
}

void TFieldManager::DatasetNext()
{
    EnsureOpen();
    if (!fByRowId)
        fSqliteQuery.Next();
    else if (fRowPos < fRowIds.size())
        LoadRowFrom(fRowPos + 1);
}

void TFieldManager::DatasetLast()
{
    EnsureOpen();
    if (!fByRowId) {
        fSqliteQuery.Last();
        return;
    }
    // Searches backwards for the last row that still exists. If none is found, the cursor goes to
    // the end.
    for (size_t pos = fRowIds.size(); pos-- > 0;) {
        if (LoadRow(pos)) {
            fRowPos = pos;
            return;
        }
    }
    fRowPos = fRowIds.size();
}

bool TFieldManager::isDatasetEOF()
{
    EnsureOpen();
    return fByRowId ? fRowPos >= fRowIds.size() : fSqliteQuery.Eof();
}

qint64 TFieldManager::RecordCount()
{
    EnsureOpen();
    // In row-id mode this counts the ids read at opening, including rows deleted since.
    return fByRowId ? qint64(fRowIds.size()) : fSqliteQuery.RecordCount();
}

void TFieldManager::FieldLast()
{
    EnsureOpen();
    // With no fields this gives -1, which Field treats as no field.
    fFieldPos = fSqliteQuery.FieldCount() - 1;
}

bool TFieldManager::isEndOfFields()
{
    EnsureOpen();
    return fFieldPos > fSqliteQuery.FieldCount() - 1;
}

DbField *TFieldManager::Field()
{
    EnsureOpen();
    // An out-of-range position yields nullptr, so the name and type helpers answer empty or false.
    if (fFieldPos < 0 || fFieldPos >= fSqliteQuery.FieldCount())
        return nullptr;
    return &fSqliteQuery.Fields(fFieldPos);
}

QString TFieldManager::FieldName()
{
    const DbField *field = Field();
    return field ? field->FieldName() : QString();
}

bool TFieldManager::isBlob()
{
    const DbField *field = Field();
    return field && field->IsBlob();
}

bool TFieldManager::isBoolean()
{
    const DbField *field = Field();
    return field && field->IsBoolean();
}

QString TFieldManager::FieldValueAsString()
{
    const DbField *field = Field();
    if (!field)
        return {};
    if (field->IsBlob())
        return field->IsNull() ? QString() : BlobToBase64(field->AsBlob());
    return field->AsString();
}

QVariant TFieldManager::FieldValueAsVariant()
{
    const DbField *field = Field();
    if (!field)
        return QString();
    if (field->IsBlob())
        return field->IsNull() ? QString() : BlobToBase64(field->AsBlob());
    // Booleans become the words "True" and "False" rather than the driver's value.
    if (field->IsBoolean())
        return field->AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    return field->AsVariant();
}

// Every named-field reader goes through AsField, so each one opens the query on first use.
qint64 TFieldManager::AsInteger(const QString &name) { return AsField(name).AsInteger(); }

QString TFieldManager::AsString(const QString &name) { return AsField(name).AsString(); }

TDateTime TFieldManager::AsDateTime(const QString &name) { return AsField(name).AsDateTime(); }

bool TFieldManager::AsBoolean(const QString &name) { return AsField(name).AsBoolean(); }

DbField &TFieldManager::AsField(const QString &name)
{
    EnsureOpen();
    return fSqliteQuery.FieldByName(name);
}

std::optional<QByteArray> TFieldManager::AsStream(const QString &name)
{
    const DbField &field = AsField(name);
    // A non-blob column or a null value gives no value at all, so a caller can tell it from an
    // empty byte array.
    if (!field.IsBlob() || field.IsNull())
        return std::nullopt;
    return field.AsBlob();
}

QString TFieldManager::BlobToBase64(const QByteArray &bytes)
{
    const QByteArray plain = bytes.toBase64();
    QString result;
    // Reserves the text plus a CRLF for each full 76-character line. For example, 100 bytes encode
    // to 136 characters; 136 + 1*2 = 138 are reserved, and the output is 76 characters, a CRLF and
    // 60 characters, exactly 138.
    result.reserve(plain.size() + plain.size() / 76 * 2);
    for (qsizetype pos = 0; pos < plain.size(); pos += 76) {
        if (pos > 0)
            result += QStringLiteral("\r\n");
        result += QString::fromLatin1(plain.mid(pos, 76));
    }
    return result;
}
