#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "TestUtil.h"
#include "settings/IntakeOptions.h"
#include "settings/MatchCriteria.h"
#include "settings/OtherCatalogList.h"
#include "settings/RecentFileList.h"
#include "settings/SettingsFile.h"

namespace {

TEST(SettingsFileTest, FirstRunWritesTheElevenKeysInOrder) {
    CTempDir dir;
    CSettingsFile file(dir / "Velmora.ini");
    CMatchCriteria c;
    c.Load(file);
    for (int i = 0; i < CMatchCriteria::kFlagCount; ++i)
        EXPECT_EQ(c.Flag(i), 0);
    c.m_bCheckMode = c.m_bByName = c.m_bBySize = 1;
    ASSERT_TRUE(c.Save(file));
    EXPECT_EQ(ReadFile(file.GetPath()),
              "[VLM]\r\nCM=1\r\nFN=1\r\nFS=1\r\nFT=0\r\nFA=0\r\nCT=0\r\nAT=0\r\nWT=0\r\nFP=0\r\nFC="
              "0\r\nFI=0\r\n");
    CMatchCriteria back;
    back.Load(file);
    EXPECT_EQ(back.m_bBySize, 1);
    EXPECT_EQ(back.m_bByPath, 0);
}

TEST(SettingsFileTest, ValuesAreReplacedInPlaceAndOtherLinesKept) {
    CTempDir dir;
    CSettingsFile file(dir / "Velmora.ini");
    // LF-only lines, another section, a comment, odd case, a hand-edited 5, a
    // non-number, and a missing FP key.
    WriteFile(file.GetPath(),
              "[Other]\nkeep = me\n; comment\n\n[vlm]\ncm=1\nFS=5\nFT=abc\nFN= 2 \nFA=0\nCT=0\n"
              "AT=0\nWT=0\n\n[Recent File List]\nFile1=/x/a.vlm\n");
    CMatchCriteria c;
    c.Load(file);
    EXPECT_EQ(c.m_bCheckMode, 1);
    EXPECT_EQ(c.m_bBySize, 5);
    EXPECT_EQ(c.m_bByExt, 0);
    EXPECT_EQ(c.m_bByName, 2);
    EXPECT_EQ(c.m_bByPath, 0);
    c.m_bByPath = 1;
    ASSERT_TRUE(c.Save(file));
    EXPECT_EQ(ReadFile(file.GetPath()),
              "[Other]\nkeep = me\n; comment\n\n[vlm]\ncm=1\r\nFS=5\r\nFT=0\r\nFN=2\r\nFA=0\r\n"
              "CT=0\r\nAT=0\r\nWT=0\r\nFP=1\r\nFC=0\r\nFI=0\r\n\n[Recent File List]\nFile1=/x/a.vlm\n");
    EXPECT_EQ(file.GetProfileInt("VLM", "FP", 0), 1);
    EXPECT_EQ(file.GetProfileInt("VLM", "nothing", 7), 7);
    EXPECT_EQ(CSettingsFile(dir / "missing.ini").GetProfileInt("VLM", "CM", 0), 0);
}

// The switches read 0 when missing and 1 for any other value than 0; the check
// result's size only when both numbers are positive, and is written only when known.
TEST(SettingsFileTest, IntakeOptionsRoundTrip) {
    CTempDir dir;
    CSettingsFile file(dir / "Velmora.ini");
    CIntakeOptions options;
    options.Load(file);
    EXPECT_EQ(options.m_bFolderFiles, 0);
    EXPECT_EQ(options.m_bMatchedOnly, 0);
    EXPECT_EQ(options.m_bRecordContent, 0);
    EXPECT_EQ(options.m_bSkipDropCopies, 0);
    EXPECT_EQ(options.m_bThumbnails, 1);  // on unless turned off
    EXPECT_EQ(options.m_nCheckResultWidth, 0);
    ASSERT_TRUE(options.Save(file));
    EXPECT_EQ(ReadFile(file.GetPath()),
              "[VLM]\r\nFolderFiles=0\r\nMatchedOnly=0\r\nRecordContent=0\r\n"
              "SkipDropCopies=0\r\nThumbnails=1\r\n");

    WriteFile(file.GetPath(),
              "[VLM]\r\nCM=1\r\nFolderFiles=5\r\nMatchedOnly=x\r\nRecordContent=7\r\n"
              "SkipDropCopies=2\r\nThumbnails=0\r\n[Window]\r\nCheckResultWidth=900\r\n"
              "CheckResultHeight=-3\r\n");
    options.Load(file);
    EXPECT_EQ(options.m_bFolderFiles, 1);
    EXPECT_EQ(options.m_bMatchedOnly, 0);
    EXPECT_EQ(options.m_bRecordContent, 1);
    EXPECT_EQ(options.m_bSkipDropCopies, 1);
    EXPECT_EQ(options.m_bThumbnails, 0);
    EXPECT_EQ(options.m_nCheckResultWidth, 0);  // a height below 1: no size
    options.m_bMatchedOnly = 1;
    options.m_nCheckResultWidth = 900;
    options.m_nCheckResultHeight = 640;
    ASSERT_TRUE(options.Save(file));
    EXPECT_EQ(ReadFile(file.GetPath()),
              "[VLM]\r\nCM=1\r\nFolderFiles=1\r\nMatchedOnly=1\r\nRecordContent=1\r\n"
              "SkipDropCopies=1\r\nThumbnails=0\r\n[Window]\r\nCheckResultWidth=900\r\n"
              "CheckResultHeight=640\r\n");
    CIntakeOptions back;
    back.Load(file);
    EXPECT_EQ(back.m_nCheckResultWidth, 900);
    EXPECT_EQ(back.m_nCheckResultHeight, 640);
    EXPECT_EQ(back.m_bMatchedOnly, 1);
    EXPECT_EQ(back.m_bRecordContent, 1);
}

TEST(SettingsFileTest, RecentFileListRoundTrip) {
    CTempDir dir;
    CSettingsFile file(dir / "Velmora.ini");
    WriteFile(file.GetPath(), "[VLM]\r\nCM=1\r\n");
    CRecentFileList list;
    for (const char* p : {"/a.vlm", "/b.vlm", "/c.vlm", "/d.vlm", "/e.vlm", "/c.vlm"})
        list.Add(p);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/c.vlm", "/e.vlm", "/d.vlm", "/b.vlm"}));
    ASSERT_TRUE(list.WriteList(file));
    CRecentFileList back;
    back.ReadList(file);
    EXPECT_EQ(back.Entries(), list.Entries());

    back.Remove(0);
    back.Remove(0);
    ASSERT_TRUE(back.WriteList(file));
    EXPECT_EQ(ReadFile(file.GetPath()),
              "[VLM]\r\nCM=1\r\n[Recent File List]\r\nFile1=/d.vlm\r\nFile2=/b.vlm\r\n");

    EXPECT_EQ(CRecentFileList::DisplayName("/short.vlm"), "/short.vlm");
    const std::string shown =
        CRecentFileList::DisplayName("/home/user/documents/catalogs/2026/写真のカタログ.vlm");
    EXPECT_EQ(shown, "/home/user/.../写真のカタログ.vlm");
}

TEST(SettingsFileTest, FilesThatCannotBeWrittenOrReadAreLeftAsTheyWere) {
    CTempDir dir;
    CMatchCriteria c;
    CSettingsFile nowhere(dir / "no-such-folder/Velmora.ini");
    EXPECT_FALSE(c.Save(nowhere));

    // A folder where the file should be cannot be read: it reads as empty and
    // is not replaced.
    std::filesystem::create_directories(dir / "Velmora.ini");
    CSettingsFile folder(dir / "Velmora.ini");
    EXPECT_EQ(folder.GetProfileInt("VLM", "CM", 3), 3);
    EXPECT_FALSE(c.Save(folder));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Velmora.ini"));
}

// What is at the settings file's place is asked about first: a named pipe is
// not waited on, an endless device is not read, a file too large for settings
// is not taken; each reads as missing keys and is never replaced.
TEST(SettingsFileTest, OnlyRegularFilesOfSettingsSizeAreRead) {
    CTempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
    WriteFile(dir / "big.ini", "[VLM]\r\nCM=1\r\n" + std::string(2 << 20, ';'));
    for (const char* name : {"pipe.ini", "zero.ini", "big.ini"}) {
        CSettingsFile file(dir / name);
        EXPECT_EQ(file.GetProfileInt("VLM", "CM", 7), 7) << name;
        EXPECT_FALSE(CMatchCriteria().Save(file)) << name;
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "big.ini"), 13U + (2U << 20));
}

// A settings file that is a link into a dotfiles folder (the user's link to
// the user's file) is written through: the link stays and its file changes.
// A link that is someone else's, or points at someone else's file, is never
// written through nor replaced.
TEST(SettingsFileTest, OwnLinksAreWrittenThroughAndOthersLeftAlone) {
    CTempDir dir;
    std::filesystem::create_directories(dir / "dotfiles");
    const std::string target = dir / "dotfiles/Velmora.ini";
    WriteFile(target, "[VLM]\r\nCM=1\r\n");
    std::filesystem::create_symlink(target, dir / "Velmora.ini");
    std::filesystem::create_symlink("Velmora.ini", dir / "chain.ini");  // a link to the link
    for (const char* name : {"Velmora.ini", "chain.ini"}) {
        CSettingsFile file(dir / name);
        ASSERT_TRUE(file.WriteProfileInt("VLM", "CM", 5)) << name;
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
        EXPECT_EQ(ReadFile(target), "[VLM]\r\nCM=5\r\n") << name;
        ASSERT_TRUE(file.WriteProfileInt("VLM", "CM", 1));
    }
    if (::geteuid() != 0) {
        return;  // links and files of other users can only be made by root
    }
    std::filesystem::create_symlink(target, dir / "planted.ini");
    ASSERT_EQ(::lchown((dir / "planted.ini").c_str(), 65534, 65534), 0);
    WriteFile(dir / "theirs", "[VLM]\r\nCM=1\r\n");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    std::filesystem::create_symlink(dir / "theirs", dir / "to-theirs.ini");
    for (const char* name : {"planted.ini", "to-theirs.ini"}) {
        CSettingsFile file(dir / name);
        EXPECT_FALSE(file.WriteProfileInt("VLM", "CM", 9)) << name;
        EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name;
    }
    EXPECT_EQ(ReadFile(target), "[VLM]\r\nCM=1\r\n");
    EXPECT_EQ(ReadFile(dir / "theirs"), "[VLM]\r\nCM=1\r\n");
}

// A section name written twice counts once, at its first place: what reading
// sees is what writing changes, so a key removed there reads as missing even
// when a later section of that name holds it too.
TEST(SettingsFileTest, OnlyTheFirstSectionOfANameIsReadAndWritten) {
    CTempDir dir;
    CSettingsFile file(dir / "Velmora.ini");
    const std::string later = "[vlm]\r\nCM=2\r\nFN=3\r\n";
    WriteFile(file.GetPath(), "[VLM]\r\nCM=1\r\n[Other]\r\nx=1\r\n" + later);
    EXPECT_EQ(file.GetProfileInt("VLM", "CM", 7), 1);
    EXPECT_EQ(file.GetProfileInt("VLM", "FN", 7), 7);

    ASSERT_TRUE(file.WriteSection("VLM", {{"CM", std::nullopt}, {"FN", "5"}}));
    EXPECT_EQ(file.GetProfileString("VLM", "CM"), std::nullopt);
    EXPECT_EQ(file.GetProfileInt("VLM", "FN", 7), 5);
    EXPECT_EQ(ReadFile(file.GetPath()), "[VLM]\r\nFN=5\r\n[Other]\r\nx=1\r\n" + later);
}

TEST(SettingsFileTest, NumbersBeyondIntTakeTheNearestInt) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const std::pair<const char*, int> cases[] = {
        {"2147483647", kMax},   {"2147483648", kMax},  {"99999999999", kMax},
        {"-2147483647", -kMax}, {"-2147483648", kMin}, {"-99999999999", kMin},
        {"+12abc", 12},
    };
    CTempDir dir;
    CSettingsFile file(dir / "Velmora.ini");
    for (const auto& [text, number] : cases) {
        ASSERT_TRUE(file.WriteSection("VLM", {{"CM", text}}));
        EXPECT_EQ(file.GetProfileInt("VLM", "CM", 7), number) << text;
    }
    ASSERT_TRUE(file.WriteProfileInt("VLM", "CM", kMin));
    EXPECT_EQ(file.GetProfileInt("VLM", "CM", 7), kMin);
}

// A file name may start or end with blanks, which reading removes around a
// value: such a value is written in quotation marks, and quotation marks
// around a value are not part of it.
TEST(SettingsFileTest, ValuesKeepTheirBlanksThroughQuotationMarks) {
    CTempDir dir;
    CSettingsFile file(dir / "Velmora.ini");
    CRecentFileList list;
    for (const char* p : {"/tail.vlm ", " head.vlm", "\"/q.vlm\"", "'/s.vlm'"})
        list.Add(p);
    ASSERT_TRUE(list.WriteList(file));
    EXPECT_EQ(ReadFile(file.GetPath()),
              "[Recent File List]\r\nFile1=\"'/s.vlm'\"\r\nFile2=\"\"/q.vlm\"\"\r\n"
              "File3=\" head.vlm\"\r\nFile4=\"/tail.vlm \"\r\n");
    CRecentFileList back;
    back.ReadList(file);
    EXPECT_EQ(back.Entries(), list.Entries());

    WriteFile(file.GetPath(), "[VLM]\r\nFN= \"1\" \r\nFS='2'\r\nFT=\"3'\r\nFA=\"\r\nCT=\"\"\r\n");
    const std::pair<const char*, const char*> read[] = {
        {"FN", "1"}, {"FS", "2"}, {"FT", "\"3'"}, {"FA", "\""}, {"CT", ""}};
    for (const auto& [key, value] : read) {
        EXPECT_EQ(file.GetProfileString("VLM", key), value) << key;
    }
}

}  // namespace

// The further catalogs of a check: one list in the settings file, read back
// in order without repeats; paths with line ends (which a value cannot hold)
// are refused; a shorter list leaves no key of a longer one behind.
TEST(OtherCatalogListTest, TheListRoundTripsThroughTheSettingsFile) {
    const CTempDir dir;
    CSettingsFile file(dir / "Velmora.ini");
    COtherCatalogList list;
    EXPECT_TRUE(list.Add("/media/u/BACKUP/backup.vlm"));
    EXPECT_TRUE(list.Add(" /home/u/写真 2019.vlm "));
    EXPECT_FALSE(list.Add("/media/u/BACKUP/backup.vlm"));
    EXPECT_FALSE(list.Add("/tmp/two\nlines.vlm"));
    EXPECT_FALSE(list.Add(""));
    ASSERT_TRUE(list.Write(file));
    COtherCatalogList read;
    read.Read(file);
    EXPECT_EQ(read.Entries(), list.Entries());
    read.Remove(0);
    ASSERT_TRUE(read.Write(file));
    COtherCatalogList again;
    again.Read(file);
    EXPECT_EQ(again.Entries(), std::vector<std::string>{" /home/u/写真 2019.vlm "});
    EXPECT_FALSE(file.GetProfileString(COtherCatalogList::kSection, "Catalog2"));
}
