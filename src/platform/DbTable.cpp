/*
 * Shows one SQLite table as a cursor over its rows in rowid order, holding only the current rowid
 * and finding neighbours with single-row SELECTs. Each SQL text is prepared once into fStatements.
 * fPostStatements keeps raw pointers into that map for the INSERT and UPDATE texts. Values are
 * read lazily: moving only sets fRowId and clears fRowLoaded, and a field read in Browse fetches
 * the row. Edit or Append turns the fields into a write buffer that Post binds into a cached
 * statement. Open must come first.
 */
#include "DbTable.h"

#include "DbConnection.h"
#include "DbError.h"
#include "DbSql.h"
#include "DbStatement.h"

#include <QStringList>

#include <sqlite3.h>

DbTable::DbTable(DbConnection &connection, QString tableName)
    : DbDataSet(connection), fTableName(std::move(tableName)),
      fQuoted(DbSql::QuoteIdentifier(fTableName))
{
}

DbTable::~DbTable()
{
    Close();
}

DbStatement &DbTable::Statement(const QString &sql)
{
    // operator[] makes an empty slot for a new text, which is then prepared; a failed prepare
    // leaves it empty, so the next call tries again. Map nodes stay in place, so references stay
    // valid until the entry is erased or the map cleared.
    auto &slot = fStatements[sql];
    if (!slot)
        slot = std::make_unique<DbStatement>(Connection(), sql);
    return *slot;
}

void DbTable::RaiseNoRow(const char *action) const
{
    throw EDatabaseError(SQLITE_ERROR, QStringLiteral("Table \"%1\": no current row to %2")
                                           .arg(fTableName, QLatin1StringView(action)));
}

// --- opening ---------------------------------------------------------------

void DbTable::Open()
{
    if (fActive)
        return;
    // fActive is set only after the columns are read, so a missing table leaves the object closed;
    // First then passes its active check.
    ReadColumns();
    fActive = true;
    First();
}

void DbTable::Close()
{
    // fPostStatements points into fStatements, so both go together.
    fPostStatements.clear();
    fStatements.clear();
    fFields.clear();
    fActive = false;
    fRowId.reset();
    fRowLoaded = false;
    fEof = fBof = true;
    fState = DbTableState::Browse;
}

void DbTable::ReadColumns()
{
    const auto lock = Connection().Lock();
    // Prepared anew: a statement prepared before an ALTER TABLE reports the
    // old columns until it runs again.
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(fQuoted);
    fStatements.erase(sql);
    DbStatement &row = Statement(sql);
    std::vector<DbField> fields;
    for (int i = 0; i < row.ColumnCount(); ++i)
        fields.emplace_back(this, row.ColumnName(i), row.ColumnDeclType(i));
    // Keep the field objects (and references to them) when nothing changed.
    const bool same = fields.size() == fFields.size() &&
                      std::equal(fields.begin(), fields.end(), fFields.begin(),
                                 [](const DbField &a, const DbField &b) {
                                     return a.FieldName() == b.FieldName() &&
                                            a.DeclaredType() == b.DeclaredType();
                                 });
    if (!same) {
        fFields = std::move(fields);
        fPostStatements.clear(); // they name the columns by position
    }
}

// --- moving ----------------------------------------------------------------

std::optional<qint64> DbTable::SelectRowId(const QString &sql, const DbValue &param, bool bind)
{
    const auto lock = Connection().Lock();
    DbStatement &statement = Statement(sql);
    if (bind)
        statement.Bind(1, param);
    std::optional<qint64> rowId;
    // Only the first column of the first row is read; Reset ends the read while the parameter
    // stays bound, and no row gives std::nullopt.
    if (statement.Step())
        rowId = statement.Column(0).ToInteger();
    statement.Reset();
    return rowId;
}

// Deleted rows leave gaps the comparison steps over: with rowids 3, 7, 9, RowAfter(7) is 9,
// RowAfter(9) none.
std::optional<qint64> DbTable::RowAfter(qint64 rowId)
{
    return SelectRowId(
        QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ? ORDER BY rowid LIMIT 1").arg(fQuoted),
        DbValue::Integer(rowId), true);
}

std::optional<qint64> DbTable::RowBefore(qint64 rowId)
{
    return SelectRowId(
        QStringLiteral("SELECT rowid FROM %1 WHERE rowid < ? ORDER BY rowid DESC LIMIT 1")
            .arg(fQuoted),
        DbValue::Integer(rowId), true);
}

void DbTable::MoveTo(std::optional<qint64> rowId)
{
    fRowId = rowId;
    fRowLoaded = false;
}

void DbTable::DiscardChanges()
{
    if (fState == DbTableState::Browse)
        return;
    // The buffer holds unposted values: read the row again when asked.
    fState = DbTableState::Browse;
    // Append never moves fRowId, so a discarded append returns to the row that was current before
    // it.
    fRowLoaded = false;
}

void DbTable::First()
{
    CheckActive();
    DiscardChanges();
    MoveTo(SelectRowId(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid LIMIT 1").arg(fQuoted)));
    fEof = !fRowId;
    fBof = true;
}

void DbTable::Last()
{
    CheckActive();
    DiscardChanges();
    MoveTo(SelectRowId(
        QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid DESC LIMIT 1").arg(fQuoted)));
    // An empty table sets both flags; otherwise both are false, so the last row reads as a row,
    // not as past the end.
    fEof = fBof = !fRowId;
}

void DbTable::Next()
{
    CheckActive();
    DiscardChanges();
    // No current row (empty table) means nothing follows. Without a next row the position and fBof
    // stay, and only fEof turns true.
    const auto next = fRowId ? RowAfter(*fRowId) : std::nullopt;
    if (next) {
        MoveTo(next);
        fBof = false;
    }
    fEof = !next;
}

void DbTable::Prior()
{
    CheckActive();
    DiscardChanges();
    const auto prior = fRowId ? RowBefore(*fRowId) : std::nullopt;
    if (prior) {
        MoveTo(prior);
        fEof = false;
    }
    fBof = !prior;
}

bool DbTable::Locate(const QString &column, const QVariant &value)
{
    return Locate(column, DbValue::FromVariant(value));
}

bool DbTable::Locate(const QString &column, const DbValue &key)
{
    CheckActive();
    DiscardChanges();
    const int index = FieldIndex(column);
    if (index < 0)
        Raise(QStringLiteral("Table \"%1\": field \"%2\" not found").arg(fTableName, column));
    const QString quotedColumn = DbSql::QuoteIdentifier(fFields[size_t(index)].FieldName());
    const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2 %3 ORDER BY rowid LIMIT 1")
                            .arg(fQuoted, quotedColumn, key.IsNull() ? u"IS NULL" : u"= ?");
    const auto found = SelectRowId(sql, key, !key.IsNull());
    if (!found)
        return false;
    MoveTo(found);
    fEof = fBof = false;
    return true;
}

qint64 DbTable::RecordCount()
{
    CheckActive();
    // count(*) always yields one row, read through the same first-column helper.
    return SelectRowId(QStringLiteral("SELECT count(*) FROM %1").arg(fQuoted)).value_or(0);
}

bool DbTable::IsEmpty()
{
    CheckActive();
    return !SelectRowId(QStringLiteral("SELECT rowid FROM %1 LIMIT 1").arg(fQuoted));
}

void DbTable::Refresh()
{
    CheckActive();
    // Unposted values go first, then the columns are read again and the row is marked unloaded for
    // a fresh read.
    DiscardChanges();
    ReadColumns();
    fRowLoaded = false;
    if (!fRowId)
        return First();
    if (SelectRowId(QStringLiteral("SELECT rowid FROM %1 WHERE rowid = ?").arg(fQuoted),
                    DbValue::Integer(*fRowId), true))
        return;
    // The row was deleted meanwhile: the next row, else the previous, becomes current.
    auto next = RowAfter(*fRowId);
    if (!next)
        next = RowBefore(*fRowId);
    MoveTo(next);
    fEof = !next;
}

// --- reading the current row -----------------------------------------------

void DbTable::EnsureRowLoaded()
{
    // In Edit or Insert the fields hold the values being written; loading would overwrite them.
    if (fState == DbTableState::Browse && !fRowLoaded)
        LoadRow();
}

void DbTable::LoadRow()
{
    if (!fRowId) {
        for (DbField &field : fFields)
            field.Load(DbValue());
        fRowLoaded = true;
        return;
    }
    // The lock spans bind, step, column reads and reset, so no statement of another thread on the
    // connection runs in between.
    const auto lock = Connection().Lock();
    DbStatement &row = Statement(QStringLiteral("SELECT * FROM %1 WHERE rowid = ?").arg(fQuoted));
    row.Bind(1, DbValue::Integer(*fRowId));
    if (!row.Step()) {
        row.Reset();
        throw EDatabaseError(
            SQLITE_ERROR,
            QStringLiteral("Table \"%1\": the current row no longer exists").arg(fTableName));
    }
    if (row.ColumnCount() != FieldCount()) // the table gained columns meanwhile
        ReadColumns();
    for (int i = 0; i < FieldCount(); ++i)
        fFields[size_t(i)].Load(row.Column(i));
    row.Reset();
    fRowLoaded = true;
}

// --- changing --------------------------------------------------------------

void DbTable::CheckWritable(const DbField &field) const
{
    if (fState == DbTableState::Browse)
        Raise(QStringLiteral("Table \"%1\" is not in edit or insert mode (field \"%2\")")
                  .arg(fTableName, field.FieldName()));
}

void DbTable::Edit()
{
    CheckActive();
    if (fState != DbTableState::Browse)
        return;
    if (!fRowId)
        RaiseNoRow("edit");
    LoadRow(); // edit the values as they are now, not as they were cached
    fState = DbTableState::Edit;
}

void DbTable::Append()
{
    CheckActive();
    DiscardChanges();
    // fRowId stays on the old row until Post moves to the new one.
    for (DbField &field : fFields)
        field.Load(DbValue());
    fState = DbTableState::Insert;
}

void DbTable::Cancel()
{
    DiscardChanges();
}

// The INSERT or UPDATE for the fields that were set, made once per set of
// fields: an import posts thousands of rows with the same fields, and
// building and looking up the SQL text anew for each cost more than the
// statement's own work.
DbStatement &DbTable::PostStatement(const std::vector<bool> &modified)
{
    // Keyed by kind and mask of set fields. E.g. fields A, B, C with B and C set: Edit gives
    // UPDATE "T" SET "B" = ?, "C" = ? WHERE rowid = ?; Insert gives INSERT INTO "T" ("B", "C")
    // VALUES (?, ?).
    auto &slot = fPostStatements[{fState == DbTableState::Insert, modified}];
    if (slot)
        return *slot;
    QStringList columns;
    for (size_t i = 0; i < fFields.size(); ++i)
        if (modified[i])
            columns << DbSql::QuoteIdentifier(fFields[i].FieldName());
    QString sql;
    // Post returns before this for an Edit with no field set, so an UPDATE always names a column.
    if (fState != DbTableState::Insert)
        sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?").arg(fQuoted, columns.join(u" = ?, "));
    else if (columns.isEmpty())
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(fQuoted);
    else
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(fQuoted, columns.join(u", "), QStringList(columns.size(), QStringLiteral("?")).join(u", "));
    slot = &Statement(sql);
    return *slot;
}

void DbTable::Post()
{
    CheckActive();
    if (fState == DbTableState::Browse)
        return;
    // modified and values follow field order, as PostStatement's columns do, so value i binds
    // parameter i + 1.
    std::vector<bool> modified(fFields.size());
    std::vector<const DbValue *> values;
    for (size_t i = 0; i < fFields.size(); ++i) {
        modified[i] = fFields[i].IsModified();
        if (modified[i])
            values.push_back(&fFields[i].Value());
    }
    // An Edit that set nothing writes nothing; the row is read again on the next field access.
    if (fState == DbTableState::Edit && values.empty()) {
        fState = DbTableState::Browse;
        fRowLoaded = false;
        return;
    }
    // The lock covers binding, running and LastInsertRowId, so another thread's insert on the
    // connection cannot change the rowid read.
    const auto lock = Connection().Lock();
    DbStatement &statement = PostStatement(modified);
    for (size_t i = 0; i < values.size(); ++i)
        statement.Bind(int(i) + 1, *values[i]);
    if (fState == DbTableState::Insert) {
        statement.Execute();
        statement.ClearBindings(); // do not keep a copy of big blobs
        fState = DbTableState::Browse;
        // The new row is marked unloaded, so the next field read shows its defaults and
        // autoincrement key.
        MoveTo(Connection().LastInsertRowId());
        fEof = fBof = false;
        return;
    }
    statement.Bind(int(values.size()) + 1, DbValue::Integer(*fRowId));
    const qint64 changed = statement.Execute();
    statement.ClearBindings();
    // No changed row means it was deleted meanwhile; the state stays Edit, so the values are kept.
    if (changed == 0)
        throw EDatabaseError(SQLITE_ERROR,
                             QStringLiteral("Table \"%1\": the edited row no longer exists").arg(fTableName));
    fState = DbTableState::Browse;
    fRowLoaded = false;
}

void DbTable::Delete()
{
    CheckActive();
    DiscardChanges();
    if (!fRowId)
        RaiseNoRow("delete");
    const qint64 deleted = *fRowId;
    {
        const auto lock = Connection().Lock();
        DbStatement &remove =
            Statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(fQuoted));
        remove.Bind(1, DbValue::Integer(deleted));
        remove.Execute();
    }
    // With rowids 3, 7, 9: deleting 7 makes 9 current, deleting 9 makes 7 current, and deleting
    // the only row leaves none with fEof true.
    auto next = RowAfter(deleted);
    if (!next)
        next = RowBefore(deleted);
    MoveTo(next);
    fEof = !next;
}
