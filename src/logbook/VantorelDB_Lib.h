// The two database files of an installation: the logbook "Vantorel.db" and
// the encrypted settings database "Vantorel_Einstellungen.db", their schema
// and upgrades; and the field cursor the exports walk tables with.
#pragma once

#include "DateTimeUtils.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTable.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class TVantorelDBManager {
public:
    // The key the settings database is encrypted with unless the settings
    // name another one.
    static QString DefaultEinstellungenKey();
    static QString EinstellungenCipher() { return QStringLiteral("aes-128-cbc"); }

    // Opens both files in the current directory, creating and upgrading
    // their tables. Never raises: the outcome is HasConnection,
    // isDatabaseCorrupt and EinstConnectOK.
    explicit TVantorelDBManager(const QString &einstellungenKey = DefaultEinstellungenKey());
    ~TVantorelDBManager();
    TVantorelDBManager(const TVantorelDBManager &) = delete;
    TVantorelDBManager &operator=(const TVantorelDBManager &) = delete;

    bool HasConnection() const { return fHasConnection; }
    bool isDatabaseCorrupt() const { return fDatabaseCorrupt; }
    // The settings database is open and its table ready.
    bool EinstConnectOK() const { return fEinstConnectOK; }

    // Valid only while HasConnection.
    DbConnection &Connection() const { return *fConnection; }
    DbTable &tbSteuerer() const { return *ftbSteuerer; }
    DbTable &tbOrte() const { return *ftbOrte; }
    DbTable &tbFlugmodelle() const { return *ftbFlugmodelle; }
    DbTable &tbVantorel() const { return *ftbVantorel; }
    DbQuery &tmpQuery() const { return *ftmpQuery; }
    // nullptr when the settings database could not be opened far enough.
    DbTable *tbEinstellungen() const { return ftbEinstellungen.get(); }

    // A server access row for the site exists with host, user and password.
    bool HatFTPDaten(int FtpOrtId);
    // The settings table holds a row other than the standard row.
    bool HatGelaendeAbhaengigeFTPDaten();

    // "<unencrypted>" for a plain (or absent) file, "<encrypted>" for a file
    // that the key does not open, "aes-128" when the key opens it.
    static QString EinstIsEncrypted(const QString &fileName, const QString &key);
    static QString GetDatabaseFileName(const QString &name);
    // Adds the column unless the table has it (names compared without
    // regard to case, as SQLite does).
    static void AddColumnIfMissing(DbConnection &connection, const QString &table,
                                   const QString &column, const QString &declaredType);

private:
    void ConnectionAfterConnect(DbConnection &connection);
    void OpenEinstConnection(const QString &key);
    // Connects the settings database when the key opens the file as it is.
    bool OpenWithKeyIfItFits(const QString &fileName, const QString &key);
    void CreateEinstTables();

    // Declared before what lives on them, so they are destroyed last.
    std::unique_ptr<DbConnection> fConnection;
    std::unique_ptr<DbConnection> fEinstConnection;
    std::unique_ptr<DbTable> ftbSteuerer;
    std::unique_ptr<DbTable> ftbOrte;
    std::unique_ptr<DbTable> ftbFlugmodelle;
    std::unique_ptr<DbTable> ftbVantorel;
    std::unique_ptr<DbTable> ftbEinstellungen;
    std::unique_ptr<DbQuery> ftmpQuery;
    bool fEinstConnectOK = false;
    bool fHasConnection = false;
    bool fDatabaseCorrupt = false;
};

// Walks the rows of one table, filtered and ordered by the caller's lines,
// and within a row its columns one by one. Used on one thread at a time.
//
// An ordered selection that reads a blob column (the signatures) is sorted
// by its row ids alone, and each row is then read by its id: the sort never
// holds the blobs, so a whole logbook's export sorts a few megabytes instead
// of every signature. Rows that sort equal keep the order of their ids,
// which is the order the engine gave them before.
class TFieldManager {
public:
    TFieldManager(DbConnection &aConnection, const QString &aTableName);

    // The complete WHERE / ORDER line; the empty text removes it.
    void SetWhere(const QString &aWhere);
    void SetOrder(const QString &aOrder);
    // The columns the select line reads, in this order; an empty list reads
    // all ("select *"). A writer names the columns it writes, so that the
    // statement neither reads nor sorts the others (a signature's bytes).
    void SetColumns(const QStringList &columns);
    // The table's columns in the table's order (the statement is prepared,
    // not run).
    QStringList TableColumns() const;
    // The select, WHERE and ORDER lines as one statement.
    QString SqlText() const;

    void DatasetFirst();
    void DatasetNext();
    void DatasetLast();
    bool isDatasetEOF();
    qint64 RecordCount();

    void FieldFirst() { fFieldPos = 0; }
    void FieldNext() { ++fFieldPos; }
    void FieldLast();
    bool isEndOfFields();

    // The column at the field cursor; nullptr past the columns.
    DbField *Field();
    QString FieldName();
    bool isBlob();
    bool isBoolean();
    // Base64 (MIME lines) for a blob, else the column's default text.
    QString FieldValueAsString();
    // Base64 for a blob, "True"/"False" for a Boolean, else the typed value
    // (null for NULL); the empty text past the columns.
    QVariant FieldValueAsVariant();

    qint64 AsInteger(const QString &name);
    QString AsString(const QString &name);
    TDateTime AsDateTime(const QString &name);
    bool AsBoolean(const QString &name);
    DbField &AsField(const QString &name);
    // The bytes of a blob column that is not NULL; none otherwise.
    std::optional<QByteArray> AsStream(const QString &name);

    // Base64 in RFC 2045 form: lines of 76 characters joined by CR LF.
    static QString BlobToBase64(const QByteArray &bytes);

private:
    void RebuildSQL();
    void EnsureOpen();
    // The selected columns include a blob column (the statement is prepared,
    // not run).
    bool SelectsBlob() const;
    void OpenByRowId();
    // Reads the row of the id at that position; false when it is gone.
    bool LoadRow(size_t pos);
    // Makes the row at the position of the sorted ids current, going on past
    // rows that were deleted since the sort; the position ends past the last
    // id when none is left.
    void LoadRowFrom(size_t pos);

    int fFieldPos = 0;
    QString fTableName;
    QString fSelectStr;
    QString fWhereStr;
    QString fOrderStr;
    // In the query: the whole statement, or, when sorted by row ids, the
    // select line for one row by its id.
    mutable DbQuery fSqliteQuery;
    bool fByRowId = false;
    std::vector<qint64> fRowIds; // in the order of the ORDER line
    size_t fRowPos = 0;
};
