// A connection to one SQLite database file through SQLCipher: opening
// (optionally with a key and a cipher), batches of statements, an
// after-connect hook, transactions and the primitives to test and set a
// file's encryption. Errors raise EDatabaseError with SQLite's result code.
//
// The main thread and one worker may share a connection: every statement of
// the layer runs under the connection's (recursive) mutex, and a
// DbTransaction holds it from its start to its end. Keys are kept in memory
// only; they never appear in error texts.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

struct sqlite3;
class DbDataSet;

// What a file is with respect to a key (see DbConnection::CipherState).
enum class DbCipherState {
    Absent,   // no file, or an empty one (a database yet to be made)
    Plain,    // an unencrypted SQLite database
    ThisKey,  // encrypted and readable with the given key and cipher
    OtherKey, // not readable with it: another key, or not a database at all
};

class DbConnection {
  public:
    explicit DbConnection(QString fileName = {});
    ~DbConnection(); // closes; table objects and queries left on it go inactive
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    void SetDatabase(const QString &fileName);
    const QString &Database() const { return fFileName; }

    // The key (a pass phrase, UTF-8) and the cipher (e.g. "aes-128-cbc") used
    // by the next Open; an empty key opens a plain file, an empty cipher
    // keeps SQLCipher's default.
    void SetKey(const QString &key, const QString &cipher = {});

    // Runs after every successful opening, before Open returns; an error it
    // raises closes the connection again and travels on to the caller.
    void SetAfterConnect(std::function<void(DbConnection &)> handler);

    // Opens or creates the file, applies key and cipher, and reads the schema
    // once, so that a file that is not a database or is read with a wrong key
    // raises SQLITE_NOTADB (26) and a damaged one SQLITE_CORRUPT (11) here.
    // Does nothing when already open.
    void Open();
    void Close(); // also makes every table object and query on it inactive
    bool Connected() const;

    // Executes one statement or a batch of several separated by ";" (date
    // escapes expanded); rows they return are skipped. Returns the rows
    // changed by the last statement.
    qint64 ExecSQL(const QString &sql);

    // BEGIN / COMMIT / ROLLBACK. Starting while a transaction is active raises.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // ATTACH DATABASE with the key bound as a parameter (never spliced into
    // the SQL). An empty key attaches a plain file (SQLCipher would otherwise
    // use the main database's key); a cipher is set on the attached schema.
    void Attach(const QString &fileName, const QString &schemaName, const QString &key,
                const QString &cipher = {});
    void Detach(const QString &schemaName);

    qint64 LastInsertRowId() const;
    qint64 Changes() const; // rows changed by the last statement

    // Whether the file is plain, encrypted under the given key and cipher,
    // or not readable with them. Opens its own connection for the test.
    static DbCipherState CipherState(const QString &fileName, const QString &key,
                                     const QString &cipher = {});
    // Encrypts a plain database file in place: exports it into a new file
    // next to it under the key, checks that the copy opens, then puts the
    // copy in the original's place by rename. On any error the original is
    // left as it was. Nobody else may have the file open meanwhile.
    static void EncryptPlainFile(const QString &fileName, const QString &key,
                                 const QString &cipher = {});

    // --- for the layer's own units ---
    std::unique_lock<std::recursive_mutex> Lock() const
    {
        return std::unique_lock<std::recursive_mutex>(fMutex);
    }
    // The open handle; raises when the connection is not open.
    sqlite3 *Handle() const;
    // Raises the connection's last error with the given result code. Call it
    // under Lock(), right after the failing call.
    [[noreturn]] void RaiseLastError(int resultCode) const;
    void Register(DbDataSet *dataSet);
    void Unregister(DbDataSet *dataSet);

  private:
    void ApplyKey();
    void ReleaseDataSets();

    QString fFileName;
    QByteArray fKey;
    QString fCipher;
    std::function<void(DbConnection &)> fAfterConnect;
    sqlite3 *fDb = nullptr;
    mutable std::recursive_mutex fMutex;
    std::vector<DbDataSet *> fDataSets;
};

// Runs a transaction for the lifetime of the object: rolled back on
// destruction unless Commit was called (so an exception leaves no rows).
// The thread that starts it holds the connection until the commit or
// rollback: another thread's statements wait instead of landing inside a
// transaction that is not theirs (and being rolled back with it).
class DbTransaction {
  public:
    explicit DbTransaction(DbConnection &connection);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    void Commit();
    void Rollback();

  private:
    DbConnection &fConnection;
    std::unique_lock<std::recursive_mutex> fLock;
    bool fActive = true;
};
