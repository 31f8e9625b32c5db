#pragma once

#include <cstddef>

// A growable block of raw memory. Small blocks come from malloc; large ones are
// mapped directly, asked for transparent huge pages and grown with mremap, so
// growing never copies and a million-record catalog takes few page faults.
class CRawBuffer {
public:
    CRawBuffer() = default;
    ~CRawBuffer();
    CRawBuffer(const CRawBuffer&) = delete;
    CRawBuffer& operator=(const CRawBuffer&) = delete;
    CRawBuffer(CRawBuffer&& other) noexcept { swap(other); }
    CRawBuffer& operator=(CRawBuffer&& other) noexcept {
        swap(other);
        return *this;
    }

    [[nodiscard]] char* data() const { return m_data; }
    [[nodiscard]] std::size_t capacity() const { return m_cap; }

    // Makes the capacity at least `bytes`, keeping the first `used` bytes.
    // Throws std::bad_alloc when the memory cannot be had.
    void grow(std::size_t bytes, std::size_t used);
    void release();
    // Makes the capacity at least `bytes` of address space when the buffer is
    // empty and that is large; false (nothing changed) when it is not done.
    bool reserveAddressSpace(std::size_t bytes);
    // Gives back the capacity beyond `used` (rounded to whole large pages).
    void shrink(std::size_t used);
    void swap(CRawBuffer& other) noexcept;

private:
    char* m_data = nullptr;
    std::size_t m_cap = 0;
    bool m_mapped = false;
};
