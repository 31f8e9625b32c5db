#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One text column of a catalog table: every element's bytes live in one growing
// arena and each element is an (offset, length) pair into it. A catalog of a
// million records therefore costs a handful of allocations per column instead of
// one per text, which is what keeps loading fast and memory near the file size.
//
// Views returned by operator[] stay valid until the column is next changed.
class CStringColumn {
public:
    CStringColumn() = default;
    CStringColumn(const CStringColumn& other);
    CStringColumn(CStringColumn&& other) noexcept;
    CStringColumn& operator=(const CStringColumn& other);
    CStringColumn& operator=(CStringColumn&& other) noexcept;
    ~CStringColumn();

    [[nodiscard]] std::size_t size() const { return m_len.size(); }
    [[nodiscard]] bool empty() const { return m_len.empty(); }

    [[nodiscard]] std::string_view operator[](std::size_t i) const {
        return {m_data + m_off[i], m_len[i]};
    }
    [[nodiscard]] std::string str(std::size_t i) const { return std::string((*this)[i]); }

    // The text may point into this column itself.
    void push_back(std::string_view text);
    void set(std::size_t i, std::string_view text);
    // Removes element i; the later elements move down by one.
    void erase(std::size_t i);
    // Removes the elements at the given indices (ascending, without repeats) in one pass.
    void eraseSorted(const std::vector<std::size_t>& indices);
    void clear();
    // Makes room for n more elements holding about `bytes` more bytes of text.
    void reserve(std::size_t n, std::size_t bytes);
    void swap(CStringColumn& other) noexcept;

    // Appends a text whose bytes the caller writes into the returned buffer, which
    // holds `maxBytes`; the caller then calls commitAppended() with the length used.
    // Lets the file reader convert straight into the column.
    char* beginAppend(std::size_t maxBytes);
    void commitAppended(std::size_t bytes);

    // Bytes of text held (without the slack left behind by set and erase).
    [[nodiscard]] std::size_t textBytes() const { return m_used - m_garbage; }
    // Bytes of memory owned by the column.
    [[nodiscard]] std::size_t memoryBytes() const;

    friend bool operator==(const CStringColumn& a, const CStringColumn& b);

private:
    void ensureRoom(std::size_t bytes);
    void compactIfWasteful();

    char* m_data = nullptr;
    std::size_t m_used = 0;
    std::size_t m_cap = 0;
    std::size_t m_garbage = 0;
    std::vector<std::uint64_t> m_off;
    std::vector<std::uint32_t> m_len;
};
