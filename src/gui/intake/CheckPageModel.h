#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "matching/PictureMatch.h"
#include "shared/CheckRowsModel.h"

class CFileInfo;
struct SOtherCatalog;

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
        ColCatalog,  // the catalog that holds the twin
        ColDrive,    // its drive, and whether it is connected
        ColPath,
        // Shown after the name (the dialog moves them there): the codes of the
        // criteria on which the two agree ("FN FS FC"), and for pictures how
        // many of the 128 bits of their fingerprints differ ("4/128").
        ColMatched,
        ColLikeness,
        ColumnCount
    };

    // Both tables must outlive the model.
    CCheckPageModel(const CFileInfo& pending, const CFileInfo& registered,
                    QObject* parent = nullptr);

    // The further catalogs checked against (they must outlive the model), and
    // the name of the catalog open, for the catalog column.
    void SetOthers(const std::vector<SOtherCatalog>* others, QString ownName);

    // Shows the registered records `records` (indices, in table order) against
    // pending record `current`, then the twins of it in the further catalogs.
    void SetPage(std::size_t current, std::vector<std::size_t> records);
    // Shows every one of the `count` registered records against pending record
    // `current` (no criterion is on): no list of them is kept.
    void SetPageOfAll(std::size_t current, std::size_t count);
    // Rows before this one show the catalog's own records; the rest twins in
    // further catalogs.
    [[nodiscard]] int OwnRows() const {
        return static_cast<int>(m_nAll > 0 ? m_nAll : m_records.size());
    }
    [[nodiscard]] bool IsOtherRow(int row) const { return row >= OwnRows(); }
    // The registered record shown by a row of the catalog's own.
    [[nodiscard]] std::size_t RecordOfRow(int row) const {
        return m_nAll > 0 ? static_cast<std::size_t>(row)
                          : m_records[static_cast<std::size_t>(row)];
    }
    // The further catalog and twin a row past OwnRows() shows.
    [[nodiscard]] std::pair<const SOtherCatalog*, std::size_t> OtherOfRow(int row) const;
    // The number the catalog's own commands act on for a row (its record's
    // index + 1); 0 for a twin in another catalog, which they leave alone.
    [[nodiscard]] int RowNumber(int row) const {
        return IsOtherRow(row) ? 0 : static_cast<int>(RecordOfRow(row)) + 1;
    }
    // Where the file a row shows is reached now: its record's place.
    [[nodiscard]] std::string PlaceOfRow(int row) const;
    // The path its record was taken in with, and its write time text, by
    // which a stored thumbnail of it is found.
    [[nodiscard]] std::string RecordedPathOfRow(int row) const;
    [[nodiscard]] std::string WrittenOfRow(int row) const;
    // The codes of the criteria on which the new file and a row's record
    // agree ("FN FS FC"; FI when their pictures are alike), and their names
    // ("名前、サイズ、内容").
    [[nodiscard]] QString MatchedCodes(int row) const;
    [[nodiscard]] QString MatchedNames(int row) const;
    // How the two pictures' fingerprints compare, as the criterion 似た画像
    // compares them (differing -1 when either has none).
    [[nodiscard]] PictureMatch::SLikeness PictureLikeness(int row) const;
    // "9/104": the strong bits that differ, of those compared.
    [[nodiscard]] static QString LikenessShort(const PictureMatch::SLikeness& likeness);
    // "確かな 104 ビット中 9 ビットが異なる（15 ビットまでなら似た画像、一致度 91%）".
    [[nodiscard]] static QString LikenessText(const PictureMatch::SLikeness& likeness);
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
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
    const std::vector<SOtherCatalog>* m_pOthers = nullptr;
    QString m_strOwnName;
    // The rows of further catalogs' twins: catalog index and twin index.
    std::vector<std::pair<std::size_t, std::size_t>> m_otherRows;
    void fillOtherRows();
    // The table and record a row shows (null when none).
    [[nodiscard]] std::pair<const CFileInfo*, std::size_t> TableOfRow(int row) const;
    // The criteria (0 FN .. 9 FI) on which the new file and record `record`
    // of `table` agree, as bits.
    [[nodiscard]] unsigned AgreedBits(const CFileInfo& table, std::size_t record) const;
    // The criteria (CMatchCriteria flag numbers, from 1) row `row` agrees on.
    [[nodiscard]] std::vector<int> AgreedCriteria(int row) const;
};
