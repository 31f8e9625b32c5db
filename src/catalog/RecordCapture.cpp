/*
 * Measures a path on disk and appends what it finds, as text, to the columns of a pending table.
 * CapturePath first runs CaptureFileRecord, which fills size, attributes and times, and adds name,
 * path, extension and check mark only when that succeeds, so the columns grow together. A folder's
 * size comes from a walk that sums into m_nFolderSize and can be stopped early through the flag
 * behind m_pAbort.
 */
#include "catalog/RecordCapture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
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
constexpr const char* kWordFolder = "フォルダ";
constexpr const char* kSeparator = "／";

// The mask tells which attributes the file system reports at all; a bit outside it counts as not
// set, whatever stx_attributes holds.
bool attributeSet(const struct statx& sx, std::uint64_t attribute) {
    return (sx.stx_attributes_mask & attribute) != 0 && (sx.stx_attributes & attribute) != 0;
}

std::string attributeText(const struct statx& sx, std::string_view name) {
    std::vector<const char*> words;
    // The archive word stands unless the no-dump flag is set, so an ordinary file gets it, and
    // kWordNormal is left for a no-dump file with nothing else to report.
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

// Works from the right, so an insertion does not shift the positions still to come: "1234567" gets
// a comma at 4, then at 1, giving "1,234,567"; three digits or fewer stay as they are.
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
    // Flags of 0 follow a symbolic link, so the record describes its target. Nothing has been
    // appended yet, so a refusal leaves pending as it was.
    if (path.empty() ||
        ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        return false;
    }
    const bool folder = S_ISDIR(sx.stx_mode);

    std::uint64_t size = sx.stx_size;
    if (folder) {
        // The walk only adds, so the total must start at zero; when the walk is aborted, the sum
        // reached so far is used.
        m_nFolderSize = 0;
        AccumulateFolderSize(path);
        size = m_nFolderSize;
    }
    std::string sizeText = std::to_string(size);
    InsertDigitGrouping(sizeText);

    std::string attr = folder ? std::string(kWordFolder)
                              : attributeText(sx, CVelmoraDoc::GetPathFileName(path));
    std::string created, accessed, written;
    if (!folder) {
        // Not every file system reports a birth time. Without it the text stays empty but is still
        // appended below, as are a folder's three times, to keep the columns level.
        if (sx.stx_mask & STATX_BTIME) {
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

bool CRecordCapture::CapturePath(const std::string& path, CFileInfo& pending) {
    if (!CaptureFileRecord(path, false, pending)) {
        return false;
    }
    pending.m_aName.push_back(CVelmoraDoc::GetPathFileName(path));
    pending.m_aPath.push_back(path);
    pending.m_aExt.push_back(CVelmoraDoc::GetPathExtension(path));
    pending.m_aChecked.push_back(0);
    return true;
}

void CRecordCapture::AccumulateFolderSize(const std::string& folder) {
    // Depth-first over an explicit stack of folder paths, one open directory at
    // a time. Files are measured relative to their directory's descriptor, so no
    // path string is built per file.
    std::vector<std::string> stack{folder};
    std::set<std::pair<dev_t, ino_t>> seen;
    while (!stack.empty()) {
        if (m_pAbort != nullptr && m_pAbort->load(std::memory_order_relaxed)) {
            return;
        }
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        // Only the starting folder may itself be a link; below it, O_NOFOLLOW refuses a directory
        // that was replaced by a link after it was listed.
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC |
                                               (dir == folder ? 0 : O_NOFOLLOW));
        if (fd < 0) {
            continue;
        }
        struct stat dirStat {};
        if (::fstat(fd, &dirStat) != 0 || !seen.emplace(dirStat.st_dev, dirStat.st_ino).second) {
            ::close(fd);
            continue;  // entered already (a bind mount can lead back up)
        }
        // On success the stream owns fd and closedir releases it; only when this call fails must
        // fd be closed by hand.
        DIR* d = ::fdopendir(fd);
        if (d == nullptr) {
            ::close(fd);
            continue;
        }
        const std::string prefix = dir.back() == '/' ? dir : dir + "/";
        while (const struct dirent* e = ::readdir(d)) {
            if (m_pAbort != nullptr && m_pAbort->load(std::memory_order_relaxed)) {
                break;
            }
            unsigned char type = e->d_type;
            struct statx sx {};
            bool measured = false;
            // Some file systems leave the type unknown. It is then fetched together with the size,
            // which spares regular files a second statx; links and special files stay DT_UNKNOWN
            // and add nothing.
            if (type == DT_UNKNOWN) {
                if (::statx(fd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE, &sx) != 0) {
                    continue;
                }
                measured = true;
                type = S_ISDIR(sx.stx_mode) ? DT_DIR : S_ISREG(sx.stx_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                // Skips "." and "..", and with them every folder whose name starts with a dot; dot
                // files are still counted.
                if (e->d_name[0] != '.') {
                    stack.push_back(prefix + e->d_name);
                }
            } else if (type == DT_REG) {
                if (!measured &&
                    ::statx(fd, e->d_name, AT_SYMLINK_NOFOLLOW, STATX_SIZE, &sx) != 0) {
                    continue;
                }
                m_nFolderSize += sx.stx_size;
            }
        }
        ::closedir(d);
    }
}
