/*
 * Runs one background thread that takes queued address ranges in order, in steps of at most kStep,
 * and asks the kernel to fault them in with madvise. Request queues a range and wakes the thread;
 * Quiesce empties the queue and waits out the step in progress. The queue and both flags are
 * guarded by m_mutex, which the thread lets go while madvise runs.
 */
#include "io/PageFeeder.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {
constexpr std::size_t kStep = std::size_t{2} << 20;  // one large page per call
}

CPageFeeder::CPageFeeder() : m_thread([this] { run(); }) {}

CPageFeeder::~CPageFeeder() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_ranges.clear();
    }
    m_wake.notify_one();
    m_thread.join();
}

bool CPageFeeder::Worthwhile() {
    return std::thread::hardware_concurrency() > 1;
}

void CPageFeeder::Request(char* begin, char* end) {
    if (begin >= end) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_ranges.push_back({begin, end});
    }
    m_wake.notify_one();
}

void CPageFeeder::Quiesce() {
    std::unique_lock lock(m_mutex);
    m_ranges.clear();
    m_idle.wait(lock, [this] { return !m_busy; });
}

void CPageFeeder::run() {
    std::unique_lock lock(m_mutex);
    bool supported = true;
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_ranges.empty(); });
        if (m_stop) {
            return;
        }
        SRange& front = m_ranges.front();
        char* const begin = front.begin;
        char* const end = std::min(front.end, begin + kStep);
        // The step is cut off the queue before the lock is dropped, so Quiesce can clear the rest
        // meanwhile. A 5 MiB range goes as 2, 2 and 1 MiB.
        front.begin = end;
        if (front.begin >= front.end) {
            m_ranges.erase(m_ranges.begin());
        }
        if (!supported) {
            continue;  // an old kernel: requests are dropped
        }
        m_busy = true;
        lock.unlock();
        // Whole pages only: the call wants a page-aligned start.
        const auto page = static_cast<std::uintptr_t>(4096);
        // Rounds down to the page: 0x12345 becomes 0x12000, and the length grows to match.
        const auto from = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
        const int rc = ::madvise(reinterpret_cast<void*>(from),
                                 reinterpret_cast<std::uintptr_t>(end) - from, MADV_POPULATE_WRITE);
        if (rc != 0 && errno == EINVAL) {
            supported = false;
        }
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
}
