#include "catalog/RecordCapture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "catalog/FileInfo.h"
#include "catalog/VelmoraDoc.h"

namespace {

constexpr const char* kWordArchive = "アーカイブ";
constexpr const char* kWordCompressed = "圧縮";
constexpr const char* kWordHidden = "隠し";
constexpr const char* kWordNormal = "ノーマル";
constexpr const char* kWordReadOnly = "読み込み専用";
constexpr const char* kWordSystem = "システム";
constexpr const char* kSeparator = "／";

bool attributeSet(const struct statx& sx, std::uint64_t attribute) {
    return (sx.stx_attributes_mask & attribute) != 0 && (sx.stx_attributes & attribute) != 0;
}

std::string attributeText(const struct statx& sx, std::string_view name) {
    std::vector<const char*> words;
    if (!attributeSet(sx, STATX_ATTR_NODUMP)) {
        words.push_back(kWordArchive);
    }
    if (attributeSet(sx, STATX_ATTR_COMPRESSED)) {
        words.push_back(kWordCompressed);
    }
    if (!name.empty() && name.front() == '.') {
        words.push_back(kWordHidden);
    }
    const bool readOnly = (sx.stx_mode & S_IWUSR) == 0 || attributeSet(sx, STATX_ATTR_IMMUTABLE);
    const mode_t type = sx.stx_mode & S_IFMT;
    const bool system = type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK;
    if (words.empty() && !readOnly && !system) {
        return kWordNormal;
    }
    if (readOnly) {
        words.push_back(kWordReadOnly);
    }
    if (system) {
        words.push_back(kWordSystem);
    }
    std::string text;
    for (const char* word : words) {
        if (!text.empty()) {
            text += kSeparator;
        }
        text += word;
    }
    return text;
}

}  // namespace

void CRecordCapture::InsertDigitGrouping(std::string& text) {
    for (std::size_t n = text.size(); n > 3;) {
        n -= 3;
        text.insert(n, 1, ',');
    }
}

std::string CRecordCapture::FormatLocalTime(std::time_t seconds) {
    struct tm local {};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

bool CRecordCapture::CaptureFileRecord(std::string path, bool checkExists, CFileInfo& pending) {
    // A path that does not exist is refused whether or not the caller asked for
    // the test: the record would describe nothing.
    (void)checkExists;
    struct statx sx {};
    if (path.empty() ||
        ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        return false;
    }
    const bool folder = S_ISDIR(sx.stx_mode);

    std::uint64_t size = sx.stx_size;
    if (folder) {
        m_nFolderSize = 0;
        if (m_pProgress != nullptr) {
            m_pProgress->folderFiles.store(0, std::memory_order_relaxed);
            m_pProgress->SetFolder(path);
        }
        AccumulateFolderSize(path);
        if (m_pProgress != nullptr) {
            m_pProgress->SetFolder({});
        }
        size = m_nFolderSize;
    }
    std::string sizeText = std::to_string(size);
    InsertDigitGrouping(sizeText);

    std::string attr =
        folder ? std::string(CRecordCapture::kWordFolder) : attributeText(sx, CVelmoraDoc::GetPathFileName(path));
    std::string created, accessed, written;
    if (!folder) {
        // Some file systems answer a birth time of 0 where they keep none.
        if ((sx.stx_mask & STATX_BTIME) &&
            (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0)) {
            created = FormatLocalTime(static_cast<std::time_t>(sx.stx_btime.tv_sec));
        }
        accessed = FormatLocalTime(static_cast<std::time_t>(sx.stx_atime.tv_sec));
        written = FormatLocalTime(static_cast<std::time_t>(sx.stx_mtime.tv_sec));
    }
    pending.m_aSize.push_back(sizeText);
    pending.m_aAttr.push_back(attr);
    pending.m_aCreated.push_back(created);
    pending.m_aAccessed.push_back(accessed);
    pending.m_aWritten.push_back(written);
    return true;
}

bool CRecordCapture::CapturePath(const std::string& given, CFileInfo& pending) {
    // "file:///home/u/photos/" names the folder "photos".
    std::string_view path = given;
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (!CaptureFileRecord(std::string(path), false, pending)) {
        return false;
    }
    pending.m_aName.push_back(CVelmoraDoc::GetPathFileName(path));
    pending.m_aPath.push_back(path);
    pending.m_aExt.push_back(CVelmoraDoc::GetPathExtension(path));
    pending.m_aChecked.push_back(0);
    return true;
}

namespace {

// An open folder whose subfolders are still to be read: they are opened
// relative to it, so no path string is built and no path length limits the
// depth. Closed when the last of them has been opened.
struct SOpenFolder {
    int fd;
    explicit SOpenFolder(int descriptor) : fd(descriptor) {}
    SOpenFolder(const SOpenFolder&) = delete;
    SOpenFolder& operator=(const SOpenFolder&) = delete;
    ~SOpenFolder() { ::close(fd); }
};

// A folder waiting to be read: a name in an open parent, or the root's path.
struct SPendingFolder {
    std::shared_ptr<const SOpenFolder> parent;  // null for the root
    std::string name;
};

// Folders waiting to be read, shared by the threads of one folder walk.
struct SWalk {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<SPendingFolder> folders;     // not yet read
    std::set<std::pair<dev_t, ino_t>> seen;  // read or being read
    int busy = 0;                            // threads reading a folder now
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t>* files = nullptr;  // one added per regular file; may be null
};

bool aborted(const std::atomic<bool>* abort) {
    return abort != nullptr && abort->load(std::memory_order_relaxed);
}

// Reads one folder: adds its regular files to the total and returns its
// subfolders. Everything is reached relative to descriptors.
std::vector<SPendingFolder> readFolder(SWalk& walk, const SPendingFolder& folder,
                                       const std::atomic<bool>* abort) {
    std::vector<SPendingFolder> subfolders;
    const int fd = folder.parent == nullptr
                       ? ::open(folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                       : ::openat(folder.parent->fd, folder.name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return subfolders;
    }
    struct stat dirStat {};
    bool fresh = false;
    if (::fstat(fd, &dirStat) == 0) {
        std::lock_guard lock(walk.mutex);
        fresh = walk.seen.emplace(dirStat.st_dev, dirStat.st_ino).second;
    }
    DIR* d = fresh ? ::fdopendir(fd) : nullptr;
    if (d == nullptr) {
        ::close(fd);  // entered already (a bind mount can lead back up), or unreadable
        return subfolders;
    }
    std::vector<std::string> names;
    std::uint64_t sum = 0;
    while (const struct dirent* e = ::readdir(d)) {
        if (aborted(abort)) {
            break;
        }
        unsigned char type = e->d_type;
        struct statx sx {};
        bool measured = false;
        if (type == DT_UNKNOWN) {
            if (::statx(fd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE, &sx) != 0) {
                continue;
            }
            measured = true;
            type = S_ISDIR(sx.stx_mode) ? DT_DIR : S_ISREG(sx.stx_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (e->d_name[0] != '.') {
                names.emplace_back(e->d_name);
            }
        } else if (type == DT_REG) {
            if (!measured && ::statx(fd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_SIZE, &sx) != 0) {
                continue;
            }
            sum += sx.stx_size;
            if (walk.files != nullptr) {
                walk.files->fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    if (!names.empty() && !aborted(abort)) {
        // The subfolders keep their own descriptor of this folder open.
        const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept >= 0) {
            const auto self = std::make_shared<const SOpenFolder>(kept);
            for (std::string& name : names) {
                subfolders.push_back({self, std::move(name)});
            }
        }
    }
    ::closedir(d);
    walk.total.fetch_add(sum, std::memory_order_relaxed);
    return subfolders;
}

void walkFolders(SWalk& walk, const std::atomic<bool>* abort) {
    std::unique_lock lock(walk.mutex);
    while (true) {
        walk.wake.wait(lock, [&] { return !walk.folders.empty() || walk.busy == 0; });
        if (walk.folders.empty() || aborted(abort)) {
            walk.folders.clear();
            walk.wake.notify_all();
            return;  // nothing left and nobody reading who could add more
        }
        SPendingFolder folder = std::move(walk.folders.back());
        walk.folders.pop_back();
        ++walk.busy;
        lock.unlock();
        std::vector<SPendingFolder> found = readFolder(walk, folder, abort);
        folder = {};  // its parent may close now
        lock.lock();
        --walk.busy;
        for (SPendingFolder& f : found) {
            walk.folders.push_back(std::move(f));
        }
        walk.wake.notify_all();
    }
}

}  // namespace

void CRecordCapture::AccumulateFolderSize(const std::string& folder) {
    // Two threads read folders from one shared stack: most of the time goes to
    // the system calls of one file after another, and a second core halves it.
    SWalk walk;
    walk.folders.push_back({nullptr, folder});
    walk.files = m_pProgress != nullptr ? &m_pProgress->folderFiles : nullptr;
    std::thread helper;
    if (std::thread::hardware_concurrency() > 1) {
        helper = std::thread([&] { walkFolders(walk, m_pAbort); });
    }
    walkFolders(walk, m_pAbort);
    if (helper.joinable()) {
        helper.join();
    }
    m_nFolderSize += walk.total.load();
}
