// Second writers: the catalog's writer lock, the stamp that tells a file
// written meanwhile, and what a save keeps of the file it replaces.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "TestUtil.h"
#include "UnprivilegedFiles.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "format/FileInfo.h"
#include "io/CatalogLock.h"

namespace {

using std::chrono::milliseconds;

CFileInfo Table(int n) {
    CFileInfo table;
    for (int i = 0; i < n; ++i) {
        table.AppendRecord(MakeRecord("r" + std::to_string(i)));
    }
    return table;
}

// A catalog of one record in `dir` when `exists`, else a name with nothing there yet.
std::string CatalogIn(const CTempDir& dir, bool exists) {
    const std::string path = dir / (exists ? "c.vlm" : "new.vlm");
    if (exists) {
        EXPECT_EQ(CCatalogFile::Save(path, Table(1)), ECatalogError::None);
    }
    return path;
}

// One writer at a time, for a catalog that exists and for one still to be
// made (its folder is held); the lock goes with its holder.
TEST(CatalogLockTest, OneWriterAtATime) {
    CTempDir dir;
    for (const bool exists : {true, false}) {
        const std::string path = CatalogIn(dir, exists);
        CCatalogLock first;
        ASSERT_EQ(first.Acquire(path, milliseconds(0)), 0);
        CCatalogLock second;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(second.Acquire(path, milliseconds(200)), EWOULDBLOCK) << exists;
        EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));
        EXPECT_FALSE(second.Held());
        first.Release();
        EXPECT_EQ(second.Acquire(path, milliseconds(0)), 0) << exists;
        EXPECT_FALSE(std::filesystem::exists(path) && !exists) << "nothing is made for a lock";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// A writer that waited while the one before it replaced the catalog (or
// created it) ends up holding the file the name names now, so that a third
// writer waits for it; it never holds a file that is gone.
TEST(CatalogLockTest, AWaitingWriterFollowsTheReplacedFile) {
    CTempDir dir;
    for (const bool exists : {true, false}) {
        const std::string path = CatalogIn(dir, exists);
        CCatalogLock first;
        ASSERT_EQ(first.Acquire(path, milliseconds(0)), 0);
        std::atomic<int> got{-1};
        CCatalogLock second;
        std::thread waiter([&] { got = second.Acquire(path, milliseconds(10000)); });
        std::this_thread::sleep_for(milliseconds(100));
        ASSERT_EQ(CCatalogFile::Save(path, Table(2)), ECatalogError::None);
        first.Release();
        waiter.join();
        ASSERT_EQ(got, 0) << exists;
        CCatalogLock third;
        EXPECT_EQ(third.Acquire(path, milliseconds(0)), EWOULDBLOCK) << exists;
        second.Release();
        EXPECT_EQ(third.Acquire(path, milliseconds(0)), 0) << exists;
    }
}

// Writers in other processes take turns with this one through the same lock.
TEST(CatalogLockTest, AnotherProcessWaitsForTheHolder) {
    CTempDir dir;
    const std::string path = dir / "c.vlm";
    ASSERT_EQ(CCatalogFile::Save(path, Table(1)), ECatalogError::None);
    CCatalogLock lock;
    ASSERT_EQ(lock.Acquire(path, milliseconds(0)), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        CCatalogLock other;
        const int busy = other.Acquire(path, milliseconds(50));
        _exit(busy == EWOULDBLOCK ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
}

// The stamp tells a file rewritten in place or replaced from the one read.
TEST(CatalogLockTest, TheDocumentKnowsItsFileWasWrittenElsewhere) {
    CTempDir dir;
    const std::string path = dir / "c.vlm";
    ASSERT_EQ(CCatalogFile::Save(path, Table(3)), ECatalogError::None);
    CVelmoraDoc doc;
    ASSERT_EQ(doc.OnOpenDocument(path), ECatalogError::None);
    EXPECT_FALSE(doc.ChangedOnDisk());
    ASSERT_EQ(CCatalogFile::Save(path, Table(4)), ECatalogError::None);  // replaced
    EXPECT_TRUE(doc.ChangedOnDisk());
    ASSERT_EQ(doc.OnSaveDocument(path), ECatalogError::None);
    EXPECT_FALSE(doc.ChangedOnDisk());
    // Rewritten in place with the same size (a copy over it).
    const std::string bytes = ReadFile(path);
    std::this_thread::sleep_for(milliseconds(20));
    WriteFile(path, bytes);
    EXPECT_TRUE(doc.ChangedOnDisk());
    // Gone: saving loses nothing.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_FALSE(doc.ChangedOnDisk());
}

// A save keeps the owner, group and mode of the file it replaces, and writes
// through a link to the link's file.
TEST(CatalogLockTest, SavingKeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    CTempDir dir;
    const std::string path = dir / "c.vlm";
    ASSERT_EQ(CCatalogFile::Save(path, Table(1)), ECatalogError::None);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::filesystem::create_symlink(path, dir / "link.vlm");
    for (const std::string& through : {path, dir / "link.vlm"}) {
        ASSERT_EQ(CCatalogFile::Save(through, Table(2)), ECatalogError::None);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 65534U) << through;
        EXPECT_EQ(st.st_gid, 65534U) << through;
        EXPECT_EQ(st.st_mode & 07777, 0640U) << through;
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.vlm"));
    }
}

// Long work whose end is to save asks first whether the catalog may be
// replaced: a read-only file or folder is refused at once.
TEST(CatalogLockTest, ReadOnlyCatalogsAreRefusedBeforeAnyWork) {
    CTempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    for (const char* name : {"open.vlm", "readonly.vlm"}) {
        ASSERT_EQ(CCatalogFile::Save(dir / name, Table(1)), ECatalogError::None);
    }
    ASSERT_EQ(::chmod((dir / "open.vlm").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir / "readonly.vlm").c_str(), 0444), 0);
    std::filesystem::create_directories(dir / "locked");
    ASSERT_EQ(CCatalogFile::Save(dir / "locked/c.vlm", Table(1)), ECatalogError::None);
    ASSERT_EQ(::chmod((dir / "locked/c.vlm").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    const CUnprivilegedFiles user;
    const std::pair<const char*, ECatalogError> cases[] = {
        {"open.vlm", ECatalogError::None},
        {"none.vlm", ECatalogError::None},
        {"readonly.vlm", ECatalogError::AccessDenied},
        {"locked/c.vlm", ECatalogError::AccessDenied},
        {"locked/new.vlm", ECatalogError::AccessDenied},
        {"no folder/c.vlm", ECatalogError::NotFound},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(CCatalogFile::CheckWritable(dir / name), expected) << name;
    }
}

}  // namespace
