#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <string>

// What a path names at a moment, as far as telling a rewritten or replaced
// file apart goes: the file's device and inode, its size and its change time
// to the nanosecond. Links are followed.
struct SFileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec changed {};

    // The stamp of what `path` names now; exists is false when there is nothing.
    [[nodiscard]] static SFileStamp Of(const std::string& path);
    // The stamp of an open file.
    [[nodiscard]] static SFileStamp OfDescriptor(int fd);

    [[nodiscard]] bool operator==(const SFileStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The advisory lock that every program replacing a catalog file takes first,
// so that writers of one catalog take turns: each reads the catalog after the
// writer before it has replaced it, and none saves over another's work.
//
// The lock is an flock on the catalog file itself (links followed). Saving
// replaces the file by a rename, so a writer that was waiting finds, once it
// has the lock, that the name now names another file: it lets go and locks
// that one instead. While no catalog file exists yet, the folder that is to
// hold it is locked instead, so two writers creating it take turns too.
// Nothing is created for the lock and nothing is left behind: the lock goes
// with the descriptor, whatever way the process ends.
class CCatalogLock {
public:
    // How long the command-line tool waits for a catalog that another writer
    // holds before it gives up. VELMORA_LOCK_WAIT (whole seconds) sets another.
    static constexpr std::chrono::seconds kCommandWait{60};
    [[nodiscard]] static std::chrono::milliseconds CommandWait();

    CCatalogLock() = default;
    ~CCatalogLock() { Release(); }
    CCatalogLock(const CCatalogLock&) = delete;
    CCatalogLock& operator=(const CCatalogLock&) = delete;

    // Takes the lock of the catalog at `path`, waiting up to `wait` while
    // another writer holds it. 0 when held; EWOULDBLOCK when another writer
    // still held it after `wait`; another errno when the catalog cannot be
    // looked at (its folder missing, no permission, no regular file, a file
    // system without locks), in which case reading or writing it will fail
    // and say why.
    [[nodiscard]] int Acquire(const std::string& path, std::chrono::milliseconds wait);
    // Lets go of the lock, if held.
    void Release();
    [[nodiscard]] bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
