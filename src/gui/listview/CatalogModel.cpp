/*
 * Maps the view's rows to table records and answers the view from the table on demand. m_order
 * gives the record of each row and m_itemData its mark; both are empty in the plain state, where
 * row i is record i. Reset, PrepareRows, SortRows and ShowSearchResult replace them together with
 * the hit count, and announce it as a repaint, a model reset or a layout change. Painting and the
 * row queries then find their record through RecordOfRow.
 */
#include "listview/CatalogModel.h"

#include <array>

#include <QCoreApplication>
#include <QColor>
#include <QString>

#include "commands/RowOrder.h"
#include "export/ListColumns.h"
#include "format/FileInfo.h"
#include "io/RawBuffer.h"
#include "shared/UrlPaths.h"

namespace {

// What the list adds to the shared column list (titles and table columns,
// which the exports use too): widths and alignments.
struct SColumnLook {
    int width;
    Qt::Alignment alignment;
};

// Entries follow the order of the Column enum. One left out would still compile and give the last
// column a width of 0.
const std::array<SColumnLook, CCatalogModel::ColumnCount> kLooks = {{
    {70, Qt::AlignLeft},
    {200, Qt::AlignLeft},
    {100, Qt::AlignRight},
    {75, Qt::AlignLeft},
    {150, Qt::AlignLeft},
    {150, Qt::AlignLeft},
    {150, Qt::AlignLeft},
    {150, Qt::AlignLeft},
    {800, Qt::AlignLeft},
}};

const auto& kColumns = ListColumns::kColumns;
// The model's column numbers name the shared list's columns.
static_assert(ListColumns::kColumns.size() == CCatalogModel::ColumnCount);
// The build stops if the shared list moves one of these four columns; for the others only the
// total count is checked.
static_assert(ListColumns::kColumns[CCatalogModel::ColNo].tableColumn ==
                  ListColumns::kRecordNumber &&
              ListColumns::kColumns[CCatalogModel::ColName].tableColumn == CFileInfo::ColName &&
              ListColumns::kColumns[CCatalogModel::ColSize].tableColumn == CFileInfo::ColSize &&
              ListColumns::kColumns[CCatalogModel::ColPath].tableColumn == CFileInfo::ColPath);

bool validColumn(int column) {
    return column >= 0 && column < CCatalogModel::ColumnCount;
}

}  // namespace

CCatalogModel::CCatalogModel(const CFileInfo& table, QObject* parent)
    : CCheckRowsModel(parent), m_table(table) {}

// A changed row count needs a full model reset, which PrepareRows does. With the same count only
// dataChanged is sent, so selection and focus stay at their row positions, whichever record those
// rows show now.
void CCatalogModel::Reset() {
    const int rows = static_cast<int>(m_table.GetCount());
    if (rows != m_nRows) {
        PrepareRows(rows);
        return;
    }
    m_itemData.clear();
    // clear() alone keeps the capacity, which for a million rows is about 4 MB in each of the two
    // vectors.
    m_itemData.shrink_to_fit();
    m_order.clear();
    m_order.shrink_to_fit();
    m_nSearchHits = -1;
    if (rows > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1));
    }
}

std::vector<std::size_t> CCatalogModel::RowRecords() const {
    std::vector<std::size_t> records;
    records.reserve(static_cast<std::size_t>(m_nRows));
    for (int row = 0; row < m_nRows; ++row) {
        // Rows may outnumber records after PrepareRows: with 5 rows laid out over 2 records, only
        // the first two are returned.
        if (const std::size_t record = RecordOfRow(row); record < m_table.GetCount()) {
            records.push_back(record);
        }
    }
    return records;
}

std::vector<int> CCatalogModel::RowNumbers() const {
    std::vector<int> numbers(static_cast<std::size_t>(m_nRows));
    for (int row = 0; row < m_nRows; ++row) {
        numbers[static_cast<std::size_t>(row)] = RowNumber(row);
    }
    return numbers;
}

void CCatalogModel::SortRows(int column, bool descending) {
    // Refused while rows and records differ in number, since the order would then name records the
    // table does not hold.
    if (!validColumn(column) || m_nRows != static_cast<int>(m_table.GetCount())) {
        return;
    }
    // Has to precede the reading of persistentIndexList: on this signal views save their selection
    // and current cell as persistent indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::int32_t> order(static_cast<std::size_t>(m_nRows));
    for (int row = 0; row < m_nRows; ++row) {
        order[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(RecordOfRow(row));
    }
    CRowOrder::Sort(m_table, order, kColumns[static_cast<std::size_t>(column)].tableColumn,
                    descending);
    // Where each record's row was and is now, for the selection and the focus
    // (on large pages: a million rows' worth is then a few page faults).
    LargePageVector<std::int32_t> oldRowOfRecord(order.size());
    for (int row = 0; row < m_nRows; ++row) {
        oldRowOfRecord[RecordOfRow(row)] = row;
    }
    // Example: the rows showed records 2, 0, 1 and now show 0, 1, 2. Record 2 was in row 0 and is
    // now in row 2, so entry 0 becomes 2; entries 1 and 2 become 0 and 1. A selection on row 0
    // thus moves to row 2 with its record.
    LargePageVector<std::int32_t> newRowOfOldRow(order.size());
    for (std::size_t row = 0; row < order.size(); ++row) {
        newRowOfOldRow[static_cast<std::size_t>(
            oldRowOfRecord[static_cast<std::size_t>(order[row])])] = static_cast<std::int32_t>(row);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.append(
            this->index(newRowOfOldRow[static_cast<std::size_t>(index.row())], index.column()));
    }
    // Swapped only now, because the loops above still need RecordOfRow to give the old order.
    m_order.swap(order);
    // Item data 0..n-1 (the place before the sort) is drawn as 0 is: not red.
    m_itemData.clear();
    m_itemData.shrink_to_fit();
    m_nSearchHits = -1;
    // Must come before layoutChanged, on which views restore the selection from these indexes.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Goes over the table twice, first for the hits and then for the rest, which keeps table order
// within both groups. Flags 0, 1, 0, 1 give the rows records 1, 3, 0, 2, item data -1, -1, 0, 0
// and a hit count of 2. Records beyond the end of the flags count as not found.
void CCatalogModel::ShowSearchResult(const std::vector<std::int32_t>& hitFlags) {
    beginResetModel();
    m_nRows = static_cast<int>(m_table.GetCount());
    const auto count = static_cast<std::size_t>(m_nRows);
    m_order.clear();
    m_order.reserve(count);
    m_itemData.assign(count, 0);
    for (const bool hits : {true, false}) {
        for (std::size_t record = 0; record < count; ++record) {
            const bool hit = record < hitFlags.size() && hitFlags[record] != 0;
            if (hit == hits) {
                if (hit) {
                    // The current size of m_order is the row this record is about to get, so the
                    // mark is set before the push.
                    m_itemData[m_order.size()] = SEARCH_HIT_MARK;
                }
                m_order.push_back(static_cast<std::int32_t>(record));
            }
        }
        if (hits) {
            // A search without hits leaves 0 here, distinct from the -1 that means no search
            // result is shown.
            m_nSearchHits = static_cast<int>(m_order.size());
        }
    }
    endResetModel();
}

// The row count may run ahead of the table; data checks each record against the table before
// reading it. A later Reset with the same count then takes its repaint path.
void CCatalogModel::PrepareRows(int rows) {
    beginResetModel();
    m_nRows = rows;
    m_nSearchHits = -1;
    m_itemData.clear();
    m_itemData.shrink_to_fit();
    m_order.clear();
    m_order.shrink_to_fit();
    endResetModel();
}

std::int32_t CCatalogModel::ItemData(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_itemData.size()) {
        return 0;
    }
    return m_itemData[static_cast<std::size_t>(row)];
}

void CCatalogModel::SetItemData(int row, std::int32_t value) {
    if (row < 0 || row >= m_nRows) {
        return;
    }
    // The vector is created by the first nonzero value; setting 0 while it is empty changes
    // nothing and needs no repaint.
    if (m_itemData.empty()) {
        if (value == 0) {
            return;
        }
        m_itemData.assign(static_cast<std::size_t>(m_nRows), 0);
    }
    m_itemData[static_cast<std::size_t>(row)] = value;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::ForegroundRole});
}

// The model only reads the table, so whoever changes the check states must report the rows here. A
// reversed or out-of-range span is ignored.
void CCatalogModel::NotifyCheckChanged(int first, int last) {
    if (first > last || first < 0 || last >= m_nRows) {
        return;
    }
    emit dataChanged(index(first, ColNo), index(last, ColNo), {Qt::CheckStateRole});
}

QString CCatalogModel::ColumnTitle(int column) {
    // The titles belong to the shared list, so they are looked up in its translation context
    // rather than in this class's own.
    return validColumn(column) ? QCoreApplication::translate("ListColumns", kColumns[static_cast<std::size_t>(column)].title)
                               : QString();
}

int CCatalogModel::ColumnWidth(int column) {
    return validColumn(column) ? kLooks[static_cast<std::size_t>(column)].width : 0;
}

Qt::Alignment CCatalogModel::ColumnAlignment(int column) {
    return validColumn(column) ? kLooks[static_cast<std::size_t>(column)].alignment : Qt::AlignLeft;
}

int CCatalogModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children; a count for a valid parent would make the model look like a tree.
    return parent.isValid() ? 0 : m_nRows;
}

int CCatalogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CCatalogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_nRows || !validColumn(index.column())) {
        return {};
    }
    const std::size_t record = RecordOfRow(index.row());
    const bool present = record < m_table.GetCount();
    switch (role) {
        case Qt::DisplayRole: {
            // The number comes from the row mapping alone, so rows laid out ahead of their records
            // are numbered already while their other cells are empty.
            if (index.column() == ColNo) {
                return QString::number(RowNumber(index.row()));
            }
            if (!present) {
                return QString();
            }
            const std::string_view text = m_table.text(
                kColumns[static_cast<std::size_t>(index.column())].tableColumn)[record];
            return CUrlPaths::Display(text);
        }
        case Qt::CheckStateRole:
            if (index.column() != ColNo) {
                return {};
            }
            // The record is tested first, as m_aChecked has no entry for one that is not there.
            return present && m_table.m_aChecked[record] != 0 ? Qt::Checked : Qt::Unchecked;
        case Qt::ForegroundRole:
            if (ItemData(index.row()) == SEARCH_HIT_MARK) {
                return QColor(255, 0, 0);
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ColumnAlignment(index.column()) | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant CCatalogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !validColumn(section)) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return ColumnTitle(section);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ColumnAlignment(section) | Qt::AlignVCenter);
        default:
            return {};
    }
}
