// One prepared SQLite statement of a connection, owned (finalized on
// destruction). Every call takes the connection's mutex; errors raise
// EDatabaseError. The layer's building block for table objects and queries.
#pragma once

#include "DbValue.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct sqlite3_stmt;
class DbConnection;

class DbStatement {
  public:
    // Prepares the single statement of sql (date escapes expanded). Text
    // after the first statement other than blanks, ";" and comments raises.
    DbStatement(DbConnection &connection, const QString &sql);
    ~DbStatement();
    DbStatement(const DbStatement &) = delete;
    DbStatement &operator=(const DbStatement &) = delete;

    // Prepares the next statement of a UTF-8 batch starting at offset and
    // moves offset past it; nullptr when only blanks or comments are left.
    static std::unique_ptr<DbStatement> PrepareNext(DbConnection &connection,
                                                    const QByteArray &utf8, int &offset);

    DbConnection &Connection() const { return fConnection; }

    // Parameters, numbered from 1; names without their ":" ("" for "?").
    int ParamCount() const;
    QString ParamName(int index) const;
    void Bind(int index, const DbValue &value);
    void ClearBindings();

    // One step: true with a row to read, false when done.
    bool Step();
    // Back to the start (bindings stay); ends the statement's read.
    void Reset();
    // Runs to the end, skipping rows; the rows changed.
    qint64 Execute();

    int ColumnCount() const;
    QString ColumnName(int index) const;
    QString ColumnDeclType(int index) const; // "" for an expression
    DbValue Column(int index) const;         // of the current row

  private:
    DbStatement(DbConnection &connection, sqlite3_stmt *stmt);

    DbConnection &fConnection;
    sqlite3_stmt *fStmt = nullptr;
};
