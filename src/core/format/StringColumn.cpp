/*
 * Keeps a column of strings in one text arena, m_text, with a packed 64-bit entry per element
 * holding where its bytes start, its length and a flag for attached file bytes. Appending writes
 * the bytes at m_used and then the entry. Replacing and erasing leave dead bytes behind, counted
 * in m_garbage, until compactIfWasteful rebuilds the column through the copy constructor. Growth
 * and compaction can move the arena, so views taken earlier must not be used after them. Two
 * operations come in ordered pairs: beginAppend before commitAppended, and gatherEntries before
 * adoptArena.
 */
#include "format/StringColumn.h"

#include <algorithm>
#include <utility>

CStringColumn::CStringColumn(const CStringColumn& other) {
    // Copy compactly: only the live bytes, in element order.
    reserve(other.m_count, other.textBytes());
    for (std::size_t i = 0; i < other.m_count; ++i) {
        push_from(other, i);
    }
}

CStringColumn& CStringColumn::operator=(const CStringColumn& other) {
    if (this != &other) {
        CStringColumn copy(other);
        swap(copy);
    }
    return *this;
}

// Two swaps leave `other` empty: the old contents go to `gone` and are freed at the end of the
// block, instead of living on in the moved-from column.
CStringColumn& CStringColumn::operator=(CStringColumn&& other) noexcept {
    if (this != &other) {
        CStringColumn gone;
        swap(gone);
        swap(other);
    }
    return *this;
}

// m_appendShift stays behind. beginAppendSlow sets it for the commit that follows, so no swap may
// come between the two.
void CStringColumn::swap(CStringColumn& other) noexcept {
    m_text.swap(other.m_text);
    std::swap(m_used, other.m_used);
    std::swap(m_garbage, other.m_garbage);
    m_index.swap(other.m_index);
    std::swap(m_count, other.m_count);
}

// `bytes` is the room needed beyond m_used. Growing by at least half keeps repeated appends cheap:
// with capacity 1000, 900 used and 200 wanted, the choice is between 1500 and 1164, so 1500.
void CStringColumn::ensureText(std::size_t bytes) {
    if (m_text.capacity() - m_used < bytes) {
        m_text.grow(std::max(m_text.capacity() + m_text.capacity() / 2, m_used + bytes + 64),
                    m_used);
    }
}

// Unlike ensureText, this takes the total number of entries, not the extra ones.
void CStringColumn::ensureIndex(std::size_t count) {
    const std::size_t bytes = count * sizeof(std::uint64_t);
    if (m_index.capacity() < bytes) {
        m_index.grow(std::max(m_index.capacity() + m_index.capacity() / 2, bytes),
                     m_count * sizeof(std::uint64_t));
    }
}

void CStringColumn::reserve(std::size_t n, std::size_t bytes) {
    ensureIndex(m_count + n);
    ensureText(bytes);
}

// Lays an element out as its length (long texts only), its text, then a 32-bit count and the file
// bytes if there are some. A short text's length fits in the entry; a long one has kLongLength
// there as a marker. A short text of 5 bytes with 3 file bytes at m_used 100 takes 5 + 4 + 3
// bytes, so m_used becomes 112 and the entry holds offset 100, length 5 and the flag.
std::uint64_t CStringColumn::appendText(std::string_view text, std::string_view fileBytes) {
    // The texts may lie inside our own arena, which growing may move.
    const char* base = m_text.data();
    auto offsetInside = [&](std::string_view t) -> std::ptrdiff_t {
        return base != nullptr && t.data() >= base && t.data() < base + m_used ? t.data() - base
                                                                               : -1;
    };
    const std::ptrdiff_t textAt = offsetInside(text);
    const std::ptrdiff_t fileAt = offsetInside(fileBytes);
    const bool isLong = text.size() >= kLongLength;
    const bool withFile = !fileBytes.empty();
    ensureText(text.size() + (isLong ? sizeof(std::size_t) : 0) +
               (withFile ? sizeof(std::uint32_t) + fileBytes.size() : 0));
    const std::uint64_t offset = m_used;
    char* out = m_text.data() + m_used;
    if (isLong) {
        const std::size_t length = text.size();
        std::memcpy(out, &length, sizeof length);
        out += sizeof length;
    }
    if (!text.empty()) {
        std::memmove(out, textAt >= 0 ? m_text.data() + textAt : text.data(), text.size());
        out += text.size();
    }
    if (withFile) {
        const auto count = static_cast<std::uint32_t>(fileBytes.size());
        std::memcpy(out, &count, sizeof count);
        out += sizeof count;
        std::memmove(out, fileAt >= 0 ? m_text.data() + fileAt : fileBytes.data(),
                     fileBytes.size());
        out += fileBytes.size();
    }
    m_used = static_cast<std::size_t>(out - m_text.data());
    return offset << kLengthBits | (isLong ? kLongLength : text.size()) |
           (withFile ? kFileBytesFlag : 0);
}

void CStringColumn::push_back(std::string_view text) {
    ensureIndex(m_count + 1);
    // The entry is stored and counted last, so an append that throws while growing leaves the
    // elements as they were.
    const std::uint64_t entry = appendText(text);
    index()[m_count++] = entry;
}

void CStringColumn::push_from(const CStringColumn& from, std::size_t i) {
    ensureIndex(m_count + 1);
    const std::uint64_t entry = appendText(from[i], from.fileBytes(i));
    index()[m_count++] = entry;
}

void CStringColumn::push_from(const CStringColumn& from, const std::size_t* records,
                              std::size_t n) {
    // The fast path below holds pointers into `from`, which growing this same column would
    // invalidate; one at a time, each element is looked up afresh.
    if (&from == this) {
        for (std::size_t k = 0; k < n; ++k) {
            push_from(from, records[k]);
        }
        return;
    }
    ensureIndex(m_count + n);
    // The entries are fetched further ahead than the texts they point to.
    constexpr std::size_t kEntryAhead = 32;
    constexpr std::size_t kTextAhead = 16;
    const std::uint64_t* entries = from.index();
    const char* texts = from.m_text.data();
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kEntryAhead < n) {
            __builtin_prefetch(entries + records[k + kEntryAhead]);
        }
        if (k + kTextAhead < n) {
            __builtin_prefetch(texts + ((entries[records[k + kTextAhead]] & ~kFileBytesFlag) >>
                                        kLengthBits));
        }
        // The element's bytes in the arena: its long length, its text, its
        // file bytes, as appendText lays them out.
        const std::uint64_t entry = entries[records[k]];
        // The flag lies above the offset bits and must be masked off before the shift.
        const std::size_t start = (entry & ~kFileBytesFlag) >> kLengthBits;
        std::size_t bytes = entry & kLongLength;
        if (bytes == kLongLength) [[unlikely]] {
            std::memcpy(&bytes, texts + start, sizeof bytes);
            bytes += sizeof bytes;
        }
        if ((entry & kFileBytesFlag) != 0) [[unlikely]] {
            std::uint32_t count;
            std::memcpy(&count, texts + start + bytes, sizeof count);
            bytes += sizeof count + count;
        }
        if (m_text.capacity() - m_used < bytes) [[unlikely]] {
            ensureText(bytes);
        }
        if (bytes != 0) {
            std::memcpy(m_text.data() + m_used, texts + start, bytes);
        }
        // The bytes were copied in their stored layout, so length bits and flag stay valid and
        // just the offset changes.
        index()[m_count++] = static_cast<std::uint64_t>(m_used) << kLengthBits |
                             (entry & (kLongLength | kFileBytesFlag));
        m_used += bytes;
    }
}

// Copies entries whose offsets still refer to `from`'s arena, so no text may be read here until
// adoptArena. `from` must be another column, since clear() would free the entries about to be
// read.
void CStringColumn::gatherEntries(const CStringColumn& from, const std::size_t* records,
                                  std::size_t n) {
    clear();
    ensureIndex(n);
    constexpr std::size_t kAhead = 32;
    const std::uint64_t* entries = from.index();
    std::uint64_t* out = index();
    for (std::size_t k = 0; k < n; ++k) {
        if (k + kAhead < n) {
            __builtin_prefetch(entries + records[k + kAhead]);
        }
        out[k] = entries[records[k]];
    }
    m_count = n;
}

void CStringColumn::adoptArena(CStringColumn& from) {
    m_text.swap(from.m_text);
    m_used = from.m_used;
    // Carrying the garbage count over is right when each element of `from` was gathered once; the
    // bytes of one left out would go uncounted.
    m_garbage = from.m_garbage;
    from.clear();
}

std::string_view CStringColumn::fileBytes(std::size_t i) const {
    if ((index()[i] & kFileBytesFlag) == 0) {
        return {};
    }
    const std::string_view text = (*this)[i];
    const char* at = text.data() + text.size();
    std::uint32_t count;
    std::memcpy(&count, at, sizeof count);
    return {at + sizeof count, count};
}

// Hands out room for up to maxBytes, which counts for nothing until the commit moves m_used.
char* CStringColumn::beginAppendSlow(std::size_t maxBytes) {
    ensureIndex(m_count + 1);
    // A text that may turn out long gets room for its length in front.
    m_appendShift = maxBytes >= kLongLength ? sizeof(std::size_t) : 0;
    ensureText(maxBytes + m_appendShift);
    return m_text.data() + m_used + m_appendShift;
}

void CStringColumn::commitAppendedSlow(std::size_t bytes) {
    char* start = m_text.data() + m_used;
    const std::uint64_t offset = m_used;
    // The text already lies behind the gap beginAppendSlow left, so the length just fills it.
    if (bytes >= kLongLength) {
        std::memcpy(start, &bytes, sizeof bytes);
        m_used += sizeof bytes + bytes;
        index()[m_count++] = offset << kLengthBits | kLongLength;
        return;
    }
    if (m_appendShift != 0) {
        std::memmove(start, start + m_appendShift, bytes);  // turned out short after all
    }
    m_used += bytes;
    index()[m_count++] = offset << kLengthBits | bytes;
}

void CStringColumn::commitAppended(std::size_t bytes, std::string_view fileBytes) {
    // Committing the text first puts m_used right behind it, where fileBytes() looks for the
    // count.
    commitAppended(bytes);
    if (fileBytes.empty()) {
        return;
    }
    // The room asked for holds the count and the bytes behind the text.
    char* out = m_text.data() + m_used;
    const auto count = static_cast<std::uint32_t>(fileBytes.size());
    std::memcpy(out, &count, sizeof count);
    std::memcpy(out + sizeof count, fileBytes.data(), fileBytes.size());
    m_used += sizeof count + fileBytes.size();
    index()[m_count - 1] |= kFileBytesFlag;
}

void CStringColumn::reserveForLoading(std::size_t n, std::size_t maxBytes) {
    ensureIndex(m_count + n);
    if (!m_text.reserveAddressSpace(maxBytes)) {
        // Without reserved address space, start with at most 1 MiB and let appends grow it.
        ensureText(std::min<std::size_t>(maxBytes, 1 << 20));
    }
}

void CStringColumn::shrinkToFit() {
    m_text.shrink(m_used);
}

// The arena bytes an element occupies, matching appendText: a short text of 10 bytes with 6 file
// bytes gives 10 + 4 + 6 = 20.
std::size_t CStringColumn::storedBytes(std::size_t i) const {
    const std::size_t length = (*this)[i].size();
    const std::size_t file = fileBytes(i).size();
    return length + (length >= kLongLength ? sizeof(std::size_t) : 0) +
           (file > 0 ? sizeof(std::uint32_t) + file : 0);
}

// The new text replaces the file bytes too, as neither path keeps the flag.
void CStringColumn::set(std::size_t i, std::string_view text) {
    const std::string_view old = (*this)[i];
    if (text.size() <= old.size() && text.size() < kLongLength) {
        // Fits where the old text was.
        char* at = const_cast<char*>(old.data());
        if (!text.empty()) {
            std::memmove(at, text.data(), text.size());
        }
        // Must run before the entry changes, as storedBytes reads the old one. A short text of 30
        // bytes with 5 file bytes occupies 39, so a new text of 12 leaves 27 as garbage.
        m_garbage += storedBytes(i) - text.size();
        index()[i] = static_cast<std::uint64_t>(at - m_text.data()) << kLengthBits | text.size();
        return;
    }
    const std::size_t oldBytes = storedBytes(i);
    const std::uint64_t entry = appendText(text);
    index()[i] = entry;
    m_garbage += oldBytes;
    compactIfWasteful();
}

void CStringColumn::erase(std::size_t i) {
    m_garbage += storedBytes(i);
    std::uint64_t* idx = index();
    std::memmove(idx + i, idx + i + 1, (m_count - i - 1) * sizeof(std::uint64_t));
    --m_count;
    compactIfWasteful();
}

// Indices must be ascending, without repeats and below the count; a repeat would hold `next` back
// and keep the later ones. Removing {1, 3} from five elements moves 2 to 1 and 4 to 2, leaving
// three.
void CStringColumn::eraseSorted(const std::vector<std::size_t>& indices) {
    if (indices.empty()) {
        return;
    }
    std::uint64_t* idx = index();
    std::size_t out = indices.front();
    std::size_t next = 0;
    for (std::size_t i = indices.front(); i < m_count; ++i) {
        if (next < indices.size() && indices[next] == i) {
            m_garbage += storedBytes(i);
            ++next;
            continue;
        }
        idx[out++] = idx[i];
    }
    m_count = out;
    compactIfWasteful();
}

void CStringColumn::clear() {
    m_text.release();
    m_index.release();
    m_used = m_garbage = m_count = 0;
}

void CStringColumn::compactIfWasteful() {
    // Reclaim the slack once it outweighs the live text.
    if (m_garbage < 4096 || m_garbage < m_used / 2) {
        return;
    }
    CStringColumn compact(*this);
    swap(compact);
}

// Compares texts alone; differing file bytes do not make columns unequal.
bool operator==(const CStringColumn& a, const CStringColumn& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
