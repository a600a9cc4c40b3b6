// What table objects and queries share: the connection, the open state, the
// end-of-rows test and the fields of the current row, found by index or by
// column name without regard to case. Readers of a row (the domain classes'
// Assign) take a DbDataSet, so they work on a table object or a query alike.
#pragma once

#include "DbField.h"

#include <QString>

#include <vector>

class DbConnection;

class DbDataSet {
  public:
    explicit DbDataSet(DbConnection &connection);
    virtual ~DbDataSet();
    DbDataSet(const DbDataSet &) = delete;
    DbDataSet &operator=(const DbDataSet &) = delete;

    // Raises when the connection was destroyed before this object.
    DbConnection &Connection() const;

    virtual void Open() = 0;
    virtual void Close() = 0;
    bool Active() const { return fActive; }

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Last() = 0;
    // True past the last row and for an empty result; a step past the last
    // row leaves that row current.
    bool Eof() const { return fEof; }
    virtual qint64 RecordCount() = 0;
    // Reads the data again (the current row may have been changed elsewhere).
    virtual void Refresh() = 0;

    // The fields of the current row (known once the object is open). An
    // unknown name or an index out of range raises EDatabaseError.
    int FieldCount() const { return int(fFields.size()); }
    DbField &Fields(int index);
    DbField &FieldByName(const QString &name);
    DbField *FindField(const QString &name); // nullptr when there is none
    bool HasField(const QString &name) const;
    int FieldIndex(const QString &name) const; // -1 when there is none

    // For DbField: raises unless the field may be written now.
    virtual void CheckWritable(const DbField &field) const;
    // For DbConnection: it closes, or it is destroyed.
    virtual void ConnectionClosing();
    void ConnectionDestroyed() { fConnection = nullptr; }

  protected:
    // Makes the current row's values available (a table object reads them
    // only when asked).
    virtual void EnsureRowLoaded() {}
    void CheckActive() const;
    [[noreturn]] static void Raise(const QString &message);

    std::vector<DbField> fFields;
    bool fActive = false;
    bool fEof = true;

  private:
    DbConnection *fConnection;
};
