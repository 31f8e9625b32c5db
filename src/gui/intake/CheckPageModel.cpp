/*
 * Presents the registered records that match one pending record, with a mark for each criterion on
 * which the two files agree. SetPage, SetPageOfAll and SetOthers change the page inside a model
 * reset and end in fillOtherRows, which lists the twins found in further catalogs below the
 * catalog's own rows. TableOfRow, or data by similar steps, turns a row into a table and a record,
 * and agreement and picture likeness are worked out from that pair on request, not stored. The
 * further catalogs are held by pointer, with indices into them, so they must outlive their use
 * here.
 */
#include "intake/CheckPageModel.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "export/ListColumns.h"
#include "drives/DriveLocator.h"
#include "format/FileInfo.h"
#include "matching/OtherCatalogs.h"
#include "texts/Messages.h"
#include "matching/DuplicateMatcher.h"
#include "matching/PictureMatch.h"
#include "picture/PictureFingerprint.h"
#include "settings/MatchCriteria.h"
#include "shared/UrlPaths.h"

namespace {

bool validColumn(int column) {
    return column >= 0 && column < CCheckPageModel::ColumnCount;
}

// The criteria's names, in the order of their mark columns.
constexpr const char* kCriterionNames[10] = {QT_TRANSLATE_NOOP("CCheckPageModel", "名前"),     QT_TRANSLATE_NOOP("CCheckPageModel", "サイズ"), QT_TRANSLATE_NOOP("CCheckPageModel", "拡張子"), QT_TRANSLATE_NOOP("CCheckPageModel", "属性"),
                                             QT_TRANSLATE_NOOP("CCheckPageModel", "作成日時"), QT_TRANSLATE_NOOP("CCheckPageModel", "アクセス"), QT_TRANSLATE_NOOP("CCheckPageModel", "書き込み"), QT_TRANSLATE_NOOP("CCheckPageModel", "パス"),
                                             QT_TRANSLATE_NOOP("CCheckPageModel", "内容"),     QT_TRANSLATE_NOOP("CCheckPageModel", "似た画像")};

// The marks are the columns from ColFirstMark up to, but not including, ColSize. A column inserted
// between them in the enum would be taken for a mark and used as an index into the criteria's
// names.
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

// Keep this in step with tableColumn, which answers ColPath for a column it does not know.
bool detailsColumn(int column) {
    return column == CCheckPageModel::ColSize || column == CCheckPageModel::ColWritten ||
           column == CCheckPageModel::ColPath;
}

// A details column's title, as the main list heads the same column.
QString listTitle(int table) {
    // Searched by table column, not by position, so the main list may reorder its columns without
    // changing the heads here. A column the list does not have gives an empty title.
    for (const SListColumn& column : ListColumns::kColumns) {
        if (column.tableColumn == table) {
            return QCoreApplication::translate("ListColumns", column.title);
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
// Uses the same index as kOrientationMarks, so the two tables must keep the same order. The
// strings are only marked for translation here; tr looks them up when a tip is asked for.
constexpr const char* kOrientationWords[8] = {
    QT_TRANSLATE_NOOP("CCheckPageModel", "似た画像"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "似た画像: 右に 90° 回転して一致"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "似た画像: 180° 回転して一致"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "似た画像: 左に 90° 回転して一致"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "似た画像: 左右反転して一致"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "似た画像: 左右反転して右に 90° 回転して一致"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "似た画像: 上下反転して一致"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "似た画像: 左右反転して左に 90° 回転して一致")};

// A cut copy's view (SPictureLookup::IsCut): the mark, and how each axis
// was taken to be cut, for its tip.
constexpr const char* kCutMark = "✂";
// Indexed by SPictureLookup::HorizontalCut. The tip joins one of these with one entry of
// kVerticalCutWords, so each phrase has to read well beside the other.
constexpr const char* kHorizontalCutWords[SPictureLookup::kCutsPerAxis] = {
    QT_TRANSLATE_NOOP("CCheckPageModel", "左右を 5% ずつ"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "左を 10%"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "右を 10%")};
constexpr const char* kVerticalCutWords[SPictureLookup::kCutsPerAxis] = {
    QT_TRANSLATE_NOOP("CCheckPageModel", "上下を 5% ずつ"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "上を 10%"),
    QT_TRANSLATE_NOOP("CCheckPageModel", "下を 10%")};

QString text(std::string_view bytes) {
    return CUrlPaths::Display(bytes);
}

}  // namespace

CCheckPageModel::CCheckPageModel(const CFileInfo& pending, const CFileInfo& registered,
                                 QObject* parent)
    : CCheckRowsModel(parent), m_pending(pending), m_registered(registered) {}

// The own name is what ColCatalog shows on the catalog's own rows; further catalogs show their
// file name instead. The twins are listed again for the current pending record, so the page need
// not be set anew.
void CCheckPageModel::SetOthers(const std::vector<SOtherCatalog>* others, QString ownName) {
    beginResetModel();
    m_pOthers = others;
    m_strOwnName = std::move(ownName);
    fillOtherRows();
    endResetModel();
}

// Lists the twins as pairs of catalog index and index into that catalog's twins table, in catalog
// order. It reads m_pOthers, m_nAll and m_nCurrent, so callers set those first, and it runs inside
// their model reset because it changes the row count.
void CCheckPageModel::fillOtherRows() {
    m_otherRows.clear();
    // With no criterion on every record of every catalog would match: the
    // page keeps to the catalog's own.
    if (m_pOthers == nullptr || m_nAll > 0 || m_nCurrent >= m_pending.GetCount()) {
        return;
    }
    for (std::size_t k = 0; k < m_pOthers->size(); ++k) {
        const SOtherCatalog& other = (*m_pOthers)[k];
        // A further catalog whose lists match everything would flood the page, so it adds no rows.
        if (other.lists.MatchesAll()) {
            continue;
        }
        for (const std::size_t t : other.TwinsOf(m_nCurrent)) {
            m_otherRows.emplace_back(k, t);
        }
    }
}

// Shows an explicit list of registered records. Clearing m_nAll ends an earlier page of all
// records and has to happen before fillOtherRows, which adds nothing while it is above 0.
void CCheckPageModel::SetPage(std::size_t current, std::vector<std::size_t> records) {
    beginResetModel();
    m_nCurrent = current;
    m_records = std::move(records);
    m_nAll = 0;
    fillOtherRows();
    endResetModel();
}

// Keeps only a count in place of a list of indices, so a page of a large catalog costs no memory
// per record. The list of the page before is released, not just emptied.
void CCheckPageModel::SetPageOfAll(std::size_t current, std::size_t count) {
    beginResetModel();
    m_nCurrent = current;
    m_records.clear();
    m_records.shrink_to_fit();
    m_nAll = count;
    fillOtherRows();
    endResetModel();
}

// Further rows start after the own ones: with 3 own rows, row 4 is entry 1 of m_otherRows. An own
// row or one past the end gives a null catalog, which callers must test before using the index.
std::pair<const SOtherCatalog*, std::size_t> CCheckPageModel::OtherOfRow(int row) const {
    const auto k = static_cast<std::size_t>(row - OwnRows());
    // For an own row the subtraction is negative and k wraps to a huge value, so the row itself is
    // tested before k is used.
    if (row < OwnRows() || k >= m_otherRows.size()) {
        return {nullptr, 0};
    }
    return {&(*m_pOthers)[m_otherRows[k].first], m_otherRows[k].second};
}

// Asks the row's table for the place of the file through PlaceOf, whereas RecordedPathOfRow
// returns the path column as it stands. Empty when the row has no record.
std::string CCheckPageModel::PlaceOfRow(int row) const {
    if (IsOtherRow(row)) {
        const auto [other, twin] = OtherOfRow(row);
        return other != nullptr ? other->twins.PlaceOf(twin) : std::string();
    }
    const std::size_t record = RecordOfRow(row);
    return record < m_registered.GetCount() ? m_registered.PlaceOf(record) : std::string();
}

// The one place where the row helpers check their bounds: a null table stands for a row out of
// range or a record its table does not hold. The index belongs to the returned table, so the two
// must be used together.
std::pair<const CFileInfo*, std::size_t> CCheckPageModel::TableOfRow(int row) const {
    if (row < 0 || row >= rowCount()) {
        return {nullptr, 0};
    }
    if (IsOtherRow(row)) {
        const auto [other, twin] = OtherOfRow(row);
        return other != nullptr && twin < other->twins.GetCount()
                   ? std::pair<const CFileInfo*, std::size_t>(&other->twins, twin)
                   : std::pair<const CFileInfo*, std::size_t>(nullptr, 0);
    }
    const std::size_t record = RecordOfRow(row);
    return record < m_registered.GetCount()
               ? std::pair<const CFileInfo*, std::size_t>(&m_registered, record)
               : std::pair<const CFileInfo*, std::size_t>(nullptr, 0);
}

// Returns a copy of the text, which stays valid when the page or the table changes later.
std::string CCheckPageModel::RecordedPathOfRow(int row) const {
    const auto [table, record] = TableOfRow(row);
    return table != nullptr ? std::string(table->m_aPath[record]) : std::string();
}

std::string CCheckPageModel::WrittenOfRow(int row) const {
    const auto [table, record] = TableOfRow(row);
    return table != nullptr ? std::string(table->m_aWritten[record]) : std::string();
}

// Bit k - 1 stands for criterion k, the same order as the mark columns. No choice of criteria is
// passed in, so a criterion the files agree on is reported whether or not the check used it.
unsigned CCheckPageModel::AgreedBits(const CFileInfo& table, std::size_t record) const {
    if (m_nCurrent >= m_pending.GetCount()) {
        return 0;
    }
    // 似た画像 agrees when the pictures are alike, in any orientation; the
    // others when the two texts (or fingerprints) are equal.
    unsigned bits = CDuplicateMatcher::EqualColumns(m_pending, m_nCurrent, table, record);
    const unsigned picture = 1U << (CMatchCriteria::kPictureFlag - 1);
    // EqualColumns may set the picture bit for equal fingerprints, which is not the rule for
    // pictures, so the bit is cleared and set again only when an orientation is found.
    bits &= ~picture;
    if (PictureMatch::Orientation(m_pending, m_nCurrent, table, record) >= 0) {
        bits |= picture;
    }
    return bits;
}

// Turns the bits into criterion numbers in ascending order: bits 0 and 2 give {1, 3}, the name and
// the extension. Number 0 has no bit, so the loop starts at 1.
std::vector<int> CCheckPageModel::AgreedCriteria(int row) const {
    const auto [table, record] = TableOfRow(row);
    std::vector<int> criteria;
    if (table == nullptr) {
        return criteria;
    }
    const unsigned bits = AgreedBits(*table, record);
    for (int k = 1; k < CMatchCriteria::kFlagCount; ++k) {
        if ((bits & (1U << (k - 1))) != 0) {
            criteria.push_back(k);
        }
    }
    return criteria;
}

QString CCheckPageModel::MatchedCodes(int row) const {
    QStringList codes;
    for (const int k : AgreedCriteria(row)) {
        codes << QString::fromLatin1(CMatchCriteria::kKeys[static_cast<std::size_t>(k)]);
    }
    return codes.join(QLatin1Char(' '));
}

// kKeys is indexed by the criterion's number but kCriterionNames by the number less one, as it has
// no entry for 0.
QString CCheckPageModel::MatchedNames(int row) const {
    QStringList names;
    for (const int k : AgreedCriteria(row)) {
        names << QString::fromLatin1(CMatchCriteria::kKeys[static_cast<std::size_t>(k)]) +
                     QLatin1Char(' ') + tr(kCriterionNames[static_cast<std::size_t>(k - 1)]);
    }
    return names.join(tr("、"));
}

// Gives the default likeness when there is nothing to compare; when an orientation is found, the
// mark column and this one describe the same pair of pictures.
PictureMatch::SLikeness CCheckPageModel::PictureLikeness(int row) const {
    const auto [table, record] = TableOfRow(row);
    if (table == nullptr || m_nCurrent >= m_pending.GetCount()) {
        return {};
    }
    return PictureMatch::Likeness(m_pending, m_nCurrent, *table, record);
}

// Differing bits over compared bits, as "5/120". A negative count means there is no comparison to
// show and leaves the cell empty.
QString CCheckPageModel::LikenessShort(const PictureMatch::SLikeness& likeness) {
    if (likeness.differing < 0) {
        return {};
    }
    return QStringLiteral("%1/%2").arg(likeness.differing).arg(likeness.compared);
}

QString CCheckPageModel::LikenessText(const PictureMatch::SLikeness& likeness) {
    // The test for compared also keeps the division below from dividing by zero.
    if (likeness.differing < 0 || likeness.compared <= 0) {
        return {};
    }
    // A negative limit means too few sure bits to call the pictures alike, so the text gives the
    // counts without a limit or a percentage.
    if (likeness.limit < 0) {
        return tr("確かな %1 ビット中 %2 ビットが異なる（確かなビットが少なく、似た画像とはしません）")
            .arg(likeness.compared)
            .arg(likeness.differing);
    }
    // Adding half the divisor rounds to the nearest percent: 18 differing of 128 give (11000 + 64)
    // / 128 = 86, where plain integer division would give 85.
    const int percent =
        (100 * (likeness.compared - likeness.differing) + likeness.compared / 2) / likeness.compared;
    return tr("確かな %1 ビット中 %2 ビットが異なる（%3 ビットまでなら似た画像、一致度 %4%）")
        .arg(likeness.compared)
        .arg(likeness.differing)
        .arg(likeness.limit)
        .arg(percent);
}

Qt::ItemFlags CCheckPageModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = CCheckRowsModel::flags(index);
    // A twin in another catalog is never ticked from here: that catalog is
    // only read.
    if (index.isValid() && IsOtherRow(index.row())) {
        flags &= ~Qt::ItemIsUserCheckable;
    }
    return flags;
}

// For ticks changed outside the view. Only the check boxes in ColNo are announced, so the marks
// and likenesses, which are computed when painted, are not asked for again.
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
        return tr("ファイル名");
    }
    if (column == ColCatalog) {
        return tr("カタログ");
    }
    if (column == ColDrive) {
        return tr("ドライブ");
    }
    if (column == ColMatched) {
        return tr("一致した条件");
    }
    if (column == ColLikeness) {
        return tr("画像の相違");
    }
    // A mark column is headed by the short key of its criterion; the full name is in the header's
    // tip. The + 1 is needed because the first mark column is criterion 1.
    if (markColumn(column)) {
        return QString::fromLatin1(
            CMatchCriteria::kKeys[static_cast<std::size_t>(column - ColFirstMark + 1)]);
    }
    // The columns with their own titles and the marks are dealt with above, so a valid column here
    // is a details column and tableColumn's default does no harm.
    return validColumn(column) ? listTitle(tableColumn(column)) : QString();
}

// Empty for a column that is not a mark, which headerData takes as having no tip.
QString CCheckPageModel::CriterionName(int column) {
    return markColumn(column)
               ? tr(kCriterionNames[static_cast<std::size_t>(column - ColFirstMark)])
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
        case ColCatalog:
            return 120;
        case ColDrive:
            return 160;
        case ColMatched:
            return 130;
        case ColLikeness:
            return 80;
        default:
            // The columns left over are the marks, which share one narrow width; an unknown column
            // gets 0.
            return validColumn(column) ? 35 : 0;
    }
}

// The own rows come first and the further catalogs' twins after them, the order on which
// OtherOfRow's subtraction depends.
int CCheckPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : OwnRows() + static_cast<int>(m_otherRows.size());
}

int CCheckPageModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CCheckPageModel::data(const QModelIndex& index, int role) const {
    // Without a current pending record there is nothing to compare with, so each cell stays empty.
    if (!index.isValid() || index.row() >= rowCount() || !validColumn(index.column()) ||
        m_nCurrent >= m_pending.GetCount()) {
        return {};
    }
    // The table and record a row shows: the catalog's own, or a twin in a
    // further catalog.
    const CFileInfo* table = &m_registered;
    std::size_t record = 0;
    // The number shown under "No.", counted from 0. It differs from record on a twin's row, where
    // record is only the place in the twins table.
    std::size_t number = 0;
    const SOtherCatalog* other = nullptr;
    if (IsOtherRow(index.row())) {
        const auto [found, twin] = OtherOfRow(index.row());
        if (found == nullptr) {
            return {};
        }
        other = found;
        table = &other->twins;
        record = twin;
        // Takes the twin's number from its catalog's own list, since its position among the twins
        // would mean nothing to the user.
        number = other->numbers[twin];
    } else {
        record = RecordOfRow(index.row());
        number = record;
    }
    // Covers a record index the table no longer holds; the cases below read the table's columns
    // without further checks.
    if (record >= table->GetCount()) {
        return {};
    }
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            if (column == ColNo) {
                // Stored numbers start at 0 and shown ones at 1.
                return QString::number(number + 1);
            }
            if (column == ColName) {
                return text(table->m_aName[record]);
            }
            if (column == ColCatalog) {
                if (other == nullptr) {
                    return m_strOwnName;
                }
                // Only the file name is shown: "/data/photos" gives "photos", and a path without a
                // slash is shown whole.
                const std::size_t slash = other->path.rfind('/');
                return text(slash == std::string::npos ? std::string_view(other->path)
                                                       : std::string_view(other->path).substr(slash + 1));
            }
            if (column == ColDrive) {
                const SDrive* drive = table->DriveOf(record);
                if (drive == nullptr) {
                    return QString();
                }
                QString name = text(CDriveLocator::Name(*drive));
                // The note is appended to the name, not filled in through arg, so a percent sign
                // in a drive's name cannot be taken for a placeholder.
                if (table->DriveAway(record)) {
                    name += tr("（%1）").arg(QCoreApplication::translate("Msg", Msg::kNotConnected));
                }
                return name;
            }
            if (detailsColumn(column)) {
                return text(table->text(tableColumn(column))[record]);
            }
            if (column == ColMatched) {
                return MatchedCodes(index.row());
            }
            if (column == ColLikeness) {
                return LikenessShort(PictureLikeness(index.row()));
            }
            // Has to come before the general mark test below, which knows only equal columns and
            // would miss a picture that is alike but not identical.
            if (column == kPictureMark) {
                const int o = PictureMatch::Orientation(m_pending, m_nCurrent, *table, record);
                if (o < 0) {
                    return QString();
                }
                // The cut test comes first because kOrientationMarks has entries only for the
                // eight turns and mirrorings.
                return QString::fromUtf8(SPictureLookup::IsCut(o) ? kCutMark : kOrientationMarks[o]);
            }
            // The other mark columns: the distance from ColFirstMark is the bit number, so the
            // first mark reads bit 0.
            return (CDuplicateMatcher::EqualColumns(m_pending, m_nCurrent, *table, record) &
                    (1U << (column - ColFirstMark))) != 0
                       ? QStringLiteral("○")
                       : QString();
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
            // Which way the new picture was found: upright, turned, mirrored.
            if (column == kPictureMark) {
                const int o = PictureMatch::Orientation(m_pending, m_nCurrent, *table, record);
                if (o < 0) {
                    return {};
                }
                // A cut view is described by its two axes, since kOrientationWords has no entry
                // for it.
                if (SPictureLookup::IsCut(o)) {
                    return tr("似た画像: %1、%2 切り取った写しとして一致（割合はおおよそ）")
                        .arg(tr(kHorizontalCutWords[SPictureLookup::HorizontalCut(o)]),
                             tr(kVerticalCutWords[SPictureLookup::VerticalCut(o)]));
                }
                return tr(kOrientationWords[o]);
            }
            // The codes' names, and the likeness in words.
            if (column == ColMatched) {
                const QString names = MatchedNames(index.row());
                // An invalid value means no tip at all; the same holds for the likeness below.
                return names.isEmpty() ? QVariant() : QVariant(names);
            }
            if (column == ColLikeness) {
                const QString words = LikenessText(PictureLikeness(index.row()));
                return words.isEmpty() ? QVariant() : QVariant(words);
            }
            return {};
        case Qt::CheckStateRole:
            // Only the first column of the catalog's own rows has a box. On a twin's row, record
            // counts within another table and must not index m_registered.
            if (column != ColNo || other != nullptr) {
                return {};
            }
            return m_registered.m_aChecked[record] != 0 ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Alignment(column) | Qt::AlignVCenter);
        default:
            return {};
    }
}

// Shared by the cells and the heads so that a title stands over its values: marks centred, size
// and likeness to the right, the rest to the left.
Qt::Alignment CCheckPageModel::Alignment(int column) {
    if (markColumn(column)) {
        return Qt::AlignHCenter;
    }
    return column == ColSize || column == ColLikeness ? Qt::AlignRight : Qt::AlignLeft;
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
            if (section == ColMatched) {
                return tr("二つのファイルで一致した条件（FN 名前、FS サイズ、FT 拡張子、"
                                      "FA 属性、CT 作成日時、AT アクセス、WT 書き込み、FP パス、"
                                      "FC 内容、FI 似た画像）");
            }
            if (section == ColLikeness) {
                return tr("画像の指紋で比べた確かなビット（再圧縮で変わりにくいビット）のうち、"
                          "異なるビットの数（少ないほど似ている。確かなビットの 18/128 までなら似た画像）");
            }
            // The mark columns are headed only by a key, so the tip gives the criterion's name;
            // the columns left over have no tip.
            const QString name = CriterionName(section);
            return name.isEmpty() ? QVariant() : QVariant(name);
        }
        default:
            return {};
    }
}
