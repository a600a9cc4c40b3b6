/*
 * Wraps one sqlite3_stmt of a DbConnection. The public constructor prepares a single statement
 * after expanding the date escapes. PrepareNext walks a UTF-8 batch one statement at a time
 * through the private constructor, which adopts a ready handle. Every call after construction
 * takes the connection's Lock() before touching the SQLite C API. The usual order is to bind, step
 * until false (or call Execute), then reset; bindings survive Reset until ClearBindings.
 */
#include "DbStatement.h"

#include "DbConnection.h"
#include "DbError.h"
#include "DbSql.h"
#include "TextUtils.h"

#include <sqlite3.h>

#include <memory>

DbStatement::DbStatement(DbConnection &connection, sqlite3_stmt *stmt)
    : fConnection(connection), fStmt(stmt)
{
}

DbStatement::DbStatement(DbConnection &connection, const QString &sql) : fConnection(connection)
{
    // Escapes are expanded before conversion, so tail and offset below count bytes of the expanded
    // UTF-8 text.
    const QByteArray utf8 = DbSql::ExpandDateEscapes(sql).toUtf8();
    const auto lock = fConnection.Lock();
    sqlite3 *db = fConnection.Handle();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &fStmt, &tail);
    if (rc != SQLITE_OK)
        fConnection.RaiseLastError(rc);
    // sqlite3_prepare_v2 returns SQLITE_OK with a null handle when the text holds only blanks or
    // comments, e.g. "-- note".
    if (!fStmt)
        throw EDatabaseError(SQLITE_MISUSE, QStringLiteral("The SQL text holds no statement"));
    // A second statement would silently not run: refuse it.
    int offset = int(tail - utf8.constData());
    // A throwing constructor never runs the destructor, so the handle prepared above is finalized
    // here on any failure, a prepare error in the rest included. A second statement returned by
    // PrepareNext is finalized by its unique_ptr as soon as the test is done.
    try {
        if (PrepareNext(fConnection, utf8, offset))
            throw EDatabaseError(SQLITE_MISUSE,
                                 QStringLiteral("The SQL text holds more than one statement"));
    } catch (...) {
        sqlite3_finalize(fStmt);
        throw;
    }
}

DbStatement::~DbStatement()
{
    const auto lock = fConnection.Lock();
    sqlite3_finalize(fStmt);
}

std::unique_ptr<DbStatement> DbStatement::PrepareNext(DbConnection &connection,
                                                      const QByteArray &utf8, int &offset)
{
    const auto lock = connection.Lock();
    sqlite3 *db = connection.Handle();
    // Each round prepares from offset and moves offset to SQLite's tail. E.g. "SELECT 1;SELECT 2"
    // (17 bytes): the first call returns SELECT 1 with offset 9, the second SELECT 2 with offset
    // 17, and the third finds offset at the end and returns nullptr.
    while (offset < utf8.size()) {
        sqlite3_stmt *stmt = nullptr;
        const char *start = utf8.constData() + offset;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, start, int(utf8.size() - offset), &stmt, &tail);
        if (rc != SQLITE_OK)
            connection.RaiseLastError(rc);
        offset = int(tail - utf8.constData());
        if (stmt)
            return std::unique_ptr<DbStatement>(new DbStatement(connection, stmt));
        if (tail == start) // nothing consumed: only blanks were left
            break;
    }
    offset = int(utf8.size());
    return nullptr;
}

int DbStatement::ParamCount() const
{
    const auto lock = fConnection.Lock();
    return sqlite3_bind_parameter_count(fStmt);
}

QString DbStatement::ParamName(int index) const
{
    const auto lock = fConnection.Lock();
    const char *name = sqlite3_bind_parameter_name(fStmt, index);
    // SQLite reports the name with its prefix character (":Name"), which name + 1 drops; a
    // nameless "?" has no name and gives an empty QString.
    return name ? QString::fromUtf8(name + 1) : QString();
}

void DbStatement::Bind(int index, const DbValue &value)
{
    const auto lock = fConnection.Lock();
    int rc = SQLITE_OK;
    switch (value.Storage()) {
    case DbStorage::Null:
        rc = sqlite3_bind_null(fStmt, index);
        break;
    case DbStorage::Integer:
        rc = sqlite3_bind_int64(fStmt, index, *value.ToInteger());
        break;
    case DbStorage::Float:
        rc = sqlite3_bind_double(fStmt, index, *value.ToFloat());
        break;
    case DbStorage::Text: {
        // SQLITE_TRANSIENT below makes SQLite copy the bytes, since this local QByteArray is gone
        // at the end of the case.
        const QByteArray text = value.ToText().toUtf8();
        // A null pointer would bind NULL: the empty text must stay a text.
        rc = sqlite3_bind_text64(fStmt, index, text.isNull() ? "" : text.constData(),
                                 sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case DbStorage::Blob: {
        const QByteArray bytes = value.ToBlob();
        rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(fStmt, index, 0)
                             : sqlite3_bind_blob64(fStmt, index, bytes.constData(),
                                                   sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        fConnection.RaiseLastError(rc);
}

void DbStatement::ClearBindings()
{
    const auto lock = fConnection.Lock();
    sqlite3_clear_bindings(fStmt);
}

bool DbStatement::Step()
{
    const auto lock = fConnection.Lock();
    const int rc = sqlite3_step(fStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Take the message first: the reset below must not replace it.
    try {
        fConnection.RaiseLastError(rc);
    } catch (...) {
        // The reset leaves the statement ready to run again; the exception passes on unchanged.
        sqlite3_reset(fStmt);
        throw;
    }
}

void DbStatement::Reset()
{
    const auto lock = fConnection.Lock();
    sqlite3_reset(fStmt); // its result repeats the last step's, already reported
}

qint64 DbStatement::Execute()
{
    // The lock is held from the first step to sqlite3_changes, which SQLite keeps per connection
    // for the latest INSERT, UPDATE or DELETE. No statement of another thread on the connection
    // can run in between and alter the count.
    const auto lock = fConnection.Lock();
    while (Step()) {
    }
    const qint64 changes = sqlite3_changes(sqlite3_db_handle(fStmt));
    Reset();
    return changes;
}

int DbStatement::ColumnCount() const
{
    const auto lock = fConnection.Lock();
    return sqlite3_column_count(fStmt);
}

QString DbStatement::ColumnName(int index) const
{
    const auto lock = fConnection.Lock();
    return QString::fromUtf8(sqlite3_column_name(fStmt, index));
}

QString DbStatement::ColumnDeclType(int index) const
{
    const auto lock = fConnection.Lock();
    const char *type = sqlite3_column_decltype(fStmt, index);
    return type ? QString::fromUtf8(type) : QString();
}

DbValue DbStatement::Column(int index) const
{
    const auto lock = fConnection.Lock();
    switch (sqlite3_column_type(fStmt, index)) {
    case SQLITE_INTEGER:
        return DbValue::Integer(sqlite3_column_int64(fStmt, index));
    case SQLITE_FLOAT:
        return DbValue::Float(sqlite3_column_double(fStmt, index));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(fStmt, index));
        // sqlite3_column_text comes before sqlite3_column_bytes, so the count is of the UTF-8 form
        // just returned; using the count rather than the terminator keeps embedded zero bytes.
        return DbValue::Text(Utf8Text(QByteArrayView(text, sqlite3_column_bytes(fStmt, index))));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(fStmt, index));
        return DbValue::Blob(QByteArray(data, sqlite3_column_bytes(fStmt, index)));
    }
    default:
        return {};
    }
}
