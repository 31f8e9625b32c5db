#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "UnprivilegedFiles.h"
#include "capture/RecordCapture.h"
#include "format/FileInfo.h"

namespace {

void MakeSized(const std::string& path, off_t size) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: no disk used
    ::close(fd);
}

SFileRecord Capture(const std::string& path) {
    CFileInfo pending;
    CRecordCapture capture;
    EXPECT_TRUE(capture.CapturePath(path, pending)) << path;
    EXPECT_TRUE(pending.IsConsistent());
    return pending.GetCount() == 1 ? pending.GetRecord(0) : SFileRecord{};
}

TEST(RecordCaptureTest, DigitGrouping) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},
        {"999", "999"},
        {"1000", "1,000"},
        {"1234567", "1,234,567"},
        {"123456", "123,456"},
        {"5368709120", "5,368,709,120"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        CRecordCapture::InsertDigitGrouping(text);
        EXPECT_EQ(text, out);
    }
}

TEST(RecordCaptureTest, FolderIsOneRecordWithItsTotal) {
    CTempDir dir;
    const std::string photos = dir / "photos";
    std::filesystem::create_directories(photos + "/sub");
    std::filesystem::create_directories(photos + "/.cache");
    MakeSized(photos + "/a.jpg", 100);
    MakeSized(photos + "/sub/b.jpg", 50);
    MakeSized(photos + "/.cache/c.bin", 1000);  // inside a dot folder: skipped
    MakeSized(photos + "/.hidden", 7);          // a dot file: counted
    // Links are not followed, so neither the loop nor the outside file count.
    MakeSized(dir / "outside.bin", 5000);
    ASSERT_EQ(::symlink("..", (photos + "/sub/up").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside.bin").c_str(), (photos + "/link.bin").c_str()), 0);

    const SFileRecord r = Capture(photos);
    EXPECT_EQ(r.name, "photos");
    EXPECT_EQ(r.path, photos);
    EXPECT_EQ(r.size, "157");
    EXPECT_EQ(r.ext, "");
    EXPECT_EQ(r.attr, "フォルダ");
    EXPECT_EQ(r.created, "");
    EXPECT_EQ(r.accessed, "");
    EXPECT_EQ(r.written, "");
    EXPECT_EQ(r.checked, 0);

    // A folder with a dot in its name is still a folder.
    std::filesystem::create_directories(dir / "release.2");
    MakeSized(dir / "release.2/x", 3);
    const SFileRecord dotted = Capture(dir / "release.2");
    EXPECT_EQ(dotted.attr, "フォルダ");
    EXPECT_EQ(dotted.size, "3");
    EXPECT_EQ(dotted.ext, "2");
}

// Many folders, so that both threads of the walk take folders from each other.
TEST(RecordCaptureTest, WideAndDeepTreesAddUpExactly) {
    CTempDir dir;
    std::uint64_t expected = 0;
    std::string deep = dir / "tree";
    for (int level = 0; level < 40; ++level) {
        deep += "/d";
        deep += std::to_string(level);
        std::filesystem::create_directories(deep);
        MakeSized(deep + "/f", level + 1);
        expected += static_cast<std::uint64_t>(level + 1);
    }
    for (int i = 0; i < 300; ++i) {
        std::string wide = dir / "tree/w";
        wide += std::to_string(i % 30);
        wide += "/x";
        wide += std::to_string(i);
        std::filesystem::create_directories(wide);
        MakeSized(wide + "/a.bin", i);
        MakeSized(wide + "/b.bin", 1000);
        expected += static_cast<std::uint64_t>(i) + 1000;
    }
    for (int run = 0; run < 5; ++run) {
        EXPECT_EQ(Capture(dir / "tree").size, [&] {
            std::string text = std::to_string(expected);
            CRecordCapture::InsertDigitGrouping(text);
            return text;
        }());
    }
}

TEST(RecordCaptureTest, FilesOfEverySize) {
    CTempDir dir;
    const std::pair<off_t, const char*> sizes[] = {{0, "0"},
                                                   {999, "999"},
                                                   {1000, "1,000"},
                                                   {1234567, "1,234,567"},
                                                   {5368709120LL, "5,368,709,120"}};
    std::filesystem::create_directories(dir / "big");
    for (const auto& [size, text] : sizes) {
        std::string name = "f";
        name += std::to_string(size);
        name += ".bin";
        const std::string path = dir / name;
        MakeSized(path, size);
        const SFileRecord r = Capture(path);
        EXPECT_EQ(r.size, text);
        EXPECT_EQ(r.ext, "bin");
        EXPECT_EQ(r.attr, "アーカイブ");
        EXPECT_EQ(r.written.size(), 19u);
    }
    MakeSized(dir / "big/huge", 5368709120LL);
    MakeSized(dir / "big/small", 1);
    EXPECT_EQ(Capture(dir / "big").size, "5,368,709,121");

    // A file without an extension is a file, not an empty folder.
    MakeSized(dir / "readme", 12);
    const SFileRecord readme = Capture(dir / "readme");
    EXPECT_EQ(readme.size, "12");
    EXPECT_EQ(readme.attr, "アーカイブ");
    EXPECT_EQ(readme.ext, "");
}

TEST(RecordCaptureTest, AttributeWordsFromLinuxFacts) {
    CTempDir dir;
    MakeSized(dir / "ro.txt", 1);
    ASSERT_EQ(::chmod((dir / "ro.txt").c_str(), 0444), 0);
    MakeSized(dir / ".hidden", 1);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    MakeSized(dir / ".ro-hidden", 1);
    ASSERT_EQ(::chmod((dir / ".ro-hidden").c_str(), 0400), 0);

    EXPECT_EQ(Capture(dir / "ro.txt").attr, "アーカイブ／読み込み専用");
    EXPECT_EQ(Capture(dir / ".hidden").attr, "アーカイブ／隠し");
    EXPECT_EQ(Capture(dir / "pipe").attr, "アーカイブ／システム");
    EXPECT_EQ(Capture(dir / ".ro-hidden").attr, "アーカイブ／隠し／読み込み専用");
}

TEST(RecordCaptureTest, MissingPathsAreRefusedWithoutAppending) {
    CTempDir dir;
    CFileInfo pending;
    CRecordCapture capture;
    MakeSized(dir / "file", 1);
    for (bool checkExists : {false, true}) {
        EXPECT_FALSE(capture.CaptureFileRecord(dir / "nothing", checkExists, pending));
        EXPECT_EQ(capture.m_nError, ENOENT);
        EXPECT_FALSE(capture.CaptureFileRecord(dir / "file/x", checkExists, pending));
        EXPECT_EQ(capture.m_nError, ENOTDIR);
        EXPECT_FALSE(capture.CaptureFileRecord(dir / "no.dir/x", checkExists, pending));
        EXPECT_EQ(capture.m_nError, ENOENT);
        EXPECT_FALSE(capture.CaptureFileRecord("", checkExists, pending));
        EXPECT_EQ(capture.m_nError, ENOENT);
    }
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    EXPECT_FALSE(capture.CapturePath(dir / "dangling", pending));
    EXPECT_EQ(capture.m_nError, ENOENT);
    capture.m_bFolderFiles = true;
    EXPECT_FALSE(capture.CapturePath(dir / "nothing", pending));
    EXPECT_EQ(capture.m_nError, ENOENT);
    EXPECT_EQ(pending.m_aSize.size(), 0u);
    EXPECT_EQ(pending.m_aName.size(), 0u);
}

TEST(RecordCaptureTest, LocalTimeUsesTheOffsetOfThatMoment) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    auto at = [](int y, int mo, int d, int h, int mi, int s) {
        struct tm t {};
        t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d;
        t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
        return ::timegm(&t);
    };
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(2004, 3, 5, 6, 7, 8)), "2004/03/05 15:07:08");
    // Summer and winter times each keep the offset they had.
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(2020, 7, 1, 12, 0, 0)), "2020/07/01 14:00:00");
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(2020, 1, 1, 12, 0, 0)), "2020/01/01 13:00:00");
    // Every field's digits, the first and last years of four digits, and years
    // beyond them.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(1970, 1, 1, 0, 0, 0)), "1970/01/01 00:00:00");
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(1999, 12, 31, 23, 59, 59)), "1999/12/31 23:59:59");
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(2038, 1, 19, 3, 14, 8)), "2038/01/19 03:14:08");
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(1, 2, 3, 4, 5, 6)), "0001/02/03 04:05:06");
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(9999, 10, 11, 12, 13, 14)), "9999/10/11 12:13:14");
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(10000, 1, 1, 0, 0, 0)), "10000/01/01 00:00:00");
    EXPECT_EQ(CRecordCapture::FormatLocalTime(at(-1, 1, 1, 0, 0, 0)), "-001/01/01 00:00:00");
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(RecordCaptureTest, AbortStopsAFolderWalk) {
    CTempDir dir;
    std::filesystem::create_directories(dir / "tree/a/b");
    MakeSized(dir / "tree/a/b/f", 10);
    std::atomic<bool> abort{true};
    CRecordCapture capture(&abort);
    capture.m_nFolderSize = 0;
    capture.AccumulateFolderSize(dir / "tree");
    EXPECT_EQ(capture.m_nFolderSize, 0u);
    abort = false;
    capture.AccumulateFolderSize(dir / "tree");
    EXPECT_EQ(capture.m_nFolderSize, 10u);
}

// The progress counts exactly the regular files whose sizes make the total:
// not those in dot folders, not links, pipes or folders. Thirty subfolders
// keep both threads of the walk busy. The folder shows only while it is
// totalled, and each folder record counts from 0.
TEST(RecordCaptureTest, ProgressCountsTheFilesOfAWalk) {
    CTempDir dir;
    const std::string tree = dir / "tree";
    std::uint64_t expected = 0;
    for (int i = 0; i < 600; ++i) {
        const std::string sub = tree + "/s" + std::to_string(i % 30) + "/t" + std::to_string(i % 7);
        std::filesystem::create_directories(sub);
        MakeSized(sub + "/f" + std::to_string(i), i % 3);
        ++expected;
    }
    std::filesystem::create_directories(tree + "/empty/deeper");
    std::filesystem::create_directories(tree + "/.git");
    MakeSized(tree + "/.git/index", 100);  // in a dot folder: not counted
    MakeSized(tree + "/.profile", 4);      // a dot file: counted
    ++expected;
    ASSERT_EQ(::symlink((tree + "/.profile").c_str(), (tree + "/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((tree + "/pipe").c_str(), 0600), 0);

    CRecordCapture::SProgress progress;
    CRecordCapture capture(nullptr, &progress);
    std::string folder = "unchanged";
    std::uint64_t files = 7;
    CFileInfo pending;
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(capture.CapturePath(tree, pending));
        EXPECT_EQ(progress.folderFiles.load(), expected) << "run " << run;
        EXPECT_FALSE(progress.CurrentFolder(folder, files));
    }
    EXPECT_EQ(folder, "unchanged");
    EXPECT_EQ(files, 7u);

    ASSERT_TRUE(capture.CapturePath(tree + "/s3", pending));
    EXPECT_EQ(progress.folderFiles.load(), 20u);
    // A file record walks nothing and leaves the count of the last folder.
    ASSERT_TRUE(capture.CapturePath(tree + "/.profile", pending));
    EXPECT_EQ(progress.folderFiles.load(), 20u);

    // A walk by itself adds to the count, as it adds to the total.
    capture.m_nFolderSize = 0;
    capture.AccumulateFolderSize(tree + "/s4");
    capture.AccumulateFolderSize(tree + "/s5");
    EXPECT_EQ(progress.folderFiles.load(), 60u);
}

// A display on another thread reads the progress while folders are totalled:
// it sees only the folder being totalled and never more files than it holds.
// (scripts/tsan.sh runs this under ThreadSanitizer.)
TEST(RecordCaptureTest, ProgressIsReadWhileTheWalkRuns) {
    CTempDir dir;
    for (int i = 0; i < 400; ++i) {
        const std::string sub = dir / ("tree/s" + std::to_string(i % 20));
        std::filesystem::create_directories(sub);
        MakeSized(sub + "/f" + std::to_string(i), 1);
    }
    CRecordCapture::SProgress progress;
    std::atomic<bool> done{false};
    std::vector<std::string> strange;  // what the reader saw that it should not have
    std::thread reader([&] {
        while (!done.load()) {
            std::string folder;
            std::uint64_t files = 0;
            if (progress.CurrentFolder(folder, files)) {
                if (folder != dir / "tree") {
                    strange.push_back(folder);
                }
                if (files > 400) {
                    strange.push_back("count " + std::to_string(files));
                }
            }
        }
    });
    CRecordCapture capture(nullptr, &progress);
    CFileInfo pending;
    for (int run = 0; run < 20; ++run) {
        ASSERT_TRUE(capture.CapturePath(dir / "tree", pending));
    }
    done = true;
    reader.join();
    EXPECT_TRUE(strange.empty()) << strange.front();
    EXPECT_EQ(progress.folderFiles.load(), 400u);
    EXPECT_EQ(pending.m_aSize[19], "400");
}

// A path given with trailing slashes is the folder it names: the record has
// the folder's name and its path without them, as a dropped "file:///a/b/"
// or `velmora-cli capture a/b/` gives it; "/" stays "/".
TEST(RecordCaptureTest, TrailingSlashesAreTrimmed) {
    CTempDir dir;
    std::filesystem::create_directories(dir / "photos");
    MakeSized(dir / "photos/a.jpg", 5);
    for (const std::string& given : {dir / "photos/", dir / "photos///"}) {
        const SFileRecord r = Capture(given);
        EXPECT_EQ(r.name, "photos") << given;
        EXPECT_EQ(r.path, dir / "photos") << given;
        EXPECT_EQ(r.size, "5") << given;
    }
    // The root is not totalled here: the abort ends its walk at once.
    std::atomic<bool> abort{true};
    CRecordCapture capture(&abort);
    CFileInfo pending;
    for (const char* root : {"/", "//", "///"}) {
        ASSERT_TRUE(capture.CapturePath(root, pending)) << root;
        EXPECT_EQ(pending.m_aPath[pending.GetCount() - 1], "/") << root;
        EXPECT_EQ(pending.m_aAttr[pending.GetCount() - 1], "フォルダ") << root;
    }
}

// A folder below that cannot be read leaves the total unknown: the folder is
// refused, so that the caller says so, rather than recorded too small. Both
// a folder that cannot be opened and one whose names can be listed but whose
// entries cannot be reached count.
TEST(RecordCaptureTest, AFolderThatCannotBeReadRefusesTheTotal) {
    CTempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // user 65534 may enter
    const std::string tree = dir / "tree";
    std::filesystem::create_directories(tree + "/open");
    std::filesystem::create_directories(tree + "/shut/inner");
    MakeSized(tree + "/open/f", 5);
    MakeSized(tree + "/shut/f", 7);
    MakeSized(tree + "/shut/inner/g", 11);
    for (const mode_t mode : {0000, 0444}) {
        ASSERT_EQ(::chmod((tree + "/shut").c_str(), mode), 0);
        CFileInfo pending;
        CRecordCapture capture;
        bool captured = false;
        {
            const CUnprivilegedFiles unprivileged;
            captured = capture.CapturePath(tree, pending);
        }
        EXPECT_FALSE(captured) << "mode " << mode;
        EXPECT_EQ(capture.m_nError, EACCES) << "mode " << mode;  // why, for the message
        EXPECT_EQ(pending.m_aSize.size(), 0u) << "mode " << mode;
        EXPECT_EQ(pending.m_aName.size(), 0u) << "mode " << mode;
    }
    ASSERT_EQ(::chmod((tree + "/shut").c_str(), 0755), 0);
    const CUnprivilegedFiles unprivileged;
    EXPECT_EQ(Capture(tree).size, "23");
}

// With folder files on, a folder gives one record per regular file below it:
// the files its total counts (a dot file yes; a dot folder, links and a pipe
// no), in byte order of their paths, each record as that file dropped alone
// would be. Files dropped are taken as before; a trailing slash doubles nothing.
TEST(RecordCaptureTest, FolderFilesAreTheFilesItsTotalCounts) {
    CTempDir dir;
    const std::string photos = dir / "photos";
    std::filesystem::create_directories(photos + "/sub/deeper");
    std::filesystem::create_directories(photos + "/.cache");
    std::filesystem::create_directories(photos + "/b");
    MakeSized(photos + "/a.jpg", 100);
    MakeSized(photos + "/b.txt", 1);
    MakeSized(photos + "/b/z", 2);
    MakeSized(photos + "/sub/b.jpg", 50);
    MakeSized(photos + "/sub/deeper/c.png", 1234567);
    MakeSized(photos + "/.cache/c.bin", 1000);
    MakeSized(photos + "/.hidden", 7);
    MakeSized(dir / "outside.bin", 5000);
    MakeSized(dir / "alone.txt", 3);
    ASSERT_EQ(::symlink("..", (photos + "/sub/up").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside.bin").c_str(), (photos + "/link.bin").c_str()), 0);
    ASSERT_EQ(::mkfifo((photos + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((photos + "/b.txt").c_str(), 0444), 0);

    for (const std::string& given : {photos, photos + "/"}) {
        CFileInfo pending;
        CRecordCapture capture;
        capture.m_bFolderFiles = true;
        ASSERT_TRUE(capture.CapturePath(given, pending)) << given;
        ASSERT_TRUE(capture.CapturePath(dir / "alone.txt", pending));
        ASSERT_TRUE(pending.IsConsistent());
        const std::vector<std::string> expected = {
            photos + "/.hidden", photos + "/a.jpg",     photos + "/b.txt",
            photos + "/b/z",     photos + "/sub/b.jpg", photos + "/sub/deeper/c.png",
            dir / "alone.txt"};
        ASSERT_EQ(pending.GetCount(), expected.size()) << given;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(pending.GetRecord(i), Capture(expected[i])) << given << " " << i;
        }
        EXPECT_EQ(std::string(pending.m_aSize[5]), "1,234,567");
        EXPECT_EQ(std::string(pending.m_aAttr[0]), "アーカイブ／隠し");
        EXPECT_EQ(std::string(pending.m_aAttr[2]), "アーカイブ／読み込み専用");
    }
    // Off, the same folder is one record again.
    EXPECT_EQ(Capture(photos).size, "1,234,727");
}

// A folder without regular files gives no record and no error; an aborted
// walk gives none either.
TEST(RecordCaptureTest, FolderFilesOfAnEmptyOrAbortedWalk) {
    CTempDir dir;
    std::filesystem::create_directories(dir / "empty/.git");
    MakeSized(dir / "empty/.git/HEAD", 10);
    std::filesystem::create_directories(dir / "tree/a");
    MakeSized(dir / "tree/a/f", 10);
    CFileInfo pending;
    CRecordCapture capture;
    capture.m_bFolderFiles = true;
    EXPECT_TRUE(capture.CapturePath(dir / "empty", pending));
    EXPECT_EQ(pending.GetCount(), 0u);
    std::atomic<bool> abort{true};
    CRecordCapture stopped(&abort);
    stopped.m_bFolderFiles = true;
    EXPECT_TRUE(stopped.CapturePath(dir / "tree", pending));
    EXPECT_EQ(pending.GetCount(), 0u);
    EXPECT_TRUE(pending.IsConsistent());
}

// A folder below that cannot be read: the files that can be read are taken,
// and the capture reports that some are missing.
TEST(RecordCaptureTest, FolderFilesOfAFolderThatCannotBeRead) {
    CTempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // user 65534 may enter
    const std::string tree = dir / "tree";
    std::filesystem::create_directories(tree + "/open");
    std::filesystem::create_directories(tree + "/shut");
    MakeSized(tree + "/open/f", 5);
    MakeSized(tree + "/shut/g", 7);
    ASSERT_EQ(::chmod((tree + "/shut").c_str(), 0000), 0);
    CFileInfo pending;
    CRecordCapture capture;
    capture.m_bFolderFiles = true;
    bool captured = true;
    {
        const CUnprivilegedFiles unprivileged;
        captured = capture.CapturePath(tree, pending);
    }
    ASSERT_EQ(::chmod((tree + "/shut").c_str(), 0755), 0);
    EXPECT_FALSE(captured);
    EXPECT_TRUE(capture.m_bTotalIncomplete);
    EXPECT_EQ(capture.m_nError, EACCES);
    ASSERT_EQ(pending.GetCount(), 1u);
    EXPECT_EQ(std::string(pending.m_aPath[0]), tree + "/open/f");
    EXPECT_TRUE(pending.IsConsistent());
}

// The progress shows the folder while its files are listed and counts them.
TEST(RecordCaptureTest, FolderFilesCountInTheProgress) {
    CTempDir dir;
    for (int i = 0; i < 30; ++i) {
        const std::string sub = dir / ("tree/s" + std::to_string(i));
        std::filesystem::create_directories(sub);
        MakeSized(sub + "/f", i);
        MakeSized(sub + "/g", i);
    }
    CRecordCapture::SProgress progress;
    CRecordCapture capture(nullptr, &progress);
    capture.m_bFolderFiles = true;
    CFileInfo pending;
    ASSERT_TRUE(capture.CapturePath(dir / "tree", pending));
    EXPECT_EQ(pending.GetCount(), 60u);
    EXPECT_EQ(progress.folderFiles.load(), 60u);
    std::string folder;
    std::uint64_t files = 0;
    EXPECT_FALSE(progress.CurrentFolder(folder, files));
    for (std::size_t i = 1; i < pending.GetCount(); ++i) {
        EXPECT_LT(pending.m_aPath[i - 1], pending.m_aPath[i]);
    }
}

}  // namespace

// A tree deeper than any path may be long: forty folders of 200-character
// names, each with a 10-byte file. Every file counts.
TEST(RecordCaptureTest, FolderTotalsReachBelowThePathLengthLimit) {
    CTempDir dir;
    const std::string root = dir / "deep";
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string name(200, 'n');
    for (int level = 0; level < 40; ++level) {
        const int file = ::openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "0123456789", 10), 10);
        ::close(file);
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    CFileInfo pending;
    ASSERT_TRUE(CRecordCapture().CapturePath(root, pending));
    EXPECT_EQ(pending.m_aSize[0], "400");
    RemoveDeepTree(root);  // no path can name the bottom
}

// Three thousand levels, each with a 1-byte file and six leaf folders beside
// the next level, two of them with a 1-byte file, totalled with 256
// descriptors allowed:
// the walk keeps a bounded number of folders open and finds the others again
// by name, so every byte counts.
TEST(RecordCaptureTest, DeepTreesAreTotalledWithFewDescriptors) {
    constexpr int kLevels = 3000;
    CTempDir dir;
    const std::string root = dir / "deep";
    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
    const auto oneByteFile = [](int folder) {
        const int file = ::openat(folder, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::write(file, "x", 1), 1);
        ::close(file);
    };
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kLevels; ++level) {
        oneByteFile(fd);
        // Six leaf folders, two of them with a file, and names that differ
        // from level to level, so that many folders wait at every level
        // while the levels below are read.
        const std::string number = std::to_string(level);
        for (int k = 0; k < 6; ++k) {
            std::string leaf = number;
            leaf += '.';
            leaf += std::to_string(k);
            ASSERT_EQ(::mkdirat(fd, leaf.c_str(), 0700), 0);
            if (k == 0 || k == 5) {
                const int leafFd = ::openat(fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ASSERT_GE(leafFd, 0);
                oneByteFile(leafFd);
                ::close(leafFd);
            }
        }
        ASSERT_EQ(::mkdirat(fd, number.c_str(), 0700), 0);
        const int next = ::openat(fd, number.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit few = saved;
    few.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    CFileInfo pending;
    const bool captured = CRecordCapture().CapturePath(root, pending);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(captured);
    if (captured) {
        EXPECT_EQ(pending.m_aSize[0], "9,000");
    }
    RemoveDeepTree(root);
}
