#pragma once

#include <cstddef>
#include <vector>

#include "shared/CheckRowsModel.h"

class CFileInfo;

// One page of the check result: the registered records that match one pending
// record, as rows over the tables' columns: the number, the name, a mark under
// each criterion's code where the two records agree, and the registered
// record's size, write time and path. The page holds only the records'
// indices; every cell, mark and check box is read from the tables when painted,
// so a page of a million rows costs one index per row.
class CCheckPageModel final : public CCheckRowsModel {
    Q_OBJECT

public:
    enum Column : int {
        ColNo = 0,
        ColName,
        ColFirstMark,  // "FN"; the marks of the ten criteria follow in their order
        ColSize = ColFirstMark + 10,
        ColWritten,
        ColPath,
        ColumnCount
    };

    // Both tables must outlive the model.
    CCheckPageModel(const CFileInfo& pending, const CFileInfo& registered,
                    QObject* parent = nullptr);

    // Shows the registered records `records` (indices, in table order) against
    // pending record `current`.
    void SetPage(std::size_t current, std::vector<std::size_t> records);
    // Shows every one of the `count` registered records against pending record
    // `current` (no criterion is on): no list of them is kept.
    void SetPageOfAll(std::size_t current, std::size_t count);
    // The registered record shown by a row.
    [[nodiscard]] std::size_t RecordOfRow(int row) const {
        return m_nAll > 0 ? static_cast<std::size_t>(row)
                          : m_records[static_cast<std::size_t>(row)];
    }
    // The number in column 0 of a row (its record's index + 1).
    [[nodiscard]] int RowNumber(int row) const { return static_cast<int>(RecordOfRow(row)) + 1; }
    // Repaints the check boxes of every row after m_aChecked changed.
    void NotifyChecksChanged();

    [[nodiscard]] static QString ColumnTitle(int column);
    // The name of the criterion a mark column stands for ("名前" .. "似た画像"), as
    // the toolbar labels it; empty for the other columns. The header gives it
    // as the column's tooltip and accessible description.
    [[nodiscard]] static QString CriterionName(int column);
    [[nodiscard]] static int ColumnWidth(int column);
    [[nodiscard]] static Qt::Alignment Alignment(int column);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    const CFileInfo& m_pending;
    const CFileInfo& m_registered;
    std::size_t m_nCurrent = 0;
    std::vector<std::size_t> m_records;
    std::size_t m_nAll = 0;  // nonzero: the page is every registered record
};
