// Saves onto a file system that runs out of room part-way: the catalog, the
// settings file and the undo file each leave the old file or the whole new one,
// report failure whenever they did not write the new one, and leave no
// temporary file behind. The file system is a small tmpfs mounted in a child
// process's own mount namespace, so nothing outside the child sees it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "format/FileInfo.h"
#include "settings/SettingsFile.h"

namespace {

constexpr int kChildPassed = 0;
constexpr int kChildFailed = 1;
constexpr int kChildSkipped = 3;

constexpr std::size_t kPage = 4096;
constexpr const char* kFillerName = "filler";

CFileInfo Records(int count, const std::string& tag) {
    CFileInfo table;
    for (int i = 0; i < count; ++i) {
        table.AppendRecord(MakeRecord(tag + std::to_string(i), i % 2));
    }
    return table;
}

// One kind of save: the file it replaces, that file's content before and
// after, and the save itself (true when it reports success).
struct SSaver {
    std::string what;
    std::string fileName;
    std::string oldBytes;
    std::string newBytes;
    std::function<bool(const std::string& dir)> save;
};

std::vector<SSaver> Savers() {
    const CFileInfo before = Records(150, "old");
    const CFileInfo after = Records(1500, "new");
    std::vector<SSaver> savers;
    savers.push_back({"catalog", "cat.vlm", CCatalogFile::ToBytes(before),
                      CCatalogFile::ToBytes(after), [after](const std::string& dir) {
                          return CCatalogFile::Save(dir + "/cat.vlm", after) == ECatalogError::None;
                      }});
    savers.push_back({"undo file", std::string(CVelmoraDoc::kUndoFileName),
                      CCatalogFile::ToBytes(before), CCatalogFile::ToBytes(after),
                      [after](const std::string& dir) {
                          CVelmoraDoc doc;
                          doc.m_strWorkDir = dir;
                          doc.m_fileInfo = after;
                          doc.SaveUndoSnapshot();
                          return doc.m_bUndoAvailable != 0;
                      }});
    // A settings file that a user has filled with notes; the program changes one value.
    std::string notes;
    while (notes.size() < 60000) {
        notes += "; a note kept by the user, line " + std::to_string(notes.size()) + "\r\n";
    }
    savers.push_back({"settings file", "Velmora.ini", notes + "[VLM]\r\nCM=0\r\nFN=1\r\n",
                      notes + "[VLM]\r\nCM=1\r\nFN=1\r\n", [](const std::string& dir) {
                          CSettingsFile ini(dir + "/Velmora.ini");
                          return ini.WriteProfileInt("VLM", "CM", 1);
                      }});
    return savers;
}

// The child's side: everything is reported as text lines, never through
// GoogleTest, whose state belongs to the parent.
class CFullDiskRun {
public:
    explicit CFullDiskRun(std::string dir) : m_dir(std::move(dir)) {}

    [[nodiscard]] const std::string& Report() const { return m_report; }

    // Each save at each amount of room left.
    void RunAll() {
        for (const SSaver& saver : Savers()) {
            const std::size_t n = saver.newBytes.size();
            const std::vector<std::size_t> roomLeft = {
                0,     1,         100,   kPage - 1, kPage, kPage + 1, 3 * kPage,        n / 4,
                n / 2, n - kPage, n - 1, n,         n + 1, n + kPage, 2 * n + 4 * kPage};
            for (const std::size_t room : roomLeft) {
                Attempt(saver, room, room >= 2 * n + 4 * kPage);
            }
            AttemptWithoutFreeInodes(saver);
        }
    }

private:
    void Fail(const std::string& text) { m_report += text + "\n"; }

    [[nodiscard]] std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Empties the mount and puts the saver's old file in it.
    bool Reset(const SSaver& saver, const std::string& label) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir, ec)) {
            std::filesystem::remove(entry.path(), ec);
        }
        WriteFile(Path(saver.fileName), saver.oldBytes);
        if (ReadFile(Path(saver.fileName)) != saver.oldBytes) {
            Fail(label + ": the old file could not be written");
            return false;
        }
        return true;
    }

    // Fills the file system with a filler file, then gives `room` bytes back.
    // Returns the bytes the file system reports free afterwards.
    std::size_t FillLeaving(std::size_t room) {
        const int fd = ::open(Path(kFillerName).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return 0;
        }
        const std::string block(64 * 1024, 'f');
        off_t size = 0;
        for (;;) {
            const ssize_t done = ::write(fd, block.data(), block.size());
            if (done <= 0) {
                break;  // full (ENOSPC)
            }
            size += done;
        }
        ::ftruncate(fd, size > static_cast<off_t>(room) ? size - static_cast<off_t>(room) : 0);
        ::close(fd);
        struct statvfs vfs {};
        ::statvfs(m_dir.c_str(), &vfs);
        return static_cast<std::size_t>(vfs.f_bavail) * vfs.f_frsize;
    }

    // What the save left: the target holds the old or the new bytes as the
    // reported outcome says, and nothing else is in the folder.
    void Judge(const SSaver& saver, const std::string& label, bool reportedSuccess,
               bool mustSucceed, const std::set<std::string>& expectedEntries) {
        const std::string now = ReadFile(Path(saver.fileName));
        if (reportedSuccess && now != saver.newBytes) {
            Fail(label + ": success reported, but the file holds " + std::to_string(now.size()) +
                 " bytes that are not the new content (" + std::to_string(saver.newBytes.size()) +
                 " bytes)");
        }
        if (!reportedSuccess && now != saver.oldBytes) {
            Fail(label + ": failure reported, but the file holds " + std::to_string(now.size()) +
                 " bytes that are not the old content (" + std::to_string(saver.oldBytes.size()) +
                 " bytes)");
        }
        if (mustSucceed && !reportedSuccess) {
            Fail(label + ": failure reported although the new file fits");
        }
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (expectedEntries.count(name) == 0) {
                Fail(label + ": left behind: " + name);
            }
        }
    }

    void Attempt(const SSaver& saver, std::size_t room, bool mustSucceed) {
        std::string label = saver.what + ", " + std::to_string(room) + " bytes left";
        if (!Reset(saver, label)) {
            return;
        }
        const std::size_t free = FillLeaving(room);
        label += " (" + std::to_string(free) + " free)";
        const bool ok = saver.save(m_dir);
        Judge(saver, label, ok, mustSucceed, {saver.fileName, kFillerName});
    }

    // Room for bytes but none for one more file: the temporary file cannot be made.
    void AttemptWithoutFreeInodes(const SSaver& saver) {
        const std::string label = saver.what + ", no free inode";
        if (!Reset(saver, label)) {
            return;
        }
        std::set<std::string> entries = {saver.fileName};
        for (int i = 0;; ++i) {
            const std::string name = "inode" + std::to_string(i);
            const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                break;
            }
            ::close(fd);
            entries.insert(name);
        }
        const bool ok = saver.save(m_dir);
        Judge(saver, label, ok, false, entries);
    }

    std::string m_dir;
    std::string m_report;
};

void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done <= 0) {
            return;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
}

// In the child: a mount namespace of its own with a small tmpfs on `dir`.
// Returns an empty string, or why it could not be had.
std::string MountSmallTmpfs(const std::string& dir) {
    if (::unshare(CLONE_NEWNS) != 0) {
        return std::string("no mount namespace of our own (unshare: ") + std::strerror(errno) + ")";
    }
    // Without this a mount could spread back to the parent's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("mounts cannot be made private (") + std::strerror(errno) + ")";
    }
    // 1 MiB holds the largest new file twice over; few inodes so that they can run out.
    if (::mount("velmora-full-disk", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=1m,nr_inodes=64,mode=0700") != 0) {
        return std::string("a tmpfs cannot be mounted (") + std::strerror(errno) + ")";
    }
    return {};
}

}  // namespace

TEST(FullDiskTest, SavesLeaveTheOldFileOrTheNewAtEveryFillLevel) {
    CTempDir dir;
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        if (const std::string why = MountSmallTmpfs(dir.path()); !why.empty()) {
            WriteAll(report[1], why);
            ::_exit(kChildSkipped);
        }
        CFullDiskRun run(dir.path());
        run.RunAll();
        WriteAll(report[1], run.Report());
        ::_exit(run.Report().empty() ? kChildPassed : kChildFailed);
    }
    ::close(report[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(report[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status) << "\n"
                                   << text;
    if (WEXITSTATUS(status) == kChildSkipped) {
        GTEST_SKIP() << text;
    }
    EXPECT_EQ(WEXITSTATUS(status), kChildPassed) << text;
}
