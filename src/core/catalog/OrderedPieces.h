#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

// Output made in pieces on two threads and written in order: the calling
// thread makes pieces 0, 2, 4, ... and a second thread pieces 1, 3, 5, ...,
// each into a buffer of its own, and each writes its piece in its turn, so
// one thread makes its next piece while the other writes.
class COrderedPieces {
public:
    // `State` is a thread's buffer, made by makeState(); make(state, p) fills
    // it with piece p, write(state) writes it out and returns false to stop
    // (nothing after is then made or written). Returns false, having done
    // nothing, when no second thread can be had. An exception from either
    // thread stops both and is passed on.
    template <typename MakeState, typename Make, typename Write>
    static bool Run(std::size_t pieces, MakeState&& makeState, Make&& make, Write&& write) {
        COrderedPieces turns;
        std::exception_ptr failed;
        auto run = [&](std::size_t first) {
            auto state = makeState();
            for (std::size_t p = first; p < pieces; p += 2) {
                make(state, p);
                if (!turns.wait(p)) {
                    return;
                }
                if (!write(state)) {
                    turns.stop();
                    return;
                }
                turns.written(p);
            }
        };
        std::thread second;
        try {
            second = std::thread([&] {
                try {
                    run(1);
                } catch (...) {
                    failed = std::current_exception();
                    turns.stop();
                }
            });
        } catch (const std::system_error&) {
            return false;
        }
        try {
            run(0);
        } catch (...) {
            turns.stop();
            second.join();
            throw;
        }
        second.join();
        if (failed) {
            std::rethrow_exception(failed);
        }
        return true;
    }

private:
    // Waits until piece p is next to be written; false once stopped.
    bool wait(std::size_t p) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || m_next == p; });
        return !m_stopped;
    }
    void written(std::size_t p) {
        {
            std::lock_guard lock(m_mutex);
            m_next = p + 1;
        }
        m_changed.notify_all();
    }
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;
    bool m_stopped = false;
};
