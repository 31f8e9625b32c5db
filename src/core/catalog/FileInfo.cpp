#include "catalog/FileInfo.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "catalog/Archive.h"
#include "catalog/Fingerprint.h"
#include "catalog/PageFeeder.h"

bool CFileInfo::IsConsistent() const {
    const std::size_t n = m_aPath.size();
    for (int c = 0; c < TextColumnCount; ++c) {
        if (text(c).size() != n) {
            return false;
        }
    }
    return m_aChecked.size() == n && m_aFingerprint.size() <= n;
}

void CFileInfo::SetFingerprint(std::size_t i, std::string_view fingerprint) {
    if (i >= m_aFingerprint.size()) {
        if (fingerprint.empty()) {
            return;
        }
        while (m_aFingerprint.size() <= i) {
            m_aFingerprint.push_back({});
        }
    }
    m_aFingerprint.set(i, fingerprint);
}

bool CFileInfo::HasFingerprints() const {
    for (std::size_t i = 0; i < m_aFingerprint.size(); ++i) {
        if (!m_aFingerprint[i].empty()) {
            return true;
        }
    }
    return false;
}

void CFileInfo::RemoveRecord(std::size_t i) {
    for (int c = 0; c < TextColumnCount; ++c) {
        text(c).erase(i);
    }
    m_aChecked.erase(m_aChecked.begin() + static_cast<std::ptrdiff_t>(i));
    if (i < m_aFingerprint.size()) {
        m_aFingerprint.erase(i);
    }
}

void CFileInfo::RemoveRecords(std::vector<std::size_t> indices) {
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.empty()) {
        return;
    }
    for (int c = 0; c < TextColumnCount; ++c) {
        text(c).eraseSorted(indices);
    }
    if (!m_aFingerprint.empty()) {
        std::vector<std::size_t> within = indices;
        within.erase(std::lower_bound(within.begin(), within.end(), m_aFingerprint.size()),
                     within.end());
        m_aFingerprint.eraseSorted(within);
    }
    std::size_t out = indices.front();
    std::size_t next = 0;
    for (std::size_t i = indices.front(); i < m_aChecked.size(); ++i) {
        if (next < indices.size() && indices[next] == i) {
            ++next;
            continue;
        }
        m_aChecked[out++] = m_aChecked[i];
    }
    m_aChecked.resize(out);
}

void CFileInfo::RemoveAllRecords() {
    for (int c = 0; c < TextColumnCount; ++c) {
        text(c).clear();
    }
    m_aChecked.clear();
    m_aChecked.shrink_to_fit();
    m_aFingerprint.clear();
    m_longCounts = 0;
    m_bFingerprintTrailer = false;
}

void CFileInfo::AppendRecord(const SFileRecord& r) {
    SetFingerprint(GetCount(), r.fingerprint);
    m_aName.push_back(r.name);
    m_aPath.push_back(r.path);
    m_aSize.push_back(r.size);
    m_aExt.push_back(r.ext);
    m_aAttr.push_back(r.attr);
    m_aCreated.push_back(r.created);
    m_aAccessed.push_back(r.accessed);
    m_aWritten.push_back(r.written);
    m_aChecked.push_back(r.checked);
}

void CFileInfo::AppendRecord(const CFileInfo& from, std::size_t i) {
    SetFingerprint(GetCount(), from.Fingerprint(i));
    for (int c = 0; c < TextColumnCount; ++c) {
        text(c).push_from(from.text(c), i);
    }
    m_aChecked.push_back(from.m_aChecked[i]);
}

void CFileInfo::AppendAll(const CFileInfo& from) {
    // Column by column, the eight texts first, then the check states.
    for (int c = 0; c < TextColumnCount; ++c) {
        const CStringColumn& src = from.text(c);
        CStringColumn& dst = text(c);
        dst.reserve(src.size(), src.textBytes());
        for (std::size_t i = 0; i < src.size(); ++i) {
            dst.push_from(src, i);
        }
    }
    const std::size_t base = m_aChecked.size();
    m_aChecked.insert(m_aChecked.end(), from.m_aChecked.begin(), from.m_aChecked.end());
    for (std::size_t i = 0; i < from.m_aFingerprint.size(); ++i) {
        SetFingerprint(base + i, from.m_aFingerprint[i]);
    }
}

SFileRecord CFileInfo::GetRecord(std::size_t i) const {
    SFileRecord r;
    r.name = m_aName.str(i);
    r.path = m_aPath.str(i);
    r.size = m_aSize.str(i);
    r.ext = m_aExt.str(i);
    r.attr = m_aAttr.str(i);
    r.created = m_aCreated.str(i);
    r.accessed = m_aAccessed.str(i);
    r.written = m_aWritten.str(i);
    r.checked = m_aChecked[i];
    r.fingerprint = Fingerprint(i);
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

// Catalogs of this many records or more are read with a page feeder beside.
constexpr std::size_t kFeedFrom = 100000;

void storeColumn(CArchive& ar, const CStringColumn& column, bool longCount) {
    ar.WriteCount(column.size(), longCount);
    for (std::size_t i = 0; i < column.size(); ++i) {
        ar.WriteElement(column, i);
    }
}

// The most memory this process could be given: the machine's memory and swap,
// or the process's address-space limit when that is lower.
std::uint64_t memoryCeiling() {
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

// The least memory a loaded record takes: an 8-byte index entry in each text
// column (see CStringColumn) and its check state.
constexpr std::uint64_t kMinRecordMemory =
    CFileInfo::TextColumnCount * sizeof(std::uint64_t) + sizeof(std::int32_t);

// Loads text column `c`. Every record still to come takes at least a one-byte
// prefix in this and each later text column and four bytes of check state, so
// the count is bounded by the bytes left at that rate; a column whose count
// differs from the first column's (`first`, once known) is refused before
// anything is reserved for it.
void loadColumn(CArchive& ar, CStringColumn& column, int c, std::optional<std::size_t> first,
                bool& longCount, std::optional<CPageFeeder>& feeding) {
    std::size_t n = 0;
    const auto perRecord = static_cast<std::size_t>(CFileInfo::TextColumnCount - c + 4);
    if (!ar.ReadCount(n, perRecord, &longCount)) {
        return;
    }
    // A count the file's size allows may still need more memory than there
    // is (a file of holes, say): it is refused before anything is set aside
    // or read, instead of filling the memory for a long while first.
    if (!first && n > memoryCeiling() / kMinRecordMemory) {
        throw std::bad_alloc();
    }
    if (first && n != *first) {
        ar.ReportMalformed();
        return;
    }
    // A large catalog is read with a page feeder beside, started once its
    // first count has been found possible.
    if (!feeding && n >= kFeedFrom && CPageFeeder::Worthwhile()) {
        feeding.emplace();
    }
    CPageFeeder* const feeder = feeding ? &*feeding : nullptr;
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
    for (std::size_t i = 0; i < n; ++i) {
        if (feeder != nullptr && i % kEvery == 0) {
            const auto [begin, end] = fresh.unwrittenText(kAhead);
            feeder->Request(std::max(begin, fed), end);
            fed = end;
        }
        if (!ar.ReadString(fresh)) {
            break;
        }
    }
    if (feeder != nullptr) {
        feeder->Quiesce();
    }
    fresh.shrinkToFit();
    column.swap(fresh);
}

}  // namespace

void CFileInfo::Store(CArchive& ar) const {
    for (int c = 0; c < TextColumnCount; ++c) {
        storeColumn(ar, text(c), (m_longCounts >> c & 1) != 0);
    }
    ar.WriteCount(m_aChecked.size(), (m_longCounts >> TextColumnCount & 1) != 0);
    for (std::int32_t v : m_aChecked) {
        ar.WriteInt32(v);
    }
    if (!m_bFingerprintTrailer && !HasFingerprints()) {
        return;  // the file stays what every reader of the nine columns expects
    }
    unsigned char head[10];
    std::memcpy(head, kTrailerTag, 4);
    head[4] = static_cast<unsigned char>(kTrailerVersion);
    head[5] = static_cast<unsigned char>(kTrailerVersion >> 8);
    const auto count = static_cast<std::uint32_t>(GetCount());
    for (int k = 0; k < 4; ++k) {
        head[6 + k] = static_cast<unsigned char>(count >> (8 * k));
    }
    ar.WriteBytes(head, sizeof head);
    for (std::size_t i = 0; i < GetCount(); ++i) {
        unsigned char entry[1 + CFingerprint::kBytes] = {};
        const std::string_view print = Fingerprint(i);
        if (print.size() == CFingerprint::kBytes) {
            entry[0] = 1;
            std::memcpy(entry + 1, print.data(), print.size());
        }
        ar.WriteBytes(entry, sizeof entry);
    }
}

namespace {

// Reads a fingerprint trailer behind the nine columns of `n` records into
// `column`; false (nothing read) when there is none, or it is not one this
// program wrote for a table of this size.
bool loadTrailer(CArchive& ar, std::size_t n, CStringColumn& column) {
    constexpr std::size_t kEntry = 1 + CFingerprint::kBytes;
    unsigned char head[10];
    if (ar.BytesLeft() < sizeof head + n * kEntry || !ar.ReadBytes(head, sizeof head)) {
        return false;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(head[6]) |
                                static_cast<std::uint32_t>(head[7]) << 8 |
                                static_cast<std::uint32_t>(head[8]) << 16 |
                                static_cast<std::uint32_t>(head[9]) << 24;
    if (std::memcmp(head, CFileInfo::kTrailerTag, 4) != 0 ||
        (head[4] | head[5] << 8) != CFileInfo::kTrailerVersion || count != n) {
        return false;
    }
    CStringColumn fresh;
    fresh.reserve(n, n * CFingerprint::kBytes);
    static constexpr unsigned char kZeros[CFingerprint::kBytes] = {};
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char entry[kEntry];
        if (!ar.ReadBytes(entry, kEntry)) {
            return false;
        }
        if (entry[0] == 1) {
            fresh.push_back({reinterpret_cast<const char*>(entry + 1), CFingerprint::kBytes});
        } else if (entry[0] == 0 && std::memcmp(entry + 1, kZeros, sizeof kZeros) == 0) {
            fresh.push_back({});
        } else {
            return false;  // not written by this program: ignored as a whole
        }
    }
    column.swap(fresh);
    return true;
}

}  // namespace

void CFileInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        Store(ar);
        return;
    }
    std::optional<std::size_t> first;
    std::uint16_t longCounts = 0;
    std::optional<CPageFeeder> feeder;
    for (int c = 0; c < TextColumnCount && ar.Ok(); ++c) {
        bool longCount = false;
        loadColumn(ar, text(c), c, first, longCount, feeder);
        longCounts |= static_cast<std::uint16_t>(longCount ? 1u << c : 0u);
        first = text(0).size();
    }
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
    std::vector<std::int32_t> checked;
    checked.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t v = 0;
        if (!ar.ReadInt32(v)) {
            return;
        }
        checked.push_back(v);
    }
    m_aChecked.swap(checked);
    m_longCounts = longCounts;
    // The fingerprint trailer, when there is one: any other bytes behind the
    // nine columns are ignored.
    m_aFingerprint.clear();
    m_bFingerprintTrailer = loadTrailer(ar, n, m_aFingerprint);
    // Each column carries its own count; columns of different lengths are no
    // table of records, and nothing may index one by another.
    if (!IsConsistent()) {
        ar.ReportMalformed();
    }
}

void CFileInfo::swap(CFileInfo& other) noexcept {
    for (int c = 0; c < TextColumnCount; ++c) {
        text(c).swap(other.text(c));
    }
    m_aChecked.swap(other.m_aChecked);
    m_aFingerprint.swap(other.m_aFingerprint);
    std::swap(m_longCounts, other.m_longCounts);
    std::swap(m_bFingerprintTrailer, other.m_bFingerprintTrailer);
}

bool operator==(const CFileInfo& a, const CFileInfo& b) {
    for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
        if (!(a.text(c) == b.text(c))) {
            return false;
        }
    }
    return a.m_aChecked == b.m_aChecked;
}
