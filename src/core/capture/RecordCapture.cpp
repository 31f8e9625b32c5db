#include "capture/RecordCapture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "capture/PathNames.h"
#include "format/FileInfo.h"

namespace {

constexpr const char* kWordArchive = "アーカイブ";
constexpr const char* kWordCompressed = "圧縮";
constexpr const char* kWordHidden = "隠し";
constexpr const char* kWordNormal = "ノーマル";
constexpr const char* kWordReadOnly = "読み込み専用";
constexpr const char* kWordSystem = "システム";
constexpr const char* kSeparator = "／";

// What a file record's computed texts are made of, taken from statx: a few
// dozen bytes, so a folder's files can wait in memory to be sorted.
struct SFileFacts {
    std::uint64_t size = 0;
    std::uint64_t attributes = 0;
    std::uint64_t attributesMask = 0;
    std::int64_t btimeSec = 0;
    std::int64_t atimeSec = 0;
    std::int64_t mtimeSec = 0;
    std::uint32_t btimeNsec = 0;
    std::uint32_t mask = 0;
    std::uint16_t mode = 0;
};

SFileFacts factsOf(const struct statx& sx) {
    SFileFacts f;
    f.size = sx.stx_size;
    f.attributes = sx.stx_attributes;
    f.attributesMask = sx.stx_attributes_mask;
    f.btimeSec = sx.stx_btime.tv_sec;
    f.btimeNsec = sx.stx_btime.tv_nsec;
    f.atimeSec = sx.stx_atime.tv_sec;
    f.mtimeSec = sx.stx_mtime.tv_sec;
    f.mask = sx.stx_mask;
    f.mode = sx.stx_mode;
    return f;
}

bool attributeSet(const SFileFacts& f, std::uint64_t attribute) {
    return (f.attributesMask & attribute) != 0 && (f.attributes & attribute) != 0;
}

std::string attributeText(const SFileFacts& f, std::string_view name) {
    std::vector<const char*> words;
    if (!attributeSet(f, STATX_ATTR_NODUMP)) {
        words.push_back(kWordArchive);
    }
    if (attributeSet(f, STATX_ATTR_COMPRESSED)) {
        words.push_back(kWordCompressed);
    }
    if (!name.empty() && name.front() == '.') {
        words.push_back(kWordHidden);
    }
    const bool readOnly = (f.mode & S_IWUSR) == 0 || attributeSet(f, STATX_ATTR_IMMUTABLE);
    const mode_t type = f.mode & S_IFMT;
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

// Appends the five computed texts of a file (not a folder) record named
// `name` to `pending`: the size, the attributes and the three times.
void appendFileTexts(const SFileFacts& f, std::string_view name, CFileInfo& pending) {
    std::string sizeText = std::to_string(f.size);
    CRecordCapture::InsertDigitGrouping(sizeText);
    std::string created;
    // Some file systems answer a birth time of 0 where they keep none.
    if ((f.mask & STATX_BTIME) && (f.btimeSec != 0 || f.btimeNsec != 0)) {
        created = CRecordCapture::FormatLocalTime(static_cast<std::time_t>(f.btimeSec));
    }
    pending.m_aSize.push_back(sizeText);
    pending.m_aAttr.push_back(attributeText(f, name));
    pending.m_aCreated.push_back(created);
    pending.m_aAccessed.push_back(
        CRecordCapture::FormatLocalTime(static_cast<std::time_t>(f.atimeSec)));
    pending.m_aWritten.push_back(
        CRecordCapture::FormatLocalTime(static_cast<std::time_t>(f.mtimeSec)));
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
    const int year = local.tm_year + 1900;
    if (year < 0 || year > 9999) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", year, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        return buf;
    }
    // The usual case by hand: a drop of many files formats three times each.
    std::string text = "0000/00/00 00:00:00";
    const auto two = [&text](std::size_t at, int value) {
        text[at] = static_cast<char>('0' + value / 10 % 10);
        text[at + 1] = static_cast<char>('0' + value % 10);
    };
    two(0, year / 100);
    two(2, year % 100);
    two(5, local.tm_mon + 1);
    two(8, local.tm_mday);
    two(11, local.tm_hour);
    two(14, local.tm_min);
    two(17, local.tm_sec);
    return text;
}

bool CRecordCapture::CaptureFileRecord(std::string path, bool checkExists, CFileInfo& pending) {
    // A path that does not exist is refused whether or not the caller asked for
    // the test: the record would describe nothing.
    (void)checkExists;
    m_bTotalIncomplete = false;
    m_nError = 0;
    struct statx sx {};
    if (path.empty()) {
        m_nError = ENOENT;
        return false;
    }
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        m_nError = errno;
        return false;
    }
    const bool folder = S_ISDIR(sx.stx_mode);
    if (!folder) {
        appendFileTexts(factsOf(sx), PathNames::FileName(path), pending);
        return true;
    }
    m_nFolderSize = 0;
    if (m_pProgress != nullptr) {
        m_pProgress->folderFiles.store(0, std::memory_order_relaxed);
        m_pProgress->SetFolder(path);
    }
    const bool complete = AccumulateFolderSize(path);
    if (m_pProgress != nullptr) {
        m_pProgress->SetFolder({});
    }
    if (!complete && (m_pAbort == nullptr || !m_pAbort->load())) {
        m_bTotalIncomplete = true;
        return false;
    }
    std::string sizeText = std::to_string(m_nFolderSize);
    InsertDigitGrouping(sizeText);
    pending.m_aSize.push_back(sizeText);
    pending.m_aAttr.push_back(CRecordCapture::kWordFolder);
    pending.m_aCreated.push_back({});
    pending.m_aAccessed.push_back({});
    pending.m_aWritten.push_back({});
    return true;
}

bool CRecordCapture::CapturePath(const std::string& given, CFileInfo& pending) {
    // "file:///home/u/photos/" names the folder "photos".
    std::string_view path = given;
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (m_bFolderFiles) {
        struct stat st {};
        if (::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return CaptureFolderFiles(std::string(path), pending);
        }
    }
    if (!CaptureFileRecord(std::string(path), false, pending)) {
        return false;
    }
    pending.m_aName.push_back(PathNames::FileName(path));
    pending.m_aPath.push_back(path);
    pending.m_aExt.push_back(PathNames::Extension(path));
    pending.m_aChecked.push_back(0);
    return true;
}

namespace {

// How many folder descriptors one walk keeps, besides that of the folder it
// starts from. The walk needs no more however deep the tree: a folder without
// a kept descriptor is found again by name from one above that has one.
constexpr int kKeptFolders = 32;
// When a folder is found again, the folders passed on the way down keep their
// descriptors if they are this close above it, or a power of two above it, so
// that their own subfolders and those of the folders above them are found
// again in few steps.
constexpr std::size_t kNearFolders = 8;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A folder of the walk whose subfolders are still to be read. They are opened
// relative to it, so no path string is built and no path length limits the
// depth.
struct SFolderNode {
    SFolderNode* parent;  // null for the folder the walk starts from
    std::string name;     // its name in the parent; the start folder's path
    dev_t dev;            // the folder as it was read: one found again must match
    ino_t ino;
    // Guarded by the walk's mutex from here on.
    int fd = -1;                   // its descriptor, or -1 while none is kept
    int refs = 0;                  // subfolders still to be read, and nodes of subfolders
    int pins = 0;                  // threads opening something relative to fd now
    SFolderNode* older = nullptr;  // neighbours among the nodes keeping a descriptor
    SFolderNode* newer = nullptr;
};

// A regular file a walk that lists files has met: its whole path, where its
// name starts in it, and what its record's texts are made of.
struct SListedFile {
    std::string path;
    std::size_t nameAt;
    SFileFacts facts;
};

// A folder waiting to be read: a name in a node, or the start folder's path.
struct SPendingFolder {
    SFolderNode* parent;  // null for the start folder
    std::string name;
};

// Folders waiting to be read, shared by the threads of one folder walk.
struct SWalk {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<SPendingFolder> folders;     // not yet read
    std::set<std::pair<dev_t, ino_t>> seen;  // read or being read
    int busy = 0;                            // threads reading a folder now
    // The nodes below the start folder that keep a descriptor, oldest first.
    SFolderNode* oldest = nullptr;
    SFolderNode* newest = nullptr;
    int kept = 0;
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> incomplete{false};          // a folder could not be read
    std::atomic<int> error{0};                    // why the first one could not (errno)
    std::atomic<std::uint64_t>* files = nullptr;  // one added per regular file; may be null
    // Null for a total. Otherwise every regular file counted is also listed
    // here, one list per folder, and the start folder's path is the start of
    // their paths.
    std::vector<std::vector<SListedFile>>* listed = nullptr;
};

bool aborted(const std::atomic<bool>* abort) {
    return abort != nullptr && abort->load(std::memory_order_relaxed);
}

// A folder or entry could not be read: the walk is incomplete, and the first
// such failure's errno (read at once, before anything else can change it)
// tells why.
void markIncomplete(SWalk& walk) {
    int expected = 0;
    const int why = errno != 0 ? errno : EIO;
    walk.error.compare_exchange_strong(expected, why);
    walk.incomplete = true;
}

void closeAll(std::vector<int>& fds) {
    for (const int fd : fds) {
        ::close(fd);
    }
    fds.clear();
}

// unlinkKept, keep and release run under the walk's mutex. Closing is left
// to the caller (`toClose`), once the mutex is free.

void unlinkKept(SWalk& walk, SFolderNode* node) {
    (node->older != nullptr ? node->older->newer : walk.oldest) = node->newer;
    (node->newer != nullptr ? node->newer->older : walk.newest) = node->older;
    node->older = node->newer = nullptr;
    --walk.kept;
}

// Gives `fd` to `node` to keep, taking the oldest descriptor no thread is
// using away from its node when too many are kept. False when the node has
// one already or none can be taken: `fd` is then the caller's to close.
bool keep(SWalk& walk, SFolderNode* node, int fd, std::vector<int>& toClose) {
    if (node->fd >= 0) {
        return false;
    }
    if (node->parent == nullptr) {
        node->fd = fd;  // the start folder's is always kept
        return true;
    }
    if (walk.kept >= kKeptFolders) {
        SFolderNode* victim = walk.oldest;
        while (victim != nullptr && victim->pins > 0) {
            victim = victim->newer;
        }
        if (victim == nullptr) {
            return false;
        }
        toClose.push_back(victim->fd);
        victim->fd = -1;
        unlinkKept(walk, victim);
    }
    node->fd = fd;
    node->older = walk.newest;
    (walk.newest != nullptr ? walk.newest->newer : walk.oldest) = node;
    walk.newest = node;
    ++walk.kept;
    return true;
}

// Drops one reference to `node`; a node nobody needs goes, and with it the
// reference it held to its parent (a loop, not a recursion: trees are deep).
void release(SWalk& walk, SFolderNode* node, std::vector<int>& toClose) {
    while (node != nullptr && --node->refs == 0) {
        SFolderNode* const parent = node->parent;
        if (node->fd >= 0) {
            if (parent != nullptr) {
                unlinkKept(walk, node);
            }
            toClose.push_back(node->fd);
        }
        delete node;
        node = parent;
    }
}

// What one thread found in one folder, for the walk to take over.
struct SFolderRead {
    SFolderNode* node = nullptr;                         // the folder read, when it has subfolders
    int nodeFd = -1;                                     // a descriptor of it to keep, or -1
    std::vector<std::string> names;                      // its subfolders
    std::vector<std::pair<SFolderNode*, int>> reopened;  // folders found again, to keep
    std::vector<SListedFile> files;                      // its regular files, when listing
};

// The path of a folder waiting to be read, from the start folder's path down
// through the names of the folders between.
std::string pathOf(const SPendingFolder& folder) {
    std::vector<const std::string*> names = {&folder.name};
    for (const SFolderNode* n = folder.parent; n != nullptr; n = n->parent) {
        names.push_back(&n->name);
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        path += **it;
    }
    return path;
}

// Opens `node` again: from `anchor`, a folder above it whose descriptor is
// `anchorFd` (or, at -1, the start folder, opened by its path), down by name,
// each folder checked to be the one read before, so that a folder renamed
// meanwhile is not taken for another. Returns node's descriptor, also listed
// in `reopened` with those of the folders on the way that are worth keeping;
// -1 when a folder on the way cannot be opened or is another one now.
int reopen(SFolderNode* node, SFolderNode* anchor, int anchorFd,
           std::vector<std::pair<SFolderNode*, int>>& reopened) {
    std::vector<SFolderNode*> chain;  // from node up, anchor excluded unless it must be opened
    for (SFolderNode* n = node; n != anchor; n = n->parent) {
        chain.push_back(n);
    }
    if (anchorFd < 0) {
        chain.push_back(anchor);
    }
    int at = anchorFd;
    bool closeAt = false;  // whether `at` was opened here and is not to be kept
    for (std::size_t distance = chain.size(); distance-- > 0;) {
        SFolderNode* const n = chain[distance];
        const int fd = n->parent == nullptr
                           ? ::open(n->name.c_str(), kFolderFlags)
                           : ::openat(at, n->name.c_str(), kFolderFlags | O_NOFOLLOW);
        struct stat st {};
        const bool same =
            fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == n->dev && st.st_ino == n->ino;
        if (closeAt) {
            ::close(at);
        }
        if (!same) {
            if (fd >= 0) {
                ::close(fd);
            }
            return -1;
        }
        const bool worthKeeping = distance < kNearFolders || (distance & (distance - 1)) == 0;
        if (worthKeeping) {
            reopened.emplace_back(n, fd);
        }
        at = fd;
        closeAt = !worthKeeping;
    }
    return at;  // distance 0: listed in `reopened`
}

// Opens `folder` for reading, relative to its parent's descriptor where it
// has a parent (the anchor's, or one reopened). -1 when it cannot be opened,
// which marks the walk incomplete unless the folder has gone, or is no
// longer a folder, since its parent was read.
int openFolder(SWalk& walk, const SPendingFolder& folder, SFolderNode* anchor, int anchorFd,
               SFolderRead& out) {
    int fd = -1;
    if (folder.parent == nullptr) {
        fd = ::open(folder.name.c_str(), kFolderFlags);
    } else {
        const int parentFd = anchor == folder.parent && anchorFd >= 0
                                 ? anchorFd
                                 : reopen(folder.parent, anchor, anchorFd, out.reopened);
        if (parentFd < 0) {
            markIncomplete(walk);
            return -1;
        }
        fd = ::openat(parentFd, folder.name.c_str(), kFolderFlags | O_NOFOLLOW);
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)) {
            return -1;
        }
    }
    if (fd < 0) {
        markIncomplete(walk);
    }
    return fd;
}

// Whether the open folder `fd` is entered for the first time in this walk (a
// bind mount can lead back up); its status in `dirStat`. A folder that
// cannot be looked at marks the walk incomplete.
bool enterOnce(SWalk& walk, int fd, struct stat& dirStat) {
    if (::fstat(fd, &dirStat) != 0) {
        markIncomplete(walk);
        return false;
    }
    std::lock_guard lock(walk.mutex);
    return walk.seen.emplace(dirStat.st_dev, dirStat.st_ino).second;
}

// One entry of a folder being read (`fd`): a subfolder's name goes to
// out.names (unless it starts with "."), a regular file's size to the
// returned sum and, when the walk lists files, its record facts to
// out.files. An entry that cannot be measured marks the walk incomplete,
// unless it has gone meanwhile.
std::uint64_t readEntry(SWalk& walk, int fd, const struct dirent& e, const std::string& folderPath,
                        SFolderRead& out) {
    const bool listing = walk.listed != nullptr;
    const unsigned fileMask = listing ? STATX_BASIC_STATS | STATX_BTIME : STATX_SIZE;
    unsigned char type = e.d_type;
    struct statx sx {};
    bool measured = false;
    const auto measure = [&](unsigned mask) {
        if (::statx(fd, e.d_name, AT_SYMLINK_NOFOLLOW, mask, &sx) == 0) {
            return true;
        }
        if (errno != ENOENT) {
            markIncomplete(walk);
        }
        return false;
    };
    if (type == DT_UNKNOWN) {
        if (!measure(STATX_TYPE | fileMask)) {
            return 0;
        }
        measured = true;
        type = S_ISDIR(sx.stx_mode) ? DT_DIR : S_ISREG(sx.stx_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
        if (e.d_name[0] != '.') {
            out.names.emplace_back(e.d_name);
        }
        return 0;
    }
    if (type != DT_REG || (!measured && !measure(fileMask))) {
        return 0;
    }
    if (listing) {
        out.files.push_back({folderPath + e.d_name, folderPath.size(), factsOf(sx)});
    }
    if (walk.files != nullptr) {
        walk.files->fetch_add(1, std::memory_order_relaxed);
    }
    return sx.stx_size;
}

// Reads one folder: adds its regular files to the total and reports its
// subfolders. Everything is reached relative to descriptors. A folder that
// cannot be read, or an entry that cannot be measured, marks the walk
// incomplete; one that has gone meanwhile does not.
void readFolder(SWalk& walk, SPendingFolder& folder, SFolderNode* anchor, int anchorFd,
                const std::atomic<bool>* abort, SFolderRead& out) {
    const int fd = openFolder(walk, folder, anchor, anchorFd, out);
    if (fd < 0) {
        return;
    }
    struct stat dirStat {};
    if (!enterOnce(walk, fd, dirStat)) {
        ::close(fd);
        return;
    }
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
        markIncomplete(walk);
        ::close(fd);
        return;
    }
    // A walk that lists files measures them whole: their records are made
    // from what is read here.
    std::string folderPath;
    if (walk.listed != nullptr) {
        folderPath = pathOf(folder);
        if (folderPath.empty() || folderPath.back() != '/') {
            folderPath += '/';
        }
    }
    std::uint64_t sum = 0;
    for (;;) {
        errno = 0;
        const struct dirent* e = ::readdir(d);
        if (e == nullptr) {
            if (errno != 0) {
                markIncomplete(walk);
            }
            break;
        }
        if (aborted(abort)) {
            break;
        }
        sum += readEntry(walk, fd, *e, folderPath, out);
    }
    if (!out.names.empty() && !aborted(abort)) {
        // The subfolders are opened relative to a descriptor of this folder,
        // if the walk can keep one; else it is found again by name.
        out.node =
            new SFolderNode{folder.parent, std::move(folder.name), dirStat.st_dev, dirStat.st_ino};
        out.nodeFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    } else {
        out.names.clear();
    }
    ::closedir(d);
    walk.total.fetch_add(sum, std::memory_order_relaxed);
}

void walkFolders(SWalk& walk, const std::atomic<bool>* abort) {
    std::vector<int> toClose;
    std::unique_lock lock(walk.mutex);
    while (true) {
        walk.wake.wait(lock, [&] { return !walk.folders.empty() || walk.busy == 0; });
        if (walk.folders.empty() || aborted(abort)) {
            for (const SPendingFolder& f : walk.folders) {
                release(walk, f.parent, toClose);
            }
            walk.folders.clear();
            walk.wake.notify_all();
            lock.unlock();
            closeAll(toClose);
            return;  // nothing left and nobody reading who could add more
        }
        SPendingFolder folder = std::move(walk.folders.back());
        walk.folders.pop_back();
        // The nearest folder above with a descriptor, held while it is used.
        SFolderNode* anchor = folder.parent;
        while (anchor != nullptr && anchor->fd < 0 && anchor->parent != nullptr) {
            anchor = anchor->parent;
        }
        const int anchorFd = anchor != nullptr ? anchor->fd : -1;
        if (anchor != nullptr) {
            ++anchor->pins;
        }
        ++walk.busy;
        lock.unlock();
        closeAll(toClose);
        SFolderRead read;
        readFolder(walk, folder, anchor, anchorFd, abort, read);
        lock.lock();
        --walk.busy;
        if (anchor != nullptr) {
            --anchor->pins;
        }
        if (!read.files.empty()) {
            walk.listed->push_back(std::move(read.files));
        }
        for (const auto& [node, fd] : read.reopened) {
            if (!keep(walk, node, fd, toClose)) {
                toClose.push_back(fd);
            }
        }
        if (SFolderNode* const node = read.node) {
            if (node->parent != nullptr) {
                ++node->parent->refs;
            }
            node->refs = static_cast<int>(read.names.size());
            if (read.nodeFd >= 0 && !keep(walk, node, read.nodeFd, toClose)) {
                toClose.push_back(read.nodeFd);
            }
            for (std::string& name : read.names) {
                walk.folders.push_back({node, std::move(name)});
            }
        }
        release(walk, folder.parent, toClose);
        walk.wake.notify_all();
    }
}

}  // namespace

namespace {

// One walk of the tree below `folder` (two threads read folders from one
// shared stack: most of the time goes to the system calls of one file after
// another, and a second core halves it). Adds the regular files' sizes to
// `total` and, when `listed` is given, lists them. False when a folder could
// not be read.
bool walkTree(const std::string& folder, const std::atomic<bool>* abort,
              std::atomic<std::uint64_t>* files, std::vector<std::vector<SListedFile>>* listed,
              std::uint64_t& total, int& error) {
    SWalk walk;
    walk.folders.push_back({nullptr, folder});
    walk.files = files;
    walk.listed = listed;
    std::thread helper;
    if (std::thread::hardware_concurrency() > 1) {
        helper = std::thread([&] { walkFolders(walk, abort); });
    }
    walkFolders(walk, abort);
    if (helper.joinable()) {
        helper.join();
    }
    total += walk.total.load();
    error = walk.error.load();
    return !walk.incomplete.load();
}

}  // namespace

bool CRecordCapture::AccumulateFolderSize(const std::string& folder) {
    return walkTree(folder, m_pAbort, m_pProgress != nullptr ? &m_pProgress->folderFiles : nullptr,
                    nullptr, m_nFolderSize, m_nError);
}

bool CRecordCapture::CaptureFolderFiles(const std::string& folder, CFileInfo& pending) {
    m_bTotalIncomplete = false;
    m_nFolderSize = 0;
    if (m_pProgress != nullptr) {
        m_pProgress->folderFiles.store(0, std::memory_order_relaxed);
        m_pProgress->SetFolder(folder);
    }
    std::vector<std::vector<SListedFile>> listed;
    const bool complete =
        walkTree(folder, m_pAbort, m_pProgress != nullptr ? &m_pProgress->folderFiles : nullptr,
                 &listed, m_nFolderSize, m_nError);
    if (m_pProgress != nullptr) {
        m_pProgress->SetFolder({});
    }
    if (aborted(m_pAbort)) {
        return true;  // thrown away by the caller
    }
    // The files of all folders in path order; the lists stay where the walk
    // left them.
    std::size_t count = 0;
    for (const std::vector<SListedFile>& files : listed) {
        count += files.size();
    }
    std::vector<SListedFile*> order;
    order.reserve(count);
    for (std::vector<SListedFile>& files : listed) {
        for (SListedFile& file : files) {
            order.push_back(&file);
        }
    }
    std::sort(order.begin(), order.end(),
              [](const SListedFile* a, const SListedFile* b) { return a->path < b->path; });
    std::size_t pathBytes = 0;
    std::size_t nameBytes = 0;
    for (const SListedFile* file : order) {
        pathBytes += file->path.size();
        nameBytes += file->path.size() - file->nameAt;
    }
    constexpr std::size_t kTimeBytes = 19;  // "2024/05/01 10:00:00"
    pending.m_aName.reserve(count, nameBytes);
    pending.m_aPath.reserve(count, pathBytes);
    pending.m_aExt.reserve(count, 4 * count);
    pending.m_aSize.reserve(count, 8 * count);
    pending.m_aAttr.reserve(count, 15 * count);
    pending.m_aCreated.reserve(count, kTimeBytes * count);
    pending.m_aAccessed.reserve(count, kTimeBytes * count);
    pending.m_aWritten.reserve(count, kTimeBytes * count);
    pending.m_aChecked.reserve(pending.m_aChecked.size() + count);
    for (SListedFile* file : order) {
        const std::string_view name = std::string_view(file->path).substr(file->nameAt);
        appendFileTexts(file->facts, name, pending);
        pending.m_aName.push_back(name);
        pending.m_aExt.push_back(PathNames::Extension(file->path));
        pending.m_aPath.push_back(file->path);
        pending.m_aChecked.push_back(0);
    }
    m_bTotalIncomplete = !complete;
    return complete;
}
