#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/CheckRowsModel.h"

class CFileInfo;

// The main list's rows over the registered table's columns. No row holds a copy
// of its texts: each cell is read from the table when it is painted, so a
// catalog of a million records costs the list no more than one of ten.
//
// After a rebuild row i shows record i; a sort or a search result reorders the
// rows (an index of one integer per row), each row keeping its record. Column 0
// ("No.") shows the record's 1-based number and carries the check box; each row
// also has an integer item data (0, or SEARCH_HIT_MARK for a search hit, drawn
// red).
//
// The model shows no row before the first Reset(). The row count is taken at
// each Reset(); between resets the table may only change in place (check
// states). Cells of records that are not (or no longer) there read empty.
class CCatalogModel final : public CCheckRowsModel {
    Q_OBJECT

public:
    enum Column : int {
        ColNo = 0,
        ColName,
        ColSize,
        ColExt,
        ColAttr,
        ColCreated,
        ColAccessed,
        ColWritten,
        ColPath,
        ColumnCount
    };

    // Item data of a row that the last search found.
    static constexpr std::int32_t SEARCH_HIT_MARK = -1;

    // `table` must outlive the model.
    explicit CCatalogModel(const CFileInfo& table, QObject* parent = nullptr);

    // Rebuilds every row from the table: one row per record in table order,
    // every item data 0. When the number of rows stays, the rows are only
    // repainted: the view then keeps its row layout, which for a million rows
    // is most of the cost of a rebuild.
    void Reset();
    // Lays out `rows` rows ahead of the table holding them (their cells read
    // empty until then), so that the Reset() that follows is cheap.
    void PrepareRows(int rows);

    // The record shown by a row.
    [[nodiscard]] std::size_t RecordOfRow(int row) const {
        return static_cast<std::size_t>(m_order.empty() ? row
                                                        : m_order[static_cast<std::size_t>(row)]);
    }
    // The numbers of every row, from the top down.
    [[nodiscard]] std::vector<int> RowNumbers() const;
    // The records the rows show, from the top down; rows whose record is no
    // longer there are left out.
    [[nodiscard]] std::vector<std::size_t> RowRecords() const;

    // Sorts the rows by list column `column` (a header click). Rows keep their
    // records, check boxes, selection and focus; every item data becomes the
    // row's place before the sort, so no row stays red.
    void SortRows(int column, bool descending);
    // The search result: the hits (records whose flag is nonzero) first, with
    // item data SEARCH_HIT_MARK, then every other record, each in table order.
    void ShowSearchResult(const std::vector<std::int32_t>& hitFlags);
    // How many rows the last search found while the rows show its result;
    // -1 when they do not (after a rebuild or a sort).
    [[nodiscard]] int SearchHitCount() const { return m_nSearchHits; }
    // The number in column 0 of a row (its record's index + 1).
    [[nodiscard]] int RowNumber(int row) const { return static_cast<int>(RecordOfRow(row)) + 1; }

    [[nodiscard]] std::int32_t ItemData(int row) const;
    void SetItemData(int row, std::int32_t value);

    // Repaints the check boxes of rows first..last after their m_aChecked changed.
    void NotifyCheckChanged(int first, int last);

    // Column titles (ListColumns, shared with the exports), widths in pixels
    // and alignments.
    [[nodiscard]] static QString ColumnTitle(int column);
    [[nodiscard]] static int ColumnWidth(int column);
    [[nodiscard]] static Qt::Alignment ColumnAlignment(int column);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    const CFileInfo& m_table;
    int m_nRows = 0;
    // The record of each row; empty while row i shows record i.
    std::vector<std::int32_t> m_order;
    // One value per row once any row holds a nonzero one; empty means all 0.
    std::vector<std::int32_t> m_itemData;
    int m_nSearchHits = -1;
};
