/*
 * Turns an open query into list rows read batch by batch, and draws them. Reload resets the model
 * onto a query. fetchMore and FetchUntil then pull up to kFetchBatch records at a time through
 * ReadBatch. ReadBatch puts a header row before the first record and before each record whose Tag
 * differs from the previous one. fLastTag keeps that previous tag across batches, so a group split
 * between two batches gets only one header. The delegate sizes and paints each row from the
 * model's roles alone: headers get their own height and bold text, entries get two lines of times,
 * pilot and model.
 */
#include "VantorelList.h"

#include "DbQuery.h"
#include "SprachenLib.h"

#include <QApplication>
#include <QPainter>

TVantorelListModel::TVantorelListModel(QObject *parent) : QAbstractListModel(parent) {}

void TVantorelListModel::Reload(DbQuery *query)
{
    // The reset brackets the change of query and rows, so views never read rows from the old
    // query; a cleared fLastTag lets the next batch start its own groups.
    beginResetModel();
    fQuery = query;
    fRows.clear();
    fLastTag.clear();
    endResetModel();
}

// With no query canFetchMore is false, so the list stays empty until the next Reload.
void TVantorelListModel::Clear() { Reload(nullptr); }

int TVantorelListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(fRows.size());
}

bool TVantorelListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && fQuery && fQuery->Active() && !fQuery->Eof();
}

void TVantorelListModel::fetchMore(const QModelIndex &parent)
{
    if (canFetchMore(parent))
        ReadBatch(kFetchBatch);
}

void TVantorelListModel::FetchUntil(int rows)
{
    // rowCount includes header rows, and a batch may add more rows than records. Example:
    // FetchUntil(150) on a long query: the first batch gives 100 records plus, say, 3 headers (103
    // rows), the second passes 150, and the loop stops.
    while (rowCount() < rows && canFetchMore({}))
        ReadBatch(kFetchBatch);
}

void TVantorelListModel::ReadBatch(int count)
{
    // Collect first, so that the view learns of the new rows in one step.
    std::vector<TListRow> batch;
    // count limits records, not rows. fQuery must be set, which callers ensure by checking
    // canFetchMore first.
    for (int n = 0; n < count && !fQuery->Eof(); ++n) {
        const QString tag = fQuery->FieldByName(QStringLiteral("Tag")).AsString();
        // The empty-model test gives the very first record a header whatever its tag, even one
        // equal to the cleared fLastTag.
        if ((fRows.empty() && batch.empty()) || tag != fLastTag) {
            // A header keeps id -1 from TListRow, so EntryId answers -1 for it.
            TListRow header;
            header.header = true;
            header.text = tag;
            batch.push_back(std::move(header));
            fLastTag = tag;
        }
        TListRow row;
        row.startZeit = fQuery->FieldByName(QStringLiteral("StartZeit")).AsString();
        row.endZeit = fQuery->FieldByName(QStringLiteral("EndZeit")).AsString();
        row.pilot = fQuery->FieldByName(QStringLiteral("PilotenName")).AsString();
        row.modell = fQuery->FieldByName(QStringLiteral("Modellbezeichnung")).AsString();
        row.id = int(fQuery->FieldByName(QStringLiteral("ID")).AsInteger());
        row.steuererId = int(fQuery->FieldByName(QStringLiteral("SteuererID")).AsInteger());
        row.flugleiter = fQuery->FieldByName(QStringLiteral("istFlugleiter")).AsBoolean();
        batch.push_back(std::move(row));
        fQuery->Next();
    }
    if (batch.empty())
        return;
    // The range is inclusive: with 10 rows and 3 new ones, rows 10 to 12 are announced.
    beginInsertRows({}, int(fRows.size()), int(fRows.size() + batch.size()) - 1);
    fRows.insert(fRows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    endInsertRows();
}

bool TVantorelListModel::IsHeader(int row) const
{
    // Rows out of range answer false instead of indexing past fRows.
    return row >= 0 && row < rowCount() && fRows[size_t(row)].header;
}

int TVantorelListModel::EntryId(int row) const
{
    return row >= 0 && row < rowCount() ? fRows[size_t(row)].id : -1;
}

QVariant TVantorelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TListRow &row = fRows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // Entries show the pilot's name for the display role; the delegate reads the other fields
        // through their own roles.
        return row.header ? row.text : row.pilot;
    case IsHeaderRole:
        return row.header;
    case IdRole:
        return row.id;
    case SteuererIdRole:
        return row.steuererId;
    case StartZeitRole:
        return row.startZeit;
    case EndZeitRole:
        return row.endZeit;
    case PilotRole:
        return row.pilot;
    case ModellRole:
        return row.modell;
    case FlugleiterRole:
        return row.flugleiter;
    default:
        return {};
    }
}

// --- delegate -------------------------------------------------------------------------

QSize TVantorelListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool header = index.data(TVantorelListModel::IsHeaderRole).toBool();
    // The width follows the view; only the height depends on the row kind.
    return {option.rect.width(), header ? kHeaderHeight : kItemHeight};
}

void TVantorelListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // Every path restores the painter: the header branch does so before its early return.
    painter->save();
    const QRect r = option.rect;
    QFont font = option.font;
    if (index.data(TVantorelListModel::IsHeaderRole).toBool()) {
        painter->fillRect(r, QColor(0xe8, 0xee, 0xf6));
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(QColor(0xFF0000FF));
        painter->drawText(r.adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, selected ? QColor(0xcc, 0xe0, 0xff) : QColor(Qt::white));
    painter->setPen(QColor(0xdd, 0xdd, 0xdd));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->setFont(font);

    // Two lines of 25 px: times in a column of 85 px, pilot and model from 90 px on.
    const int half = kItemHeight / 2;
    const QRect top(r.left() + 5, r.top(), 85, half);
    const QRect bottom(r.left() + 5, r.top() + half, 85, half);
    // Example: in a 480 px row, the pilot and model text gets 480 − 90 − 10 = 380 px, from 90 px
    // to 470 px, and is elided to that width.
    const int textWidth = r.width() - 90 - 10;
    const QRect pilotRect(r.left() + 90, r.top(), textWidth, half);
    const QRect modellRect(r.left() + 90, r.top() + half, textWidth, half);
    painter->setPen(QColor(0xFF000000));
    painter->drawText(top, Qt::AlignVCenter | Qt::AlignLeft, index.data(TVantorelListModel::StartZeitRole).toString());
    painter->drawText(bottom, Qt::AlignVCenter | Qt::AlignLeft, index.data(TVantorelListModel::EndZeitRole).toString());
    const QFontMetrics fm(font);
    painter->drawText(pilotRect, Qt::AlignVCenter | Qt::AlignLeft,
                      fm.elidedText(index.data(TVantorelListModel::PilotRole).toString(), Qt::ElideRight, textWidth));
    // The flag comes from the row itself: painting never reads entries.
    if (index.data(TVantorelListModel::FlugleiterRole).toBool()) {
        painter->setPen(QColor(0xFFFF0000));
        // For a flight-director entry the translated label takes the model line, drawn in its own
        // pen and not elided.
        painter->drawText(modellRect, Qt::AlignVCenter | Qt::AlignLeft, TranslateStr(QStringLiteral("Flugleiter")));
    } else {
        painter->drawText(modellRect, Qt::AlignVCenter | Qt::AlignLeft,
                          fm.elidedText(index.data(TVantorelListModel::ModellRole).toString(), Qt::ElideRight,
                                        textWidth));
    }
    painter->restore();
}
