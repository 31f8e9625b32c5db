#include "io/CatalogLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "io/RegularFile.h"

namespace {

SFileStamp stampOf(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_ctim};
}

// Takes the flock on `fd`, trying again until `deadline`. 0, EWOULDBLOCK when
// another holder kept it, or the errno of a failure.
int lockBy(int fd, std::chrono::steady_clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return errno;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return EWOULDBLOCK;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

}  // namespace

SFileStamp SFileStamp::Of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? stampOf(st) : SFileStamp{};
}

SFileStamp SFileStamp::OfDescriptor(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? stampOf(st) : SFileStamp{};
}

std::chrono::milliseconds CCatalogLock::CommandWait() {
    if (const char* given = std::getenv("VELMORA_LOCK_WAIT"); given != nullptr && *given != '\0') {
        char* end = nullptr;
        const long seconds = std::strtol(given, &end, 10);
        if (*end == '\0' && seconds >= 0 && seconds <= 24L * 3600) {
            return std::chrono::seconds(seconds);
        }
    }
    return kCommandWait;
}

int CCatalogLock::Acquire(const std::string& path, std::chrono::milliseconds wait) {
    Release();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    int lateTries = 0;
    for (;;) {
        struct stat st {};
        int fd = CRegularFile::OpenForReading(path, st);
        bool folder = false;
        if (fd < 0 && errno == EAGAIN) {
            // Replaced while it was being opened (the writer before this one
            // renaming its new file into place): the name is looked at again.
            if (std::chrono::steady_clock::now() >= deadline && ++lateTries > 3) {
                return EWOULDBLOCK;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (fd < 0) {
            if (errno != ENOENT) {
                return errno;
            }
            // No catalog yet: whoever creates it holds its folder meanwhile.
            fd = ::open(CRegularFile::FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                return errno;
            }
            folder = true;
        }
        if (const int err = lockBy(fd, deadline); err != 0) {
            ::close(fd);
            return err;
        }
        // While this writer waited, the one before it may have replaced the
        // file, or created it: the lock then holds what the name no longer
        // names, and the name's new file is locked instead.
        struct stat now {};
        const bool exists = ::stat(path.c_str(), &now) == 0;
        const int lookErr = exists ? 0 : errno;
        if (folder ? lookErr == ENOENT
                   : exists && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            m_fd = fd;
            return 0;
        }
        ::close(fd);
        if (!exists && lookErr != ENOENT) {
            return lookErr;
        }
        // A name replaced again and again (a second writer that takes no
        // lock) is tried a few times more past the wait, not for ever.
        if (std::chrono::steady_clock::now() >= deadline && ++lateTries > 3) {
            return EWOULDBLOCK;
        }
    }
}

void CCatalogLock::Release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
