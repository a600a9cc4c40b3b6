// A query on a connection: SQL given as lines (or one text) with named
// parameters (":Start", matched without regard to case) and the date escape
// "{d YYYY-MM-DD}". Opened, it steps through its rows one at a time: only the
// current row's values are held. Fields carry their column name and declared
// type. ExecSQL runs a statement that returns no rows.
#pragma once

#include "DbDataSet.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class DbQuery;
class DbStatement;

// The SQL lines of a query, changed like a string list. Every change closes
// the query and forgets the parameters' values; lines set again as they were
// keep the statement prepared for them.
class DbSqlLines {
  public:
    void Clear();
    void Add(const QString &line);
    DbSqlLines &operator<<(const QString &line)
    {
        Add(line);
        return *this;
    }
    void SetText(const QString &text); // split at line breaks
    QString Text() const { return fLines.join(u'\n'); }
    const QStringList &Lines() const { return fLines; }
    int Count() const { return int(fLines.size()); }
    bool IsEmpty() const { return fLines.isEmpty(); }

  private:
    friend class DbQuery;
    explicit DbSqlLines(DbQuery &owner) : fOwner(owner) {}
    DbSqlLines(const DbSqlLines &) = delete;

    DbQuery &fOwner;
    QStringList fLines;
};

class DbQuery : public DbDataSet {
  public:
    explicit DbQuery(DbConnection &connection);
    ~DbQuery() override;

    DbSqlLines &SQL() { return fSql; }
    void SetSQL(const QString &text) { fSql.SetText(text); }

    // The ":Name" parameters of the SQL text, in order of first appearance.
    // ParamByName raises for a name the text does not hold.
    int ParamCount();
    DbParam &Params(int index);
    DbParam &ParamByName(const QString &name);
    DbParam *FindParam(const QString &name);

    // Prepares the statement, binds the parameters and reads the first row.
    // Raises for an empty text, an error in it, or a parameter without value.
    void Open() override;
    void Close() override;
    // Back to the first row; a statement still on its first row is not run
    // again (a sort over the whole selection is not repeated).
    void First() override;
    void Next() override;
    void Last() override; // the last row becomes current (Eof false unless empty)
    // The number of rows of the result, kept until the query closes. Once
    // the rows have been walked to the end it is known at no cost; asked
    // earlier, the query's own statement counts on to the end and comes
    // back to the current row (never a second statement beside it).
    qint64 RecordCount() override;
    // Runs the statement again with the parameters' current values.
    void Refresh() override;

    // Runs a statement that returns no rows; the rows it changed.
    qint64 ExecSQL();

    void ConnectionClosing() override;

  private:
    friend class DbSqlLines;
    void SqlChanged();
    void EnsureParams();
    void Prepare();
    // For each parameter of the statement the index of its DbParam, -1 for
    // a name the query does not know.
    std::vector<int> ParamOrder(const DbStatement &statement);
    void Bind(DbStatement &statement, const std::vector<int> &order);
    void BindStatement();
    void Restart(); // back to the start and the first row
    bool StepRow();
    void ClearValues();

    DbSqlLines fSql;
    std::vector<DbParam> fParams;
    bool fParamsKnown = false;
    QStringList fParamNamesLines; // the lines fParamNames were taken from
    QStringList fParamNames;
    std::unique_ptr<DbStatement> fStatement;
    QStringList fPreparedLines;   // the lines fStatement was prepared from
    std::vector<int> fParamOrder; // ParamOrder of fStatement
    bool fParamOrderKnown = false;
    bool fStatementInUse = false; // bound or stepped since its last reset
    bool fDone = true;            // the statement ran to its end
    qint64 fRowsRead = 0;         // rows stepped since the statement's start
    std::optional<qint64> fRecordCount;
};

// Closes the data set when it leaves scope, also by an error; a failing
// Close is swallowed, as the data set is left either way.
class DbCloseGuard {
  public:
    explicit DbCloseGuard(DbDataSet &dataSet) : fDataSet(dataSet) {}
    ~DbCloseGuard()
    {
        try {
            fDataSet.Close();
        } catch (...) {
        }
    }
    DbCloseGuard(const DbCloseGuard &) = delete;
    DbCloseGuard &operator=(const DbCloseGuard &) = delete;

  private:
    DbDataSet &fDataSet;
};
