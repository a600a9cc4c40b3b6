#include "DbConnection.h"

#include "DbDataSet.h"
#include "DbError.h"
#include "DbSql.h"
#include "DbStatement.h"
#include "FileUtils.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kPlainHeader[] = "SQLite format 3"; // followed by a zero byte

// Forces a file's contents (for a folder: its names) to the disk, so that a
// rename over a file is never kept without the new data. Gives errno, or 0.
int SyncToDisk(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

} // namespace

DbConnection::DbConnection(QString fileName) : fFileName(std::move(fileName))
{
}

DbConnection::~DbConnection()
{
    Close();
    const auto lock = Lock();
    for (DbDataSet *dataSet : fDataSets)
        dataSet->ConnectionDestroyed();
    fKey.fill('\0');
}

void DbConnection::SetDatabase(const QString &fileName)
{
    fFileName = fileName;
}

void DbConnection::SetKey(const QString &key, const QString &cipher)
{
    fKey.fill('\0');
    fKey = key.toUtf8();
    fCipher = cipher;
}

void DbConnection::SetAfterConnect(std::function<void(DbConnection &)> handler)
{
    fAfterConnect = std::move(handler);
}

// --- opening and closing ---------------------------------------------------

void DbConnection::Open()
{
    const auto lock = Lock();
    if (fDb)
        return;
    if (fFileName.isEmpty())
        throw EDatabaseError(SQLITE_CANTOPEN, QStringLiteral("No database file is given"));
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(
        fFileName.toUtf8().constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw EDatabaseError(rc, message);
    }
    fDb = db;
    try {
        ApplyKey();
        // SQLite reads nothing before the first statement: read the schema
        // now so that a wrong key or a foreign or damaged file shows here.
        ExecSQL(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (fAfterConnect)
            fAfterConnect(*this);
    } catch (...) {
        Close();
        throw;
    }
}

void DbConnection::ApplyKey()
{
    if (fKey.isEmpty())
        return;
    const int rc = sqlite3_key(fDb, fKey.constData(), int(fKey.size()));
    if (rc != SQLITE_OK)
        RaiseLastError(rc);
    if (!fCipher.isEmpty())
        ExecSQL(QStringLiteral("PRAGMA cipher = ") + DbSql::QuoteLiteral(fCipher));
}

void DbConnection::Close()
{
    const auto lock = Lock();
    if (!fDb)
        return;
    ReleaseDataSets();
    sqlite3_close_v2(fDb);
    fDb = nullptr;
}

bool DbConnection::Connected() const
{
    const auto lock = Lock();
    return fDb != nullptr;
}

void DbConnection::ReleaseDataSets()
{
    // A copy: closing a data set may not change the list, but stay safe.
    const std::vector<DbDataSet *> dataSets = fDataSets;
    for (DbDataSet *dataSet : dataSets)
        dataSet->ConnectionClosing();
}

void DbConnection::Register(DbDataSet *dataSet)
{
    const auto lock = Lock();
    fDataSets.push_back(dataSet);
}

void DbConnection::Unregister(DbDataSet *dataSet)
{
    const auto lock = Lock();
    fDataSets.erase(std::remove(fDataSets.begin(), fDataSets.end(), dataSet), fDataSets.end());
}

sqlite3 *DbConnection::Handle() const
{
    if (!fDb)
        throw EDatabaseError(SQLITE_MISUSE, QStringLiteral("The database is not open"));
    return fDb;
}

void DbConnection::RaiseLastError(int resultCode) const
{
    int extended = resultCode;
    QString message = QString::fromUtf8(sqlite3_errstr(resultCode));
    if (fDb && (sqlite3_extended_errcode(fDb) & 0xff) == (resultCode & 0xff)) {
        extended = sqlite3_extended_errcode(fDb);
        message = QString::fromUtf8(sqlite3_errmsg(fDb));
    }
    throw EDatabaseError(resultCode, message, extended);
}

// --- statements and transactions -------------------------------------------

qint64 DbConnection::ExecSQL(const QString &sql)
{
    const auto lock = Lock();
    const QByteArray utf8 = DbSql::ExpandDateEscapes(sql).toUtf8();
    int offset = 0;
    qint64 changes = 0;
    while (const auto statement = DbStatement::PrepareNext(*this, utf8, offset))
        changes = statement->Execute();
    return changes;
}

void DbConnection::StartTransaction()
{
    const auto lock = Lock();
    if (InTransaction())
        throw EDatabaseError(SQLITE_ERROR, QStringLiteral("A transaction is already active"));
    ExecSQL(QStringLiteral("BEGIN"));
}

void DbConnection::Commit()
{
    ExecSQL(QStringLiteral("COMMIT"));
}

void DbConnection::Rollback()
{
    ExecSQL(QStringLiteral("ROLLBACK"));
}

bool DbConnection::InTransaction() const
{
    const auto lock = Lock();
    return fDb && !sqlite3_get_autocommit(fDb);
}

qint64 DbConnection::LastInsertRowId() const
{
    const auto lock = Lock();
    return sqlite3_last_insert_rowid(Handle());
}

qint64 DbConnection::Changes() const
{
    const auto lock = Lock();
    return sqlite3_changes(Handle());
}

// --- encryption ------------------------------------------------------------

void DbConnection::Attach(const QString &fileName, const QString &schemaName, const QString &key,
                          const QString &cipher)
{
    const auto lock = Lock();
    DbStatement attach(
        *this,
        QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(DbSql::QuoteIdentifier(schemaName)));
    attach.Bind(1, DbValue::Text(fileName));
    attach.Bind(2, DbValue::Text(key));
    attach.Execute();
    if (!key.isEmpty() && !cipher.isEmpty())
        ExecSQL(QStringLiteral("PRAGMA %1.cipher = %2")
                    .arg(DbSql::QuoteIdentifier(schemaName), DbSql::QuoteLiteral(cipher)));
}

void DbConnection::Detach(const QString &schemaName)
{
    ExecSQL(QStringLiteral("DETACH DATABASE ") + DbSql::QuoteIdentifier(schemaName));
}

DbCipherState DbConnection::CipherState(const QString &fileName, const QString &key,
                                        const QString &cipher)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.size() == 0)
        return DbCipherState::Absent;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly) &&
        file.read(sizeof kPlainHeader) == QByteArray(kPlainHeader, sizeof kPlainHeader))
        return DbCipherState::Plain;
    DbConnection probe(fileName);
    probe.SetKey(key, cipher);
    try {
        probe.Open();
    } catch (const EDatabaseError &e) {
        if (e.IsNotADatabase())
            return DbCipherState::OtherKey;
        throw;
    }
    return key.isEmpty() ? DbCipherState::Plain : DbCipherState::ThisKey;
}

void DbConnection::EncryptPlainFile(const QString &fileName, const QString &key,
                                    const QString &cipher)
{
    if (key.isEmpty())
        throw EDatabaseError(SQLITE_MISUSE, QStringLiteral("No key is given for the encryption"));
    const QString copy = fileName + QStringLiteral(".encrypting");
    QFile::remove(copy);
    try {
        // The copy takes the file's place: made for its owner only before
        // anything is written into it, since an encrypted file holds secrets.
        if (!MakeOwnerOnlyFile(copy))
            throw EDatabaseError(SQLITE_CANTOPEN,
                                 QStringLiteral("The encrypted copy could not be created: ") +
                                     copy);
        {
            DbConnection plain(fileName);
            plain.Open();
            DbStatement version(plain, QStringLiteral("PRAGMA user_version"));
            const qint64 userVersion = version.Step() ? *version.Column(0).ToInteger() : 0;
            version.Reset();
            const QString schema = QStringLiteral("encrypted");
            plain.Attach(copy, schema, key, cipher);
            DbStatement(plain, QStringLiteral("SELECT sqlcipher_export('encrypted')")).Execute();
            // The export leaves out the user version: carry it over.
            plain.ExecSQL(QStringLiteral("PRAGMA encrypted.user_version = %1").arg(userVersion));
            plain.Detach(schema);
        }
        {
            DbConnection check(copy);
            check.SetKey(key, cipher);
            check.Open();
        }
        // The copy reaches the disk before it takes the original's name, and
        // the folder after, so that a power loss leaves either file whole.
        if (const int error = SyncToDisk(copy, O_RDONLY))
            throw EDatabaseError(SQLITE_IOERR,
                                 QStringLiteral("The encrypted copy could not be written to disk: ") +
                                     QString::fromLocal8Bit(std::strerror(error)),
                                 SQLITE_IOERR_FSYNC);
        if (std::rename(QFile::encodeName(copy).constData(),
                        QFile::encodeName(fileName).constData()) != 0)
            throw EDatabaseError(SQLITE_IOERR,
                                 QStringLiteral("The encrypted copy could not replace the file"));
        // The file is in place now; a folder that cannot be synced (some file
        // systems refuse) leaves the rename to the system's own write-back.
        SyncToDisk(QFileInfo(fileName).absolutePath(), O_RDONLY | O_DIRECTORY);
    } catch (...) {
        QFile::remove(copy);
        throw;
    }
}

// --- DbTransaction ---------------------------------------------------------

DbTransaction::DbTransaction(DbConnection &connection)
    : fConnection(connection), fLock(connection.Lock())
{
    fConnection.StartTransaction();
}

DbTransaction::~DbTransaction()
{
    if (!fActive)
        return;
    try {
        fConnection.Rollback();
    } catch (...) {
        // Nothing to do in a destructor; SQLite undoes an unfinished
        // transaction when the connection closes.
    }
}

void DbTransaction::Commit()
{
    fConnection.Commit();
    fActive = false;
    fLock.unlock();
}

void DbTransaction::Rollback()
{
    fActive = false;
    // Released also when the rollback fails: the transaction is over for
    // this object either way.
    const std::unique_lock<std::recursive_mutex> release = std::move(fLock);
    fConnection.Rollback();
}
