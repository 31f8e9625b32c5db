#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <algorithm>
#include <vector>

#include "io/RawBuffer.h"

// One text column of a catalog table: every element's bytes live in one growing
// arena and each element is an (offset, length) pair into it. A catalog of a
// million records therefore costs a handful of allocations per column instead of
// one per text, which is what keeps loading fast and memory near the file size:
// each element costs its bytes and one 8-byte index entry.
//
// Views returned by operator[] stay valid until the column is next changed.
class CStringColumn {
public:
    CStringColumn() = default;
    CStringColumn(const CStringColumn& other);
    CStringColumn(CStringColumn&& other) noexcept { swap(other); }
    CStringColumn& operator=(const CStringColumn& other);
    CStringColumn& operator=(CStringColumn&& other) noexcept;
    ~CStringColumn() = default;

    [[nodiscard]] std::size_t size() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }

    [[nodiscard]] std::string_view operator[](std::size_t i) const {
        const std::uint64_t entry = index()[i];
        std::size_t offset = (entry & ~kFileBytesFlag) >> kLengthBits;
        std::size_t length = entry & kLongLength;
        if (length == kLongLength) [[unlikely]] {
            std::memcpy(&length, m_text.data() + offset, sizeof length);
            offset += sizeof length;
        }
        return {m_text.data() + offset, length};
    }
    // Asks the cache for element i's first bytes, for a loop that will read
    // it soon: a column reordered in place has its texts out of order.
    void prefetch(std::size_t i) const {
        __builtin_prefetch(m_text.data() + ((index()[i] & ~kFileBytesFlag) >> kLengthBits));
    }
    [[nodiscard]] std::string str(std::size_t i) const { return std::string((*this)[i]); }

    // The text may point into this column itself.
    void push_back(std::string_view text);
    // Appends element i of another column (or of this one), with its file bytes.
    void push_from(const CStringColumn& from, std::size_t i);
    // The same for elements [records, records + n) of another column, in that
    // order: each element's stored bytes are copied whole, and the elements
    // ahead are fetched into the cache while earlier ones are copied.
    void push_from(const CStringColumn& from, const std::size_t* records, std::size_t n);

    // Reordering without moving any text, in two steps. First this column is
    // made elements [records, records + n) of `from`, in that order, as index
    // entries that still point into `from`'s arena: `from` is only read, and
    // may be read by others meanwhile; this column must not be read yet.
    // Then adoptArena takes that arena over from `from`, which is left empty,
    // and this column is whole. `records` must name every element of `from`
    // once.
    void gatherEntries(const CStringColumn& from, const std::size_t* records, std::size_t n);
    void adoptArena(CStringColumn& from);

    // The bytes element i had in the catalog file it was read from (length
    // prefix included), kept only where writing its text would give other
    // bytes; empty otherwise. Changing the element drops them.
    [[nodiscard]] std::string_view fileBytes(std::size_t i) const;
    [[nodiscard]] bool hasFileBytes(std::size_t i) const {
        return (index()[i] & kFileBytesFlag) != 0;
    }
    void set(std::size_t i, std::string_view text);
    // Removes element i; the later elements move down by one.
    void erase(std::size_t i);
    // Removes the elements at the given indices (ascending, without repeats) in one pass.
    void eraseSorted(const std::vector<std::size_t>& indices);
    void clear();
    // Empties the column and keeps its memory, for filling it again.
    void clearKeepingMemory() { m_used = m_garbage = m_count = 0; }
    // Makes room for n more elements holding about `bytes` more bytes of text.
    void reserve(std::size_t n, std::size_t bytes);
    void swap(CStringColumn& other) noexcept;

    // Appends a text whose bytes the caller writes into the returned buffer, which
    // holds `maxBytes`; the caller then calls commitAppended() with the length used.
    // Lets the file reader convert straight into the column.
    char* beginAppend(std::size_t maxBytes) {
        if (maxBytes < kLongLength && (m_count + 1) * sizeof(std::uint64_t) <= m_index.capacity() &&
            m_text.capacity() - m_used >= maxBytes) [[likely]] {
            m_appendShift = 0;
            return m_text.data() + m_used;
        }
        return beginAppendSlow(maxBytes);
    }
    void commitAppended(std::size_t bytes) {
        if (m_appendShift == 0 && bytes < kLongLength) [[likely]] {
            index()[m_count++] = static_cast<std::uint64_t>(m_used) << kLengthBits | bytes;
            m_used += bytes;
            return;
        }
        commitAppendedSlow(bytes);
    }
    // The same, keeping the element's file bytes too (see fileBytes); the room
    // asked of beginAppend must hold them as well, plus four bytes.
    void commitAppended(std::size_t bytes, std::string_view fileBytes);
    // Sizes the column for n more elements whose texts take at most `maxBytes`:
    // the room is address space only, and memory is used as the texts arrive.
    // Call shrinkToFit() when they are in.
    void reserveForLoading(std::size_t n, std::size_t maxBytes);
    void shrinkToFit();
    // Memory the column has room in but has not written yet: the rest of its
    // index, and up to `ahead` bytes of its arena. For making it present early.
    [[nodiscard]] std::pair<char*, char*> unwrittenIndex() const {
        return {m_index.data() + m_count * sizeof(std::uint64_t),
                m_index.data() + m_index.capacity()};
    }
    [[nodiscard]] std::pair<char*, char*> unwrittenText(std::size_t ahead) const {
        return {m_text.data() + m_used,
                m_text.data() + std::min(m_text.capacity(), m_used + ahead)};
    }

    // Bytes of text held (without the slack left behind by set and erase).
    [[nodiscard]] std::size_t textBytes() const { return m_used - m_garbage; }
    // Bytes of memory owned by the column.
    [[nodiscard]] std::size_t memoryBytes() const { return m_text.capacity() + m_index.capacity(); }

    friend bool operator==(const CStringColumn& a, const CStringColumn& b);

private:
    // An index entry: the text's offset in the arena above, its length below.
    // Texts of kLongLength bytes or more keep their length as 8 bytes in the
    // arena, in front of the text.
    static constexpr int kLengthBits = 24;
    static constexpr std::uint64_t kLongLength = (std::uint64_t{1} << kLengthBits) - 1;
    // Set in an entry whose text is followed in the arena by its file bytes: a
    // 4-byte count, then the bytes.
    static constexpr std::uint64_t kFileBytesFlag = std::uint64_t{1} << 63;

    [[nodiscard]] const std::uint64_t* index() const {
        return reinterpret_cast<const std::uint64_t*>(m_index.data());
    }
    [[nodiscard]] std::uint64_t* index() {
        return reinterpret_cast<std::uint64_t*>(m_index.data());
    }
    // Copies a text (and its file bytes, when there are any) to the end of the
    // arena; returns its index entry.
    std::uint64_t appendText(std::string_view text, std::string_view fileBytes = {});
    void ensureText(std::size_t bytes);
    char* beginAppendSlow(std::size_t maxBytes);
    void commitAppendedSlow(std::size_t bytes);
    void ensureIndex(std::size_t count);
    [[nodiscard]] std::size_t storedBytes(std::size_t i) const;
    void compactIfWasteful();

    CRawBuffer m_text;  // the arena
    std::size_t m_used = 0;
    std::size_t m_garbage = 0;
    CRawBuffer m_index;  // m_count entries
    std::size_t m_count = 0;
    std::size_t m_appendShift = 0;  // between beginAppend and commitAppended
};
