/*
 * Checks that a path is made absolute against a start folder purely as text, and that the resolved
 * start folder is the process's current directory.
 */
#include "settings/StartupFolder.h"

#include <unistd.h>

#include <gtest/gtest.h>

TEST(StartupFolderTest, AbsoluteKeepsWhatTheKernelWouldRead) {
    // "link/.." must stay: link may be a symbolic link, whose target's parent need not be "sub".
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"x.vlm", "/start/x.vlm"},
        {"./sub//link/../x.vlm", "/start/sub/link/../x.vlm"},
        {"../up.vlm", "/start/../up.vlm"},
        {"/abs/./a//b/", "/abs/a/b"},
        {"bad\xFF/名前.vlm", "/start/bad\xFF/名前.vlm"},
        {"", ""},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CStartupFolder::Absolute("/start", c.path), c.expected) << c.path;
    }
}

TEST(StartupFolderTest, ResolveIsTheCurrentDirectory) {
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(CStartupFolder::Resolve(), cwd);
    std::free(cwd);
}
