#include "intake/CheckPageModel.h"

#include <QString>

#include "export/ListColumns.h"
#include "format/FileInfo.h"
#include "matching/DuplicateMatcher.h"
#include "matching/PictureMatch.h"
#include "settings/MatchCriteria.h"

namespace {

bool validColumn(int column) {
    return column >= 0 && column < CCheckPageModel::ColumnCount;
}

// The criteria's names, in the order of their mark columns.
constexpr const char* kCriterionNames[10] = {"名前",     "サイズ", "拡張子", "属性",
                                             "作成日時", "アクセス", "書き込み", "パス",
                                             "内容",     "似た画像"};

bool markColumn(int column) {
    return column >= CCheckPageModel::ColFirstMark && column < CCheckPageModel::ColSize;
}

// The table column a details column shows.
int tableColumn(int column) {
    switch (column) {
        case CCheckPageModel::ColSize:
            return CFileInfo::ColSize;
        case CCheckPageModel::ColWritten:
            return CFileInfo::ColWritten;
        default:
            return CFileInfo::ColPath;
    }
}

// A details column's title, as the main list heads the same column.
QString listTitle(int table) {
    for (const SListColumn& column : ListColumns::kColumns) {
        if (column.tableColumn == table) {
            return QString::fromUtf8(column.title);
        }
    }
    return {};
}

// The mark column of 似た画像.
constexpr int kPictureMark = CCheckPageModel::ColFirstMark + CMatchCriteria::kPictureFlag - 1;

// How the new picture was found turned or mirrored (SPictureView's
// orientations): the mark in the column, and the words of its tip.
constexpr const char* kOrientationMarks[8] = {"○",  "90°",   "180°", "270°",
                                              "↔", "↔90°", "↕",   "↔270°"};
constexpr const char* kOrientationWords[8] = {
    "似た画像",
    "似た画像: 右に 90° 回転して一致",
    "似た画像: 180° 回転して一致",
    "似た画像: 左に 90° 回転して一致",
    "似た画像: 左右反転して一致",
    "似た画像: 左右反転して右に 90° 回転して一致",
    "似た画像: 上下反転して一致",
    "似た画像: 左右反転して左に 90° 回転して一致"};

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

CCheckPageModel::CCheckPageModel(const CFileInfo& pending, const CFileInfo& registered,
                                 QObject* parent)
    : CCheckRowsModel(parent), m_pending(pending), m_registered(registered) {}

void CCheckPageModel::SetPage(std::size_t current, std::vector<std::size_t> records) {
    beginResetModel();
    m_nCurrent = current;
    m_records = std::move(records);
    m_nAll = 0;
    endResetModel();
}

void CCheckPageModel::SetPageOfAll(std::size_t current, std::size_t count) {
    beginResetModel();
    m_nCurrent = current;
    m_records.clear();
    m_records.shrink_to_fit();
    m_nAll = count;
    endResetModel();
}

void CCheckPageModel::NotifyChecksChanged() {
    if (rowCount() > 0) {
        emit dataChanged(index(0, ColNo), index(rowCount() - 1, ColNo), {Qt::CheckStateRole});
    }
}

QString CCheckPageModel::ColumnTitle(int column) {
    if (column == ColNo) {
        return QStringLiteral("No.");
    }
    if (column == ColName) {
        return QStringLiteral("ファイル名");
    }
    if (markColumn(column)) {
        return QString::fromLatin1(
            CMatchCriteria::kKeys[static_cast<std::size_t>(column - ColFirstMark + 1)]);
    }
    return validColumn(column) ? listTitle(tableColumn(column)) : QString();
}

QString CCheckPageModel::CriterionName(int column) {
    return markColumn(column)
               ? QString::fromUtf8(kCriterionNames[static_cast<std::size_t>(column - ColFirstMark)])
               : QString();
}

int CCheckPageModel::ColumnWidth(int column) {
    switch (column) {
        case ColNo:
            return 70;
        case ColName:
            return 200;
        case ColSize:
            return 100;
        case ColWritten:
            return 150;
        case ColPath:
            return 250;
        default:
            return validColumn(column) ? 35 : 0;
    }
}

int CCheckPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_nAll > 0 ? m_nAll : m_records.size());
}

int CCheckPageModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CCheckPageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || !validColumn(index.column())) {
        return {};
    }
    const std::size_t record = RecordOfRow(index.row());
    if (record >= m_registered.GetCount() || m_nCurrent >= m_pending.GetCount()) {
        return {};
    }
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            if (column == ColNo) {
                return QString::number(RowNumber(index.row()));
            }
            if (column == ColName) {
                return text(m_registered.m_aName[record]);
            }
            if (column >= ColSize) {
                return text(m_registered.text(tableColumn(column))[record]);
            }
            if (column == kPictureMark) {
                const int o = PictureMatch::Orientation(m_pending, m_nCurrent, m_registered, record);
                return o >= 0 ? QString::fromUtf8(kOrientationMarks[o]) : QString();
            }
            return (CDuplicateMatcher::EqualColumns(m_pending, m_nCurrent, m_registered, record) &
                    (1U << (column - ColFirstMark))) != 0
                       ? QStringLiteral("○")
                       : QString();
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
            // Which way the new picture was found: upright, turned, mirrored.
            if (column == kPictureMark) {
                const int o = PictureMatch::Orientation(m_pending, m_nCurrent, m_registered, record);
                return o >= 0 ? QVariant(QString::fromUtf8(kOrientationWords[o])) : QVariant();
            }
            return {};
        case Qt::CheckStateRole:
            if (column != ColNo) {
                return {};
            }
            return m_registered.m_aChecked[record] != 0 ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Alignment(column) | Qt::AlignVCenter);
        default:
            return {};
    }
}

Qt::Alignment CCheckPageModel::Alignment(int column) {
    if (markColumn(column)) {
        return Qt::AlignHCenter;
    }
    return column == ColSize ? Qt::AlignRight : Qt::AlignLeft;
}

QVariant CCheckPageModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !validColumn(section)) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return ColumnTitle(section);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Alignment(section) | Qt::AlignVCenter);
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole: {
            const QString name = CriterionName(section);
            return name.isEmpty() ? QVariant() : QVariant(name);
        }
        default:
            return {};
    }
}
