/*
 * Checks where the settings file and the undo folder are placed for a given start-up folder and
 * environment, and how missing folders are made. The placement tests fix the environment through
 * scoped variables before they call Resolve, because the environment is shared by the whole
 * process; leaving the scope puts the earlier values back. Real files, links and pipes in
 * temporary folders serve as the cases, and folder modes are read back from disk.
 */
#include "settings/UserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TestUtil.h"

namespace {

// Sets (or, for nullopt, unsets) an environment variable while it lives.
class CScopedVariable {
public:
    CScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name) {
        // The old value is copied before Set runs, since setenv may overwrite or move the text
        // getenv points at.
        if (const char* old = std::getenv(name)) {
            m_previous = old;
        }
        Set(value);
    }
    // A variable that was absent has no stored value and so is unset again, not left as an empty
    // string.
    ~CScopedVariable() { Set(m_previous); }
    CScopedVariable(const CScopedVariable&) = delete;
    CScopedVariable& operator=(const CScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_previous;
};

unsigned modeOf(const std::string& path) {
    struct stat st {};
    // A failed lstat gives 0, so a missing folder cannot pass for one with mode 0700. The mask
    // keeps the setuid, setgid and sticky bits as well.
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

// The variables win when they name absolute paths; unset, empty or relative
// ones give way to the home folder's ".config" and ".local/state".
TEST(UserFoldersTest, BaseDirectoriesFollowTheEnvironment) {
    const struct {
        std::optional<std::string> config;
        std::optional<std::string> state;
        const char* settingsFile;
        const char* undoFolder;
    } cases[] = {
        {"/cfg", "/st", "/cfg/velmora/Velmora.ini", "/st/velmora"},
        {"/cfg/", "/st/", "/cfg/velmora/Velmora.ini", "/st/velmora"},
        {std::nullopt, std::nullopt, "/home/u/.config/velmora/Velmora.ini",
         "/home/u/.local/state/velmora"},
        {"", "", "/home/u/.config/velmora/Velmora.ini", "/home/u/.local/state/velmora"},
        {"cfg", "./st", "/home/u/.config/velmora/Velmora.ini", "/home/u/.local/state/velmora"},
    };
    // This folder stays empty, so no settings file in it can turn the cases portable.
    const CTempDir start;
    const CScopedVariable home("HOME", "/home/u");
    for (const auto& c : cases) {
        const CScopedVariable config("XDG_CONFIG_HOME", c.config);
        const CScopedVariable state("XDG_STATE_HOME", c.state);
        const CUserFolders::SPlace place = CUserFolders::Resolve(start.path());
        EXPECT_FALSE(place.portable);
        EXPECT_EQ(place.settingsFile, c.settingsFile) << c.config.value_or("(unset)");
        EXPECT_EQ(place.settingsFolder + "/Velmora.ini", place.settingsFile);
        EXPECT_EQ(place.undoFolder, c.undoFolder) << c.state.value_or("(unset)");
    }
}

// Only a regular file "Velmora.ini" (or a link to one) in the start-up folder
// means portable use; a folder, a named pipe or a link to a device of that
// name does not.
TEST(UserFoldersTest, RegularSettingsFileInTheStartUpFolderMeansPortableUse) {
    const CScopedVariable config("XDG_CONFIG_HOME", "/cfg");
    const CScopedVariable state("XDG_STATE_HOME", "/st");
    const struct {
        const char* kind;
        bool portable;
    } cases[] = {{"file", true},  {"link to a file", true},    {"folder", false},
                 {"pipe", false}, {"link to a device", false}, {"nothing", false}};
    for (const auto& c : cases) {
        // A new folder for each case keeps the entry made for one kind out of the next.
        const CTempDir start;
        const std::string ini = start / "Velmora.ini";
        const std::string kind = c.kind;
        if (kind == "file") {
            WriteFile(ini, "");
        } else if (kind == "link to a file") {
            WriteFile(start / "real.ini", "[VLM]\r\n");
            // The link's target is relative, so it is looked up in the folder that holds the link.
            ASSERT_EQ(::symlink("real.ini", ini.c_str()), 0);
        } else if (kind == "folder") {
            ASSERT_EQ(::mkdir(ini.c_str(), 0700), 0);
        } else if (kind == "pipe") {
            ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
        } else if (kind == "link to a device") {
            ASSERT_EQ(::symlink("/dev/null", ini.c_str()), 0);
        }
        // The kind "nothing" matches no branch above and arrives here with an empty folder.
        const CUserFolders::SPlace place = CUserFolders::Resolve(start.path());
        EXPECT_EQ(place.portable, c.portable) << kind;
        if (c.portable) {
            EXPECT_EQ(place.settingsFile, ini);
            EXPECT_EQ(place.settingsFolder, start.path());
            EXPECT_EQ(place.undoFolder, start.path());
        } else {
            EXPECT_EQ(place.settingsFile, "/cfg/velmora/Velmora.ini") << kind;
        }
    }
}

// Without any home folder or variables the files stay in the start-up folder.
TEST(UserFoldersTest, NoHomeAnywhereKeepsTheStartUpFolder) {
    const CScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    const CScopedVariable state("XDG_STATE_HOME", std::nullopt);
    const CScopedVariable home("HOME", std::nullopt);
    // Home can still find a folder with HOME unset, so this is asked only after the variables are
    // gone.
    if (!CUserFolders::Home().empty()) {
        GTEST_SKIP() << "the password database names a home folder";
    }
    const CUserFolders::SPlace place = CUserFolders::Resolve("/start");
    EXPECT_TRUE(place.portable);
    EXPECT_EQ(place.settingsFile, "/start/Velmora.ini");
    EXPECT_EQ(place.undoFolder, "/start");
}

// Every folder made is 0700 whatever the umask; folders already there keep
// their mode; a file in the way is reported.
TEST(UserFoldersTest, MakeFoldersMakesPrivateFolders) {
    const CTempDir dir;
    ASSERT_EQ(::mkdir((dir / "open").c_str(), 0755), 0);
    // mkdir's mode is cut by the umask (under 077, 0755 becomes 0700), so chmod sets it exactly.
    ASSERT_EQ(::chmod((dir / "open").c_str(), 0755), 0);
    // With umask 0 nothing is masked off, so a folder asked for with 0777 would show as 0777. The
    // old mask returns before the assertion, which leaves the test on failure.
    const mode_t oldMask = ::umask(0);
    const bool made = CUserFolders::MakeFolders(dir / "open/a//b/velmora");
    ::umask(oldMask);
    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(dir / "open"), 0755u);
    for (const char* folder : {"open/a", "open/a/b", "open/a/b/velmora"}) {
        EXPECT_EQ(modeOf(dir / folder), 0700u) << folder;
    }
    EXPECT_TRUE(CUserFolders::MakeFolders(dir / "open/a/b/velmora"));  // there already

    WriteFile(dir / "file", "");
    EXPECT_FALSE(CUserFolders::MakeFolders(dir / "file"));
    EXPECT_FALSE(CUserFolders::MakeFolders(dir / "file/below"));
    EXPECT_FALSE(CUserFolders::MakeFolders("relative/path"));
}
