#include "commands/DiskFileActions.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// A folder, or a link to one.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with mode 0700 for the folders it makes (the folders above a home
// trash, which may well be links of the user's own).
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

// A folder opened for use as a dirfd (O_PATH), closed when it goes.
class CFolder {
public:
    CFolder() = default;
    explicit CFolder(int fd) : m_fd(fd) {}
    ~CFolder() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFolder(CFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    CFolder& operator=(CFolder&& other) noexcept {
        if (this != &other) {
            CFolder gone(std::exchange(m_fd, std::exchange(other.m_fd, -1)));
        }
        return *this;
    }
    CFolder(const CFolder&) = delete;
    CFolder& operator=(const CFolder&) = delete;

    [[nodiscard]] int fd() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Folder `name` in `at` (or the path `name` with AT_FDCWD), made with mode
// 0700 when missing, opened only when it is a folder of the user's own on
// `device`. A link is never followed, except with `ownLinks` one that is
// itself the user's (someone else's link could lead the trash anywhere).
CFolder ownFolder(int at, const std::string& name, dev_t device, bool ownLinks) {
    if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && (!ownLinks || st.st_uid != ::geteuid())) {
        return {};
    }
    CFolder folder(
        ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW)));
    if (!folder || ::fstat(folder.fd(), &st) != 0 || st.st_uid != ::geteuid() ||
        st.st_dev != device) {
        return {};
    }
    return folder;
}

// A trash's two folders, open, and where it is.
struct STrash {
    CFolder files;
    CFolder info;
    std::string path;
    std::string top;  // the top folder whose trash it is; empty for the home trash
};

// The trash `name` in `at` with its "files" and "info", each made when
// missing; false unless all three are the user's own (see ownFolder).
bool openTrash(int at, const std::string& name, dev_t device, bool ownLinks, STrash& trash) {
    const CFolder root = ownFolder(at, name, device, ownLinks);
    if (!root) {
        return false;
    }
    trash.files = ownFolder(root.fd(), "files", device, ownLinks);
    trash.info = ownFolder(root.fd(), "info", device, ownLinks);
    return trash.files && trash.info;
}

// The mount point above the canonical folder `folder` on `device`: the last
// folder on the way up that is on the same device.
std::string topdirOf(const std::string& folder, dev_t device) {
    std::string top = folder;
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

// The trash for a file in the canonical folder `folder` on `device`, after the
// freedesktop.org trash: the home trash when it is on that device, or else
// $topdir/.Trash/$uid (under a sticky .Trash that is no link), or else
// $topdir/.Trash-$uid. Only folders of the user's own are used. False when none
// can be had; a file on the home trash's file system goes there or nowhere.
bool trashFor(dev_t device, const std::string& folder, STrash& trash) {
    std::string home;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        home = std::string(data) + "/Trash";
    } else if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        home = std::string(h) + "/.local/share/Trash";
    }
    if (!home.empty()) {
        // The home trash serves the file system it is on (checked on its
        // nearest existing folder, before anything is made; where someone
        // else's link stands in its place, on the folder that holds it).
        std::string probe = home;
        struct stat st {};
        if (::lstat(home.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != ::geteuid()) {
            probe = parentOf(home);
        }
        while (::stat(probe.c_str(), &st) != 0 && probe != "/") {
            probe = parentOf(probe);
        }
        if (st.st_dev == device) {
            trash.path = home;
            return makeFolders(parentOf(home)) &&
                   openTrash(AT_FDCWD, home, device, /*ownLinks=*/true, trash);
        }
    }
    trash.top = topdirOf(folder, device);
    const CFolder top(::open(trash.top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top) {
        return false;
    }
    const std::string in = trash.top == "/" ? std::string() : trash.top;
    const std::string uid = std::to_string(::geteuid());
    const CFolder shared(
        ::openat(top.fd(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (shared && ::fstat(shared.fd(), &st) == 0 && (st.st_mode & S_ISVTX) != 0 &&
        st.st_dev == device && openTrash(shared.fd(), uid, device, false, trash)) {
        trash.path = in + "/.Trash/" + uid;
        return true;
    }
    trash.path = in + "/.Trash-" + uid;
    return openTrash(top.fd(), ".Trash-" + uid, device, false, trash);
}

// The name a file called `name` gets in the trash at the `n`th try (from 1):
// the name itself, then "name.2", "name.3"... When that is longer than
// `limit` bytes, the name is cut and ".n" and its extension are put after the
// cut ("long….1.txt"); the cut never splits a UTF-8 character. Empty when
// even that cannot fit.
std::string nameInTrash(const std::string& name, int n, std::size_t limit) {
    std::string plain = n == 1 ? name : name + "." + std::to_string(n);
    if (plain.size() <= limit) {
        return plain;
    }
    constexpr std::size_t kLongestExtension = 32;  // with its dot
    std::size_t stem = name.size();
    if (const std::size_t dot = name.find_last_of('.');
        dot != std::string::npos && dot > 0 && name.size() - dot <= kLongestExtension) {
        stem = dot;
    }
    std::string tail = ".";
    tail.append(std::to_string(n)).append(name, stem);
    if (tail.size() >= limit) {
        return {};
    }
    std::size_t cut = std::min(stem, limit - tail.size());
    // Back to the start of a character: at most three continuation bytes.
    for (int i = 0;
         i < 3 && cut > 0 && cut < stem && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80;
         ++i) {
        --cut;
    }
    return name.substr(0, cut) + tail;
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

// Moves `from` to `name` in the folder `at` unless that name is taken (errno
// EEXIST then). File systems that cannot refuse atomically (some network and
// FUSE ones answer EINVAL) get a look first, which leaves a moment between the
// look and the move.
bool renameNoReplace(const std::string& from, int at, const std::string& name) {
    if (::renameat2(AT_FDCWD, from.c_str(), at, name.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    struct stat taken {};
    if (::fstatat(at, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(AT_FDCWD, from.c_str(), at, name.c_str()) == 0;
}

// Where a file to trash really is: its path as given (made absolute, trailing
// slashes dropped), its name, its folder with every link resolved, that
// folder's device, and the real path. The trash is chosen for that folder's
// file system, never for the path the file was reached by. Nothing for the
// root, "." or "..", and for a file or folder that cannot be looked at.
struct SRealPlace {
    std::string path;
    std::string name;
    std::string folder;
    std::string real;
    dev_t device = 0;
};

std::optional<SRealPlace> realPlace(const std::string& given) {
    SRealPlace place;
    place.path = absolute(given);
    while (place.path.size() > 1 && place.path.back() == '/') {
        place.path.pop_back();
    }
    if (place.path.empty() || place.path == "/") {
        return std::nullopt;
    }
    place.name = place.path.substr(place.path.find_last_of('/') + 1);
    if (place.name == "." || place.name == "..") {
        return std::nullopt;
    }
    char* resolved = ::realpath(parentOf(place.path).c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    place.folder = resolved;
    std::free(resolved);
    place.real = (place.folder == "/" ? std::string() : place.folder) + "/" + place.name;
    struct stat st {};
    struct stat folderSt {};
    if (::lstat(place.real.c_str(), &st) != 0 || ::stat(place.folder.c_str(), &folderSt) != 0) {
        return std::nullopt;
    }
    place.device = folderSt.st_dev;
    return place;
}

constexpr std::string_view kInfoSuffix = ".trashinfo";

// The longest name a file may have in the trash: the name in "files" and that
// name with ".trashinfo" in "info" must both fit the file system's limit on a
// name (255 bytes on most).
std::size_t trashNameLimit(const STrash& trash) {
    long nameMax = ::fpathconf(trash.info.fd(), _PC_NAME_MAX);
    if (nameMax <= 0) {
        nameMax = NAME_MAX;
    }
    const long filesMax = ::fpathconf(trash.files.fd(), _PC_NAME_MAX);
    return static_cast<std::size_t>(std::min(nameMax - static_cast<long>(kInfoSuffix.size()),
                                             filesMax > 0 ? filesMax : nameMax));
}

enum class EMove { Moved, NameTaken, Failed };

// Moves the file at `real` into the trash as `inTrash`, with `info` as its
// .trashinfo. The .trashinfo is made first and exclusively: it claims the
// name. A file left without its .trashinfo, or one another program moves
// there at this moment, holds the name too: the move never replaces it.
EMove moveIntoTrash(const std::string& real, const STrash& trash, const std::string& inTrash,
                    const std::string& info) {
    const std::string infoName = inTrash + std::string(kInfoSuffix);
    const int fd = ::openat(trash.info.fd(), infoName.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno == EEXIST ? EMove::NameTaken : EMove::Failed;
    }
    const bool written = writeAll(fd, info);
    if (::close(fd) != 0 || !written) {
        ::unlinkat(trash.info.fd(), infoName.c_str(), 0);
        return EMove::Failed;
    }
    if (!renameNoReplace(real, trash.files.fd(), inTrash)) {
        const int error = errno;
        ::unlinkat(trash.info.fd(), infoName.c_str(), 0);
        return error == EEXIST ? EMove::NameTaken : EMove::Failed;
    }
    return EMove::Moved;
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
    const std::optional<SRealPlace> place = realPlace(given);
    STrash trash;
    if (!place || !trashFor(place->device, place->folder, trash)) {
        return false;
    }
    // The home trash records the path as given; a top folder's trash the
    // real path below its top folder.
    std::string original = place->path;
    if (!trash.top.empty()) {
        original = trash.top == "/" ? place->real : place->real.substr(trash.top.size() + 1);
    }
    const std::string info =
        "[Trash Info]\nPath=" + escaped(original) + "\nDeletionDate=" + deletionDate() + "\n";
    const std::size_t limit = trashNameLimit(trash);
    for (int n = 1; n < 10000; ++n) {
        const std::string inTrash = nameInTrash(place->name, n, limit);
        if (inTrash.empty()) {
            return false;
        }
        switch (moveIntoTrash(place->real, trash, inTrash, info)) {
            case EMove::Moved:
                if (whereInTrash != nullptr) {
                    *whereInTrash = trash.path + "/files/" + inTrash;
                }
                return true;
            case EMove::NameTaken:
                continue;
            case EMove::Failed:
                return false;
        }
    }
    return false;
}
