#pragma once

#include <cstddef>
#include <new>
#include <vector>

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

// An allocator for the vectors of a large catalog: blocks of 2 MiB or more are
// mapped directly and asked for transparent huge pages, as CRawBuffer's are, so
// that a million records' worth is made present in a few page faults instead
// of a thousand; smaller ones come from malloc.
namespace LargePages {
// Throws std::bad_alloc when the memory cannot be had.
void* Allocate(std::size_t bytes);
void Free(void* p, std::size_t bytes) noexcept;
}  // namespace LargePages

template <typename T>
struct CLargePageAllocator {
    using value_type = T;
    CLargePageAllocator() = default;
    template <typename U>
    CLargePageAllocator(const CLargePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(LargePages::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { LargePages::Free(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const CLargePageAllocator<U>&) const noexcept {
        return true;
    }
};

// A vector whose storage is asked for large pages when it is large.
template <typename T>
using LargePageVector = std::vector<T, CLargePageAllocator<T>>;

// An array of n elements, not initialised, on large pages when it is large.
template <typename T>
class CLargePageArray {
public:
    explicit CLargePageArray(std::size_t n)
        : m_data(static_cast<T*>(LargePages::Allocate(n * sizeof(T)))), m_bytes(n * sizeof(T)) {}
    ~CLargePageArray() { LargePages::Free(m_data, m_bytes); }
    CLargePageArray(const CLargePageArray&) = delete;
    CLargePageArray& operator=(const CLargePageArray&) = delete;
    [[nodiscard]] T* get() const { return m_data; }
    T& operator[](std::size_t i) const { return m_data[i]; }

private:
    T* m_data;
    std::size_t m_bytes;
};
