/*
 * Runs SQL through one prepared DbStatement per query, kept across opens while the SQL lines stay
 * the same. A change to the lines goes through SqlChanged, which closes the query and drops the
 * parameters. EnsureParams rebuilds them, parsing names again only when the lines differ from
 * those last parsed. Open prepares, builds fields from the statement's columns, binds parameters
 * in the statement's numbering via the cached ParamOrder, and steps to the first row. First, Next,
 * Last and RecordCount move that same statement, tracking fRowsRead and fDone so a finished
 * statement is not stepped again.
 */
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
    // An empty text gives no lines rather than one empty line. Line ends lose a trailing \r, so
    // "a\r\nb" gives "a" and "b".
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
    // Close resets the statement first; the statement is released before the base destructor
    // unregisters from the connection.
    Close();
    fStatement.reset();
}

// The statement and the parameter names stay until the lines differ from
// those they were made for: callers that build the same SQL for every use
// (the import's duplicate check) need not prepare it each time.
void DbQuery::SqlChanged()
{
    Close();
    // The parameters' values are dropped, so they must be set again after any change to the lines.
    fParams.clear();
    fParamsKnown = false;
}

void DbQuery::EnsureParams()
{
    if (fParamsKnown)
        return;
    // Lines set back to the same content are not parsed again. Whenever the names change, the
    // statement's parameter order must be worked out anew.
    if (fSql.Lines() != fParamNamesLines) {
        fParamNames = DbSql::ParamNames(fSql.Text());
        fParamNamesLines = fSql.Lines();
        fParamOrderKnown = false;
    }
    for (const QString &name : std::as_const(fParamNames))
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
    // Names differ in more than case (ParamNames), so the name as written,
    // the usual case, is the one match.
    for (DbParam &param : fParams) {
        if (param.Name() == name)
            return &param;
    }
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
    // With the same lines as the last prepare, the statement and its cached parameter order are
    // reused.
    if (fStatement && fSql.Lines() == fPreparedLines)
        return;
    // Released before the empty-text check, so a failed prepare leaves no statement of old lines
    // behind.
    fStatement.reset();
    const QString text = fSql.Text();
    if (text.trimmed().isEmpty())
        Raise(QStringLiteral("The query has no SQL text"));
    // Connection() raises when the connection is gone; a failure here leaves fStatement empty and
    // fPreparedLines unchanged.
    fStatement = std::make_unique<DbStatement>(Connection(), text);
    fPreparedLines = fSql.Lines();
    fParamOrderKnown = false;
}

std::vector<int> DbQuery::ParamOrder(const DbStatement &statement)
{
    std::vector<int> order;
    // Statement parameters are numbered from 1, so order[i] belongs to number i + 1; an empty name
    // gets -1.
    for (int i = 1; i <= statement.ParamCount(); ++i) {
        const QString name = statement.ParamName(i);
        const DbParam *param = name.isEmpty() ? nullptr : FindParam(name);
        // The pointer difference gives the parameter's index within fParams.
        order.push_back(param ? int(param - fParams.data()) : -1);
    }
    return order;
}

void DbQuery::Bind(DbStatement &statement, const std::vector<int> &order)
{
    for (size_t i = 0; i < order.size(); ++i) {
        const int number = int(i) + 1;
        const DbParam *param = order[i] < 0 ? nullptr : &fParams[size_t(order[i])];
        // An unknown name and an unset parameter both raise, naming the statement's parameter.
        // Raise does not return, so param is non-null at the bind.
        if (!param || !param->IsSet())
            Raise(QStringLiteral("Parameter \"%1\" has no value").arg(statement.ParamName(number)));
        statement.Bind(number, param->Value());
    }
}

// The query's own statement from its start with the parameters' values. The
// order of its parameters is worked out once per statement and names.
void DbQuery::BindStatement()
{
    EnsureParams();
    if (!fParamOrderKnown) {
        fParamOrder = ParamOrder(*fStatement);
        fParamOrderKnown = true;
    }
    // Reset before binding; fStatementInUse tells Close that the statement must be reset and its
    // bindings cleared.
    fStatement->Reset();
    fStatementInUse = true;
    Bind(*fStatement, fParamOrder);
}

// --- reading rows ----------------------------------------------------------

void DbQuery::Open()
{
    if (fActive)
        return;
    Prepare();
    // The lock lives until Open returns, covering field building, binding and the first step.
    const auto lock = Connection().Lock();
    // Fields are rebuilt on every open, so their names and declared types follow the current
    // statement.
    fFields.clear();
    for (int i = 0; i < fStatement->ColumnCount(); ++i)
        fFields.emplace_back(this, fStatement->ColumnName(i), fStatement->ColumnDeclType(i));
    BindStatement();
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
    // The prepared statement itself is kept for the next Open; only its run and bindings are
    // undone.
    if (fStatement && fStatementInUse) {
        fStatement->Reset();
        fStatement->ClearBindings();
        fStatementInUse = false;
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
    // Unlike Close, the statement is released, as it was prepared on the closing connection.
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
    ++fRowsRead;
    // Field i takes column i; both come from the same statement.
    for (int i = 0; i < FieldCount(); ++i)
        fFields[size_t(i)].Load(fStatement->Column(i));
    return true;
}

void DbQuery::Restart()
{
    const auto lock = Connection().Lock();
    fStatement->Reset();
    fDone = false;
    fRowsRead = 0;
    // Cleared first, so an empty result shows NULLs rather than the previous row's values.
    ClearValues();
    fEof = !StepRow();
}

void DbQuery::First()
{
    CheckActive();
    // Right after Open on a non-empty result fRowsRead is 1 and nothing runs again; after one Next
    // it is 2 and Restart runs the statement anew.
    const bool onFirstRow = fRowsRead == 1 && !fDone && !fEof;
    const bool emptyFromStart = fRowsRead == 0 && fDone;
    if (!onFirstRow && !emptyFromStart)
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
    // Whether a row is current before stepping on; the final failing step leaves the last row's
    // values in the fields.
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
        if (fDone) {
            // Every row was already stepped, so fRowsRead is the count.
            fRecordCount = fRowsRead;
        } else {
            const qint64 current = fRowsRead; // at least 1: a row is current
            while (StepRow()) {
            }
            fRecordCount = fRowsRead;
            // On row 3 of 10, stepping on gives 10; Restart returns to row 1 and two more steps
            // reach row 3 again.
            Restart();
            while (fRowsRead < current && StepRow()) {
            }
        }
    }
    return *fRecordCount;
}

void DbQuery::Refresh()
{
    CheckActive();
    const auto lock = Connection().Lock();
    fRecordCount.reset();
    // BindStatement resets the statement and binds the parameters' current values; Restart then
    // steps to the first row.
    BindStatement();
    Restart();
}

qint64 DbQuery::ExecSQL()
{
    // Open rows are closed first, since the same statement runs here.
    Close();
    Prepare();
    const auto lock = Connection().Lock();
    BindStatement();
    const qint64 changes = fStatement->Execute();
    // Bindings are cleared but fStatementInUse stays set, so the next Close still resets the
    // statement.
    fStatement->ClearBindings();
    return changes;
}
