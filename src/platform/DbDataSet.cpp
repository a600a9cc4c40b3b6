/*
 * Ties each data set to its connection for its lifetime. The constructor registers it, and the
 * destructor unregisters it unless the connection went first and called ConnectionDestroyed, after
 * which Connection raises. Lookup by name goes through FieldIndex. FindField, FieldByName and
 * Fields then call EnsureRowLoaded, so a subclass can fill the current row lazily before a field
 * is handed out. Errors of this layer are EDatabaseError with SQLITE_ERROR.
 */
#include "DbDataSet.h"

#include "DbConnection.h"
#include "DbError.h"

#include <sqlite3.h>

DbDataSet::DbDataSet(DbConnection &connection) : fConnection(&connection)
{
    // Registering is what lets the connection call ConnectionClosing and ConnectionDestroyed on
    // this object.
    connection.Register(this);
}

DbDataSet::~DbDataSet()
{
    // Null once ConnectionDestroyed ran; the connection is then gone and must not be touched.
    if (fConnection)
        fConnection->Unregister(this);
}

DbConnection &DbDataSet::Connection() const
{
    if (!fConnection)
        Raise(QStringLiteral("The connection of this data set no longer exists"));
    return *fConnection;
}

void DbDataSet::Raise(const QString &message)
{
    throw EDatabaseError(SQLITE_ERROR, message);
}

void DbDataSet::CheckActive() const
{
    if (!fActive)
        Raise(QStringLiteral("The data set is not open"));
}

void DbDataSet::CheckWritable(const DbField &field) const
{
    // In the base class every write is refused, with the field's name in the message.
    Raise(QStringLiteral("Field \"%1\" cannot be changed here").arg(field.FieldName()));
}

void DbDataSet::ConnectionClosing()
{
    Close();
}

int DbDataSet::FieldIndex(const QString &name) const
{
    // Case folding goes character by character, so names of another length
    // never match; the exact spelling, the usual one, needs no folding.
    for (size_t i = 0; i < fFields.size(); ++i) {
        const QString &fieldName = fFields[i].FieldName();
        if (fieldName.size() == name.size() &&
            (fieldName == name || fieldName.compare(name, Qt::CaseInsensitive) == 0))
            return int(i);
    }
    return -1;
}

bool DbDataSet::HasField(const QString &name) const
{
    return FieldIndex(name) >= 0;
}

DbField *DbDataSet::FindField(const QString &name)
{
    const int index = FieldIndex(name);
    if (index < 0)
        return nullptr;
    // The row is loaded only after the name is found, so an unknown name loads nothing. The
    // pointer stays valid only until fFields changes (a query clears it on Close and Open).
    EnsureRowLoaded();
    return &fFields[size_t(index)];
}

DbField &DbDataSet::FieldByName(const QString &name)
{
    if (DbField *field = FindField(name))
        return *field;
    // Raise never returns, so no value is needed after it.
    Raise(QStringLiteral("Field \"%1\" not found").arg(name));
}

DbField &DbDataSet::Fields(int index)
{
    // FieldCount is the vector's size: with 3 fields the indices 0 to 2 pass and 3 raises.
    if (index < 0 || index >= FieldCount())
        Raise(QStringLiteral("Field index %1 out of range").arg(index));
    EnsureRowLoaded();
    return fFields[size_t(index)];
}
