#include "commands/DiskFileActions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with mode 0700 for the folders it makes.
bool makeFolders(const std::string& path) {
    if (path.empty() || isDirectory(path)) {
        return !path.empty();
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) {
        return false;
    }
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && isDirectory(path));
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) {
        return {};
    }
    std::string result = std::string(cwd) + "/" + path;
    std::free(cwd);
    return result;
}

// Every byte but the unreserved ones and "/" as %XX, as the trash spec asks.
std::string escaped(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The mount point above `path` (which exists): the last folder on the way up
// that is on the same device.
std::string topdirOf(const std::string& path, dev_t device) {
    std::string top = path;
    while (top != "/") {
        const std::string up = parentOf(top);
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) {
            break;
        }
        top = up;
    }
    return top;
}

// A trash folder for files on `device`, made when missing; empty when none
// can be had. `relativeTo` is set to the top folder whose trash it is (for
// the paths in .trashinfo), or emptied for the home trash.
std::string trashFor(dev_t device, const std::string& file, std::string& relativeTo) {
    relativeTo.clear();
    std::string home;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        home = std::string(data) + "/Trash";
    } else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        home = std::string(h) + "/.local/share/Trash";
    }
    if (!home.empty()) {
        // The home trash serves the file system it is on (checked on its
        // nearest existing folder, before anything is made).
        std::string probe = home;
        struct stat st {};
        while (::stat(probe.c_str(), &st) != 0 && probe != "/") {
            probe = parentOf(probe);
        }
        if (st.st_dev == device && makeFolders(home)) {
            return home;
        }
    }
    const std::string top = topdirOf(file, device);
    const std::string uid = std::to_string(::getuid());
    const std::string shared = (top == "/" ? std::string() : top) + "/.Trash";
    struct stat st {};
    // $topdir/.Trash: only a real folder with the sticky bit, never a link.
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const std::string mine = shared + "/" + uid;
        if (makeFolders(mine)) {
            relativeTo = top;
            return mine;
        }
    }
    const std::string own = (top == "/" ? std::string() : top) + "/.Trash-" + uid;
    if (::mkdir(own.c_str(), 0700) == 0 || (errno == EEXIST && isDirectory(own))) {
        relativeTo = top;
        return own;
    }
    return {};
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool CDiskFileActions::Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool CDiskFileActions::Delete(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool CDiskFileActions::MoveToTrash(const std::string& path) {
    return Trash(path, nullptr);
}

bool CDiskFileActions::Trash(const std::string& given, std::string* whereInTrash) {
    std::string path = absolute(given);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    struct stat st {};
    if (path.empty() || path == "/" || ::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    std::string relativeTo;
    const std::string trash = trashFor(st.st_dev, path, relativeTo);
    if (trash.empty() || !makeFolders(trash + "/files") || !makeFolders(trash + "/info")) {
        return false;
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string original =
        relativeTo.empty() || relativeTo == "/" ? path : path.substr(relativeTo.size() + 1);
    const std::string info =
        "[Trash Info]\nPath=" + escaped(original) + "\nDeletionDate=" + deletionDate() + "\n";
    // The .trashinfo is made first and exclusively: it claims the name.
    for (int n = 1; n < 10000; ++n) {
        const std::string inTrash = n == 1 ? name : name + "." + std::to_string(n);
        const std::string infoPath = trash + "/info/" + inTrash + ".trashinfo";
        const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        const bool written = writeAll(fd, info);
        if (::close(fd) != 0 || !written) {
            ::unlink(infoPath.c_str());
            return false;
        }
        const std::string target = trash + "/files/" + inTrash;
        struct stat taken {};
        if (::lstat(target.c_str(), &taken) == 0) {
            ::unlink(infoPath.c_str());
            continue;  // a file left without its .trashinfo holds this name
        }
        if (::rename(path.c_str(), target.c_str()) != 0) {
            ::unlink(infoPath.c_str());
            return false;
        }
        if (whereInTrash != nullptr) {
            *whereInTrash = target;
        }
        return true;
    }
    return false;
}
