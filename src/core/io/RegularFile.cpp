/*
 * Opens and reads regular files through POSIX calls, and takes path text apart. OpenForReading
 * hands the caller a descriptor to close, which ReadAt can read at given offsets without moving
 * the file position. FolderOf and LexicalSteps look only at the text and do not ask the file
 * system, so links are not followed there.
 */
#include "io/RegularFile.h"

#include <vector>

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
    // O_NONBLOCK keeps open from waiting should a pipe have taken the file's place since the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &status) != 0) {
        // close may change errno, so the cause is kept across it.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(status.st_mode) || status.st_dev != named.st_dev ||
        status.st_ino != named.st_ino) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

ssize_t CRegularFile::ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // End of file: the count so far is returned, 0 when the offset is at or past the end.
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

std::string CRegularFile::FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string CRegularFile::LexicalSteps(std::string_view path) {
    std::vector<std::string_view> steps;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (step.empty() || step == ".") {
            continue;
        }
        if (step == "..") {
            // A ".." with nothing left to drop is ignored, so "../a" gives "/a".
            if (!steps.empty()) {
                steps.pop_back();
            }
            continue;
        }
        steps.push_back(step);
    }
    std::string whole;
    for (const std::string_view step : steps) {
        whole += '/';
        whole += step;
    }
    return whole;
}
