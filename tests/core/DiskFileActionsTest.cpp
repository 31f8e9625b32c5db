/*
 * Runs the disk file actions against a throwaway home folder, so no real trash is touched. The
 * fixture points HOME at one temporary folder and makes the files to be trashed in another; each
 * test then moves files and looks for the results under that home's trash. The environment must be
 * changed before the first action, and is put back after every test.
 */
#include "commands/DiskFileActions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "TestUtil.h"

namespace {

// HOME is a fresh folder without ".local/share" for the test's length.
class TrashTest : public ::testing::Test {
protected:
    // XDG_DATA_HOME takes precedence over HOME/.local/share, so it is unset, or the trash would
    // land outside the fake home.
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) {
            m_oldHome = h;
        }
        if (const char* d = std::getenv("XDG_DATA_HOME")) {
            m_oldData = d;
        }
        ::setenv("HOME", m_home.path().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        ::setenv("HOME", m_oldHome.c_str(), 1);
        // An empty string stands for "was not set", which the XDG rules treat alike.
        if (!m_oldData.empty()) {
            ::setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        }
    }
    [[nodiscard]] std::string Trash(const std::string& name) const {
        return m_home.path() + "/.local/share/Trash/" + name;
    }

    CTempDir m_home;
    CTempDir m_files;
    std::string m_oldHome;
    std::string m_oldData;
};

// Opening is the desktop program's; these tests never open.
struct SDisk final : CDiskFileActions {
    bool Open(const std::string&) override { return false; }
};

// lstat does not follow links, so a dangling link counts as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Files, a whole folder and a name that is not UTF-8 go to the home trash
// (made when missing), each with a .trashinfo that says where it came from.
TEST_F(TrashTest, MovesIntoTheHomeTrashWithItsInfo) {
    const std::string file = m_files / "写 真.jpg";
    // The byte 0xFF never occurs in UTF-8.
    const std::string bad = m_files / "bad\xFF";
    const std::string folder = m_files / "dir";
    WriteFile(file, "jpeg");
    WriteFile(bad, "x");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    WriteFile(folder + "/inner.txt", "inner");

    std::string where;
    ASSERT_TRUE(CDiskFileActions::Trash(file, &where));
    EXPECT_EQ(where, Trash("files/写 真.jpg"));
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(ReadFile(where), "jpeg");
    const std::string info = ReadFile(Trash("info/写 真.jpg.trashinfo"));
    // Path is percent-encoded byte by byte: the two characters become three bytes each and the
    // space %20.
    EXPECT_TRUE(std::regex_match(
        info, std::regex("\\[Trash Info\\]\nPath=" + m_files.path() +
                         "/%E5%86%99%20%E7%9C%9F.jpg\nDeletionDate="
                         "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
        << info;

    SDisk disk;
    EXPECT_TRUE(disk.MoveToTrash(bad));
    EXPECT_TRUE(exists(Trash("files/bad\xFF")));
    // Only the Path line is encoded; the info file's own name keeps the raw byte.
    EXPECT_NE(ReadFile(Trash("info/bad\xFF.trashinfo")).find("/bad%FF\n"), std::string::npos);
    // The trailing slash must not leave an empty name: the folder arrives as "dir".
    EXPECT_TRUE(disk.MoveToTrash(folder + "/"));
    EXPECT_EQ(ReadFile(Trash("files/dir/inner.txt")), "inner");
}

TEST_F(TrashTest, NamesAlreadyInTheTrashGetANumber) {
    SDisk disk;
    for (const char* content : {"1", "2", "3"}) {
        // The previous round moved the file away, so it is made anew each time.
        WriteFile(m_files / "a.txt", content);
        EXPECT_TRUE(disk.MoveToTrash(m_files / "a.txt"));
    }
    EXPECT_EQ(ReadFile(Trash("files/a.txt")), "1");
    // Numbering starts at 2 and follows the whole name, extension included.
    EXPECT_EQ(ReadFile(Trash("files/a.txt.2")), "2");
    EXPECT_EQ(ReadFile(Trash("files/a.txt.3")), "3");
    EXPECT_TRUE(exists(Trash("info/a.txt.3.trashinfo")));
}

TEST_F(TrashTest, WhatIsNotThereIsRefused) {
    SDisk disk;
    EXPECT_FALSE(disk.MoveToTrash(m_files / "gone"));
    EXPECT_FALSE(disk.MoveToTrash("/"));
    // A refused move must not leave even the info folder behind.
    EXPECT_FALSE(exists(Trash("info")));
    EXPECT_FALSE(disk.Delete(m_files.path()));  // a folder cannot be deleted
    EXPECT_TRUE(disk.Exists(m_files.path()));
}
