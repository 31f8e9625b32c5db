#include "format/FileInfo.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "format/Archive.h"
#include "io/OrderedPieces.h"
#include "io/PageFeeder.h"

namespace {

// The operations the table needs of a column, for each kind of column it
// holds: text columns and vectors of numbers.

template <typename Column>
using ColumnOf = std::remove_cvref_t<decltype(std::declval<CFileInfo&>().*Column::kMember)>;

// The bytes of the class's members that are no per-record column.
constexpr std::size_t kOtherMemberBytes =
    sizeof(CFileInfo::m_longCounts) + sizeof(CFileInfo::m_bFingerprintTrailer) +
    sizeof(CFileInfo::m_bPictureTrailer) + sizeof(CFileInfo::m_bDriveTrailer) +
    sizeof(CFileInfo::m_bDetailTrailer) +
    sizeof(CFileInfo::m_drives) + sizeof(CFileInfo::m_drivesNow);

constexpr std::size_t columnBytes() {
    std::size_t bytes = 0;
    CFileInfo::ForEachColumn([&](auto column) { bytes += sizeof(ColumnOf<decltype(column)>); });
    return bytes;
}

// A column added to the class but not to ForEachColumn would be left behind by
// every operation below: it makes the class larger than the columns listed.
static_assert(sizeof(CFileInfo) == (columnBytes() + kOtherMemberBytes + alignof(CFileInfo) - 1) /
                                       alignof(CFileInfo) * alignof(CFileInfo),
              "every per-record column of CFileInfo must be listed in ForEachColumn (and any "
              "other member counted in kOtherMemberBytes)");

std::string_view valueAt(const CStringColumn& c, std::size_t i) {
    return i < c.size() ? c[i] : std::string_view();
}
template <typename T, typename A>
T valueAt(const std::vector<T, A>& c, std::size_t i) {
    return i < c.size() ? c[i] : T{};
}

void pushValue(CStringColumn& c, std::string_view v) {
    c.push_back(v);
}
template <typename T, typename A>
void pushValue(std::vector<T, A>& c, const T& v) {
    c.push_back(v);
}

void pushFrom(CStringColumn& dst, const CStringColumn& src, std::size_t i) {
    dst.push_from(src, i);
}
template <typename T, typename A>
void pushFrom(std::vector<T, A>& dst, const std::vector<T, A>& src, std::size_t i) {
    dst.push_back(src[i]);
}

// Room for n more elements taken from `src` (both grow geometrically, so
// that appending one record at a time stays linear).
void reserveFrom(CStringColumn& dst, const CStringColumn& src, std::size_t n) {
    const std::size_t bytes = src.size() == 0 ? 0 : src.textBytes() / src.size() * n;
    dst.reserve(n, n == src.size() ? src.textBytes() : bytes);
}
template <typename T, typename A>
void reserveFrom(std::vector<T, A>& dst, const std::vector<T, A>&, std::size_t n) {
    if (dst.capacity() - dst.size() < n) {
        dst.reserve(std::max(dst.size() + n, dst.capacity() + dst.capacity() / 2));
    }
}

// Element i of a sparse column set to `v`: the column grows to reach it only
// for a value that is not empty.
template <typename C, typename V>
void setSparse(C& c, std::size_t i, const V& v) {
    if (i >= c.size()) {
        if (v == V{}) {
            return;
        }
        while (c.size() < i) {
            pushValue(c, V{});
        }
        pushValue(c, v);
        return;
    }
    if constexpr (std::is_same_v<C, CStringColumn>) {
        c.set(i, v);
    } else {
        c[i] = v;
    }
}

// Appends element i of `src` to a sparse column as element `at` of its table.
template <typename C>
void appendSparse(C& dst, std::size_t at, const C& src, std::size_t i) {
    using Value = decltype(valueAt(src, i));
    if (valueAt(src, i) == Value{}) {
        return;
    }
    while (dst.size() < at) {
        pushValue(dst, Value{});
    }
    pushFrom(dst, src, i);
}

void eraseAt(CStringColumn& c, std::size_t i) {
    c.erase(i);
}
template <typename T, typename A>
void eraseAt(std::vector<T, A>& c, std::size_t i) {
    c.erase(c.begin() + static_cast<std::ptrdiff_t>(i));
}

// Removes the elements at `indices` (ascending, without repeats, all inside).
void eraseSorted(CStringColumn& c, const std::vector<std::size_t>& indices) {
    c.eraseSorted(indices);
}
template <typename T, typename A>
void eraseSorted(std::vector<T, A>& c, const std::vector<std::size_t>& indices) {
    if (indices.empty()) {
        return;
    }
    std::size_t out = indices.front();
    std::size_t next = 0;
    for (std::size_t i = indices.front(); i < c.size(); ++i) {
        if (next < indices.size() && indices[next] == i) {
            ++next;
            continue;
        }
        c[out++] = c[i];
    }
    c.resize(out);
}

void clearColumn(CStringColumn& c) {
    c.clear();
}
template <typename T, typename A>
void clearColumn(std::vector<T, A>& c) {
    c.clear();
    c.shrink_to_fit();
}

// Appends records `indexAt(0)` .. `indexAt(n - 1)` of `from` to `to`, one
// column after another; `records`, when given, holds those indices.
template <typename IndexAt>
void appendColumns(CFileInfo& to, const CFileInfo& from, std::size_t n, IndexAt indexAt,
                   const std::size_t* records = nullptr) {
    const std::size_t base = to.GetCount();
    CFileInfo::ForEachColumn([&](auto column) {
        using Column = decltype(column);
        auto& dst = to.*Column::kMember;
        const auto& src = from.*Column::kMember;
        if constexpr (Column::kSparse) {
            for (std::size_t k = 0; k < n; ++k) {
                appendSparse(dst, base + k, src, indexAt(k));
            }
        } else {
            reserveFrom(dst, src, n);
            if constexpr (std::is_same_v<ColumnOf<Column>, CStringColumn>) {
                if (records != nullptr) {
                    dst.push_from(src, records, n);
                    return;
                }
            }
            for (std::size_t k = 0; k < n; ++k) {
                pushFrom(dst, src, indexAt(k));
            }
        }
    });
}

}  // namespace

bool CFileInfo::IsConsistent() const {
    const std::size_t n = GetCount();
    bool consistent = true;
    ForEachColumn([&](auto column) {
        using Column = decltype(column);
        const std::size_t size = (this->*Column::kMember).size();
        consistent = consistent && (Column::kSparse ? size <= n : size == n);
    });
    return consistent;
}

void CFileInfo::SetFingerprint(std::size_t i, std::string_view fingerprint) {
    setSparse(m_aFingerprint, i, fingerprint);
}

void CFileInfo::SetSameFile(std::size_t i, std::string_view key) {
    setSparse(m_aSameFile, i, key);
}

void CFileInfo::SetPictureLookup(std::size_t i, std::string_view lookup) {
    setSparse(m_aPictureLookup, i, lookup);
}

bool CFileInfo::HasFingerprints() const {
    for (std::size_t i = 0; i < m_aFingerprint.size(); ++i) {
        if (!m_aFingerprint[i].empty()) {
            return true;
        }
    }
    return false;
}

void CFileInfo::SetPicture(std::size_t i, std::string_view picture) {
    setSparse(m_aPicture, i, picture);
    if (i < m_aPictureDetail.size()) {
        setSparse(m_aPictureDetail, i, std::string_view());
    }
}

void CFileInfo::SetPictureDetail(std::size_t i, std::string_view detail) {
    setSparse(m_aPictureDetail, i, detail);
}

bool CFileInfo::HasPictureDetails() const {
    for (std::size_t i = 0; i < m_aPictureDetail.size(); ++i) {
        if (!m_aPictureDetail[i].empty()) {
            return true;
        }
    }
    return false;
}

bool CFileInfo::HasPictures() const {
    for (std::size_t i = 0; i < m_aPicture.size(); ++i) {
        if (!m_aPicture[i].empty()) {
            return true;
        }
    }
    return false;
}

std::uint32_t CFileInfo::AddDrive(const SDrive& drive) {
    if (drive.id.empty()) {
        return 0;
    }
    for (std::size_t k = 0; k < m_drives.size(); ++k) {
        SDrive& known = m_drives[k];
        if (known.id == drive.id && known.mountPoint == drive.mountPoint) {
            // A label or a type can change (relabelled, reformatted as the
            // same file system); the last one seen is kept.
            known.label = drive.label;
            known.type = drive.type;
            return static_cast<std::uint32_t>(k + 1);
        }
    }
    if (m_drives.size() >= kMaxDrives) {
        return 0;
    }
    m_drives.push_back(drive);
    if (!m_drivesNow.empty()) {
        // Met just now, so mounted now where it was met.
        m_drivesNow.resize(m_drives.size());
        m_drivesNow.back() = SDriveNow{true, true, drive.mountPoint};
    }
    return static_cast<std::uint32_t>(m_drives.size());
}

void CFileInfo::SetDrive(std::size_t i, std::uint32_t number) {
    setSparse(m_aDrive, i, number <= m_drives.size() ? number : 0U);
}

bool CFileInfo::HasDrives() const {
    for (std::size_t i = 0; i < m_aDrive.size(); ++i) {
        if (DriveNumber(i) != 0) {
            return true;
        }
    }
    return false;
}

std::string CFileInfo::PlaceOf(std::size_t i) const {
    std::string path = m_aPath.str(i);
    const std::uint32_t d = DriveNumber(i);
    const SDriveNow* now = DriveNow(d);
    if (now == nullptr || !now->connected) {
        return path;
    }
    const std::string& then = m_drives[d - 1].mountPoint;
    if (now->mountPoint == then || !path.starts_with(then)) {
        return path;
    }
    // The mount point is a whole step of the path: "/media/a/DISK" does not
    // start "/media/a/DISK2/x".
    const std::size_t cut = then == "/" ? 0 : then.size();
    if (cut < path.size() && path[cut] != '/') {
        return path;
    }
    std::string place = now->mountPoint == "/" ? std::string() : now->mountPoint;
    place.append(path, cut, std::string::npos);
    return place.empty() ? std::string("/") : place;
}

void CFileInfo::adoptDrives(const CFileInfo& source, std::size_t from) {
    if (&source == this) {
        return;
    }
    if (m_drives.empty()) {
        // The numbers appended name the source's drives: they come as they are.
        m_drives = source.m_drives;
        m_drivesNow = source.m_drivesNow;
        return;
    }
    std::vector<std::uint32_t> numbers(source.m_drives.size() + 1, 0);
    for (std::size_t i = from; i < m_aDrive.size(); ++i) {
        const std::uint32_t d = m_aDrive[i];
        if (d == 0) {
            continue;
        }
        if (d > source.m_drives.size()) {
            m_aDrive[i] = 0;
            continue;
        }
        if (numbers[d] == 0) {
            numbers[d] = AddDrive(source.m_drives[d - 1]);
        }
        m_aDrive[i] = numbers[d];
    }
}

void CFileInfo::RemoveRecord(std::size_t i) {
    ForEachColumn([&](auto column) {
        auto& c = this->*decltype(column)::kMember;
        if (i < c.size()) {
            eraseAt(c, i);
        }
    });
}

void CFileInfo::RemoveRecords(std::vector<std::size_t> indices) {
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.empty()) {
        return;
    }
    ForEachColumn([&](auto column) {
        auto& c = this->*decltype(column)::kMember;
        if (indices.back() < c.size()) {
            eraseSorted(c, indices);
        } else if (!c.empty()) {
            // A sparse column shorter than the table: the indices inside it.
            std::vector<std::size_t> within(
                indices.begin(), std::lower_bound(indices.begin(), indices.end(), c.size()));
            eraseSorted(c, within);
        }
    });
}

void CFileInfo::RemoveAllRecords() {
    ForEachColumn([&](auto column) { clearColumn(this->*decltype(column)::kMember); });
    m_longCounts = 0;
    m_bFingerprintTrailer = false;
    m_bPictureTrailer = false;
    m_bDriveTrailer = false;
    m_bDetailTrailer = false;
    m_drives.clear();
    m_drivesNow.clear();
}

void CFileInfo::AppendRecord(const SFileRecord& r) {
    const std::size_t at = GetCount();
    ForEachColumn([&](auto column) {
        using Column = decltype(column);
        auto& c = this->*Column::kMember;
        if constexpr (Column::kSparse) {
            setSparse(c, at, r.*Column::kField);
        } else {
            pushValue(c, r.*Column::kField);
        }
    });
}

void CFileInfo::AppendRecord(const CFileInfo& from, std::size_t i) {
    const std::size_t base = GetCount();
    appendColumns(*this, from, 1, [i](std::size_t) { return i; });
    adoptDrives(from, base);
}

void CFileInfo::AppendAll(const CFileInfo& from) {
    const std::size_t base = GetCount();
    appendColumns(*this, from, from.GetCount(), [](std::size_t k) { return k; });
    adoptDrives(from, base);
}

void CFileInfo::AppendRecords(const CFileInfo& from, const std::vector<std::size_t>& records) {
    const std::size_t base = GetCount();
    appendColumns(
        *this, from, records.size(), [&records](std::size_t k) { return records[k]; },
        records.data());
    adoptDrives(from, base);
}

void CFileInfo::GatherReordered(const CFileInfo& from, const std::vector<std::size_t>& records) {
    RemoveAllRecords();
    // The records keep their drive numbers, so the drives come as they are.
    m_drives = from.m_drives;
    m_drivesNow = from.m_drivesNow;
    m_bDriveTrailer = from.m_bDriveTrailer;
    const std::size_t n = records.size();
    ForEachColumn([&](auto column) {
        using Column = decltype(column);
        auto& dst = this->*Column::kMember;
        const auto& src = from.*Column::kMember;
        if constexpr (std::is_same_v<ColumnOf<Column>, CStringColumn> && !Column::kSparse) {
            dst.gatherEntries(src, records.data(), n);
        } else if constexpr (Column::kSparse) {
            for (std::size_t k = 0; k < n; ++k) {
                appendSparse(dst, k, src, records[k]);
            }
        } else {
            reserveFrom(dst, src, n);
            for (std::size_t k = 0; k < n; ++k) {
                pushFrom(dst, src, records[k]);
            }
        }
    });
}

void CFileInfo::AdoptTexts(CFileInfo& from) {
    ForEachColumn([&](auto column) {
        using Column = decltype(column);
        if constexpr (std::is_same_v<ColumnOf<Column>, CStringColumn> && !Column::kSparse) {
            (this->*Column::kMember).adoptArena(from.*Column::kMember);
        }
    });
    from.RemoveAllRecords();
}

SFileRecord CFileInfo::GetRecord(std::size_t i) const {
    SFileRecord r;
    ForEachColumn([&](auto column) {
        using Column = decltype(column);
        using Field = std::remove_cvref_t<decltype(r.*Column::kField)>;
        r.*Column::kField = Field(valueAt(this->*Column::kMember, i));
    });
    return r;
}

void CFileInfo::EmptyComputedColumns() {
    for (int c : {ColSize, ColAttr, ColCreated, ColAccessed, ColWritten}) {
        text(c).clear();
    }
}

void CFileInfo::SetComputedValues(std::size_t i, const CFileInfo& from, std::size_t k) {
    for (int c : {ColSize, ColAttr, ColCreated, ColAccessed, ColWritten}) {
        text(c).set(i, from.text(c)[k]);
    }
}

namespace {

// Catalogs of this many records or more are read with a page feeder beside,
// or by two readers where there are two processors.
constexpr std::size_t kFeedFrom = 100000;
constexpr std::size_t kTwoReadersFrom = 100000;
// Tables of this many records or more are written on two threads where there
// are two processors.
constexpr std::size_t kTwoWritersFrom = 100000;
// Never on two threads.
constexpr std::size_t kOneReader = std::numeric_limits<std::size_t>::max();

// Writing a large table on two threads: the text columns are cut into pieces
// of kPieceTexts texts (a column's count going with its first piece), made
// and written in turns (see COrderedPieces).
constexpr std::size_t kPieceTexts = 16384;

// Writes the text columns on two threads; false when a second thread could
// not be had (nothing written then).
bool storeOnTwoThreads(const CFileInfo& table, CArchive& ar) {
    const std::size_t n = table.GetCount();
    const std::size_t perColumn = (n + kPieceTexts - 1) / kPieceTexts;  // n > 0
    return COrderedPieces::Run(
        perColumn * CFileInfo::TextColumnCount, [] { return CArchive::ForPieces(); },
        [&](CArchive& piece, std::size_t p) {
            const int c = static_cast<int>(p / perColumn);
            const std::size_t from = p % perColumn * kPieceTexts;
            piece.Clear();
            if (from == 0) {
                piece.WriteCount(n, (table.m_longCounts >> c & 1) != 0);
            }
            piece.WriteElements(table.text(c), from, std::min(n, from + kPieceTexts));
        },
        [&](const CArchive& piece) {
            ar.WriteThrough(piece.Stored());
            return ar.Ok();
        });
}

}  // namespace

std::uint64_t CFileInfo::MemoryCeiling() {
    std::uint64_t ceiling = std::numeric_limits<std::uint64_t>::max();
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
        ceiling = (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
    }
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        ceiling = std::min<std::uint64_t>(ceiling, limit.rlim_cur);
    }
    return ceiling;
}

namespace {

// The least memory a loaded record takes: an 8-byte index entry in each text
// column (see CStringColumn) and its check state.
constexpr std::uint64_t kMinRecordMemory =
    CFileInfo::TextColumnCount * sizeof(std::uint64_t) + sizeof(std::int32_t);

// Reads text column `c`'s count into n. Every record still to come takes at
// least a one-byte prefix in this and each later text column and four bytes
// of check state, so the count is bounded by the bytes left at that rate; a
// column whose count differs from the first column's (`first`, once known) is
// refused before anything is reserved for it. False when the archive failed.
bool readColumnCount(CArchive& ar, int c, std::optional<std::size_t> first, std::size_t& n,
                     bool& longCount) {
    const auto perRecord = static_cast<std::size_t>(CFileInfo::TextColumnCount - c + 4);
    if (!ar.ReadCount(n, perRecord, &longCount)) {
        return false;
    }
    // A count the file's size allows may still need more memory than there
    // is (a file of holes, say): it is refused before anything is set aside
    // or read, instead of filling the memory for a long while first.
    if (!first && n > CFileInfo::MemoryCeiling() / kMinRecordMemory) {
        throw std::bad_alloc();
    }
    if (first && n != *first) {
        ar.ReportMalformed();
        return false;
    }
    return true;
}

// Reads the n texts of a column whose count has been read into `column`
// (replacing it, also when the archive fails on the way). With a feeder,
// the memory ahead of the texts is made present beside the reading. With a
// stop token, returns early once a stop is asked for, leaving the column be.
void decodeColumn(CArchive& ar, CStringColumn& column, std::size_t n, CPageFeeder* feeder,
                  const std::stop_token* stop = nullptr) {
    CStringColumn fresh;
    // The texts of this column are at most the bytes left, three UTF-8 bytes to
    // a byte: sized once as address space, so the arena neither moves nor
    // touches memory it does not fill.
    const std::uint64_t left = ar.BytesLeft();
    fresh.reserveForLoading(
        n, static_cast<std::size_t>(std::min<std::uint64_t>(left, std::uint64_t{1} << 40) * 3));
    // The feeder keeps the index and the next stretch of the arena present
    // ahead of the texts; only a little past the end is ever made present, and
    // shrinking gives it back.
    constexpr std::size_t kAhead = std::size_t{8} << 20;
    constexpr std::size_t kEvery = 4096;  // texts between two requests
    if (feeder != nullptr) {
        const auto [begin, end] = fresh.unwrittenIndex();
        feeder->Request(begin, end);
    }
    char* fed = nullptr;
    for (std::size_t i = 0; i < n; i += kEvery) {
        if (stop != nullptr && stop->stop_requested()) {
            return;
        }
        if (feeder != nullptr) {
            const auto [begin, end] = fresh.unwrittenText(kAhead);
            feeder->Request(std::max(begin, fed), end);
            fed = end;
        }
        if (!ar.ReadStrings(fresh, std::min(kEvery, n - i))) {
            break;
        }
    }
    if (feeder != nullptr) {
        feeder->Quiesce();
    }
    fresh.shrinkToFit();
    column.swap(fresh);
}

// Loading a large table on two threads. Where a column starts is known only
// once the columns before it have been walked, so the second reader walks
// the first columns' length prefixes without converting their texts, which
// is many times faster, and converts the later columns meanwhile the first
// reader converts the first ones. Where they part is chosen on the way, at
// the column boundary that evens out their work best.
class CColumnSplit {
public:
    // Whether the first reader reads column c itself; waits until that is
    // known. Every column is the first reader's once the second has failed.
    bool FirstReads(int c) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failed || m_split >= 0 || c < m_firstOwns; });
        return m_failed || m_split < 0 || c < m_split;
    }
    // The second reader: columns [0, c) are the first reader's.
    void Leave(int c) { update([&] { m_firstOwns = c; }); }
    // The second reader reads columns from c on.
    void Take(int c) { update([&] { m_split = c; }); }
    // The second reader failed (malformed bytes, no memory, stopped): the
    // first reader reads whatever it has not left to it, and, when the split
    // was chosen already, the second reader's columns again after it.
    void Fail() { update([&] { m_failed = true; }); }
    // After the second reader has ended.
    [[nodiscard]] bool Failed() {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

private:
    template <typename F>
    void update(F&& f) {
        {
            std::lock_guard lock(m_mutex);
            f();
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_firstOwns = 1;  // column 0 is always the first reader's
    int m_split = -1;
    bool m_failed = false;
};

// The work of converting a column, in bytes: its bytes, and per text what
// reading it takes besides (the prefix, the index entry, the call), as much
// as converting this many bytes. Walking over texts without converting them
// costs about a fifth of converting them.
constexpr double kPerText = 24;
constexpr double kWalkShare = 0.2;

// The second reader: `ar` stands at column 0's texts, n records. Walks to the
// column where the two readers' work is most even, tells the first reader,
// then reads the columns from there on into `table`; `ar` is then the
// archive behind the text columns. Column c's long-count bit goes to
// `longCounts`.
void readSecondHalf(std::stop_token stop, std::optional<CArchive>& ar, CFileInfo& table,
                    std::size_t n, CColumnSplit& split, std::uint16_t& longCounts) try {
    const double texts = static_cast<double>(n) * kPerText;
    const std::uint64_t start = ar->BytesLeft();
    // The first and the second reader's work when the second starts at
    // column c, with `left` bytes left behind its count (the check states
    // are not counted: the first reader reads them).
    auto work = [&](int c, std::uint64_t left) {
        const auto walked = static_cast<double>(start - left);
        const double first = walked + texts * c;
        const double second = walked * kWalkShare +
                              static_cast<double>(left) - 4.0 * static_cast<double>(n) +
                              texts * (CFileInfo::TextColumnCount - c);
        return std::pair{first, second};
    };
    // The boundary before the last column walked, for going back to it.
    std::optional<CArchive> back;
    std::uint64_t backLeft = 0;
    bool backLong = false;
    int c = 0;
    bool longCount = false;
    for (;; ++c) {
        if (c > 0) {
            std::size_t count = 0;
            if (!readColumnCount(*ar, c, n, count, longCount)) {
                split.Fail();
                return;
            }
            const std::uint64_t left = ar->BytesLeft();
            const auto [first, second] = work(c, left);
            if (first >= second || c == CFileInfo::TextColumnCount - 1) {
                const auto [backFirst, backSecond] = work(c - 1, backLeft);
                if (back && std::max(backFirst, backSecond) < std::max(first, second)) {
                    --c;
                    ar = std::move(back);
                    longCount = backLong;
                }
                break;
            }
            split.Leave(c);
            back = ar->Branch();
            backLeft = left;
            backLong = longCount;
        }
        if (stop.stop_requested() || !ar->SkipStrings(n)) {
            split.Fail();
            return;
        }
    }
    split.Take(c);
    for (;;) {
        longCounts |= static_cast<std::uint16_t>(longCount ? 1u << c : 0u);
        decodeColumn(*ar, table.text(c), n, nullptr, &stop);
        if (!ar->Ok() || stop.stop_requested()) {
            split.Fail();
            return;
        }
        if (++c == CFileInfo::TextColumnCount) {
            return;
        }
        std::size_t count = 0;
        if (!readColumnCount(*ar, c, n, count, longCount)) {
            split.Fail();
            return;
        }
    }
} catch (...) {
    split.Fail();  // no memory for the columns: the first reader finds that too
}

// A block behind the nine columns: the tag, the version, the record count,
// then per record a state byte and 16 bytes (record i's value of the sparse
// `column`, or zeros).
void storeBlock(CArchive& ar, const char (&tag)[4], std::uint16_t version, std::size_t n,
                const CStringColumn& column) {
    static_assert(CFileInfo::kFingerprintBytes == CFileInfo::kPictureBytes);
    unsigned char head[10];
    std::memcpy(head, tag, 4);
    head[4] = static_cast<unsigned char>(version);
    head[5] = static_cast<unsigned char>(version >> 8);
    const auto count = static_cast<std::uint32_t>(n);
    for (int k = 0; k < 4; ++k) {
        head[6 + k] = static_cast<unsigned char>(count >> (8 * k));
    }
    ar.WriteBytes(head, sizeof head);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char entry[1 + CFileInfo::kFingerprintBytes] = {};
        const std::string_view value = valueAt(column, i);
        if (value.size() == CFileInfo::kFingerprintBytes) {
            entry[0] = 1;
            std::memcpy(entry + 1, value.data(), value.size());
        }
        ar.WriteBytes(entry, sizeof entry);
    }
}

void putLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) {
        out += static_cast<char>(value >> (8 * k) & 0xFF);
    }
}

// The drive block (see CFileInfo::kDriveTag).
void storeDrives(CArchive& ar, const CFileInfo& table) {
    std::string head(CFileInfo::kDriveTag, 4);
    putLittle(head, CFileInfo::kDriveVersion, 2);
    putLittle(head, table.GetCount(), 4);
    putLittle(head, table.m_drives.size(), 4);
    for (const SDrive& drive : table.m_drives) {
        for (const std::string* text : {&drive.id, &drive.label, &drive.type, &drive.mountPoint}) {
            const std::size_t n = std::min(text->size(), CFileInfo::kMaxDriveText);
            putLittle(head, n, 2);
            head.append(*text, 0, n);
        }
    }
    ar.WriteBytes(head.data(), head.size());
    constexpr std::size_t kBlock = 4096;
    unsigned char numbers[4 * kBlock];
    for (std::size_t i = 0; i < table.GetCount(); i += kBlock) {
        const std::size_t m = std::min(kBlock, table.GetCount() - i);
        for (std::size_t k = 0; k < m; ++k) {
            const std::uint32_t d = table.DriveNumber(i + k);
            for (int b = 0; b < 4; ++b) {
                numbers[4 * k + b] = static_cast<unsigned char>(d >> (8 * b));
            }
        }
        ar.WriteBytes(numbers, 4 * m);
    }
}

}  // namespace

void CFileInfo::Store(CArchive& ar) const {
    Store(ar, CPageFeeder::Worthwhile() ? kTwoWritersFrom : kOneReader);
}

void CFileInfo::Store(CArchive& ar, std::size_t twoWritersFrom) const {
    bool even = true;  // every text column has the table's length
    for (int c = 0; c < TextColumnCount; ++c) {
        even = even && text(c).size() == GetCount();
    }
    if (GetCount() == 0 || GetCount() < twoWritersFrom || !even ||
        !storeOnTwoThreads(*this, ar)) {
        for (int c = 0; c < TextColumnCount; ++c) {
            ar.WriteCount(text(c).size(), (m_longCounts >> c & 1) != 0);
            ar.WriteElements(text(c), 0, text(c).size());
        }
    }
    ar.WriteCount(m_aChecked.size(), (m_longCounts >> TextColumnCount & 1) != 0);
    ar.WriteInt32s(m_aChecked.data(), m_aChecked.size());
    // Blocks are written only when a record has something for them (or the
    // file had them): otherwise the file stays what every reader of the nine
    // columns expects.
    if (m_bFingerprintTrailer || HasFingerprints()) {
        storeBlock(ar, kTrailerTag, kTrailerVersion, GetCount(), m_aFingerprint);
    }
    if (m_bPictureTrailer || HasPictures()) {
        storeBlock(ar, kPictureTag, kPictureVersion, GetCount(), m_aPicture);
    }
    if (m_bDriveTrailer || HasDrives()) {
        storeDrives(ar, *this);
    }
    if (m_bDetailTrailer || HasPictureDetails()) {
        storeBlock(ar, kDetailTag, kDetailVersion, GetCount(), m_aPictureDetail);
    }
}

namespace {

constexpr std::size_t kEntry = 1 + CFileInfo::kFingerprintBytes;
constexpr std::size_t kHead = 10;

// The head of a block behind the nine columns: whether it is `tag` at
// `version` for a table of `n` records whose entries are all there.
bool isBlock(const CArchive& ar, const unsigned char (&head)[kHead], const char (&tag)[4],
             std::uint16_t version, std::size_t n) {
    const std::uint32_t count = static_cast<std::uint32_t>(head[6]) |
                                static_cast<std::uint32_t>(head[7]) << 8 |
                                static_cast<std::uint32_t>(head[8]) << 16 |
                                static_cast<std::uint32_t>(head[9]) << 24;
    return std::memcmp(head, tag, 4) == 0 && (head[4] | head[5] << 8) == version &&
           count == n && ar.BytesLeft() >= n * kEntry;
}

// Reads the n entries of a block whose head isBlock() accepted into
// `column`; false (the column untouched) when one is not what this program
// writes: the block is then ignored as a whole.
bool loadEntries(CArchive& ar, std::size_t n, CStringColumn& column) {
    CStringColumn fresh;
    fresh.reserve(n, n * CFileInfo::kFingerprintBytes);
    static constexpr unsigned char kZeros[CFileInfo::kFingerprintBytes] = {};
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char entry[kEntry];
        if (!ar.ReadBytes(entry, kEntry)) {
            return false;
        }
        if (entry[0] == 1) {
            fresh.push_back({reinterpret_cast<const char*>(entry + 1), CFileInfo::kFingerprintBytes});
        } else if (entry[0] == 0 && std::memcmp(entry + 1, kZeros, sizeof kZeros) == 0) {
            fresh.push_back({});
        } else {
            return false;
        }
    }
    column.swap(fresh);
    return true;
}

std::uint32_t little(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int k = 0; k < bytes; ++k) {
        value |= static_cast<std::uint32_t>(p[k]) << (8 * k);
    }
    return value;
}

// The rest of a drive block whose head (tag, version, count n) has been read:
// false, the table untouched, when it is not what this program writes (more
// drives or longer texts than it ever writes, a number naming no drive).
bool loadDrives(CArchive& ar, std::size_t n, std::vector<SDrive>& drives,
                std::vector<std::uint32_t>& column) {
    // Every read is first checked against what is left: a block cut short is
    // ignored, never a failure of the file.
    unsigned char four[4];
    if (ar.BytesLeft() < 4 || !ar.ReadBytes(four, 4)) {
        return false;
    }
    const std::uint32_t count = little(four, 4);
    if (count > CFileInfo::kMaxDrives || ar.BytesLeft() < count * 8ULL + 4ULL * n) {
        return false;
    }
    std::vector<SDrive> fresh(count);
    for (SDrive& drive : fresh) {
        for (std::string* text : {&drive.id, &drive.label, &drive.type, &drive.mountPoint}) {
            unsigned char two[2];
            if (ar.BytesLeft() < 2 || !ar.ReadBytes(two, 2)) {
                return false;
            }
            const std::uint32_t length = little(two, 2);
            if (length > CFileInfo::kMaxDriveText || ar.BytesLeft() < length) {
                return false;
            }
            text->resize(length);
            if (!ar.ReadBytes(text->data(), length)) {
                return false;
            }
        }
        if (drive.id.empty()) {
            return false;
        }
    }
    if (ar.BytesLeft() < 4ULL * n) {
        return false;
    }
    std::vector<std::uint32_t> numbers(n);
    constexpr std::size_t kBlock = 4096;
    unsigned char bytes[4 * kBlock];
    std::size_t last = 0;  // one past the last record with a drive
    for (std::size_t i = 0; i < n; i += kBlock) {
        const std::size_t m = std::min(kBlock, n - i);
        if (!ar.ReadBytes(bytes, 4 * m)) {
            return false;
        }
        for (std::size_t k = 0; k < m; ++k) {
            const std::uint32_t d = little(bytes + 4 * k, 4);
            if (d > count) {
                return false;
            }
            numbers[i + k] = d;
            last = d != 0 ? i + k + 1 : last;
        }
    }
    numbers.resize(last);
    drives.swap(fresh);
    column.swap(numbers);
    return true;
}

}  // namespace

void CFileInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        Store(ar);
        return;
    }
    Load(ar, CPageFeeder::Worthwhile() ? kTwoReadersFrom : kOneReader);
}

std::uint16_t CFileInfo::loadTextColumns(CArchive& ar, std::size_t twoReadersFrom) {
    std::size_t n = 0;
    bool longCount = false;
    if (!readColumnCount(ar, 0, std::nullopt, n, longCount)) {
        return 0;
    }
    std::uint16_t longCounts = longCount ? 1u : 0u;
    std::optional<CArchive> second;
    std::uint16_t secondLongCounts = 0;
    CColumnSplit split;
    std::jthread reader;
    if (n >= twoReadersFrom) {
        try {
            second.emplace(ar.Branch());
            reader = std::jthread(readSecondHalf, std::ref(second), std::ref(*this), n,
                                  std::ref(split), std::ref(secondLongCounts));
        } catch (const std::system_error&) {
            split.Fail();  // no thread to be had: one reader
        }
    }
    // One reader: a large catalog is read with a page feeder beside. Two
    // readers fill their memory on a core each already.
    std::optional<CPageFeeder> feeder;
    if (!reader.joinable() && n >= kFeedFrom && CPageFeeder::Worthwhile()) {
        feeder.emplace();
    }
    int c = 0;
    while (true) {
        decodeColumn(ar, text(c), n, feeder ? &*feeder : nullptr);
        if (!ar.Ok() || ++c == TextColumnCount) {
            break;
        }
        if (reader.joinable() && !split.FirstReads(c)) {
            // The second reader's columns start here.
            reader.join();
            if (!split.Failed()) {
                ar = std::move(*second);
                return longCounts | secondLongCounts;
            }
            // It failed in them: they are read again here, to fail as reading
            // them in one go fails.
        }
        std::size_t count = 0;
        if (!readColumnCount(ar, c, n, count, longCount)) {
            break;
        }
        longCounts |= static_cast<std::uint16_t>(longCount ? 1u << c : 0u);
    }
    // The first reader failed, or read every column (the second having
    // failed before them): a second reader still walking is stopped.
    if (reader.joinable()) {
        reader.request_stop();
        reader.join();
    }
    return longCounts;
}

void CFileInfo::Load(CArchive& ar, std::size_t twoReadersFrom) {
    std::uint16_t longCounts = loadTextColumns(ar, twoReadersFrom);
    if (!ar.Ok()) {
        return;
    }
    std::size_t n = 0;
    bool longCount = false;
    if (!ar.ReadCount(n, 4, &longCount)) {
        return;
    }
    longCounts |= static_cast<std::uint16_t>(longCount ? 1u << TextColumnCount : 0u);
    if (n != text(0).size()) {
        ar.ReportMalformed();
        return;
    }
    // The check states are read a block at a time, straight into the column.
    decltype(m_aChecked) checked(n);
    constexpr std::size_t kBlock = 16384;
    for (std::size_t i = 0; i < n; i += kBlock) {
        const std::size_t m = std::min(kBlock, n - i);
        if (!ar.ReadInt32s(checked.data() + i, m)) {
            return;
        }
    }
    m_aChecked.swap(checked);
    m_longCounts = longCounts;
    // The fingerprint trailer and the picture block, when there are: any
    // other bytes behind the nine columns are ignored.
    m_aFingerprint.clear();
    m_aSameFile.clear();
    m_aPictureLookup.clear();
    m_aPicture.clear();
    m_aPictureDetail.clear();
    m_aDrive.clear();
    m_drives.clear();
    m_drivesNow.clear();
    m_bFingerprintTrailer = false;
    m_bPictureTrailer = false;
    m_bDriveTrailer = false;
    m_bDetailTrailer = false;
    // The blocks in the order they are written, each at most once. A block
    // that is not ours is ignored with all that follows it, so that what is
    // saved again stays the start of what was read.
    unsigned char head[kHead];
    bool more = ar.BytesLeft() >= kHead && ar.ReadBytes(head, kHead);
    if (more && isBlock(ar, head, kTrailerTag, kTrailerVersion, n)) {
        m_bFingerprintTrailer = loadEntries(ar, n, m_aFingerprint);
        more = m_bFingerprintTrailer && ar.BytesLeft() >= kHead && ar.ReadBytes(head, kHead);
    }
    if (more && isBlock(ar, head, kPictureTag, kPictureVersion, n)) {
        m_bPictureTrailer = loadEntries(ar, n, m_aPicture);
        more = m_bPictureTrailer && ar.BytesLeft() >= kHead && ar.ReadBytes(head, kHead);
    }
    if (more && std::memcmp(head, kDriveTag, 4) == 0) {
        m_bDriveTrailer = (head[4] | head[5] << 8) == kDriveVersion && little(head + 6, 4) == n &&
                          loadDrives(ar, n, m_drives, m_aDrive);
        more = m_bDriveTrailer && ar.BytesLeft() >= kHead && ar.ReadBytes(head, kHead);
    }
    if (more && isBlock(ar, head, kDetailTag, kDetailVersion, n)) {
        m_bDetailTrailer = loadEntries(ar, n, m_aPictureDetail);
    }
    // Each column carries its own count; columns of different lengths are no
    // table of records, and nothing may index one by another.
    if (!IsConsistent()) {
        ar.ReportMalformed();
    }
}

namespace {

// Where each piece's texts start in a column (as bytes left), n texts whose
// count has been read; false when the archive failed or a stop was asked for.
bool walkColumn(CArchive& ar, std::size_t perPiece, std::size_t n, std::uint64_t* start,
                const std::stop_token* stop = nullptr) {
    const std::size_t pieces = (n + perPiece - 1) / perPiece;
    for (std::size_t p = 0; p < pieces; ++p) {
        if (stop != nullptr && stop->stop_requested()) {
            return false;
        }
        start[p] = ar.BytesLeft();
        if (!ar.SkipStrings(std::min(perPiece, n - p * perPiece))) {
            return false;
        }
    }
    start[pieces] = ar.BytesLeft();
    return true;
}

// The second walker's columns, from where it started on, as far as they
// were text columns of n records; which column it started at is known only
// when the first walker gets there.
struct SWalkedAhead {
    std::vector<std::uint64_t> starts;  // (pieces + 1) per column walked
    int columns = 0;
};

void walkAhead(std::stop_token stop, CArchive& ar, std::size_t perPiece, std::size_t n,
               SWalkedAhead& walked) try {
    const std::size_t pieces = (n + perPiece - 1) / perPiece;
    // Column 0 is always the first walker's. After the last text column come
    // the check states, 4 bytes to a record: a count with no room behind it
    // for one more text column and them ends the walk.
    for (int c = 1; c < CFileInfo::TextColumnCount; ++c) {
        std::size_t count = 0;
        const std::uint64_t least = 6 + n + 6 + 4 * static_cast<std::uint64_t>(n);
        if (ar.BytesLeft() < least || !ar.ReadCount(count, 1) || count != n) {
            return;
        }
        walked.starts.resize(walked.starts.size() + pieces + 1);
        if (!walkColumn(ar, perPiece, n, walked.starts.data() + walked.starts.size() - pieces - 1,
                        &stop)) {
            return;
        }
        ++walked.columns;
    }
} catch (const std::bad_alloc&) {
    // The first walker walks what this one did not.
}

}  // namespace

void CFileInfo::WalkPieces(CArchive& ar, std::size_t perPiece, std::size_t& n,
                           std::vector<std::uint64_t>& starts, std::uint64_t& checks,
                           CArchive* ahead) {
    bool longCount = false;
    if (!readColumnCount(ar, 0, std::nullopt, n, longCount)) {
        return;
    }
    const std::size_t pieces = (n + perPiece - 1) / perPiece;
    starts.assign((pieces + 1) * TextColumnCount, 0);
    SWalkedAhead walked;
    std::jthread walker;
    const std::uint64_t meet = ahead != nullptr ? ahead->BytesLeft() : 0;
    if (ahead != nullptr && ahead->Ok() && meet < ar.BytesLeft()) {
        try {
            walker = std::jthread(walkAhead, std::ref(*ahead), perPiece, n, std::ref(walked));
        } catch (const std::system_error&) {
            // No thread to be had: one walker.
        }
    }
    for (int c = 0; c < TextColumnCount; ++c) {
        if (walker.joinable() && c > 0 && ar.BytesLeft() <= meet) {
            if (ar.BytesLeft() < meet) {
                walker.request_stop();  // it started within a text, not at a count
            }
            walker.join();
            if (ar.BytesLeft() == meet && walked.columns >= TextColumnCount - c) {
                std::copy_n(walked.starts.data(),
                            static_cast<std::size_t>(TextColumnCount - c) * (pieces + 1),
                            starts.data() + static_cast<std::size_t>(c) * (pieces + 1));
                if (!ar.Skip(ar.BytesLeft() - starts.back())) {
                    return;
                }
                break;
            }
        }
        std::size_t count = 0;
        if (c > 0 && !readColumnCount(ar, c, n, count, longCount)) {
            return;
        }
        if (!walkColumn(ar, perPiece, n, &starts[static_cast<std::size_t>(c) * (pieces + 1)])) {
            return;
        }
    }
    std::size_t count = 0;
    if (!ar.ReadCount(count, 4)) {
        return;
    }
    if (count != n) {
        ar.ReportMalformed();
        return;
    }
    checks = ar.BytesLeft();
    if (checks < 4 * static_cast<std::uint64_t>(n)) {
        ar.ReportMalformed();
    }
}

void CFileInfo::swap(CFileInfo& other) noexcept {
    ForEachColumn([&](auto column) {
        using Column = decltype(column);
        (this->*Column::kMember).swap(other.*Column::kMember);
    });
    std::swap(m_longCounts, other.m_longCounts);
    std::swap(m_bFingerprintTrailer, other.m_bFingerprintTrailer);
    std::swap(m_bPictureTrailer, other.m_bPictureTrailer);
    std::swap(m_bDriveTrailer, other.m_bDriveTrailer);
    std::swap(m_bDetailTrailer, other.m_bDetailTrailer);
    m_drives.swap(other.m_drives);
    m_drivesNow.swap(other.m_drivesNow);
}

bool operator==(const CFileInfo& a, const CFileInfo& b) {
    if (a.GetCount() != b.GetCount()) {
        return false;
    }
    bool equal = true;
    CFileInfo::ForEachColumn([&](auto column) {
        using Column = decltype(column);
        const auto& x = a.*Column::kMember;
        const auto& y = b.*Column::kMember;
        const std::size_t n = std::max(x.size(), y.size());
        if constexpr (std::is_same_v<std::remove_cv_t<decltype(Column::kMember)>,
                                     decltype(&CFileInfo::m_aDrive)>) {
            if (a.m_drives == b.m_drives) {
                for (std::size_t i = 0; equal && i < n; ++i) {
                    equal = valueAt(x, i) == valueAt(y, i);
                }
                return;
            }
            // Drive numbers name entries of each table's own drive list.
            for (std::size_t i = 0; equal && i < a.GetCount(); ++i) {
                const SDrive* p = a.DriveOf(i);
                const SDrive* q = b.DriveOf(i);
                equal = p == nullptr ? q == nullptr : q != nullptr && *p == *q;
            }
            return;
        }
        for (std::size_t i = 0; equal && i < n; ++i) {
            equal = valueAt(x, i) == valueAt(y, i);
        }
        equal = equal && (Column::kSparse || x.size() == y.size());
    });
    return equal;
}
