// The table object: the editable, navigable view of all rows of one table in
// rowid order ("storage order"). It never loads all rows: it keeps the
// current row's rowid, finds rows with single-row SELECTs and reads the
// current row's values only when a field is asked for. Column names are
// matched without regard to case; Locate compares exactly (case-sensitive).
//
// One table object is used by one thread at a time; its statements run under
// the connection's mutex, so the main thread and a worker may each use their
// own table objects on one connection.
#pragma once

#include "DbDataSet.h"
#include "DbValue.h"

#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DbStatement;

enum class DbTableState { Browse, Edit, Insert };

class DbTable : public DbDataSet {
  public:
    DbTable(DbConnection &connection, QString tableName);
    ~DbTable() override;

    const QString &TableName() const { return fTableName; }

    // Reads the table's columns and moves to the first row. Raises when the
    // table does not exist.
    void Open() override;
    void Close() override;

    // Moving discards an edit or append that was not posted.
    void First() override;
    void Next() override; // past the last row: Eof, the last row stays current
    void Prior();         // before the first row: Bof, the first row stays current
    void Last() override; // the last row becomes current (Eof false unless empty)
    bool Bof() const { return fBof; }
    // Makes the first row (in rowid order) whose column equals value the
    // current row; false, and the position unchanged, when there is none. A
    // null QVariant finds a NULL; QDateTime/QDate compare as stored date-times.
    bool Locate(const QString &column, const QVariant &value);
    bool Locate(const QString &column, const DbValue &value); // a NULL value finds a NULL

    qint64 RecordCount() override; // SELECT count(*)
    bool IsEmpty();
    // Reads the columns and the current row again; a current row deleted
    // meanwhile gives way to the next one (or the last).
    void Refresh() override;

    DbTableState State() const { return fState; }
    // The current row's rowid; none for an empty table.
    std::optional<qint64> RowId() const { return fRowId; }

    // Edit the current row (raises when there is none) or append a new row
    // whose fields start as NULL; the fields' writers work until Post or
    // Cancel. Post writes only the fields that were set (a new row takes the
    // declared defaults for the others) with bound parameters; after an
    // append the new row is current, so its autoincrement key can be read.
    void Edit();
    void Append();
    void Post();
    void Cancel();
    // Deletes the current row; the next row becomes current (or the last).
    void Delete();

    void CheckWritable(const DbField &field) const override;

  protected:
    void EnsureRowLoaded() override;

  private:
    DbStatement &Statement(const QString &sql);
    DbStatement &PostStatement(const std::vector<bool> &modified);
    std::optional<qint64> SelectRowId(const QString &sql, const DbValue &param = {},
                                      bool bind = false);
    std::optional<qint64> RowAfter(qint64 rowId);
    std::optional<qint64> RowBefore(qint64 rowId);
    void MoveTo(std::optional<qint64> rowId);
    void ReadColumns();
    void LoadRow();
    void DiscardChanges();
    [[noreturn]] void RaiseNoRow(const char *action) const;

    QString fTableName;
    QString fQuoted;
    std::optional<qint64> fRowId;
    bool fRowLoaded = false;
    bool fBof = true;
    DbTableState fState = DbTableState::Browse;
    std::map<QString, std::unique_ptr<DbStatement>> fStatements;
    // Post's statements by kind (insert or update) and the fields set.
    std::map<std::pair<bool, std::vector<bool>>, DbStatement *> fPostStatements;
};
