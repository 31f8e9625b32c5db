#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QAbstractTableModel>

class CDropCopies;
class CFileInfo;
class CMatchLists;
struct SOtherCatalog;

// The overview of a check result, "新しいファイル": one row per pending record
// with its name, the number of registered records it matches, its copies
// inside the drop ("ドロップ内": for the first of a group the number of its
// copies, for a copy the first's name, the copy's row grayed), its size and
// its path, in pending order. With "matched only" on, the rows are those of
// the pending records with at least one match, registered or in the drop. Cells are read from the pending table
// and the match lists when painted; the rows cost nothing while every pending
// record is shown, and one index each otherwise.
class CCheckOverviewModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column : int { ColName = 0, ColMatches, ColCopies, ColSize, ColPath, ColumnCount };

    // The table must outlive the model.
    explicit CCheckOverviewModel(const CFileInfo& pending, QObject* parent = nullptr);

    // Shows the counts of `lists` (which must outlive their use here, until
    // the next call) and rebuilds the rows.
    void SetMatches(const CMatchLists* lists);
    // The groups of copies inside the drop (which must outlive their use
    // here, until the next call; null: none), and rebuilds the rows.
    void SetDropCopies(const CDropCopies* copies);
    // The pending records moved to the trash from the dialog (one flag per
    // record; must outlive their use here; null: none): their rows are struck
    // through and grayed, with a tip that says they will not be added.
    void SetTrashed(const std::vector<std::int32_t>* trashed);
    [[nodiscard]] bool IsTrashed(std::size_t i) const {
        return m_pTrashed != nullptr && i < m_pTrashed->size() && (*m_pTrashed)[i] != 0;
    }
    // True when pending record i is in a group of copies inside the drop.
    [[nodiscard]] bool InDropGroup(std::size_t i) const;
    // The further catalogs checked against, whose twins count too (null: none).
    void SetOthers(const std::vector<SOtherCatalog>* others) { m_pOthers = others; }
    // How many records, of the catalog and the further ones, match pending record i.
    [[nodiscard]] std::size_t MatchesOf(std::size_t i) const;
    // How many pending records match at least one of them.
    [[nodiscard]] std::size_t MatchedCount() const;
    // Shows only the pending records with a match (true) or all of them.
    void SetMatchedOnly(bool on);
    [[nodiscard]] bool MatchedOnly() const { return m_bMatchedOnly; }

    // The pending record a row shows.
    [[nodiscard]] std::size_t PendingOfRow(int row) const {
        return m_bMatchedOnly ? m_rows[static_cast<std::size_t>(row)]
                              : static_cast<std::size_t>(row);
    }
    // The row that shows pending record i; -1 when it is not shown.
    [[nodiscard]] int RowOfPending(std::size_t i) const;
    // The first row at or after the place pending record i has, or would have,
    // in the list; rowCount() when there is none.
    [[nodiscard]] int RowAtOrAfter(std::size_t i) const;

    [[nodiscard]] static QString ColumnTitle(int column);
    [[nodiscard]] static int ColumnWidth(int column);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The "ドロップ内" cell of pending record i: "重複 2 件" for the first of a
    // group, "archive.zip の重複" for a copy, empty otherwise.
    [[nodiscard]] QString CopiesText(std::size_t i) const;

private:
    void Rebuild();

    const CFileInfo& m_pending;
    const CMatchLists* m_pLists = nullptr;
    const CDropCopies* m_pCopies = nullptr;
    const std::vector<SOtherCatalog>* m_pOthers = nullptr;
    const std::vector<std::int32_t>* m_pTrashed = nullptr;
    bool m_bMatchedOnly = false;
    std::vector<std::size_t> m_rows;  // matched only: the pending records shown, ascending
};
