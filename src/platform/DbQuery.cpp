#include "DbQuery.h"

#include "DbConnection.h"
#include "DbError.h"
#include "DbSql.h"
#include "DbStatement.h"

#include <sqlite3.h>

// --- DbSqlLines -------------------------------------------------------------

void DbSqlLines::Clear()
{
    fLines.clear();
    fOwner.SqlChanged();
}

void DbSqlLines::Add(const QString &line)
{
    fLines << line;
    fOwner.SqlChanged();
}

void DbSqlLines::SetText(const QString &text)
{
    fLines = text.isEmpty() ? QStringList() : text.split(u'\n');
    for (QString &line : fLines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    fOwner.SqlChanged();
}

// --- DbQuery ---------------------------------------------------------------

DbQuery::DbQuery(DbConnection &connection) : DbDataSet(connection), fSql(*this)
{
}

DbQuery::~DbQuery()
{
    Close();
    fStatement.reset();
}

void DbQuery::SqlChanged()
{
    Close();
    fStatement.reset();
    fParams.clear();
    fParamsKnown = false;
}

void DbQuery::EnsureParams()
{
    if (fParamsKnown)
        return;
    for (const QString &name : DbSql::ParamNames(fSql.Text()))
        fParams.emplace_back(name);
    fParamsKnown = true;
}

int DbQuery::ParamCount()
{
    EnsureParams();
    return int(fParams.size());
}

DbParam &DbQuery::Params(int index)
{
    EnsureParams();
    if (index < 0 || index >= int(fParams.size()))
        Raise(QStringLiteral("Parameter index %1 out of range").arg(index));
    return fParams[size_t(index)];
}

DbParam *DbQuery::FindParam(const QString &name)
{
    EnsureParams();
    for (DbParam &param : fParams) {
        if (param.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &param;
    }
    return nullptr;
}

DbParam &DbQuery::ParamByName(const QString &name)
{
    if (DbParam *param = FindParam(name))
        return *param;
    Raise(QStringLiteral("Parameter \"%1\" not found").arg(name));
}

void DbQuery::Prepare()
{
    if (fStatement)
        return;
    if (fSql.Text().trimmed().isEmpty())
        Raise(QStringLiteral("The query has no SQL text"));
    fStatement = std::make_unique<DbStatement>(Connection(), fSql.Text());
}

void DbQuery::Bind(DbStatement &statement)
{
    for (int i = 1; i <= statement.ParamCount(); ++i) {
        const QString name = statement.ParamName(i);
        const DbParam *param = name.isEmpty() ? nullptr : FindParam(name);
        if (!param || !param->IsSet())
            Raise(QStringLiteral("Parameter \"%1\" has no value").arg(name));
        statement.Bind(i, param->Value());
    }
}

// --- reading rows ----------------------------------------------------------

void DbQuery::Open()
{
    if (fActive)
        return;
    Prepare();
    const auto lock = Connection().Lock();
    fFields.clear();
    for (int i = 0; i < fStatement->ColumnCount(); ++i)
        fFields.emplace_back(this, fStatement->ColumnName(i), fStatement->ColumnDeclType(i));
    fStatement->Reset();
    Bind(*fStatement);
    fRecordCount.reset();
    fActive = true;
    try {
        Restart();
    } catch (...) {
        Close();
        throw;
    }
}

void DbQuery::Close()
{
    if (fStatement) {
        fStatement->Reset();
        fStatement->ClearBindings();
    }
    fFields.clear();
    fActive = false;
    fEof = true;
    fDone = true;
    fRecordCount.reset();
}

void DbQuery::ConnectionClosing()
{
    Close();
    fStatement.reset();
}

void DbQuery::ClearValues()
{
    for (DbField &field : fFields)
        field.Load(DbValue());
}

bool DbQuery::StepRow()
{
    const auto lock = Connection().Lock();
    if (fDone)
        return false; // a further step would start the statement again
    if (!fStatement->Step()) {
        fDone = true;
        return false;
    }
    for (int i = 0; i < FieldCount(); ++i)
        fFields[size_t(i)].Load(fStatement->Column(i));
    return true;
}

void DbQuery::Restart()
{
    const auto lock = Connection().Lock();
    fStatement->Reset();
    fDone = false;
    ClearValues();
    fEof = !StepRow();
}

void DbQuery::First()
{
    CheckActive();
    Restart();
}

void DbQuery::Next()
{
    CheckActive();
    if (!StepRow())
        fEof = true; // the last row's values stay
}

void DbQuery::Last()
{
    CheckActive();
    const auto lock = Connection().Lock();
    if (fDone)
        Restart(); // past the end: from the start again
    const bool anyRow = !fEof;
    while (StepRow()) {
    }
    fEof = !anyRow; // the last row's values stay
}

qint64 DbQuery::RecordCount()
{
    CheckActive();
    if (!fRecordCount) {
        const auto lock = Connection().Lock();
        DbStatement counter(Connection(), fSql.Text());
        Bind(counter);
        qint64 count = 0;
        while (counter.Step())
            ++count;
        fRecordCount = count;
    }
    return *fRecordCount;
}

void DbQuery::Refresh()
{
    CheckActive();
    const auto lock = Connection().Lock();
    fRecordCount.reset();
    fStatement->Reset();
    Bind(*fStatement);
    Restart();
}

qint64 DbQuery::ExecSQL()
{
    Close();
    Prepare();
    const auto lock = Connection().Lock();
    fStatement->Reset();
    Bind(*fStatement);
    const qint64 changes = fStatement->Execute();
    fStatement->ClearBindings();
    return changes;
}
