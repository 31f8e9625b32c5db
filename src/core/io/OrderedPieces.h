#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Output made in pieces on two threads and written in order. Each thread
// takes the next piece to make and makes it into one of a few buffers; the
// thread that makes the piece whose turn it is to be written writes it, and
// every piece behind it that is made already. A thread never waits for the
// other to write unless all the buffers are taken, so pieces that take
// longer to make than others (a long column beside a short one) leave no
// thread idle.
class COrderedPieces {
public:
    // `State` is a buffer, made by makeState(); make(state, p) fills it with
    // piece p, write(state) writes it out and returns false to stop (nothing
    // after is then written, and no more is made). Returns false, having done
    // nothing, when no second thread can be had. An exception from either
    // thread stops both and is passed on.
    template <typename MakeState, typename Make, typename Write>
    static bool Run(std::size_t pieces, MakeState&& makeState, Make&& make, Write&& write) {
        std::vector<decltype(makeState())> states;
        states.reserve(kBuffers);
        for (std::size_t k = 0; k < kBuffers; ++k) {
            states.push_back(makeState());
        }
        COrderedPieces run;
        auto work = [&] {
            try {
                run.work(pieces, states, make, write);
            } catch (...) {
                run.fail(std::current_exception());
            }
        };
        std::thread second;
        try {
            second = std::thread(work);
        } catch (const std::system_error&) {
            return false;
        }
        work();
        second.join();
        if (run.m_failed) {
            std::rethrow_exception(run.m_failed);
        }
        return true;
    }

private:
    static constexpr std::size_t kBuffers = 4;

    template <typename States, typename Make, typename Write>
    void work(std::size_t pieces, States& states, Make& make, Write& write) {
        std::unique_lock lock(m_mutex);
        while (true) {
            // A buffer is free once the piece that had it is written.
            m_changed.wait(lock, [&] {
                return m_stopped || m_nextToMake >= pieces || m_nextToMake < m_nextToWrite + kBuffers;
            });
            if (m_stopped || m_nextToMake >= pieces) {
                return;
            }
            const std::size_t p = m_nextToMake++;
            lock.unlock();
            make(states[p % kBuffers], p);
            lock.lock();
            m_made[p % kBuffers] = true;
            if (m_writing) {
                continue;  // the writer takes it when its turn comes
            }
            m_writing = true;
            while (!m_stopped && m_nextToWrite < pieces && m_made[m_nextToWrite % kBuffers]) {
                const std::size_t w = m_nextToWrite;
                lock.unlock();
                bool written = false;
                try {
                    written = write(states[w % kBuffers]);
                } catch (...) {
                    lock.lock();
                    m_writing = false;
                    throw;
                }
                lock.lock();
                m_made[w % kBuffers] = false;
                ++m_nextToWrite;
                m_stopped = m_stopped || !written;
                m_changed.notify_all();
            }
            m_writing = false;
        }
    }

    void fail(std::exception_ptr e) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_failed) {
                m_failed = e;
            }
            m_stopped = true;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_nextToMake = 0;
    std::size_t m_nextToWrite = 0;
    std::array<bool, kBuffers> m_made{};
    bool m_writing = false;  // a thread is writing: the other leaves it to it
    bool m_stopped = false;
    std::exception_ptr m_failed;
};
