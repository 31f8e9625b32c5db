// The row commands against scripted prompts and recorded file actions.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "FakeInterfaces.h"
#include "FakeMounts.h"
#include "TestUtil.h"
#include "UnprivilegedFiles.h"
#include "capture/RecordCapture.h"
#include "commands/DeleteCommand.h"
#include "commands/ItemCommands.h"
#include "commands/RowOrder.h"
#include "commands/Search.h"
#include "commands/UpdateCommand.h"
#include "drives/DriveLocator.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "format/Cp932Codec.h"
#include "prints/Fingerprint.h"

namespace {

using EAnswer = CUserPrompts::EAnswer;
using EResult = CDeleteCommand::EResult;

// A document of records r1..r9 (paths /data/rN.txt) with its undo file in `dir`.
struct SDocument {
    CTempDir dir;
    CVelmoraDoc doc;
    CFakePrompts prompts;
    CFakeFileActions files;

    explicit SDocument(int count = 9) {
        for (int i = 1; i <= count; ++i) {
            std::string tag = "r";
            tag += std::to_string(i);
            doc.m_fileInfo.AppendRecord(MakeRecord(tag));
        }
        doc.m_strWorkDir = dir.path();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < doc.m_fileInfo.GetCount(); ++i) {
            names.emplace_back(doc.m_fileInfo.m_aName[i]);
        }
        return names;
    }
    // Undo, then the names.
    std::vector<std::string> NamesAfterUndo() {
        EXPECT_EQ(doc.RestoreUndoSnapshot(), CVelmoraDoc::EUndoResult::Restored);
        return Names();
    }
};

CUserPrompts::SDeleteOptions options(int remove, int trash, int erase) {
    return {remove, trash, erase};
}

}  // namespace

// Rows read 7, 3, 5 from the top of a sorted list: the questions come in that
// order, name those records, and exactly those records leave the catalog.
TEST(DeleteCommandTest, ActsOnTheNumberedRecordsInRowOrder) {
    SDocument d;
    d.prompts.m_deleteOptions = {options(1, 1, 0)};
    d.prompts.m_answers = {EAnswer::Yes, EAnswer::No, EAnswer::Yes};
    ASSERT_EQ(CDeleteCommand::Run(d.doc, {7, 3, 5}, d.prompts, d.files), EResult::Done);

    EXPECT_EQ(d.prompts.m_texts,
              (std::vector<std::string>{"(delete options)",
                                        "/data/r7.txt\n　をごみ箱へ移動しますがよろしいですか？",
                                        "/data/r3.txt\n　をごみ箱へ移動しますがよろしいですか？",
                                        "/data/r5.txt\n　をごみ箱へ移動しますがよろしいですか？"}));
    // No for r3: its file stays, its record still leaves.
    EXPECT_EQ(d.files.m_calls,
              (std::vector<std::string>{"trash /data/r7.txt", "trash /data/r5.txt"}));
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"r1.txt", "r2.txt", "r4.txt", "r6.txt", "r8.txt",
                                                   "r9.txt"}));
    EXPECT_TRUE(d.doc.IsModified());
    EXPECT_EQ(d.NamesAfterUndo().size(), 9U);
}

TEST(DeleteCommandTest, FileActionsAskEachFileAndReportFailures) {
    struct Case {
        const char* what;
        CUserPrompts::SDeleteOptions options;
        bool succeed;
        std::vector<std::string> texts;
        std::vector<std::string> calls;
        std::size_t left;
    } cases[] = {
        {"delete, kept in the list",
         options(0, 0, 1),
         true,
         {"(delete options)", "/data/r2.txt\n　を完全削除しますがよろしいですか？"},
         {"delete /data/r2.txt"},
         9},
        {"a folder cannot be deleted",
         options(1, 0, 1),
         false,
         {"(delete options)", "/data/r2.txt\n　を完全削除しますがよろしいですか？",
          "エラーが発生しました。"},
         {"delete /data/r2.txt"},
         8},
        {"the trash refuses",
         options(0, 1, 0),
         false,
         {"(delete options)", "/data/r2.txt\n　をごみ箱へ移動しますがよろしいですか？",
          "エラーが発生しました。"},
         {"trash /data/r2.txt"},
         9},
        {"remove only: no question, no file touched",
         options(1, 0, 0),
         true,
         {"(delete options)"},
         {},
         8},
    };
    for (const Case& c : cases) {
        SDocument d;
        d.prompts.m_deleteOptions = {c.options};
        d.prompts.m_defaultAnswer = EAnswer::Yes;
        d.files.m_bSucceed = c.succeed;
        EXPECT_EQ(CDeleteCommand::Run(d.doc, {2}, d.prompts, d.files), EResult::Done) << c.what;
        EXPECT_EQ(d.prompts.m_texts, c.texts) << c.what;
        EXPECT_EQ(d.files.m_calls, c.calls) << c.what;
        EXPECT_EQ(d.doc.m_fileInfo.GetCount(), c.left) << c.what;
        EXPECT_TRUE(d.doc.IsModified()) << c.what;
    }
}

TEST(DeleteCommandTest, NothingSelectedOrCancelledChangesNothing) {
    SDocument d;
    EXPECT_EQ(CDeleteCommand::Run(d.doc, {}, d.prompts, d.files), EResult::NothingSelected);
    EXPECT_EQ(d.prompts.m_texts, std::vector<std::string>{"削除するアイテムを選択してください。"});

    d.prompts.m_texts.clear();
    EXPECT_EQ(CDeleteCommand::Run(d.doc, {1}, d.prompts, d.files), EResult::Cancelled);
    EXPECT_EQ(d.prompts.m_texts, std::vector<std::string>{"(delete options)"});
    EXPECT_EQ(d.doc.m_fileInfo.GetCount(), 9U);
    EXPECT_FALSE(d.doc.IsModified());
    EXPECT_EQ(d.doc.m_bUndoAvailable, 0);  // no snapshot was taken
}

// Every question answered No and removal not chosen: nothing changes, yet the
// snapshot is replaced and the catalog is marked modified.
TEST(DeleteCommandTest, AllAnsweredNoStillTakesTheSnapshot) {
    SDocument d(3);
    d.doc.SaveUndoSnapshot();
    d.doc.m_fileInfo.AppendRecord(MakeRecord("new"));
    d.prompts.m_deleteOptions = {options(0, 1, 0)};
    d.prompts.m_defaultAnswer = EAnswer::No;
    EXPECT_EQ(CDeleteCommand::Run(d.doc, {1, 4, 99}, d.prompts, d.files), EResult::Done);
    EXPECT_TRUE(d.files.m_calls.empty());
    EXPECT_EQ(d.Names().size(), 4U);
    EXPECT_TRUE(d.doc.IsModified());
    EXPECT_EQ(d.NamesAfterUndo().size(), 4U);  // the new snapshot, not the older one
}

TEST(ItemCommandsTest, ChecksAreUndoableAndMarkTheCatalog) {
    SDocument d(5);
    CItemCommands::SetChecks(d.doc, {4, 2}, 1);
    EXPECT_EQ(d.doc.m_fileInfo.m_aChecked, (CheckColumn{0, 1, 0, 1, 0}));
    EXPECT_TRUE(d.doc.IsModified());
    d.doc.SetModifiedFlag(false);
    CItemCommands::SetChecks(d.doc, {1, 3}, 0);  // nothing changes, still modified
    EXPECT_EQ(d.doc.m_fileInfo.m_aChecked, (CheckColumn{0, 1, 0, 1, 0}));
    EXPECT_TRUE(d.doc.IsModified());
    CItemCommands::SetChecks(d.doc, {2, 4}, 0);
    ASSERT_EQ(d.doc.RestoreUndoSnapshot(), CVelmoraDoc::EUndoResult::Restored);
    EXPECT_EQ(d.doc.m_fileInfo.m_aChecked, (CheckColumn{0, 1, 0, 1, 0}));
}

TEST(ItemCommandsTest, OpenTellsWhyItCannot) {
    SDocument d(3);
    d.doc.m_fileInfo.m_aAttr.set(1, "フォルダ");
    d.files.m_existing = {"/data/r1.txt"};
    const struct {
        std::vector<int> rows;
        const char* message;  // null: opened
    } cases[] = {
        {{}, "アイテムを選択してください。"},
        {{1, 3}, "アイテムを一つだけ選択してください。"},
        {{2}, "ファイルを選択してください。"},
        {{3}, "ファイルが存在しませんでした。"},
        {{1}, nullptr},
    };
    for (const auto& c : cases) {
        d.prompts.m_texts.clear();
        d.files.m_calls.clear();
        CItemCommands::Open(d.doc.m_fileInfo, c.rows, d.prompts, d.files);
        if (c.message != nullptr) {
            EXPECT_EQ(d.prompts.m_texts, std::vector<std::string>{c.message});
            EXPECT_TRUE(d.files.m_calls.empty());
        } else {
            EXPECT_TRUE(d.prompts.m_texts.empty());
            EXPECT_EQ(d.files.m_calls, std::vector<std::string>{"open /data/r1.txt"});
        }
    }
}

// A file that nothing on this desktop can open: the open was tried, and the
// user is told it failed.
TEST(ItemCommandsTest, OpenTellsWhenNothingCouldOpenTheFile) {
    SDocument d(2);
    d.files.m_existing = {"/data/r2.txt"};
    d.files.m_bOpens = false;
    CItemCommands::Open(d.doc.m_fileInfo, {2}, d.prompts, d.files);
    EXPECT_EQ(d.files.m_calls, std::vector<std::string>{"open /data/r2.txt"});
    EXPECT_EQ(d.prompts.m_texts, std::vector<std::string>{"エラーが発生しました。"});
}

// "フォルダを開く": one existing record, a folder record too; the user is told
// when the file manager and the folder both failed.
TEST(ItemCommandsTest, ShowInFolderTellsWhyItCannot) {
    SDocument d(4);
    d.doc.m_fileInfo.m_aAttr.set(1, "フォルダ");
    d.files.m_existing = {"/data/r1.txt", "/data/r2.txt", "/data/r4.txt"};
    const struct {
        std::vector<int> rows;
        bool shows;
        const char* message;  // null: nothing to say
        const char* call;     // null: no call
    } cases[] = {
        {{}, true, "アイテムを選択してください。", nullptr},
        {{1, 4}, true, "アイテムを一つだけ選択してください。", nullptr},
        {{3}, true, "ファイルが存在しませんでした。", nullptr},
        {{1}, true, nullptr, "show /data/r1.txt"},
        {{2}, true, nullptr, "show /data/r2.txt"},
        {{4}, false, "エラーが発生しました。", "show /data/r4.txt"},
    };
    for (const auto& c : cases) {
        d.prompts.m_texts.clear();
        d.files.m_calls.clear();
        d.files.m_bShows = c.shows;
        CItemCommands::ShowInFolder(d.doc.m_fileInfo, c.rows, d.prompts, d.files);
        EXPECT_EQ(d.prompts.m_texts,
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(d.files.m_calls,
                  c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

namespace {

CFileInfo sortTable(const std::vector<std::pair<std::string, std::string>>& nameAndSize) {
    CFileInfo table;
    for (const auto& [name, size] : nameAndSize) {
        SFileRecord r = MakeRecord("x");
        r.name = name;
        r.size = size;
        table.AppendRecord(r);
    }
    return table;
}

std::vector<std::int32_t> sorted(const CFileInfo& table, int column, bool descending) {
    std::vector<std::int32_t> rows;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        rows.push_back(static_cast<std::int32_t>(i));
    }
    CRowOrder::Sort(table, rows, column, descending);
    return rows;
}

}  // namespace

// Sizes as numbers over 64 bits; names in code page 932 byte order (capitals
// first; hiragana, katakana, Greek, kanji, then half-width kana, unlike their
// UTF-8 order; a character without a code page 932 form last); equal keys keep
// their order.
TEST(RowOrderTest, SortsByNumbersAndCodePageBytes) {
    const CFileInfo table = sortTable({{"漢字", "1,024"},
                                       {"abc", "999"},
                                       {"ｱ", "3,000,000,000"},
                                       {"ABC", "2,000,000,000"},
                                       {"あ", "0"},
                                       {"😀", "999"},
                                       {"ア", ""},
                                       {"ab", "12,345,678,901,234"},
                                       {"Ω", "5"}});
    using Rows = std::vector<std::int32_t>;
    EXPECT_EQ(sorted(table, CFileInfo::ColName, false), (Rows{3, 7, 1, 4, 6, 8, 0, 2, 5}));
    EXPECT_EQ(sorted(table, CFileInfo::ColName, true), (Rows{5, 2, 0, 8, 6, 4, 1, 7, 3}));
    EXPECT_EQ(sorted(table, CFileInfo::ColSize, false), (Rows{4, 6, 8, 1, 5, 0, 3, 2, 7}));
    EXPECT_EQ(sorted(table, CFileInfo::ColSize, true), (Rows{7, 2, 3, 0, 1, 5, 8, 4, 6}));
    EXPECT_EQ(sorted(table, -1, true), (Rows{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(CRowOrder::NumberOf("3,000,000,000"), 3000000000ULL);
    EXPECT_EQ(CRowOrder::NumberOf("12a3"), 12U);
    EXPECT_EQ(CRowOrder::NumberOf(""), 0U);
}

namespace {

// The order a sort must give, made the plain way: a stable sort of the rows by
// the code page 932 bytes of the texts (ASCII texts are their own bytes), or
// by the number a size reads.
std::vector<std::int32_t> referenceSort(const CFileInfo& table, std::vector<std::int32_t> rows,
                                        int column, bool descending) {
    const CCp932Codec& codec = CCp932Codec::Instance();
    std::vector<std::string> keys(table.GetCount());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string_view text = table.text(column)[i];
        if (CCp932Codec::IsAscii(text)) {
            keys[i] = text;
        } else {
            codec.SortKeyAppend(text, keys[i]);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [&](std::int32_t a, std::int32_t b) {
        if (column == CFileInfo::ColSize) {
            const std::uint64_t x = CRowOrder::NumberOf(table.m_aSize[static_cast<std::size_t>(a)]);
            const std::uint64_t y = CRowOrder::NumberOf(table.m_aSize[static_cast<std::size_t>(b)]);
            return descending ? x > y : x < y;
        }
        const std::string& x = keys[static_cast<std::size_t>(a)];
        const std::string& y = keys[static_cast<std::size_t>(b)];
        return descending ? y < x : x < y;
    });
    return rows;
}

}  // namespace

// Large tables of texts that are hard on a sort that reads many bytes at a
// time: beginnings shared to every length around a multiple of eight, a text
// that is the beginning of another, many equal texts, empty ones, Japanese
// ones, bytes at and above 0x80 (a character code page 932 cannot spell,
// bytes that are no UTF-8), numbers with and without separators. The sort
// gives what a plain stable sort gives, both ways, from a shuffled start, for
// a table sorted on one thread and one large enough for two.
TEST(RowOrderTest, SortMatchesAPlainStableSortOnHardTexts) {
    const std::vector<std::string> stems = {
        "",
        "a",
        "A",
        "abcdefg",
        "abcdefgh",
        "abcdefghi",
        "abcdefghabcdefgh",
        "abcdefghabcdefgh\x7f",
        "/mnt/archive/backup/old-laptop/Users/hanako/Desktop/",
        "/mnt/archive/backup/old-laptop/Users/hanako/Desktop",
        "/mnt/archive/backup/old-laptop/Users/hanako/Desktop/sub1/",
        "/home/hanako/ダウンロード/",
        "/home/hanako/ダウンロード",
        "/home/hanako/音楽/アルバム/",
        "写真_旅行_京都",
        "写真_旅行_京都_",
        "ｱｲｳ",
        "あいう",
        "😀",
        "a😀b",
        "\x80\xff",
        "\xe3\x81",  // a character cut short
        "~\\\t日本~\\",
        "\xed\xb2\x80",  // a byte carried as U+DC80
        "1,024",
        "999",
        "12,345,678,901,234",
    };
    std::mt19937 rng(19);
    for (const std::size_t count : {std::size_t{3000}, std::size_t{60000}}) {
        CFileInfo table;
        for (std::size_t i = 0; i < count; ++i) {
            SFileRecord r = MakeRecord("x");
            const std::string& stem = stems[rng() % stems.size()];
            std::string tail;
            switch (rng() % 4) {
                case 0:
                    break;  // the stem alone: many equal texts
                case 1:
                    tail = std::to_string(rng() % 10);
                    break;
                case 2:
                    tail = std::string(rng() % 20, static_cast<char>('a' + rng() % 3));
                    break;
                default:
                    tail = stems[rng() % stems.size()];
                    break;
            }
            r.name = stem + tail;
            r.path = stems[8 + rng() % 6] + tail + stem;
            r.size = stems[stems.size() - 3 + rng() % 3] + (rng() % 2 == 0 ? tail : std::string());
            table.AppendRecord(r);
        }
        std::vector<std::int32_t> start(count);
        for (std::size_t i = 0; i < count; ++i) {
            start[i] = static_cast<std::int32_t>(i);
        }
        std::shuffle(start.begin(), start.end(), rng);
        for (const int column : {CFileInfo::ColName, CFileInfo::ColPath, CFileInfo::ColSize}) {
            for (const bool descending : {false, true}) {
                std::vector<std::int32_t> rows = start;
                CRowOrder::Sort(table, rows, column, descending);
                EXPECT_EQ(rows, referenceSort(table, start, column, descending))
                    << count << " rows, column " << column << (descending ? ", descending" : "");
            }
        }
    }
}

TEST(RowOrderTest, MakeOrderDefaultTakesTheRowsOrder) {
    SDocument d(4);
    d.doc.m_fileInfo.m_aChecked[1] = 1;
    ASSERT_TRUE(CRowOrder::MakeOrderDefault(d.doc, {2, 4, 1, 3}));
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"r2.txt", "r4.txt", "r1.txt", "r3.txt"}));
    EXPECT_EQ(d.doc.m_fileInfo.m_aChecked, (CheckColumn{1, 0, 0, 0}));
    EXPECT_TRUE(d.doc.IsModified());
    EXPECT_EQ(d.NamesAfterUndo(),
              (std::vector<std::string>{"r1.txt", "r2.txt", "r3.txt", "r4.txt"}));

    // Not every record once: nothing may be lost, so nothing changes.
    d.doc.SetModifiedFlag(false);
    EXPECT_FALSE(CRowOrder::MakeOrderDefault(d.doc, {1, 1, 2, 3}));
    EXPECT_FALSE(CRowOrder::MakeOrderDefault(d.doc, {1, 2}));
    EXPECT_FALSE(d.doc.IsModified());

    SDocument empty(0);
    EXPECT_FALSE(CRowOrder::MakeOrderDefault(empty.doc, {}));
    EXPECT_EQ(empty.doc.m_bUndoAvailable, 0);
    EXPECT_FALSE(empty.doc.IsModified());
}

// The records take every column with them into their new places, their
// content fingerprints included, and keep them through saving and undo. A
// catalog read with a fingerprint trailer keeps it even when it holds none.
TEST(RowOrderTest, MakeOrderDefaultKeepsFingerprints) {
    SDocument d(4);
    const std::string a = CFingerprint::OfBytes("a");
    const std::string c = CFingerprint::OfBytes("c");
    d.doc.m_fileInfo.SetFingerprint(0, a);  // r1
    d.doc.m_fileInfo.SetFingerprint(2, c);  // r3; r2 and r4 have none
    ASSERT_TRUE(CRowOrder::MakeOrderDefault(d.doc, {3, 2, 4, 1}));
    const CFileInfo& table = d.doc.m_fileInfo;
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"r3.txt", "r2.txt", "r4.txt", "r1.txt"}));
    EXPECT_TRUE(table.IsConsistent());
    const std::vector<std::string> expected = {c, "", "", a};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.Fingerprint(i), expected[i]) << i;
    }

    ASSERT_EQ(d.doc.OnSaveDocument(d.dir / "c.vlm"), ECatalogError::None);
    CFileInfo saved;
    ASSERT_EQ(CCatalogFile::Load(d.dir / "c.vlm", saved), ECatalogError::None);
    EXPECT_EQ(saved, table);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(saved.Fingerprint(i), expected[i]) << i;
    }

    ASSERT_EQ(d.doc.RestoreUndoSnapshot(), CVelmoraDoc::EUndoResult::Restored);
    EXPECT_EQ(table.Fingerprint(0), a);
    EXPECT_EQ(table.Fingerprint(2), c);

    SDocument bare(2);
    bare.doc.m_fileInfo.m_bFingerprintTrailer = true;
    const std::string before = CCatalogFile::ToBytes(bare.doc.m_fileInfo);
    ASSERT_TRUE(CRowOrder::MakeOrderDefault(bare.doc, {2, 1}));
    EXPECT_EQ(CCatalogFile::ToBytes(bare.doc.m_fileInfo).size(), before.size());
}

TEST(SearchTest, TheDialogsRules) {
    const CFileInfo table = sortTable({{"abc.txt", "10"},
                                       {"readme.txt", "0"},
                                       {"README.TXT", "3,000,000,000"},
                                       {"xabcx.doc", "2,000"}});
    CFileInfo withExt = table;
    withExt.m_aExt.set(0, "txt");
    withExt.m_aExt.set(1, "txt");
    withExt.m_aExt.set(2, "TXT");
    withExt.m_aExt.set(3, "doc");
    using Hits = std::vector<std::int32_t>;
    const struct {
        const char* what;
        SSearchQuery query;
        Hits hits;
    } cases[] = {
        {"AND, name abc, at least 0", {0, "abc", 2, 0, ""}, {1, 0, 0, 1}},
        {"case counts", {0, "ABC", 3, 0, ""}, {0, 0, 0, 0}},
        {"extension whole and exact", {0, "", 3, 0, "txt"}, {1, 1, 0, 0}},
        {"a dot finds nothing", {0, "", 3, 0, ".txt"}, {0, 0, 0, 0}},
        {"AND with nothing asked finds all", {0, "", 3, 0, ""}, {1, 1, 1, 1}},
        {"OR with nothing asked finds none", {1, "", 3, 0, ""}, {0, 0, 0, 0}},
        {"OR: at most 0", {1, "", 0, 0, ""}, {0, 1, 0, 0}},
        {"64-bit sizes: at least 1000", {0, "", 2, 1000, ""}, {0, 0, 1, 1}},
        {"not at most 2147483647", {0, "", 0, 2147483647, ""}, {1, 1, 0, 1}},
        {"equal", {0, "", 1, 2000, ""}, {0, 0, 0, 1}},
        {"OR of name and extension", {1, "read", 3, 0, "doc"}, {0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSearch::FindHits(withExt, c.query), c.hits) << c.what;
    }
    EXPECT_TRUE(CSearch::FindHits(CFileInfo(), {}).empty());
    EXPECT_EQ(CSearch::SizeOf(" -1,5"), -15);
}

// A name from a Japanese Windows archive (code page 932 bytes) is found by the
// text the list shows for it, and by its bytes as before.
TEST(SearchTest, CodePage932NamesAreFoundByTheirShownText) {
    const CFileInfo table = sortTable({{"\x83\x65\x83\x58\x83\x67\x8E\x91\x97\xBF.txt", "1"},
                                       {"テスト.txt", "1"},
                                       {"x\xFF\x83.txt", "1"}});
    using Hits = std::vector<std::int32_t>;
    const struct {
        const char* name;
        Hits hits;
    } cases[] = {
        {"テスト", {1, 1, 0}},
        {"資料.txt", {1, 0, 0}},
        {"\x83\x58", {1, 0, 0}},  // the bytes themselves, as before
        {".txt", {1, 1, 1}},
        {"\xFF", {0, 0, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSearch::FindHits(table, {0, c.name, 3, 0, ""}), c.hits) << c.name;
    }
}

// A grown file shows its new size and keeps its tick; a file that has gone is
// asked about by name: No keeps it, Yes removes it; rows act on their numbers.
TEST(UpdateCommandTest, RereadsOrOffersRemoval) {
    SDocument d(0);
    for (const char* name : {"a", "b", "c"}) {
        WriteFile(d.dir / name, "12");
        CRecordCapture().CapturePath(d.dir / name, d.doc.m_fileInfo);
    }
    d.doc.m_fileInfo.m_aChecked[0] = 1;
    WriteFile(d.dir / "a", std::string(1234, 'x'));
    ASSERT_EQ(::unlink((d.dir / "b").c_str()), 0);
    ASSERT_EQ(::unlink((d.dir / "c").c_str()), 0);
    d.prompts.m_answers = {EAnswer::Yes, EAnswer::No};
    CUpdateCommand::Run(d.doc, {3, 1, 2}, d.prompts);

    EXPECT_EQ(d.prompts.m_texts,
              (std::vector<std::string>{
                  "ファイル：c　は存在しませんでした。\nリストから削除しますか？",
                  "ファイル：b　は存在しませんでした。\nリストから削除しますか？"}));
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.doc.m_fileInfo.m_aSize[0], "1,234");
    EXPECT_EQ(d.doc.m_fileInfo.m_aChecked[0], 1);
    EXPECT_EQ(d.doc.m_fileInfo.m_aSize[1], "2");
    EXPECT_TRUE(d.doc.IsModified());
    EXPECT_EQ(d.NamesAfterUndo(), (std::vector<std::string>{"a", "b", "c"}));
}

// Every fingerprint is read again: of a file that grew, of one rewritten
// within the same second at the same size (its size and write time texts do
// not change), and of one that did not change at all. A file that can no
// longer be read loses its fingerprint; a record without one gets none.
TEST(UpdateCommandTest, FingerprintsAreReadAgain) {
    SDocument d(0);
    ASSERT_EQ(::chmod(d.dir.path().c_str(), 0755), 0);  // user 65534 may enter
    const auto setWriteTime = [](const std::string& path, long nanoseconds) {
        const struct timespec times[2] = {{1000000000, nanoseconds}, {1000000000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    const char* const names[] = {"grown", "rewritten", "same", "shut", "none"};
    for (const char* name : names) {
        WriteFile(d.dir / name, "old!");
        setWriteTime(d.dir / name, 0);
        ASSERT_TRUE(CRecordCapture().CapturePath(d.dir / name, d.doc.m_fileInfo));
    }
    const std::string fake(16, '\x01');  // not what "same" holds: shows it was read
    for (std::size_t i = 0; i < 4; ++i) {
        d.doc.m_fileInfo.SetFingerprint(i, i == 2 ? fake : CFingerprint::OfBytes("old!"));
    }
    WriteFile(d.dir / "grown", "new content");
    WriteFile(d.dir / "rewritten", "new!");
    setWriteTime(d.dir / "rewritten", 500000000);
    ASSERT_EQ(::chmod((d.dir / "shut").c_str(), 0), 0);
    {
        const CUnprivilegedFiles unprivileged;
        CUpdateCommand::Run(d.doc, {1, 2, 3, 4, 5}, d.prompts);
    }
    const CFileInfo& t = d.doc.m_fileInfo;
    ASSERT_EQ(t.GetCount(), 5u);
    EXPECT_TRUE(d.prompts.m_texts.empty());
    EXPECT_EQ(t.m_aSize[1], "4");
    EXPECT_EQ(t.Fingerprint(0), CFingerprint::OfBytes("new content"));
    EXPECT_EQ(t.Fingerprint(1), CFingerprint::OfBytes("new!"));
    EXPECT_EQ(t.Fingerprint(2), CFingerprint::OfBytes("old!"));
    EXPECT_TRUE(t.Fingerprint(3).empty());
    EXPECT_TRUE(t.Fingerprint(4).empty());
}

// Records of a drive that is not connected are left as they are: no question
// per file, nothing removed, one message naming the drive and its records.
// Records of a drive mounted at another place are read there, their stored
// paths kept. A file gone from a connected drive is asked about as before.
TEST(UpdateCommandTest, UnpluggedDrivesAreLeftAndMovedOnesReadWhereTheyAreNow) {
    SDocument d(0);
    SFakeSystem fake;
    fake.Device("sdb1", "1234-ABCD", "Backup-2019");
    fake.Device("sdc1", "5678-EF01", "Photos");
    const std::string root = MountLine(20, "8:1", "/", "/", "ext4", "/dev/vda1");
    // Registered from two drives that were mounted under /media/u then.
    CFileInfo& t = d.doc.m_fileInfo;
    for (const char* path : {"/media/u/BACKUP/a.txt", "/media/u/BACKUP/b.txt",
                             "/media/u/PHOTOS/c.jpg", "/media/u/PHOTOS/gone.jpg"}) {
        SFileRecord r = MakeRecord(path);
        r.path = path;
        r.size = "1";
        t.AppendRecord(r);
    }
    WriteFile(fake.sources.mountinfo,
              root + MountLine(21, "8:17", "/", "/media/u/BACKUP", "vfat", fake.Dev("sdb1")) +
                  MountLine(22, "8:33", "/", "/media/u/PHOTOS", "vfat", fake.Dev("sdc1")));
    CDriveLocator::Note(t, 0, t.GetCount(), CMountTable::Read(fake.sources));
    // Now the backup drive is in a drawer and the photo drive is mounted
    // here, in the test's folder.
    WriteFile(d.dir / "c.jpg", "12345");
    WriteFile(fake.sources.mountinfo,
              root + MountLine(30, "8:33", "/", d.dir.path(), "vfat", fake.Dev("sdc1")));
    const CMountTable now = CMountTable::Read(fake.sources);
    d.prompts.m_defaultAnswer = EAnswer::No;
    const auto result = CUpdateCommand::Run(d.doc, {1, 2, 3, 4}, d.prompts, &now);

    EXPECT_EQ(d.prompts.m_texts,
              (std::vector<std::string>{
                  "ファイル：/media/u/PHOTOS/gone.jpg.txt　は存在しませんでした。\nリストから削除しますか？",
                  "次のドライブが接続されていないため、そのファイルのレコードは更新せず、そのまま残し"
                  "ました。\nBackup-2019（2 件）"}));
    ASSERT_EQ(t.GetCount(), 4u);
    EXPECT_EQ(result.away, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(result.missing, (std::vector<std::size_t>{3}));
    EXPECT_EQ(std::string(t.m_aSize[0]), "1");  // left as it was
    EXPECT_EQ(std::string(t.m_aSize[2]), "5");  // read at the new place
    EXPECT_EQ(t.m_aPath.str(2), "/media/u/PHOTOS/c.jpg");
}

// A record on a drive mounted at another place than when it was taken in is
// opened, shown in its folder and moved to the trash there; the stored path
// stays what the list shows.
TEST(ItemCommandsTest, RecordsOfAMovedDriveAreReachedWhereItIsNow) {
    SDocument d(0);
    SFakeSystem fake;
    fake.Device("sdb1", "1234-ABCD", "Backup-2019");
    const std::string root = MountLine(20, "8:1", "/", "/", "ext4", "/dev/vda1");
    SFileRecord r = MakeRecord("photo");
    r.path = "/media/a/BACKUP/photo.txt";
    d.doc.m_fileInfo.AppendRecord(r);
    WriteFile(fake.sources.mountinfo,
              root + MountLine(21, "8:17", "/", "/media/a/BACKUP", "vfat", fake.Dev("sdb1")));
    CDriveLocator::Note(d.doc.m_fileInfo, 0, 1, CMountTable::Read(fake.sources));
    WriteFile(fake.sources.mountinfo,
              root + MountLine(30, "8:17", "/", "/run/media/a/BACKUP", "vfat", fake.Dev("sdb1")));
    CDriveLocator::Locate(d.doc.m_fileInfo, CMountTable::Read(fake.sources));
    d.files.m_existing = {"/run/media/a/BACKUP/photo.txt"};
    CItemCommands::Open(d.doc.m_fileInfo, {1}, d.prompts, d.files);
    CItemCommands::ShowInFolder(d.doc.m_fileInfo, {1}, d.prompts, d.files);
    d.prompts.m_deleteOptions = {{0, 1, 0}};
    d.prompts.m_defaultAnswer = EAnswer::Yes;
    ASSERT_EQ(CDeleteCommand::Run(d.doc, {1}, d.prompts, d.files), CDeleteCommand::EResult::Done);
    EXPECT_EQ(d.files.m_calls, (std::vector<std::string>{"open /run/media/a/BACKUP/photo.txt",
                                                         "show /run/media/a/BACKUP/photo.txt",
                                                         "trash /run/media/a/BACKUP/photo.txt"}));
    EXPECT_EQ(d.doc.m_fileInfo.m_aPath.str(0), "/media/a/BACKUP/photo.txt");
}

// A folder with a folder below that cannot be read is not updated with too
// small a total, nor offered for removal as if it had gone: it stays as it
// was and the error is shown.
TEST(UpdateCommandTest, FolderThatCannotBeTotalledStaysAndIsReported) {
    SDocument d(0);
    ASSERT_EQ(::chmod(d.dir.path().c_str(), 0755), 0);  // user 65534 may enter
    ASSERT_EQ(::mkdir((d.dir / "album").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((d.dir / "album/private").c_str(), 0755), 0);
    WriteFile(d.dir / "album/a.jpg", "12345");
    WriteFile(d.dir / "album/private/b.jpg", "123");
    ASSERT_TRUE(CRecordCapture().CapturePath(d.dir / "album", d.doc.m_fileInfo));
    ASSERT_EQ(std::string(d.doc.m_fileInfo.m_aSize[0]), "8");
    WriteFile(d.dir / "album/a.jpg", "1234567");
    ASSERT_EQ(::chmod((d.dir / "album/private").c_str(), 0), 0);
    d.prompts.m_defaultAnswer = EAnswer::Yes;
    {
        const CUnprivilegedFiles unprivileged;
        CUpdateCommand::Run(d.doc, {1}, d.prompts);
    }
    EXPECT_EQ(d.prompts.m_texts, std::vector<std::string>{"エラーが発生しました。"});
    ASSERT_EQ(d.Names(), std::vector<std::string>{"album"});
    EXPECT_EQ(std::string(d.doc.m_fileInfo.m_aSize[0]), "8");
    EXPECT_TRUE(d.doc.IsModified());
}

// An update drops a same-file key a content check gave the record: it named
// the file as it was.
TEST(UpdateCommandTest, UpdateDropsTheSameFileKey) {
    SDocument d(0);
    WriteFile(d.dir / "f", "12345");
    ASSERT_TRUE(CRecordCapture().CapturePath(d.dir / "f", d.doc.m_fileInfo));
    d.doc.m_fileInfo.SetSameFile(0, "a key longer than a fingerprint");
    ASSERT_FALSE(d.doc.m_fileInfo.ContentKey(0).empty());
    WriteFile(d.dir / "f", "1234567");
    CUpdateCommand::Run(d.doc, {1}, d.prompts);
    EXPECT_EQ(std::string(d.doc.m_fileInfo.m_aSize[0]), "7");
    EXPECT_TRUE(d.doc.m_fileInfo.ContentKey(0).empty());
}
