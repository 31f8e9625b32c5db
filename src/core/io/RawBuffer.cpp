/*
 * Gets memory from malloc below 2 MiB and from mmap in whole 2 MiB units from there on, for a
 * growable buffer and for a pair of allocation functions. CRawBuffer remembers in m_mapped which
 * kind it holds, and a mapped block keeps a capacity of at least 2 MiB through grow and shrink.
 * LargePages keeps no such record, so Free works out the kind from the size again.
 */
#include "io/RawBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

CRawBuffer::~CRawBuffer() {
    release();
}

void CRawBuffer::release() {
    if (m_mapped) {
        ::munmap(m_data, m_cap);
    } else {
        std::free(m_data);
    }
    m_data = nullptr;
    m_cap = 0;
    m_mapped = false;
}

void CRawBuffer::swap(CRawBuffer& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_cap, other.m_cap);
    std::swap(m_mapped, other.m_mapped);
}

void CRawBuffer::grow(std::size_t bytes, std::size_t used) {
    if (bytes <= m_cap) {
        return;
    }
    // A request this small that still exceeds the capacity means the block is not mapped, so
    // realloc is right for it. If that fails, the old block is still held.
    if (bytes < kHugePage) {
        void* p = std::realloc(m_data, bytes);
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        m_data = static_cast<char*>(p);
        m_cap = bytes;
        return;
    }
    const std::size_t cap = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p;
    if (m_mapped) {
        // mremap carries the whole old mapping over by moving its pages, so `used` matters only
        // when leaving malloc.
        p = ::mremap(m_data, m_cap, cap, MREMAP_MAYMOVE);
    } else {
        p = ::mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED && used > 0) {
            std::memcpy(p, m_data, used);
        }
    }
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    ::madvise(p, cap, MADV_HUGEPAGE);
    if (!m_mapped) {
        std::free(m_data);
    }
    m_data = static_cast<char*>(p);
    m_cap = cap;
    m_mapped = true;
}

bool CRawBuffer::reserveAddressSpace(std::size_t bytes) {
    if (m_data != nullptr || bytes < kHugePage) {
        return false;
    }
    const std::size_t cap = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Address space only: pages are given as they are first written.
    void* p = ::mmap(nullptr, cap, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    ::madvise(p, cap, MADV_HUGEPAGE);
    m_data = static_cast<char*>(p);
    m_cap = cap;
    m_mapped = true;
    return true;
}

void CRawBuffer::shrink(std::size_t used) {
    if (!m_mapped) {
        return;
    }
    // At least one large page stays, even when `used` is 0. With 3 MiB used of 10, 4 are kept.
    const std::size_t cap = std::max(kHugePage, (used + kHugePage - 1) / kHugePage * kHugePage);
    if (cap >= m_cap) {
        return;
    }
    ::munmap(m_data + cap, m_cap - cap);
    m_cap = cap;
}

void* LargePages::Allocate(std::size_t bytes) {
    if (bytes < kHugePage) {
        // malloc(0) may return null, which would look like a failure.
        void* p = std::malloc(bytes == 0 ? 1 : bytes);
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        return p;
    }
    const std::size_t cap = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = ::mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    ::madvise(p, cap, MADV_HUGEPAGE);
    return p;
}

// `bytes` must be the size given to Allocate: it picks free or munmap and leads to the same
// rounded length.
void LargePages::Free(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) {
        return;
    }
    if (bytes < kHugePage) {
        std::free(p);
        return;
    }
    ::munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}
