/*
 * Feeds a table view with one row per pending record, reading each cell from the tables when it is
 * painted instead of storing it. SetMatches, SetDropCopies and SetMatchedOnly go through Rebuild,
 * which fills m_rows while the filter is on and empties it otherwise; rowCount, PendingOfRow and
 * RowAtOrAfter translate between rows and pending indices. The match lists, drop groups, further
 * catalogs and trash flags are borrowed pointers, and null leaves out what they would add.
 * SetOthers only stores its pointer, so it has to come before the call that rebuilds the rows if
 * the filter is to see those catalogs.
 */
#include "intake/CheckOverviewModel.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>

#include "capture/RecordCapture.h"
#include "export/ListColumns.h"
#include "format/FileInfo.h"
#include "matching/DropCopies.h"
#include "matching/MatchLists.h"
#include "matching/OtherCatalogs.h"
#include "shared/DialogUnits.h"
#include "shared/UrlPaths.h"

namespace {

QString text(std::string_view bytes) {
    return CUrlPaths::Display(bytes);
}

// The grouping edits its string in place, so the digits need a local string first.
QString grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    CRecordCapture::InsertDigitGrouping(digits);
    return QString::fromStdString(digits);
}

}  // namespace

CCheckOverviewModel::CCheckOverviewModel(const CFileInfo& pending, QObject* parent)
    : QAbstractTableModel(parent), m_pending(pending) {}

void CCheckOverviewModel::SetMatches(const CMatchLists* lists) {
    beginResetModel();
    m_pLists = lists;
    Rebuild();
    endResetModel();
}

// The groups decide which rows pass the filter as well as what the cells say, so rows can come and
// go and a full reset is needed.
void CCheckOverviewModel::SetDropCopies(const CDropCopies* copies) {
    beginResetModel();
    m_pCopies = copies;
    Rebuild();
    endResetModel();
}

// Trash flags do not decide which rows are shown, so repainting is enough and the view keeps its
// selection. The flags are read through the pointer; after changing them, call this again to have
// the rows repainted.
void CCheckOverviewModel::SetTrashed(const std::vector<std::int32_t>* trashed) {
    m_pTrashed = trashed;
    // An empty table has no last cell to name in the signal.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }
}

// IsCopy covers the later members of a group, CopiesOf the first one, which is not itself a copy.
bool CCheckOverviewModel::InDropGroup(std::size_t i) const {
    return m_pCopies != nullptr && (m_pCopies->IsCopy(i) || m_pCopies->CopiesOf(i) > 0);
}

void CCheckOverviewModel::SetMatchedOnly(bool on) {
    // A reset makes views drop their selection and current row, so an unchanged setting must not
    // cause one.
    if (on == m_bMatchedOnly) {
        return;
    }
    beginResetModel();
    m_bMatchedOnly = on;
    Rebuild();
    endResetModel();
}

// A sum over catalogs: 2 matches in the own catalog and 1 in each of two further ones give 4.
std::size_t CCheckOverviewModel::MatchesOf(std::size_t i) const {
    std::size_t count = m_pLists != nullptr ? m_pLists->CountOf(i) : 0;
    if (m_pOthers != nullptr) {
        for (const SOtherCatalog& other : *m_pOthers) {
            count += other.lists.CountOf(i);
        }
    }
    return count;
}

std::size_t CCheckOverviewModel::MatchedCount() const {
    // Without further catalogs the lists already know the number, which saves the walk over the
    // pending records.
    if (m_pOthers == nullptr || m_pOthers->empty()) {
        return m_pLists != nullptr ? m_pLists->MatchedCount() : 0;
    }
    std::size_t matched = 0;
    for (std::size_t i = 0; i < m_pending.GetCount(); ++i) {
        // A record counts once however many catalogs match it: if the own catalog matches records
        // 0 and 1 and a further one 1 and 2, the result is 3, not 4. Copies inside the drop do not
        // count here, so the filtered list can have more rows than this.
        matched += MatchesOf(i) > 0 ? 1 : 0;
    }
    return matched;
}

// Unfiltered, the row number is the pending index and no list is needed. With the filter on but no
// match lists set, m_rows stays empty and so does the table.
void CCheckOverviewModel::Rebuild() {
    m_rows.clear();
    if (!m_bMatchedOnly || m_pLists == nullptr) {
        m_rows.shrink_to_fit();
        return;
    }
    const std::size_t count = m_pending.GetCount();
    // Only a first estimate: matches in further catalogs and copies inside the drop can add rows
    // beyond it.
    m_rows.reserve(m_pLists->MatchedCount());
    // Walking upwards keeps m_rows ascending, which the binary search in RowAtOrAfter relies on.
    for (std::size_t i = 0; i < count; ++i) {
        if (MatchesOf(i) > 0 || InDropGroup(i)) {
            m_rows.push_back(i);
        }
    }
}

// With m_rows {2, 5, 9}, record 5 gives row 1; record 6 lands on row 2, which shows 9, so the
// answer is -1.
int CCheckOverviewModel::RowOfPending(std::size_t i) const {
    const int row = RowAtOrAfter(i);
    // The bound is tested first because PendingOfRow would otherwise index past the end of m_rows.
    return row < rowCount() && PendingOfRow(row) == i ? row : -1;
}

int CCheckOverviewModel::RowAtOrAfter(std::size_t i) const {
    if (!m_bMatchedOnly) {
        // An index past the end is clamped to the row count: with 10 records, 12 gives 10.
        return static_cast<int>(std::min(i, m_pending.GetCount()));
    }
    return static_cast<int>(std::lower_bound(m_rows.begin(), m_rows.end(), i) - m_rows.begin());
}

QString CCheckOverviewModel::ColumnTitle(int column) {
    switch (column) {
        case ColName:
            return tr("ファイル名");
        case ColMatches:
            return tr("一致");
        case ColCopies:
            return tr("ドロップ内");
        case ColSize:
            // This title and that of ColPath are taken from kColumns by position, so reordering
            // that table changes the heads here. The "ListColumns" context finds the translations
            // stored for that table.
            return QCoreApplication::translate("ListColumns", ListColumns::kColumns[2].title);
        case ColPath:
            return QCoreApplication::translate("ListColumns", ListColumns::kColumns[8].title);
        default:
            return {};
    }
}

int CCheckOverviewModel::ColumnWidth(int column) {
    switch (column) {
        case ColName:
            return 200;
        case ColMatches:
            return 50;
        case ColCopies:
            return 120;
        case ColSize:
            return 100;
        case ColPath:
            return 300;
        default:
            return 0;
    }
}

int CCheckOverviewModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) {
        return 0;
    }
    return static_cast<int>(m_bMatchedOnly ? m_rows.size() : m_pending.GetCount());
}

int CCheckOverviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

Qt::ItemFlags CCheckOverviewModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

QVariant CCheckOverviewModel::data(const QModelIndex& index, int role) const {
    // The row is checked before PendingOfRow uses it as an index into m_rows.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) {
        return {};
    }
    const std::size_t i = PendingOfRow(index.row());
    if (i >= m_pending.GetCount()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case ColName:
                    return text(m_pending.m_aName[i]);
                case ColMatches:
                    return grouped(MatchesOf(i));
                case ColCopies:
                    return CopiesText(i);
                case ColSize:
                    return text(m_pending.m_aSize[i]);
                default:
                    return text(m_pending.m_aPath[i]);
            }
        case Qt::FontRole:
            if (IsTrashed(i)) {
                // The role replaces the whole font, so it starts from the dialog's and adds only
                // the strike-out.
                QFont font = CDialogUnits::DialogFont();
                font.setStrikeOut(true);
                return font;
            }
            return {};
        case Qt::ToolTipRole:
            // For a trashed file this tip wins in each column, even over the path of a copy's
            // first.
            if (IsTrashed(i)) {
                return tr("ごみ箱へ移動しました（追加されません）");
            }
            // A copy's first, by its path.
            return index.column() == ColCopies && m_pCopies != nullptr && m_pCopies->IsCopy(i)
                       ? QVariant(text(m_pending.m_aPath[m_pCopies->FirstOf(i)]))
                       : QVariant();
        case Qt::ForegroundRole:
            // A copy reads as a member of its first's group, a step back;
            // a file moved to the trash too.
            return (m_pCopies != nullptr && m_pCopies->IsCopy(i)) || IsTrashed(i)
                       ? QVariant(QApplication::palette().brush(QPalette::Disabled,
                                                                QPalette::Text))
                       : QVariant();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue((index.column() == ColMatches || index.column() == ColSize
                                            ? Qt::AlignRight
                                            : Qt::AlignLeft) |
                                       Qt::AlignVCenter);
        default:
            return {};
    }
}

// A copy names its first and the first tells how many copies follow; a record outside any group
// gets an empty text.
QString CCheckOverviewModel::CopiesText(std::size_t i) const {
    if (m_pCopies == nullptr) {
        return {};
    }
    if (m_pCopies->IsCopy(i)) {
        return tr("%1 の重複").arg(text(m_pending.m_aName[m_pCopies->FirstOf(i)]));
    }
    const std::size_t copies = m_pCopies->CopiesOf(i);
    return copies > 0 ? tr("重複 %1 件").arg(grouped(copies)) : QString();
}

QVariant CCheckOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return ColumnTitle(section);
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
            return section == ColMatches
                       ? QVariant(tr("一致した登録済みのファイルの数"))
                   : section == ColCopies
                       ? QVariant(tr("ドロップしたファイルの中の重複"))
                       : QVariant();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                (section == ColMatches || section == ColSize ? Qt::AlignRight : Qt::AlignLeft) |
                Qt::AlignVCenter);
        default:
            return {};
    }
}
