#include "catalog/FileInfo.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <limits>
#include <new>
#include <optional>

#include "catalog/Archive.h"

CStringColumn& CFileInfo::text(int column) {
    return const_cast<CStringColumn&>(static_cast<const CFileInfo*>(this)->text(column));
}

const CStringColumn& CFileInfo::text(int column) const {
    switch (column) {
        case ColName:
            return m_aName;
        case ColPath:
            return m_aPath;
        case ColSize:
            return m_aSize;
        case ColExt:
            return m_aExt;
        case ColAttr:
            return m_aAttr;
        case ColCreated:
            return m_aCreated;
        case ColAccessed:
            return m_aAccessed;
        default:
            return m_aWritten;
    }
}

bool CFileInfo::IsConsistent() const {
    const std::size_t n = m_aPath.size();
    for (int c = 0; c < TextColumnCount; ++c) {
        if (text(c).size() != n) {
            return false;
        }
    }
    return m_aChecked.size() == n;
}

void CFileInfo::RemoveRecord(std::size_t i) {
    for (int c = 0; c < TextColumnCount; ++c) {
        text(c).erase(i);
    }
    m_aChecked.erase(m_aChecked.begin() + static_cast<std::ptrdiff_t>(i));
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
}

void CFileInfo::AppendRecord(const SFileRecord& r) {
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
    for (int c = 0; c < TextColumnCount; ++c) {
        text(c).push_back(from.text(c)[i]);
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
            dst.push_back(src[i]);
        }
    }
    m_aChecked.insert(m_aChecked.end(), from.m_aChecked.begin(), from.m_aChecked.end());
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

void storeColumn(CArchive& ar, const CStringColumn& column) {
    ar.WriteCount(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) {
        ar.WriteString(column[i]);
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
void loadColumn(CArchive& ar, CStringColumn& column, int c, std::optional<std::size_t> first) {
    std::size_t n = 0;
    const auto perRecord = static_cast<std::size_t>(CFileInfo::TextColumnCount - c + 4);
    if (!ar.ReadCount(n, perRecord)) {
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
    CStringColumn fresh;
    fresh.reserve(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!ar.ReadString(fresh)) {
            break;
        }
    }
    column.swap(fresh);
}

}  // namespace

void CFileInfo::Store(CArchive& ar) const {
    for (int c = 0; c < TextColumnCount; ++c) {
        storeColumn(ar, text(c));
    }
    ar.WriteCount(m_aChecked.size());
    for (std::int32_t v : m_aChecked) {
        ar.WriteInt32(v);
    }
}

void CFileInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        Store(ar);
        return;
    }
    std::optional<std::size_t> first;
    for (int c = 0; c < TextColumnCount && ar.Ok(); ++c) {
        loadColumn(ar, text(c), c, first);
        first = text(0).size();
    }
    if (!ar.Ok()) {
        return;
    }
    std::size_t n = 0;
    if (!ar.ReadCount(n, 4)) {
        return;
    }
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
}

bool operator==(const CFileInfo& a, const CFileInfo& b) {
    for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
        if (!(a.text(c) == b.text(c))) {
            return false;
        }
    }
    return a.m_aChecked == b.m_aChecked;
}
