// The overview's list: a model that reads the rows of the list query as the
// view needs them (never all at once), with a header row before every new
// day-and-site group, and the delegate that draws headers and entries.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

class DbQuery;

class TVantorelListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        IsHeaderRole = Qt::UserRole + 1,
        IdRole,             // entry id, -1 for a header
        SteuererIdRole,
        StartZeitRole,      // "HH:MM"
        EndZeitRole,
        PilotRole,
        ModellRole,
        FlugleiterRole,
    };
    static constexpr int kFetchBatch = 100;

    explicit TVantorelListModel(QObject *parent = nullptr);

    // Shows the rows of the (opened) query from its current row on; the
    // query is read further only as the view asks for more. Whoever moves
    // or reopens the query calls Reload afterwards.
    void Reload(DbQuery *query);
    void Clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    bool IsHeader(int row) const;
    int EntryId(int row) const; // -1 for a header or no such row
    // Reads until at least `rows` rows are there or the query has no more.
    void FetchUntil(int rows);
    bool AllFetched() const { return !canFetchMore({}); }

private:
    struct TListRow {
        bool header = false;
        QString text; // header: the day and site
        QString startZeit, endZeit, pilot, modell;
        int id = -1;
        int steuererId = -1;
        bool flugleiter = false;
    };
    void ReadBatch(int count);

    DbQuery *fQuery = nullptr;
    std::vector<TListRow> fRows;
    QString fLastTag;
};

// Headers: the day and site in blue; entries 50 px high: start and end time
// on the left, pilot and model beside them; a flight-director entry shows
// "Flugleiter" in red in the model line.
class TVantorelListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 50;
    static constexpr int kHeaderHeight = 32;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
