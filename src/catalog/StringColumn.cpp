/*
 * Keeps a column's texts in one malloc'd arena, with parallel vectors giving each element's offset
 * and 32-bit length. New text goes in at m_used after ensureRoom has grown the arena, while
 * removed or replaced text stays where it is and is only counted in m_garbage. Because set can
 * move an element's text to the end, offsets need not ascend. Once slack is large,
 * compactIfWasteful builds a dense copy through the copy constructor and swaps it in, which also
 * restores element order.
 */
#include "catalog/StringColumn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

CStringColumn::CStringColumn(const CStringColumn& other) : m_off(), m_len(other.m_len) {
    // Copy compactly: only the live bytes, in element order.
    const std::size_t bytes = other.textBytes();
    if (bytes > 0) {
        m_data = static_cast<char*>(std::malloc(bytes));
        if (m_data == nullptr) {
            throw std::bad_alloc();
        }
        m_cap = bytes;
    }
    m_off.reserve(other.m_off.size());
    for (std::size_t i = 0; i < other.m_len.size(); ++i) {
        // m_used serves as the write cursor, so offsets are rebuilt without gaps and m_garbage
        // stays 0.
        m_off.push_back(m_used);
        std::memcpy(m_data + m_used, other.m_data + other.m_off[i], other.m_len[i]);
        m_used += other.m_len[i];
    }
}

CStringColumn::CStringColumn(CStringColumn&& other) noexcept { swap(other); }

CStringColumn& CStringColumn::operator=(const CStringColumn& other) {
    if (this != &other) {
        // The copy is made before anything here changes, so a failed allocation leaves the old
        // contents; the old arena is freed with the temporary.
        CStringColumn copy(other);
        swap(copy);
    }
    return *this;
}

CStringColumn& CStringColumn::operator=(CStringColumn&& other) noexcept {
    if (this != &other) {
        // Taking the empty state first leaves other empty; the old contents are freed when the
        // block ends.
        CStringColumn empty;
        swap(empty);
        swap(other);
    }
    return *this;
}

CStringColumn::~CStringColumn() { std::free(m_data); }

void CStringColumn::swap(CStringColumn& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_used, other.m_used);
    std::swap(m_cap, other.m_cap);
    std::swap(m_garbage, other.m_garbage);
    m_off.swap(other.m_off);
    m_len.swap(other.m_len);
}

// m_used never exceeds m_cap, so the subtraction cannot wrap. Growth is by half, at least to 256,
// or to the exact need if larger: with 256 held and 250 used, 100 more bytes give 384, while 1000
// more give 1250.
void CStringColumn::ensureRoom(std::size_t bytes) {
    if (m_cap - m_used >= bytes) {
        return;
    }
    std::size_t cap = std::max<std::size_t>(m_cap + m_cap / 2, 256);
    cap = std::max(cap, m_used + bytes);
    // realloc moves large blocks by remapping pages rather than copying them.
    char* data = static_cast<char*>(std::realloc(m_data, cap));
    if (data == nullptr) {
        throw std::bad_alloc();
    }
    // Assigned only after the check, since a failed realloc leaves the old block allocated and
    // still owned here.
    m_data = data;
    m_cap = cap;
}

void CStringColumn::reserve(std::size_t n, std::size_t bytes) {
    m_off.reserve(m_off.size() + n);
    m_len.reserve(m_len.size() + n);
    ensureRoom(bytes);
}

void CStringColumn::push_back(std::string_view text) {
    // The text may lie inside our own arena, which ensureRoom may move.
    const bool inside = m_data != nullptr && text.data() >= m_data && text.data() < m_data + m_used;
    // An offset survives the move where a pointer would not.
    const std::size_t at = inside ? static_cast<std::size_t>(text.data() - m_data) : 0;
    ensureRoom(text.size());
    const char* from = inside ? m_data + at : text.data();
    if (!text.empty()) {
        std::memmove(m_data + m_used, from, text.size());
    }
    m_off.push_back(m_used);
    m_len.push_back(static_cast<std::uint32_t>(text.size()));
    m_used += text.size();
}

// No element exists until commitAppended, and m_used has not moved. Another append in between
// would write over the same bytes, and growth would leave the returned pointer stale.
char* CStringColumn::beginAppend(std::size_t maxBytes) {
    ensureRoom(maxBytes);
    return m_data + m_used;
}

void CStringColumn::commitAppended(std::size_t bytes) {
    m_off.push_back(m_used);
    m_len.push_back(static_cast<std::uint32_t>(bytes));
    m_used += bytes;
}

void CStringColumn::set(std::size_t i, std::string_view text) {
    if (text.size() <= m_len[i]) {
        // Fits where the old text was.
        std::memmove(m_data + m_off[i], text.data(), text.size());
        // Only the current length is kept: a 10-byte text replaced by 7 bytes adds 3 to the slack,
        // and a later 9-byte text goes to the end.
        m_garbage += m_len[i] - text.size();
        m_len[i] = static_cast<std::uint32_t>(text.size());
        return;
    }
    const bool inside = m_data != nullptr && text.data() >= m_data && text.data() < m_data + m_used;
    const std::size_t at = inside ? static_cast<std::size_t>(text.data() - m_data) : 0;
    ensureRoom(text.size());
    const char* from = inside ? m_data + at : text.data();
    std::memmove(m_data + m_used, from, text.size());
    m_garbage += m_len[i];
    m_off[i] = m_used;
    m_len[i] = static_cast<std::uint32_t>(text.size());
    m_used += text.size();
    compactIfWasteful();
}

void CStringColumn::erase(std::size_t i) {
    m_garbage += m_len[i];
    m_off.erase(m_off.begin() + static_cast<std::ptrdiff_t>(i));
    m_len.erase(m_len.begin() + static_cast<std::ptrdiff_t>(i));
    compactIfWasteful();
}

void CStringColumn::eraseSorted(const std::vector<std::size_t>& indices) {
    if (indices.empty()) {
        return;
    }
    // Elements before the first index stay put; later survivors slide down to out. With five
    // elements and indices 1 and 3, element 2 moves to 1, element 4 to 2, and the size becomes 3.
    // A repeated or descending index would never equal i again, so it and those after it would be
    // ignored.
    std::size_t out = indices.front();
    std::size_t next = 0;
    for (std::size_t i = indices.front(); i < m_len.size(); ++i) {
        if (next < indices.size() && indices[next] == i) {
            m_garbage += m_len[i];
            ++next;
            continue;
        }
        m_off[out] = m_off[i];
        m_len[out] = m_len[i];
        ++out;
    }
    m_off.resize(out);
    m_len.resize(out);
    compactIfWasteful();
}

void CStringColumn::clear() {
    std::free(m_data);
    m_data = nullptr;
    // With a null pointer and zero capacity, the next ensureRoom starts afresh, as realloc on null
    // acts like malloc.
    m_used = m_cap = m_garbage = 0;
    m_off.clear();
    m_off.shrink_to_fit();
    m_len.clear();
    m_len.shrink_to_fit();
}

void CStringColumn::compactIfWasteful() {
    // Reclaim the slack once it outweighs the live text.
    if (m_garbage < 4096 || m_garbage < m_used / 2) {
        return;
    }
    CStringColumn compact(*this);
    swap(compact);
}

std::size_t CStringColumn::memoryBytes() const {
    // Counts capacity rather than size, so reserved but unfilled slots and arena slack are
    // included.
    return m_cap + m_off.capacity() * sizeof(std::uint64_t) +
           m_len.capacity() * sizeof(std::uint32_t);
}

bool operator==(const CStringColumn& a, const CStringColumn& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Compares the texts themselves, so columns with different offsets, slack or capacity can
    // still be equal.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
