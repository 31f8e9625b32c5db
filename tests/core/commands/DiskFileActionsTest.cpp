#include "commands/DiskFileActions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtil.h"

namespace {

// HOME is a fresh folder without ".local/share" for the test's length.
class TrashTest : public ::testing::Test {
protected:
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
    void ShowInFolder(const std::string&, std::function<void(bool)> done) override { done(false); }
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Someone else's user id, for folders that are not the user's own (needs root).
constexpr uid_t kOtherUser = 65534;

// A folder with exactly `mode`, owned by `owner`.
void makeFolder(const std::string& path, mode_t mode, uid_t owner = ::geteuid()) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
}

// A symbolic link at `path` to `target`, owned by `owner`.
void makeLink(const std::string& target, const std::string& path, uid_t owner = ::geteuid()) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    ASSERT_EQ(::lchown(path.c_str(), owner, static_cast<gid_t>(-1)), 0) << path;
}

// The folders in and below `roots` that belong to another user and hold
// something, and `mustStayEmpty` when it holds something.
std::vector<std::string> writtenForeign(const std::vector<std::string>& roots,
                                        const std::string& mustStayEmpty) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    auto check = [&](const fs::path& dir) {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
            (st.st_uid != ::geteuid() || dir == mustStayEmpty) &&
            fs::directory_iterator(dir, ec) != fs::directory_iterator()) {
            found.push_back(dir.string());
        }
    };
    check(mustStayEmpty);
    for (const std::string& root : roots) {
        check(root);
        for (auto it = fs::recursive_directory_iterator(root, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            check(it->path());
        }
    }
    return found;
}

// Trash on a file system other than the home trash's: /dev/shm, when it is a
// mount of its own on another device. The tests make /dev/shm/.Trash and
// /dev/shm/.Trash-$uid and remove them again, so they stay away when either
// is there already.
class TopTrashTest : public TrashTest {
protected:
    void SetUp() override {
        TrashTest::SetUp();
        struct stat shm {};
        struct stat dev {};
        struct stat home {};
        if (::stat(kTop, &shm) != 0 || ::stat("/dev", &dev) != 0 ||
            ::stat(m_home.path().c_str(), &home) != 0 || shm.st_dev == dev.st_dev ||
            shm.st_dev == home.st_dev) {
            GTEST_SKIP() << kTop << " is not a file system of its own apart from " << m_home.path();
        }
        if (exists(Shared()) || exists(Own())) {
            GTEST_SKIP() << kTop << " has a trash already; these tests only use their own";
        }
        m_shm.emplace(kTop);
        m_madeTrash = true;
    }
    void TearDown() override {
        if (m_madeTrash) {
            RemoveTrashes();
        }
        m_shm.reset();
        TrashTest::TearDown();
    }
    static void RemoveTrashes() {
        std::error_code ec;
        std::filesystem::remove_all(Shared(), ec);
        std::filesystem::remove_all(Own(), ec);
    }
    static std::string Shared() { return std::string(kTop) + "/.Trash"; }
    static std::string Own() {
        return std::string(kTop) + "/.Trash-" + std::to_string(::geteuid());
    }

    static constexpr const char* kTop = "/dev/shm";
    std::optional<CTempDir> m_shm;
    bool m_madeTrash = false;
};

}  // namespace

// Files, a whole folder and a name that is not UTF-8 go to the home trash
// (made when missing), each with a .trashinfo that says where it came from.
TEST_F(TrashTest, MovesIntoTheHomeTrashWithItsInfo) {
    const std::string file = m_files / "写 真.jpg";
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
    EXPECT_TRUE(std::regex_match(
        info, std::regex("\\[Trash Info\\]\nPath=" + m_files.path() +
                         "/%E5%86%99%20%E7%9C%9F.jpg\nDeletionDate="
                         "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n")))
        << info;

    SDisk disk;
    EXPECT_TRUE(disk.MoveToTrash(bad));
    EXPECT_TRUE(exists(Trash("files/bad\xFF")));
    EXPECT_NE(ReadFile(Trash("info/bad\xFF.trashinfo")).find("/bad%FF\n"), std::string::npos);
    EXPECT_TRUE(disk.MoveToTrash(folder + "/"));
    EXPECT_EQ(ReadFile(Trash("files/dir/inner.txt")), "inner");
}

TEST_F(TrashTest, NamesAlreadyInTheTrashGetANumber) {
    SDisk disk;
    for (const char* content : {"1", "2", "3"}) {
        WriteFile(m_files / "a.txt", content);
        EXPECT_TRUE(disk.MoveToTrash(m_files / "a.txt"));
    }
    EXPECT_EQ(ReadFile(Trash("files/a.txt")), "1");
    EXPECT_EQ(ReadFile(Trash("files/a.txt.2")), "2");
    EXPECT_EQ(ReadFile(Trash("files/a.txt.3")), "3");
    EXPECT_TRUE(exists(Trash("info/a.txt.3.trashinfo")));
}

// What lies in "files" without a .trashinfo (left by a crash, or moved there
// by another program) keeps its name and its content: an empty folder there
// would otherwise be replaced by a folder moved onto it.
TEST_F(TrashTest, WhatLiesInTheTrashWithoutInfoIsNeverReplaced) {
    SDisk disk;
    std::filesystem::create_directories(Trash("files/d"));
    std::filesystem::create_directories(Trash("info"));
    WriteFile(Trash("files/a.txt"), "planted");
    WriteFile(m_files / "a.txt", "mine");
    std::filesystem::create_directories(m_files / "d");
    WriteFile(m_files / "d/inner.txt", "inner");
    EXPECT_TRUE(disk.MoveToTrash(m_files / "a.txt"));
    EXPECT_TRUE(disk.MoveToTrash(m_files / "d"));
    EXPECT_EQ(ReadFile(Trash("files/a.txt")), "planted");
    EXPECT_EQ(ReadFile(Trash("files/a.txt.2")), "mine");
    EXPECT_FALSE(exists(Trash("info/a.txt.trashinfo")));
    EXPECT_TRUE(exists(Trash("info/a.txt.2.trashinfo")));
    EXPECT_TRUE(std::filesystem::is_empty(Trash("files/d")));
    EXPECT_EQ(ReadFile(Trash("files/d.2/inner.txt")), "inner");
    EXPECT_FALSE(exists(Trash("info/d.trashinfo")));
}

TEST_F(TrashTest, WhatIsNotThereIsRefused) {
    SDisk disk;
    EXPECT_FALSE(disk.MoveToTrash(m_files / "gone"));
    EXPECT_FALSE(disk.MoveToTrash("/"));
    EXPECT_FALSE(exists(Trash("info")));
    EXPECT_FALSE(disk.Delete(m_files.path()));  // a folder cannot be deleted
    EXPECT_TRUE(disk.Exists(m_files.path()));
}

// A name that leaves no room for ".trashinfo" within the 255 bytes a name may
// have is shortened in the trash: cut at a character boundary, its extension
// kept and a number added, the first number whose name is free. The
// .trashinfo keeps the whole path.
TEST_F(TrashTest, LongNamesAreShortenedInTheTrash) {
    const std::string kanji = "写";  // 3 bytes in UTF-8
    const std::string face = "😀";    // 4 bytes
    const std::string kanjiEscaped = "%E5%86%99";
    const std::string long250 = repeated(kanji, 82) + ".txt";
    ASSERT_EQ(long250.size(), 250U);
    const std::string fits = std::string(241, 'a') + ".txt";  // 245 bytes
    struct SCase {
        std::string name;
        std::string inTrash;
        std::string pathEscaped;
    };
    const SCase cases[] = {
        {long250, repeated(kanji, 79) + ".1.txt", repeated(kanjiEscaped, 82) + ".txt"},
        {long250, repeated(kanji, 79) + ".2.txt", repeated(kanjiEscaped, 82) + ".txt"},
        // The same beginning: the next free number.
        {repeated(kanji, 82) + "x.txt", repeated(kanji, 79) + ".3.txt",
         repeated(kanjiEscaped, 82) + "x.txt"},
        {repeated(face, 61) + ".txt", repeated(face, 59) + ".1.txt",
         repeated("%F0%9F%98%80", 61) + ".txt"},
        // Fits as it is, but not with a number after it.
        {fits, fits, fits},
        {fits, std::string(239, 'a') + ".2.txt", fits},
        {std::string(250, 'b'), std::string(243, 'b') + ".1", std::string(250, 'b')},
        // An "extension" too long to be one is cut like the rest.
        {"c." + std::string(248, 'd'), "c." + std::string(241, 'd') + ".1",
         "c." + std::string(248, 'd')},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.inTrash);
        WriteFile(m_files / c.name, c.inTrash);
        std::string where;
        ASSERT_TRUE(CDiskFileActions::Trash(m_files / c.name, &where));
        EXPECT_EQ(where, Trash("files/" + c.inTrash));
        EXPECT_EQ(ReadFile(where), c.inTrash);
        const std::string info = ReadFile(Trash("info/" + c.inTrash + ".trashinfo"));
        EXPECT_NE(info.find("\nPath=" + m_files.path() + "/" + c.pathEscaped + "\n"),
                  std::string::npos)
            << info;
    }
}

// The home trash, its "files" and its "info" are used only when they are the
// user's own folders; a link of the user's own to one is followed, one planted
// by someone else is not. Otherwise nothing is moved.
TEST_F(TrashTest, TheHomeTrashIsUsedOnlyWhenItIsTheUsers) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give folders to another user";
    }
    const std::string trash = m_home / ".local/share/Trash";
    const std::string planted = m_files / "planted";
    std::filesystem::create_directories(m_home / ".local/share");
    struct SCase {
        const char* what;
        std::function<void()> make;
        bool used;
    };
    const SCase cases[] = {
        {"another user's trash folder", [&] { makeFolder(trash, 0700, kOtherUser); }, false},
        {"another user's link to another user's folder",
         [&] {
             makeFolder(planted, 0777, kOtherUser);
             makeLink(planted, trash, kOtherUser);
         },
         false},
        {"files is another user's link",
         [&] {
             makeFolder(trash, 0700);
             makeFolder(planted, 0777, kOtherUser);
             makeLink(planted, trash + "/files", kOtherUser);
         },
         false},
        {"info belongs to another user",
         [&] {
             makeFolder(trash, 0700);
             makeFolder(trash + "/info", 0700, kOtherUser);
         },
         false},
        {"the user's own link to the user's own folder",
         [&] {
             makeFolder(planted, 0700);
             makeLink(planted, trash);
         },
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string file = m_files / "a.txt";
        WriteFile(file, c.what);
        std::string where;
        if (c.used) {
            EXPECT_TRUE(CDiskFileActions::Trash(file, &where));
            EXPECT_EQ(where, trash + "/files/a.txt");
            EXPECT_EQ(ReadFile(planted + "/files/a.txt"), c.what);
            EXPECT_TRUE(exists(planted + "/info/a.txt.trashinfo"));
        } else {
            EXPECT_FALSE(CDiskFileActions::Trash(file, &where));
            EXPECT_EQ(ReadFile(file), c.what);
            EXPECT_EQ(writtenForeign({trash}, planted), std::vector<std::string>());
        }
        std::error_code ec;
        std::filesystem::remove_all(trash, ec);
        std::filesystem::remove_all(planted, ec);
        std::filesystem::remove(file, ec);
    }
}

// A file reached through a link to a folder goes to the trash of the file
// system it really is on, under its path there; one really on the home file
// system goes to the home trash, however it was reached.
TEST_F(TopTrashTest, LinksAreFollowedToWhereTheFileIs) {
    const std::string real = *m_shm / "dir";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    makeLink(real, m_files / "toShm");
    makeLink(m_files.path(), *m_shm / "toHome");
    WriteFile(real + "/a.txt", "on shm");
    WriteFile(m_files / "b.txt", "at home");

    std::string where;
    ASSERT_TRUE(CDiskFileActions::Trash(m_files / "toShm/a.txt", &where));
    EXPECT_EQ(where, Own() + "/files/a.txt");
    EXPECT_EQ(ReadFile(where), "on shm");
    const std::string relative = m_shm->path().substr(std::string(kTop).size() + 1) + "/dir/a.txt";
    const std::string info = ReadFile(Own() + "/info/a.txt.trashinfo");
    EXPECT_NE(info.find("\nPath=" + relative + "\n"), std::string::npos) << info;
    EXPECT_FALSE(exists(real + "/.Trash-" + std::to_string(::geteuid())));

    ASSERT_TRUE(CDiskFileActions::Trash(*m_shm / "toHome/b.txt", &where));
    EXPECT_EQ(where, Trash("files/b.txt"));
    EXPECT_EQ(ReadFile(where), "at home");
    EXPECT_NE(ReadFile(Trash("info/b.txt.trashinfo")).find("\nPath=" + *m_shm / "toHome/b.txt\n"),
              std::string::npos);
}

// Someone else's link where the home trash goes leads nowhere, not even when
// it leads to another file system: files of the home file system are not
// trashed then.
TEST_F(TopTrashTest, AnotherUsersLinkAsTheHomeTrashIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give folders to another user";
    }
    const std::string planted = *m_shm / "planted";
    makeFolder(planted, 0777, kOtherUser);
    std::filesystem::create_directories(m_home / ".local/share");
    makeLink(planted, m_home / ".local/share/Trash", kOtherUser);
    WriteFile(m_files / "a.txt", "at home");
    EXPECT_FALSE(CDiskFileActions::Trash(m_files / "a.txt", nullptr));
    EXPECT_EQ(ReadFile(m_files / "a.txt"), "at home");
    EXPECT_EQ(writtenForeign({}, planted), std::vector<std::string>());
}

// $topdir/.Trash/$uid is used when .Trash is a folder (not a link) with the
// sticky bit and $uid is the user's own folder, not a link; else
// $topdir/.Trash-$uid when it is the user's own; else nothing is moved. Nothing
// is ever written into a folder of another user's or through a link.
TEST_F(TopTrashTest, OnlyTrashFoldersOfTheUsersOwnAreUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give folders to another user";
    }
    const std::string shared = Shared();
    const std::string mine = shared + "/" + std::to_string(::geteuid());
    const std::string own = Own();
    const std::string elsewhere = *m_shm / "elsewhere";
    struct SCase {
        const char* what;
        std::function<void()> make;
        std::string used;  // empty: refused
    };
    const SCase cases[] = {
        {"a sticky .Trash", [&] { makeFolder(shared, 01777); }, mine},
        {"$uid belongs to another user",
         [&] {
             makeFolder(shared, 01777);
             makeFolder(mine, 0700, kOtherUser);
         },
         own},
        {"$uid is a link",
         [&] {
             makeFolder(shared, 01777);
             makeLink(elsewhere, mine);
         },
         own},
        {"$uid/files belongs to another user",
         [&] {
             makeFolder(shared, 01777);
             makeFolder(mine, 0700);
             makeFolder(mine + "/files", 0700, kOtherUser);
         },
         own},
        {".Trash without the sticky bit", [&] { makeFolder(shared, 0777); }, own},
        {".Trash is a link to a sticky folder",
         [&] {
             ::chmod(elsewhere.c_str(), 01777);
             makeLink(elsewhere, shared);
         },
         own},
        {".Trash-$uid belongs to another user", [&] { makeFolder(own, 0700, kOtherUser); }, ""},
        {".Trash-$uid is a link", [&] { makeLink(elsewhere, own); }, ""},
        {".Trash-$uid/info is a link",
         [&] {
             makeFolder(own, 0700);
             makeLink(elsewhere, own + "/info");
         },
         ""},
        {"both belong to another user",
         [&] {
             makeFolder(shared, 01777);
             makeFolder(mine, 0700, kOtherUser);
             makeFolder(own, 0700, kOtherUser);
         },
         ""},
    };
    const std::string file = *m_shm / "a.txt";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        makeFolder(elsewhere, 0777);
        c.make();
        WriteFile(file, c.what);
        std::string where;
        if (!c.used.empty()) {
            EXPECT_TRUE(CDiskFileActions::Trash(file, &where));
            EXPECT_EQ(where, c.used + "/files/a.txt");
            EXPECT_EQ(ReadFile(where), c.what);
            EXPECT_TRUE(exists(c.used + "/info/a.txt.trashinfo"));
        } else {
            EXPECT_FALSE(CDiskFileActions::Trash(file, &where));
            EXPECT_EQ(ReadFile(file), c.what);
        }
        EXPECT_EQ(writtenForeign({shared, own}, elsewhere), std::vector<std::string>());
        RemoveTrashes();
        std::error_code ec;
        std::filesystem::remove_all(elsewhere, ec);
        std::filesystem::remove(file, ec);
    }
}
