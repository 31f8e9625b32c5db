/*
 * Opens a path for reading only if it is a regular file, checked by name before the open and by
 * descriptor after it.
 */
#include "catalog/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int CRegularFile::OpenForReading(const std::string& path, struct stat& status) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return -1;
    }
    if (!S_ISREG(named.st_mode)) {
        errno = S_ISDIR(named.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO has taken the name since the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &status) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // A differing device or inode means the name changed files in between.
    if (!S_ISREG(status.st_mode) || status.st_dev != named.st_dev ||
        status.st_ino != named.st_ino) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}
