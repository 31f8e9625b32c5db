#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "document/VelmoraDoc.h"
#include "format/Archive.h"
#include "format/CatalogFile.h"
#include "format/CatalogPieces.h"
#include "format/FileInfo.h"
#include "settings/SettingsFile.h"

namespace {

SFileRecord MemoRecord() {
    SFileRecord r;
    r.name = "memo.txt";
    r.path = "C:\\memo.txt";
    r.size = "1,234";
    r.ext = "txt";
    r.attr = "アーカイブ";
    r.created = "2004/01/02 03:04:05";
    r.accessed = "2004/01/02 00:00:00";
    r.written = "2004/01/02 03:04:05";
    r.checked = 1;
    return r;
}

const char* kMemoHex =
    "01 00 08 6D 65 6D 6F 2E 74 78 74 "
    "01 00 0B 43 3A 5C 6D 65 6D 6F 2E 74 78 74 "
    "01 00 05 31 2C 32 33 34 "
    "01 00 03 74 78 74 "
    "01 00 0A 83 41 81 5B 83 4A 83 43 83 75 "
    "01 00 13 32 30 30 34 2F 30 31 2F 30 32 20 30 33 3A 30 34 3A 30 35 "
    "01 00 13 32 30 30 34 2F 30 31 2F 30 32 20 30 30 3A 30 30 3A 30 30 "
    "01 00 13 32 30 30 34 2F 30 31 2F 30 32 20 30 33 3A 30 34 3A 30 35 "
    "01 00 01 00 00 00";

TEST(CatalogFileTest, EmptyCatalogIsEighteenZeroBytes) {
    CFileInfo empty;
    EXPECT_EQ(CCatalogFile::ToBytes(empty), std::string(18, '\0'));
    CFileInfo loaded;
    loaded.AppendRecord(MakeRecord("old"));
    ASSERT_EQ(CCatalogFile::FromBytes(std::string(18, '\0'), loaded), ECatalogError::None);
    EXPECT_EQ(loaded.GetCount(), 0u);
}

TEST(CatalogFileTest, OneRecordExampleIsExactAndRoundTrips) {
    CFileInfo table;
    table.AppendRecord(MemoRecord());
    const std::string bytes = CCatalogFile::ToBytes(table);
    EXPECT_EQ(bytes.size(), 124u);
    EXPECT_EQ(Hex(bytes), kMemoHex);
    CFileInfo back;
    ASSERT_EQ(CCatalogFile::FromBytes(bytes, back), ECatalogError::None);
    EXPECT_EQ(back.GetRecord(0), MemoRecord());
    EXPECT_EQ(CCatalogFile::ToBytes(back), bytes);
}

TEST(CatalogFileTest, CountAndLengthPrefixesAtTheirBoundaries) {
    struct Count {
        std::size_t n;
        const char* prefix;
    } counts[] = {{65534, "FE FF"}, {65535, "FF FF FF FF 00 00"}};
    for (const auto& c : counts) {
        CFileInfo table;
        for (std::size_t i = 0; i < c.n; ++i) {
            table.m_aName.push_back("");
        }
        const std::string bytes = CCatalogFile::ToBytes(table);
        const std::string prefix = Unhex(c.prefix);
        EXPECT_EQ(Hex(bytes.substr(0, prefix.size())), c.prefix);
    }

    struct Length {
        std::size_t length;
        const char* prefix;
    } lengths[] = {{254, "FE"},
                   {255, "FF FF 00"},
                   {65533, "FF FD FF"},
                   {65534, "FF FF FF FE FF 00 00"},
                   {70000, "FF FF FF 70 11 01 00"}};
    for (const auto& l : lengths) {
        CFileInfo table;
        SFileRecord r = MakeRecord("x");
        r.path = std::string(l.length, 'p');
        table.AppendRecord(r);
        const std::string bytes = CCatalogFile::ToBytes(table);
        const std::size_t at =
            2 + 1 + r.name.size() + 2;  // after the name column and the path count
        const std::string prefix = Unhex(l.prefix);
        EXPECT_EQ(Hex(bytes.substr(at, prefix.size())), l.prefix) << l.length;
        CFileInfo back;
        ASSERT_EQ(CCatalogFile::FromBytes(bytes, back), ECatalogError::None);
        EXPECT_EQ(back.GetRecord(0), r);
    }
}

TEST(CatalogFileTest, Utf16StringsAreReadAndWrittenForTextsOutsideCodePage932) {
    // Hand-made: one record whose name "é" is in the UTF-16 form, its other texts empty.
    std::string utf16File = Unhex("01 00 FF FE FF 01 E9 00");
    for (int column = 0; column < 7; ++column) {
        utf16File += Unhex("01 00 00");
    }
    utf16File += Unhex("01 00 00 00 00 00");
    CFileInfo table;
    ASSERT_EQ(CCatalogFile::FromBytes(utf16File, table), ECatalogError::None) << Hex(utf16File);
    ASSERT_EQ(table.m_aName.size(), 1u);
    EXPECT_EQ(table.m_aName[0], "\xC3\xA9");

    // Texts code page 932 cannot hold survive a round trip, raw bytes included.
    CFileInfo mixed;
    SFileRecord r = MakeRecord("写真");
    r.name = "café ¥100 😀.txt";
    r.path = "/data/raw\xFF\xFE/ok";
    mixed.AppendRecord(r);
    const std::string bytes = CCatalogFile::ToBytes(mixed);
    EXPECT_EQ(Hex(bytes.substr(2, 3)), "FF FE FF");
    CFileInfo back;
    ASSERT_EQ(CCatalogFile::FromBytes(bytes, back), ECatalogError::None);
    EXPECT_EQ(back.GetRecord(0), r);
}

TEST(CatalogFileTest, TrailingBytesAreIgnored) {
    CFileInfo table;
    table.AppendRecord(MemoRecord());
    CFileInfo back;
    ASSERT_EQ(CCatalogFile::FromBytes(CCatalogFile::ToBytes(table) + "garbage", back),
              ECatalogError::None);
    EXPECT_EQ(back, table);
}

TEST(CatalogFileTest, MalformedFilesAreRefusedAndLeaveTheTableAlone) {
    CFileInfo table;
    table.AppendRecord(MemoRecord());
    table.AppendRecord(MakeRecord("second", 0));
    const std::string good = CCatalogFile::ToBytes(table);

    CFileInfo keep;
    keep.AppendRecord(MakeRecord("keep"));
    const CFileInfo before = keep;
    // Every cut inside the columns, the sixth one included.
    for (std::size_t cut = 1; cut < good.size(); ++cut) {
        EXPECT_EQ(CCatalogFile::FromBytes(good.substr(0, cut), keep), ECatalogError::BadFormat)
            << "cut at " << cut;
        ASSERT_EQ(keep, before);
    }
    const char* malformed[] = {
        "FF FF FF FF FF 7F",                                      // two billion names in six bytes
        "01 00 FF FF FF FF FF FF FF 00 00 00 80 00 00 00 00",     // 64-bit length over 0x7FFFFFFF
        "01 00 FF FF FF FF FF FF FF 05 00 00 00 00 00 00 00 61",  // 64-bit length past the end
        "01 00 FF FF FF 00 00 00 01",                             // 32-bit length past the end
        "01 00 FF FE FF 05 41 00",                                // UTF-16 length past the end
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 00 01 00 00 00",  // check count too big
        "01 00 01 61 00 00 00 00 00 00 00 00 00 00 00 00 00 00",              // a name but no path
        "02 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "00 00",  // two names, one path: refused at the path column's count
    };
    for (const char* hex : malformed) {
        EXPECT_EQ(CCatalogFile::FromBytes(Unhex(hex), keep), ECatalogError::BadFormat) << hex;
        EXPECT_EQ(keep, before);
    }
}

// Random damage to a real catalog: every result is either a whole table with
// nine equal columns or a malformed-file report, never a crash or a hang.
TEST(CatalogFileTest, RandomlyDamagedFilesLoadOrAreRefused) {
    CFileInfo table;
    table.AppendRecord(MemoRecord());
    SFileRecord odd = MakeRecord("写真");
    odd.name = "café.txt";  // the UTF-16 form
    table.AppendRecord(odd);
    table.AppendRecord(MakeRecord("third", 1));
    const std::string good = CCatalogFile::ToBytes(table);
    std::mt19937 rng(99);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = good;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % bytes.size();
            switch (rng() % 3) {
                case 0:
                    bytes[at] = static_cast<char>(rng());
                    break;
                case 1:
                    bytes.erase(at, 1 + rng() % 8);
                    break;
                default:
                    bytes.insert(at, 1, static_cast<char>(0xFF));
                    break;
            }
            if (bytes.empty()) {
                bytes.push_back('x');
            }
        }
        CFileInfo back;
        const ECatalogError error = CCatalogFile::FromBytes(bytes, back);
        ASSERT_TRUE(error == ECatalogError::None || error == ECatalogError::BadFormat);
        ASSERT_TRUE(back.IsConsistent()) << "round " << round;
        if (error == ECatalogError::None) {
            // Whatever is accepted saves back to the bytes it was read from
            // (bytes after the ninth column are not kept).
            const std::string saved = CCatalogFile::ToBytes(back);
            ASSERT_EQ(Hex(saved), Hex(bytes.substr(0, saved.size()))) << "round " << round;
        }
    }
}

// A catalog large enough to be read with memory made present on a second
// thread comes back whole, and saves to the same bytes.
TEST(CatalogFileTest, LargeCatalogOnDiskRoundTrips) {
    CTempDir dir;
    CFileInfo table;
    std::mt19937 rng(7);
    for (int i = 0; i < 150000; ++i) {
        SFileRecord r = MakeRecord(i % 3 == 0 ? "写真_" + std::to_string(i) : "file" + std::to_string(i));
        r.path = "/home/hanako/" + std::string(rng() % 80, 'p') + "/" + r.name;
        if (i % 1000 == 0) {
            r.name = "caf\xC3\xA9" + std::to_string(i);  // the UTF-16 form
        }
        r.checked = static_cast<std::int32_t>(rng() % 2);
        table.AppendRecord(r);
    }
    const std::string file = dir / "large.vlm";
    ASSERT_EQ(CCatalogFile::Save(file, table), ECatalogError::None);
    const std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), std::size_t{16} << 20);
    CFileInfo back;
    ASSERT_EQ(CCatalogFile::Load(file, back), ECatalogError::None);
    EXPECT_TRUE(back == table);
    EXPECT_TRUE(CCatalogFile::ToBytes(back) == bytes);
}

TEST(CatalogFileTest, FilesOnDiskSaveSafelyAndReportCauses) {
    CTempDir dir;
    CFileInfo table;
    table.AppendRecord(MemoRecord());
    const std::string file = dir / "cat.vlm";
    ASSERT_EQ(CCatalogFile::Save(file, table), ECatalogError::None);
    EXPECT_EQ(Hex(ReadFile(file)), kMemoHex);

    CFileInfo back;
    ASSERT_EQ(CCatalogFile::Load(file, back), ECatalogError::None);
    EXPECT_EQ(back, table);

    // A link is followed: the file it names is replaced, the link stays.
    const std::string link = dir / "link.vlm";
    ASSERT_EQ(::symlink("cat.vlm", link.c_str()), 0);
    table.AppendRecord(MakeRecord("more"));
    ASSERT_EQ(CCatalogFile::Save(link, table), ECatalogError::None);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(CCatalogFile::Load(file, back), ECatalogError::None);
    EXPECT_EQ(back.GetCount(), 2u);

    EXPECT_EQ(CCatalogFile::PeekRecordCount(file), std::optional<std::size_t>(2));
    WriteFile(dir / "boast.vlm", Unhex("FF FF 00 00 01 00") + std::string(100, '\0'));
    EXPECT_EQ(CCatalogFile::PeekRecordCount(dir / "boast.vlm"), std::nullopt);
    EXPECT_EQ(CCatalogFile::PeekRecordCount(dir / "none.vlm"), std::nullopt);

    // Zero bytes: an empty catalog.
    WriteFile(dir / "zero.vlm", "");
    ASSERT_EQ(CCatalogFile::Load(dir / "zero.vlm", back), ECatalogError::None);
    EXPECT_EQ(back.GetCount(), 0u);

    EXPECT_EQ(CCatalogFile::Load(dir / "missing.vlm", back), ECatalogError::NotFound);
    // A named pipe is no catalog, and opening it must not wait for a writer.
    ASSERT_EQ(::mkfifo((dir / "pipe.vlm").c_str(), 0644), 0);
    EXPECT_EQ(CCatalogFile::Load(dir / "pipe.vlm", back), ECatalogError::CannotOpen);
    EXPECT_EQ(CCatalogFile::Save(dir / "no/such/dir.vlm", table), ECatalogError::NotFound);
    EXPECT_EQ(CCatalogFile::Message(ECatalogError::NotFound, "/x/a.vlm", false),
              "/x/a.vlm が見つかりませんでした。");
    EXPECT_EQ(CCatalogFile::Message(ECatalogError::BadFormat, "a", false),
              "予期しないファイル形式です。");
    EXPECT_EQ(CCatalogFile::Message(ECatalogError::AccessDenied, "a.vlm", true),
              "a.vlm へのアクセスは拒否されました。");
}

TEST(CatalogFileTest, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    CTempDir dir;
    CFileInfo table;
    table.AppendRecord(MemoRecord());
    const std::string file = dir / "cat.vlm";
    ASSERT_EQ(CCatalogFile::Save(file, table), ECatalogError::None);
    const std::string old = ReadFile(file);
    for (int i = 0; i < 2000; ++i) {
        table.AppendRecord(MakeRecord("record" + std::to_string(i)));
    }
    // A file size limit makes the write fail part-way, for root as for anyone.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ECatalogError error = CCatalogFile::Save(file, table);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, ECatalogError::SaveFailed);
    EXPECT_EQ(CCatalogFile::Message(error, file, true), "ドキュメントの保存に失敗しました。");
    EXPECT_EQ(ReadFile(file), old);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "the temporary file must be gone";
}

}  // namespace

// A catalog whose names claim far more records than the rest of the file could
// hold (each needs at least twelve more bytes) is refused at that count,
// before anything is set aside for them.
TEST(CatalogFileTest, ImpossibleCountsAreRefusedAtOnce) {
    // One million empty names and nothing else: a megabyte that once made the
    // reader set aside an index for a million records first.
    std::string bytes = Unhex("FF FF 40 42 0F 00");
    bytes.append(1000000, '\0');
    CFileInfo table;
    EXPECT_EQ(CCatalogFile::FromBytes(bytes, table), ECatalogError::BadFormat);
    EXPECT_EQ(table.GetCount(), 0U);
}

// A one-record catalog whose name element is `nameHex` (prefix included), the
// other columns empty, unticked; `countHex` is the name column's count.
std::string OneNameCatalog(const std::string& nameHex, const std::string& countHex = "01 00") {
    std::string hex = countHex + " " + nameHex;
    for (int column = 1; column < 8; ++column) {
        hex += " 01 00 00";  // one empty text
    }
    hex += " 01 00 00 00 00 00";  // one check state, 0
    return Unhex(hex);
}

// Opening and saving gives back the very bytes, whatever form a text came in:
// codes that share their character with another code, bytes code page 932 does
// not define, UTF-16 texts and length prefixes longer than they need be.
TEST(CatalogFileTest, OpenThenSaveGivesTheSameBytes) {
    const struct {
        const char* nameHex;
        const char* countHex;
        const char* utf8Hex;  // the name as the program holds it (escapes ED B2/B3 xx)
    } cases[] = {
        {"02 ED 40", "01 00", "E7 BA 8A"},  // NEC-selected IBM extension of FA5C
        {"02 FA 5C", "01 00", "E7 BA 8A"},
        {"02 87 90", "01 00", "E2 89 92"},  // NEC row 13 double of 81E0
        {"02 81 E0", "01 00", "E2 89 92"},
        {"06 EE F9 FA 54 81 CA", "01 00", "EF BF A2 EF BF A2 EF BF A2"},
        {"04 87 9A 81 E6", "01 00", "E2 88 B5 E2 88 B5"},
        {"03 EB 80 80", "01 00", "ED B3 AB ED B2 80 ED B2 80"},
        {"06 80 A0 FD 81 20 81", "01 00", "ED B2 80 ED B2 A0 ED B3 BD ED B2 81 20 ED B2 81"},
        {"FF 03 00 61 62 63", "01 00", "61 62 63"},           // a three-byte length for 3
        {"FF FE FF 01 41 00", "01 00", "41"},                 // UTF-16 for a code page 932 text
        {"FF FE FF 03 EB DC 80 DC 80 DC", "01 00", "EB 80 80"},  // raw bytes that read as a character
        {"FF FE FF 01 00 D8", "01 00", "EF BF BD"},           // an unpaired surrogate
        {"01 61", "FF FF 01 00 00 00", "61"},                 // a six-byte count for 1
    };
    for (const auto& c : cases) {
        const std::string file = OneNameCatalog(c.nameHex, c.countHex);
        CFileInfo table;
        ASSERT_EQ(CCatalogFile::FromBytes(file, table), ECatalogError::None) << c.nameHex;
        EXPECT_EQ(Hex(table.m_aName[0]), c.utf8Hex) << c.nameHex;
        EXPECT_EQ(Hex(CCatalogFile::ToBytes(table)), Hex(file)) << c.nameHex;
        // Copies and reorderings keep the bytes; a changed text is written anew.
        CFileInfo copy = table;
        CFileInfo gathered;
        gathered.AppendAll(copy);
        gathered.m_longCounts = table.m_longCounts;
        EXPECT_EQ(Hex(CCatalogFile::ToBytes(gathered)), Hex(file)) << c.nameHex;
        copy.m_aName.set(0, "x");
        EXPECT_EQ(Hex(CCatalogFile::ToBytes(copy)).substr(0, 11),
                  std::string(c.countHex).size() == 5 ? "01 00 01 78" : "FF FF 01 00")
            << c.nameHex;
    }
}

// A table reordered by its fast ways (the gather of many records, and the
// reordering that moves no text) holds what one record after another gives,
// and saves the same bytes: texts kept with the bytes they were read as, a
// text of the long form (16 MiB and more), empty texts.
TEST(CatalogFileTest, ReorderingsKeepTheBytesOfEveryRecord) {
    const char* names[] = {"02 ED 40", "02 81 E0", "03 EB 80 80", "FF 03 00 61 62 63",
                           "FF FE FF 03 EB DC 80 DC 80 DC", "00", "01 61"};
    CFileInfo table;
    for (const char* name : names) {
        CFileInfo one;
        ASSERT_EQ(CCatalogFile::FromBytes(OneNameCatalog(name, "01 00"), one), ECatalogError::None)
            << name;
        table.AppendAll(one);
    }
    SFileRecord big = MemoRecord();
    big.path = std::string((std::size_t{1} << 24) + 3, 'p');
    table.AppendRecord(big);
    const std::size_t n = table.GetCount();
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) {
        order[k] = (k * 3 + 2) % n;  // n is 8: every record once
    }
    CFileInfo expected;
    for (const std::size_t record : order) {
        expected.AppendRecord(table, record);
    }
    const std::string bytes = CCatalogFile::ToBytes(expected);

    CFileInfo gathered;
    gathered.AppendRecords(table, order);
    EXPECT_EQ(gathered, expected);
    EXPECT_TRUE(CCatalogFile::ToBytes(gathered) == bytes);

    CFileInfo former = table;
    CFileInfo reordered;
    reordered.GatherReordered(former, order);
    reordered.AdoptTexts(former);
    EXPECT_EQ(former.GetCount(), 0U);
    EXPECT_TRUE(reordered.IsConsistent());
    EXPECT_EQ(reordered, expected);
    EXPECT_TRUE(CCatalogFile::ToBytes(reordered) == bytes);
    // And it goes on as any table: a text changed, one appended, a copy.
    reordered.m_aName.set(0, "changed");
    reordered.AppendRecord(MemoRecord());
    expected.m_aName.set(0, "changed");
    expected.AppendRecord(MemoRecord());
    EXPECT_EQ(CFileInfo(reordered), expected);
}

// A process killed (SIGKILL) at any moment while it saves over a catalog, the
// settings file or the undo file leaves the old file or the new one, never a
// mix: each is written beside its target and renamed over it.
TEST(CatalogFileTest, KilledSavesLeaveTheOldFileOrTheNew) {
    CTempDir dir;
    CFileInfo small;
    small.AppendRecord(MemoRecord());
    CFileInfo large;
    for (int i = 0; i < 20000; ++i) {
        std::string tag = "large";
        tag += std::to_string(i);
        large.AppendRecord(MakeRecord(tag));
    }
    const std::string oldBytes = CCatalogFile::ToBytes(small);
    const std::string newBytes = CCatalogFile::ToBytes(large);
    const std::string file = dir / "cat.vlm";
    CVelmoraDoc doc;
    doc.m_strWorkDir = dir.path();
    const std::string settings = dir / "Velmora.ini";
    // How long one save takes here (sanitizers slow it many times): the kills
    // are spread over that much time.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(CCatalogFile::Save(dir / "timing.vlm", large), ECatalogError::None);
    const auto saveMicros =
        std::max<long long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        WriteFile(file, oldBytes);
        WriteFile(doc.GetUndoFilePath(), oldBytes);
        WriteFile(settings, "[VLM]\r\nCM=0\r\n");
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                (void)CCatalogFile::Save(file, large);
                doc.m_fileInfo = large;
                doc.SaveUndoSnapshot();
                CSettingsFile ini(settings);
                (void)ini.WriteProfileInt("VLM", "CM", 1);
                (void)!::write(done[1], "x", 1);  // one whole round written
            }
        }
        ::close(done[1]);
        // Every other round is killed only after the child has written
        // everything once, so both outcomes are seen.
        char byte = 0;
        const bool afterOne = round % 2 == 1 && ::read(done[0], &byte, 1) == 1;
        ::usleep(static_cast<useconds_t>(random() % static_cast<unsigned>(3 * saveMicros)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(done[0]);
        const std::string catalog = ReadFile(file);
        EXPECT_TRUE(catalog == oldBytes || catalog == newBytes) << "round " << round;
        const std::string undo = ReadFile(doc.GetUndoFilePath());
        EXPECT_TRUE(undo == oldBytes || undo == newBytes) << "round " << round;
        const std::string ini = ReadFile(settings);
        EXPECT_TRUE(ini == "[VLM]\r\nCM=0\r\n" || ini == "[VLM]\r\nCM=1\r\n") << ini;
        if (afterOne) {
            EXPECT_EQ(catalog, newBytes) << "round " << round;
        }
    }
}

// A new catalog gets the mode the process's umask leaves, read without
// changing the umask.
TEST(CatalogFileTest, NewFilesFollowTheUmask) {
    CTempDir dir;
    const mode_t old = ::umask(027);
    const ECatalogError saved = CCatalogFile::Save(dir / "new.vlm", CFileInfo());
    EXPECT_EQ(::umask(old), 027U);  // still what the test set
    ASSERT_EQ(saved, ECatalogError::None);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new.vlm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640U);
}

// A huge file of holes reads as zeros at no cost: all zeros is an empty
// catalog, read without going through the rest; a first count the file's size
// allows but no memory could hold is refused before anything is set aside
// for it (with the address space limited, well below the machine's memory).
TEST(CatalogFileTest, HugeSparseFilesOpenAtOnceOrAreRefused) {
    CTempDir dir;
    const off_t kSize = off_t{64} << 30;
    const struct {
        const char* what;
        const char* head;     // the first bytes, before the holes
        rlim_t addressSpace;  // 0: as it is
        ECatalogError error;
    } cases[] = {
        {"only holes", "", 0, ECatalogError::None},
        {"4,294,967,294 records", "FF FF FE FF FF FF", 0, ECatalogError::OutOfMemory},
        {"100,000,000 records in 1 GiB", "FF FF 00 E1 F5 05", rlim_t{1} << 30,
         ECatalogError::OutOfMemory},
    };
    for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        if (c.addressSpace != 0) {
            continue;  // the sanitizer's shadow memory needs the address space
        }
#endif
        const std::string file = dir / "sparse.vlm";
        WriteFile(file, Unhex(c.head));
        if (::truncate(file.c_str(), kSize) != 0) {
            GTEST_SKIP() << "no 64 GiB sparse file here: " << std::strerror(errno);
        }
        CFileInfo table;
        table.AppendRecord(MakeRecord("kept"));
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
        if (c.addressSpace != 0) {
            struct rlimit small = saved;
            small.rlim_cur = c.addressSpace;
            ASSERT_EQ(::setrlimit(RLIMIT_AS, &small), 0);
        }
        const ECatalogError error = CCatalogFile::Load(file, table);
        ::setrlimit(RLIMIT_AS, &saved);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(table.GetCount(), c.error == ECatalogError::None ? 0U : 1U) << c.what;
        ::unlink(file.c_str());
    }
}

// A save replaces a regular file or a link, never what else has the name: a
// folder, a named pipe, a socket, a device (where one can be made). It fails
// and leaves the thing and its folder as they were.
TEST(CatalogFileTest, SavesNeverReplaceWhatIsNoRegularFile) {
    CTempDir dir;
    const std::string folder = dir / "folder.vlm";
    const std::string pipe = dir / "pipe.vlm";
    const std::string socket = dir / "socket.vlm";
    const std::string device = dir / "null.vlm";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> targets = {folder, pipe, socket};
    // The same device as /dev/null, made here so that a fault never touches the real one.
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) {
        targets.push_back(device);
    }
    // A link is followed by the catalog's save, so what it names counts.
    ASSERT_EQ(::symlink("pipe.vlm", (dir / "link.vlm").c_str()), 0);

    CFileInfo table;
    table.AppendRecord(MemoRecord());
    const auto typeOf = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    };
    for (const std::string& target : targets) {
        const mode_t type = typeOf(target);
        EXPECT_EQ(CCatalogFile::Save(target, table), ECatalogError::SaveFailed) << target;
        EXPECT_EQ(CCatalogFile::SaveScratch(target, table), ECatalogError::SaveFailed) << target;
        EXPECT_EQ(typeOf(target), type) << target;
    }
    EXPECT_EQ(CCatalogFile::Save(dir / "link.vlm", table), ECatalogError::SaveFailed);
    EXPECT_EQ(typeOf(pipe), mode_t{S_IFIFO});
    ::close(s);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, targets.size() + 1) << "a temporary file was left behind";
}

namespace {

// A catalog of n records made by hand, every text column of it holding every
// form a text may come in, in turns that differ from column to column: short
// and empty texts, code page 932 ones, the three longer length prefixes (for
// short texts too), UTF-16 texts with short and longer prefixes, a code kept
// as read. Odd columns and the check states carry the six-byte count; the
// fingerprint trailer follows. A `damage` puts other bytes in place of one
// element.
struct SDamage {
    int column = -1;
    std::size_t record = 0;
    const char* hex = "";
};
std::string EveryFormCatalog(std::size_t n, const SDamage& damage = {}) {
    const char* forms[] = {
        "00",
        "03 61 62 63",
        "04 83 41 83 43",
        "FF 03 00 61 62 63",
        "FF FF FF 03 00 00 00 61 62 63",
        "FF FF FF FF FF FF FF 03 00 00 00 00 00 00 00 61 62 63",
        "FF FE FF 01 E9 00",
        "FF FE FF FF 02 00 41 00 42 00",
        "FF FE FF FF FF FF 01 00 00 00 41 00",
        "02 ED 40",
        "FF 2C 01",  // 300 bytes follow
    };
    auto count = [](std::size_t k, bool longForm) {
        std::string b;
        if (longForm) {
            b = "\xFF\xFF";
            for (int i = 0; i < 4; ++i) {
                b.push_back(static_cast<char>(k >> (8 * i)));
            }
        } else {
            b = {static_cast<char>(k & 0xFF), static_cast<char>(k >> 8)};
        }
        return b;
    };
    std::string bytes;
    for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
        bytes += count(n, c % 2 == 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t form = (i * 7 + static_cast<std::size_t>(c) * 3 + i / 11) %
                                     std::size(forms);
            if (c == damage.column && i == damage.record) {
                bytes += Unhex(damage.hex);
                continue;
            }
            bytes += Unhex(forms[form]);
            if (form == std::size(forms) - 1) {
                bytes.append(300, static_cast<char>('a' + c));
            }
        }
    }
    bytes += count(n, true);
    for (std::size_t i = 0; i < n; ++i) {
        bytes += count(i % 3, false) + std::string(2, '\0');
    }
    bytes += "VLFC" + Unhex("01 00") + count(n, false) + std::string(2, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        bytes += std::string(1, static_cast<char>(i % 2)) +
                 (i % 2 == 1 ? std::string(16, static_cast<char>(i)) : std::string(16, '\0'));
    }
    return bytes;
}

// Loads bytes, from memory or from a file, with one reader or two.
EArchiveStatus LoadWith(std::string_view bytes, bool fromFile, bool twoReaders,
                        CFileInfo& table) {
    const std::size_t from = twoReaders ? 1 : std::numeric_limits<std::size_t>::max();
    if (!fromFile) {
        CArchive ar = CArchive::ForLoading(bytes);
        table.Load(ar, from);
        return ar.Status();
    }
    CTempDir dir;
    WriteFile(dir / "c.vlm", bytes);
    const int fd = ::open((dir / "c.vlm").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    CArchive ar = CArchive::ForLoading(fd, bytes.size());
    table.Load(ar, from);
    ::close(fd);
    return ar.Status();
}

}  // namespace

// Stepping over texts ends where reading them ends, for every form a text
// may come in, from memory and from a file (where texts lie across the
// reader's blocks, and the rest of one is stepped over without being read).
TEST(CatalogFileTest, SkippingTextsEndsWhereReadingThemEnds) {
    const std::string bytes = EveryFormCatalog(3000);
    CTempDir dir;
    WriteFile(dir / "c.vlm", bytes);
    const int fd = ::open((dir / "c.vlm").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const bool fromFile : {false, true}) {
        CArchive read = fromFile ? CArchive::ForLoading(fd, bytes.size())
                                 : CArchive::ForLoading(bytes);
        CArchive skipped = read.Branch();
        for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
            std::size_t n = 0;
            std::size_t m = 0;
            ASSERT_TRUE(read.ReadCount(n, 1));
            ASSERT_TRUE(skipped.ReadCount(m, 1));
            ASSERT_EQ(n, 3000u);
            ASSERT_EQ(m, n);
            CStringColumn column;
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(read.ReadString(column));
            }
            // In uneven steps, so that some end inside a block and some not.
            for (std::size_t done = 0, step = 1; done < n; done += step, step = step * 3 % 17 + 1) {
                ASSERT_TRUE(skipped.SkipStrings(std::min(step, n - done)));
            }
            ASSERT_EQ(skipped.BytesLeft(), read.BytesLeft()) << "column " << c << " " << fromFile;
        }
    }
    ::close(fd);
    // Texts that run past the end, or prefixes cut short, are refused by
    // stepping as by reading.
    for (const char* hex : {"05 00 03 61 62 63 FF FF FF 00 00 00 7F", "02 00 01 61 FF FF",
                            "02 00 00 FF FE FF 09 41 00",
                            "01 00 FF FF FF FF FF FF FF 00 00 00 80 00 00 00 00"}) {
        const std::string damaged = Unhex(hex);
        for (const bool skip : {false, true}) {
            CArchive ar = CArchive::ForLoading(damaged);
            std::size_t n = 0;
            ASSERT_TRUE(ar.ReadCount(n, 1)) << hex;
            CStringColumn column;
            bool ok = true;
            for (std::size_t i = 0; i < n && ok; ++i) {
                ok = skip ? ar.SkipStrings(1) : ar.ReadString(column);
            }
            EXPECT_FALSE(ok) << hex;
            EXPECT_EQ(ar.Status(), EArchiveStatus::BadFormat) << hex;
        }
    }
}

// Two readers (the second walking the first columns' prefixes to the column
// it starts at) give the very table one reader gives, from memory and from a
// file, and it saves back to the same bytes.
TEST(CatalogFileTest, TwoReadersLoadWhatOneReaderLoads) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{5}, std::size_t{3000}}) {
        const std::string bytes = EveryFormCatalog(n);
        CFileInfo one;
        ASSERT_EQ(LoadWith(bytes, false, false, one), EArchiveStatus::Ok) << n;
        ASSERT_EQ(one.GetCount(), n);
        EXPECT_EQ(one.m_longCounts, 0b110101010);
        EXPECT_TRUE(one.m_bFingerprintTrailer);
        for (const bool fromFile : {false, true}) {
            CFileInfo two;
            ASSERT_EQ(LoadWith(bytes, fromFile, true, two), EArchiveStatus::Ok) << n;
            EXPECT_TRUE(two == one) << n << (fromFile ? " from a file" : " from memory");
            EXPECT_EQ(two.m_longCounts, one.m_longCounts);
            EXPECT_TRUE(CCatalogFile::ToBytes(two) == bytes) << n;
        }
    }
}

// Two writers give the very bytes one writer gives: texts kept as they were
// read, texts written anew (changed ones, UTF-16 ones), long counts, over many
// pieces of a column; from memory and to a file.
TEST(CatalogFileTest, TwoWritersWriteWhatOneWriterWrites) {
    const std::string bytes = EveryFormCatalog(40000);
    CFileInfo table;
    ASSERT_EQ(LoadWith(bytes, false, false, table), EArchiveStatus::Ok);
    for (std::size_t i = 0; i < table.GetCount(); i += 97) {
        table.m_aPath.set(i, i % 2 == 0 ? "写真/" + std::to_string(i) : "caf\xC3\xA9");
    }
    auto store = [&](std::size_t twoWritersFrom) {
        std::string out;
        CArchive ar = CArchive::ForStoring(&out);
        table.Store(ar, twoWritersFrom);
        EXPECT_TRUE(ar.Flush());
        return out;
    };
    const std::string one = store(std::numeric_limits<std::size_t>::max());
    EXPECT_TRUE(store(1) == one);
    CTempDir dir;
    const std::string file = dir / "two.vlm";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    CArchive ar = CArchive::ForStoring(fd);
    table.Store(ar, 1);
    EXPECT_TRUE(ar.Flush());
    ::close(fd);
    EXPECT_TRUE(ReadFile(file) == one);
    // Nothing was changed but the paths: the rest is what was read.
    EXPECT_EQ(one.substr(0, 1000), bytes.substr(0, 1000));
}

// A catalog cut or damaged anywhere fails with two readers as with one, the
// second reader's columns included (there the first reader reads them again
// to fail as one reader fails).
TEST(CatalogFileTest, TwoReadersRefuseWhatOneReaderRefuses) {
    const std::string small = EveryFormCatalog(5);
    for (std::size_t cut = 0; cut < small.size(); ++cut) {
        const std::string_view bytes(small.data(), cut);
        CFileInfo one;
        CFileInfo two;
        const EArchiveStatus expected = LoadWith(bytes, false, false, one);
        ASSERT_EQ(LoadWith(bytes, false, true, two), expected) << "cut at " << cut;
        if (expected == EArchiveStatus::Ok) {
            EXPECT_TRUE(two == one) << "cut at " << cut;
        }
    }
    // The large catalog, cut and damaged at points in its second half and in
    // the columns the second reader walks over: where one reader fails, two
    // fail the same way, from memory and from a file.
    const std::string good = EveryFormCatalog(3000);
    std::vector<std::pair<std::string, std::string>> cases;  // what, bytes
    for (const double share : {0.55, 0.75, 0.9, 0.94, 0.99}) {
        cases.emplace_back("cut at " + std::to_string(share),
                           good.substr(0, static_cast<std::size_t>(
                                              share * static_cast<double>(good.size()))));
    }
    const SDamage damages[] = {
        {5, 1500, "FF FF FF 00 00 00 7F"},                             // 32-bit length past the end
        {6, 10, "FF FE FF FF FF FF 00 00 00 40"},                      // UTF-16 length past the end
        {7, 2999, "FF FF FF FF FF FF FF 00 00 00 80 00 00 00 00"},     // over 0x7FFFFFFF
        {4, 0, "FF FF FF FF FF FF FF 00 00 00 80 00 00 00 00"},
        {1, 700, "FF FF FF 00 00 00 7F"},                              // in a column walked over
    };
    for (const SDamage& d : damages) {
        cases.emplace_back("column " + std::to_string(d.column) + " record " +
                               std::to_string(d.record) + ": " + d.hex,
                           EveryFormCatalog(3000, d));
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& [what, bytes] = cases[k];
        CFileInfo one;
        const EArchiveStatus expected = LoadWith(bytes, false, false, one);
        // Cut in the columns or the check states, or damaged: no catalog.
        if (k < 4 || k >= 5) {
            EXPECT_EQ(expected, EArchiveStatus::BadFormat) << what;
        }
        for (const bool fromFile : {false, true}) {
            CFileInfo two;
            EXPECT_EQ(LoadWith(bytes, fromFile, true, two), expected) << what;
            if (expected == EArchiveStatus::Ok) {
                EXPECT_TRUE(two == one) << what;
            }
        }
    }
    // A count that differs from the first column's, in a column a second
    // reader would read: refused either way.
    std::string mismatched = good;
    CFileInfo probe;
    ASSERT_EQ(LoadWith(good, false, false, probe), EArchiveStatus::Ok);
    const std::size_t lastCount = mismatched.rfind(Unhex("FF FF B8 0B 00 00"), good.size() * 9 / 10);
    ASSERT_NE(lastCount, std::string::npos);
    mismatched[lastCount + 2] = '\xB7';
    for (const bool twoReaders : {false, true}) {
        CFileInfo t;
        EXPECT_EQ(LoadWith(mismatched, false, twoReaders, t), EArchiveStatus::BadFormat);
    }
}

namespace {

// Names as the file system may give them (any bytes) come back from a save
// and a load unchanged, including bytes that look like the program's own
// carriers of undefined code page 932 bytes (ED B2/B3 xx); the form on disk
// is code page 932 wherever that reads back the same, UTF-16 otherwise.
TEST(CatalogFileTest, AnyNameBytesComeBackFromSaveAndLoad) {
    const struct {
        const char* nameHex;
        bool utf16;
    } cases[] = {
        {"ED B2 80", false},           // a carried 0x80: written as the byte
        {"ED B3 9F", true},            // would read as the half-width ﾟ that 0xDF is
        {"ED B2 82 60", true},         // 0x82 would pair with "`" into Ａ
        {"ED B2 82 20", false},        // 82 20 is no pair: it reads back the same
        {"ED B2 81", false},           // a lead byte at the end
        {"61 ED B3 9F ED B2 80", true},
        {"ED A0 80 FF 41", true},      // an encoded surrogate and a stray byte
    };
    for (const auto& c : cases) {
        CFileInfo table;
        SFileRecord r = MakeRecord("x");
        r.name = Unhex(c.nameHex);
        table.AppendRecord(r);
        const std::string bytes = CCatalogFile::ToBytes(table);
        EXPECT_EQ(bytes.substr(2, 3) == "\xFF\xFE\xFF", c.utf16) << c.nameHex;
        CFileInfo back;
        ASSERT_EQ(CCatalogFile::FromBytes(bytes, back), ECatalogError::None) << c.nameHex;
        EXPECT_EQ(Hex(back.m_aName[0]), c.nameHex);
        EXPECT_EQ(CCatalogFile::ToBytes(back), bytes) << c.nameHex;
    }
}

}  // namespace

namespace {

// Texts of every short length with characters that are not ASCII at the
// places the readers and writers take their blocks at, many different texts
// among a few repeated ones, and texts code page 932 cannot hold.
CFileInfo MixedTextsTable() {
    std::vector<std::string> texts;
    const std::string wide[] = {"ア", "\xEF\xBD\xB1" /* ｱ, one byte on disk */, "写",
                                "\xC3\xA9" /* é: the UTF-16 form */};
    for (std::size_t length = 0; length <= 40; ++length) {
        texts.push_back(std::string(length, 'a'));
        for (const std::size_t at : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 39}) {
            if (at >= length) {
                continue;
            }
            for (const std::string& c : wide) {
                std::string t(length, 'b');
                t.replace(at, 1, c);
                texts.push_back(t);
                // One at the start too: a run of ASCII between two.
                texts.push_back(c + t);
            }
        }
    }
    std::mt19937 rng(3);
    const char* words[] = {"アーカイブ", "アーカイブ／隠し", "フォルダ", "アーカイブ／読み込み専用",
                           "ｱｰｶｲﾌﾞ"};
    for (int i = 0; i < 4000; ++i) {
        texts.push_back(i % 2 == 0 ? words[rng() % std::size(words)]
                                   : "写真_" + std::to_string(rng() % 700));
    }
    CFileInfo table;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SFileRecord r = MakeRecord("x");
        r.name = texts[i];
        r.attr = texts[(i * 7919) % texts.size()];
        r.path = "/home/" + texts[(i * 31) % texts.size()] + "/" + texts[i];
        r.ext = texts[(i * 13) % texts.size()];
        r.checked = static_cast<std::int32_t>(i % 3);
        table.AppendRecord(r);
    }
    return table;
}

}  // namespace

// The writers give the bytes of writing the texts one at a time, and the
// readers, from memory and from a file, give the texts back.
TEST(CatalogFileTest, ShortTextsOfEveryMixRoundTrip) {
    const CFileInfo table = MixedTextsTable();
    std::string expected;
    {
        CArchive ar = CArchive::ForStoring(&expected);
        for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
            ar.WriteCount(table.GetCount());
            for (std::size_t i = 0; i < table.GetCount(); ++i) {
                ar.WriteString(table.text(c)[i]);
            }
        }
        ar.WriteCount(table.GetCount());
        for (const std::int32_t v : table.m_aChecked) {
            ar.WriteInt32(v);
        }
        ASSERT_TRUE(ar.Flush());
    }
    EXPECT_TRUE(CCatalogFile::ToBytes(table) == expected);
    for (const bool fromFile : {false, true}) {
        for (const bool twoReaders : {false, true}) {
            CFileInfo back;
            ASSERT_EQ(LoadWith(expected, fromFile, twoReaders, back), EArchiveStatus::Ok);
            EXPECT_TRUE(back == table) << fromFile << twoReaders;
            EXPECT_TRUE(CCatalogFile::ToBytes(back) == expected) << fromFile << twoReaders;
        }
    }
    CTempDir dir;
    ASSERT_EQ(CCatalogFile::Save(dir / "m.vlm", table), ECatalogError::None);
    EXPECT_TRUE(ReadFile(dir / "m.vlm") == expected);
}

// A catalog read a piece at a time gives, piece after piece, what loading it
// gives; what loading refuses it refuses with the same failure; a file that
// changes under it after it was opened is said to have failed.
// A second walker started anywhere (at a column's count, within a text, at
// the check states, at the end) changes nothing the walk finds, on sound
// files and on files damaged before or behind where it starts.
TEST(CatalogFileTest, AWalkerAheadChangesNothing) {
    struct SWalk {
        std::size_t n = 0;
        std::vector<std::uint64_t> starts;
        std::uint64_t checks = 0;
        EArchiveStatus status = EArchiveStatus::Ok;
    };
    const auto walk = [](const std::string& bytes, std::optional<std::size_t> from) {
        SWalk w;
        CArchive ar = CArchive::ForLoading(bytes);
        std::optional<CArchive> ahead;
        if (from) {
            ahead = CArchive::ForLoading(std::string_view(bytes).substr(*from));
        }
        CFileInfo::WalkPieces(ar, 100, w.n, w.starts, w.checks, ahead ? &*ahead : nullptr);
        w.status = ar.Status();
        if (w.status != EArchiveStatus::Ok) {
            w.starts.clear();
            w.checks = 0;
        }
        return w;
    };
    for (const SDamage& damage : {SDamage{}, SDamage{1, 7, "FF FF FF 00 00 00 7F"},
                                  SDamage{6, 2000, "FF FF FF 00 00 00 7F"},
                                  SDamage{7, 2999, "FF FE FF FF FF FF 00 00 00 40"}}) {
        const std::string bytes = EveryFormCatalog(3000, damage);
        const SWalk alone = walk(bytes, std::nullopt);
        // Where each column's count is: the sound file's walk tells.
        const SWalk sound = walk(EveryFormCatalog(3000), std::nullopt);
        ASSERT_EQ(sound.status, EArchiveStatus::Ok);
        std::vector<std::size_t> places = {1, bytes.size() / 2, bytes.size() - 1};
        for (int c = 1; c < CFileInfo::TextColumnCount; ++c) {
            const std::size_t text =
                bytes.size() - static_cast<std::size_t>(sound.starts[c * (3000 / 100 + 1)]);
            const std::size_t count = text - (c % 2 == 1 ? 6 : 2);
            places.insert(places.end(), {count, count + 1, count - 1});
        }
        places.push_back(bytes.size() - static_cast<std::size_t>(sound.checks) - 6);
        for (const std::size_t place : places) {
            const SWalk both = walk(bytes, place);
            EXPECT_EQ(both.status, alone.status) << damage.column << " from " << place;
            EXPECT_EQ(both.n, alone.n);
            EXPECT_EQ(both.starts, alone.starts) << damage.column << " from " << place;
            EXPECT_EQ(both.checks, alone.checks);
        }
    }
    // A text that holds what looks like the rest of a catalog of 3 records:
    // a walker started there walks it whole, and is still not taken.
    std::string fake;
    for (int c = 0; c < 6; ++c) {
        fake += Unhex("03 00 01 41 01 41 01 41");
    }
    fake += Unhex("03 00") + std::string(12, '\0');
    std::string bytes = Unhex("03 00 01 61 01 62 01 63 03 00");
    bytes += static_cast<char>(fake.size());
    const std::size_t fakeAt = bytes.size();
    bytes += fake + Unhex("01 78 01 78");
    for (int c = 2; c < CFileInfo::TextColumnCount; ++c) {
        bytes += Unhex("03 00 01 7A 01 7A 01 7A");
    }
    bytes += Unhex("03 00") + std::string(12, '\1');
    const SWalk alone = walk(bytes, std::nullopt);
    ASSERT_EQ(alone.status, EArchiveStatus::Ok);
    const SWalk both = walk(bytes, fakeAt);
    EXPECT_EQ(both.status, EArchiveStatus::Ok);
    EXPECT_EQ(both.starts, alone.starts);
    EXPECT_EQ(both.checks, alone.checks);
}

TEST(CatalogFileTest, PiecesGiveWhatLoadingGives) {
    CTempDir dir;
    const std::string bytes = EveryFormCatalog(3000);
    WriteFile(dir / "c.vlm", bytes);
    CFileInfo whole;
    ASSERT_EQ(CCatalogFile::Load(dir / "c.vlm", whole), ECatalogError::None);
    for (const std::size_t perPiece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        CCatalogPieces pieces;
        ASSERT_EQ(pieces.Open(dir / "c.vlm", perPiece), ECatalogError::None);
        ASSERT_EQ(pieces.RecordCount(), whole.GetCount());
        CFileInfo joined;
        CFileInfo piece;
        CCatalogPieces::CRawPiece buffer;
        for (std::size_t p = 0; p < pieces.PieceCount(); ++p) {
            ASSERT_TRUE(pieces.Read(p, piece, buffer)) << perPiece << " " << p;
            ASSERT_EQ(piece.GetCount(), std::min(perPiece, whole.GetCount() - p * perPiece));
            for (std::size_t i = 0; i < piece.GetCount(); ++i) {
                joined.AppendRecord(piece, i);
            }
        }
        // The fingerprints are the load's alone.
        CFileInfo nine = whole;
        nine.m_aFingerprint.clear();
        EXPECT_TRUE(joined == nine) << perPiece;
    }
    // Damaged and cut-off files.
    for (std::size_t cut : {std::size_t{1}, std::size_t{5}, bytes.size() / 3, bytes.size() - 1}) {
        WriteFile(dir / "d.vlm", bytes.substr(0, cut));
        CFileInfo table;
        CCatalogPieces pieces;
        EXPECT_EQ(pieces.Open(dir / "d.vlm", 100), CCatalogFile::Load(dir / "d.vlm", table))
            << "cut at " << cut;
    }
    for (const SDamage& damage : {SDamage{5, 20, "FF FF FF 00 00 00 7F"},
                                  SDamage{1, 7, "FF FF FF 00 00 00 7F"},
                                  SDamage{7, 49, "FF FE FF FF FF FF 00 00 00 40"}}) {
        WriteFile(dir / "d.vlm", EveryFormCatalog(50, damage));
        CFileInfo table;
        CCatalogPieces pieces;
        EXPECT_EQ(pieces.Open(dir / "d.vlm", 8), CCatalogFile::Load(dir / "d.vlm", table));
    }
    CCatalogPieces missing;
    EXPECT_EQ(missing.Open(dir / "none.vlm", 8), ECatalogError::NotFound);
    WriteFile(dir / "empty.vlm", "");
    CCatalogPieces empty;
    EXPECT_EQ(empty.Open(dir / "empty.vlm", 8), ECatalogError::None);
    EXPECT_EQ(empty.PieceCount(), 0u);
    // Cut off after it was opened: its bytes were read when it was opened.
    CCatalogPieces changed;
    ASSERT_EQ(changed.Open(dir / "c.vlm", 1000), ECatalogError::None);
    ASSERT_EQ(::truncate((dir / "c.vlm").c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
    CFileInfo piece;
    CCatalogPieces::CRawPiece buffer;
    std::size_t records = 0;
    for (std::size_t p = 0; p < changed.PieceCount(); ++p) {
        ASSERT_TRUE(changed.Read(p, piece, buffer));
        records += piece.GetCount();
    }
    EXPECT_EQ(records, whole.GetCount());
}

// A catalog too large to hold whose file is written while its pieces are read
// from it (a copy over it, a second writer) gives no piece from then on, and
// never a mix of the two catalogs, even when the new one has the same size.
TEST(CatalogFileTest, PiecesOfAFileWrittenMeanwhileAreRefused) {
    CTempDir dir;
    const auto catalog = [](char tag) {
        CFileInfo table;
        for (int i = 0; i < 3000; ++i) {
            table.AppendRecord(MakeRecord(std::string(1, tag) + std::to_string(10000 + i)));
        }
        return CCatalogFile::ToBytes(table);
    };
    const std::string before = catalog('a');
    const std::string after = catalog('b');
    ASSERT_EQ(before.size(), after.size());
    for (const bool replaced : {false, true}) {
        const std::string path = dir / "live.vlm";
        WriteFile(path, before);
        // Written a while ago, as a catalog usually is.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        CCatalogPieces pieces;
        ASSERT_EQ(pieces.Open(path, 1000, CCatalogPieces::EHold::Never), ECatalogError::None);
        CCatalogPieces::CRawPiece raw;
        CFileInfo piece;
        ASSERT_TRUE(pieces.Read(0, piece, raw));
        EXPECT_EQ(piece.m_aName[0], "a10000.txt");
        if (replaced) {
            WriteFile(dir / "other.vlm", after);
            ASSERT_EQ(::rename((dir / "other.vlm").c_str(), path.c_str()), 0);
        } else {
            WriteFile(path, after);  // in place, the same inode
        }
        // The file that was opened, or nothing; rewritten in place, nothing.
        std::size_t read = 0;
        for (std::size_t p = 1; p < pieces.PieceCount(); ++p) {
            if (pieces.Read(p, piece, raw)) {
                ++read;
                EXPECT_EQ(piece.m_aName[0], "a" + std::to_string(10000 + 1000 * p) + ".txt");
            }
        }
        if (!replaced) {
            EXPECT_EQ(read, 0U);
        }
    }
}
