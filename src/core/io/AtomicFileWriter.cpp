#include "io/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Where the symbolic link `link` (whose lstat is `st`) points, as a path;
// nullopt when it cannot be read.
std::optional<std::string> linkTarget(const std::string& link, const struct stat& st) {
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) {
        return std::nullopt;
    }
    std::string target(buf.data(), static_cast<std::size_t>(n));
    if (target.front() != '/') {
        const auto slash = link.rfind('/');
        target = (slash == std::string::npos ? std::string() : link.substr(0, slash + 1)) + target;
    }
    return target;
}

// The file a chain of symbolic links ends at (the path itself when it is no link).
std::string resolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::optional<std::string> target = linkTarget(current, st);
        if (!target) {
            return current;
        }
        current = std::move(*target);
    }
    return current;
}

// The process's umask, read without changing it: setting it to read it back
// would race with any other thread creating a file meanwhile.
mode_t currentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) {
        return 022;
    }
    char line[256];
    mode_t mask = 022;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// 0 when the file at `target` may be replaced: nothing, a regular file, or a
// symbolic link (only ever replaced, never written through). A folder, a
// device, a named pipe or a socket is left in place: renaming over it would put
// a file where the system or another program expects something else (root
// saving to /dev/null would replace the device). Anything lstat cannot look at
// is left to the calls that follow, which report it themselves.
int replaceable(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        return 0;
    }
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// Gives the new file the old one's owner and group, as far as the system
// lets this process (root may give any; others may keep their own files' group
// when they belong to it). What cannot be kept stays this process's own, as
// an editor's save leaves it. Done before the mode is set: a change of owner
// clears the set-user and set-group bits.
void keepOwner(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid)) {
        return;
    }
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
}

}  // namespace

std::string CAtomicFileWriter::ResolveLinks(const std::string& path) {
    return resolveLinks(path);
}

std::optional<std::string> CAtomicFileWriter::OwnLinkTarget(const std::string& path) {
    const uid_t me = ::geteuid();
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            return std::nullopt;
        }
        if (st.st_uid != me) {
            return std::nullopt;
        }
        if (S_ISREG(st.st_mode)) {
            return current;
        }
        if (!S_ISLNK(st.st_mode)) {
            return std::nullopt;
        }
        std::optional<std::string> target = linkTarget(current, st);
        if (!target) {
            return std::nullopt;
        }
        current = std::move(*target);
    }
    return std::nullopt;
}

CAtomicFileWriter::CAtomicFileWriter(std::string target, bool followLink)
    : m_target(followLink ? resolveLinks(target) : std::move(target)) {}

CAtomicFileWriter::~CAtomicFileWriter() {
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temp.c_str());
    }
}

int CAtomicFileWriter::Open() {
    // Asked before anything is written, so that a large save does not fill
    // the disk for nothing.
    if (const int err = replaceable(m_target); err != 0) {
        return err;
    }
    const auto slash = m_target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    // mkstemp creates the file exclusively, so nothing planted at that name is used.
    std::string pattern = dir + "." + base + ".XXXXXX";
    if (base.size() > 200) {
        pattern = dir + ".velmora-save.XXXXXX";
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    m_fd = fd;
    m_temp.assign(name.data());
    return 0;
}

int CAtomicFileWriter::Commit(bool sync) {
    if (m_fd < 0) {
        return EBADF;
    }
    struct stat st {};
    const bool replacing = ::stat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const mode_t mode = m_bPrivate ? 0600 : replacing ? (st.st_mode & 07777)
                                                      : (0666 & ~currentUmask());
    if (replacing && !m_bPrivate) {
        keepOwner(m_fd, st);
    }
    int err = 0;
    if (::fchmod(m_fd, mode) != 0) {
        err = errno;
    }
    if (err == 0 && sync && ::fdatasync(m_fd) != 0) {
        err = errno;
    }
    if (::close(m_fd) != 0 && err == 0) {
        err = errno;
    }
    m_fd = -1;
    if (err == 0) {
        err = replaceable(m_target);  // something may have taken the name meanwhile
    }
    if (err == 0 && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(m_temp.c_str());
    }
    return err;
}

int CAtomicFileWriter::WriteWhole(const std::string& target, std::string_view bytes, bool sync) {
    CAtomicFileWriter writer(target);
    if (const int err = writer.Open(); err != 0) {
        return err;
    }
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        const ssize_t done = ::write(writer.fd(), p, n);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return writer.Commit(sync);
}
