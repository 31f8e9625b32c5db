#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

// Makes fresh memory present ahead of a writer, on a second thread. A large
// catalog is read into memory that the system must first clear page by page;
// done here, that clearing runs beside the reading instead of inside it. The
// memory is only asked to be present (madvise), never written, so a range
// that has gone away costs nothing but a failed call.
class CPageFeeder {
public:
    CPageFeeder();
    ~CPageFeeder();
    CPageFeeder(const CPageFeeder&) = delete;
    CPageFeeder& operator=(const CPageFeeder&) = delete;

    // Asks for [begin, end) to be made present, after the ranges asked before.
    void Request(char* begin, char* end);
    // Drops what has not been started and returns once no range is being
    // worked on: call it before memory that was asked for is unmapped or moved.
    void Quiesce();

    // Whether feeding pays on this machine: a second processor is needed.
    [[nodiscard]] static bool Worthwhile();

private:
    void run();

    struct SRange {
        char* begin;
        char* end;
    };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<SRange> m_ranges;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};
