#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "TestUtil.h"
#include "export/CatalogExport.h"

namespace {

SFileRecord Record(std::string name, std::string size = "1,234", std::int32_t checked = 0) {
    SFileRecord r;
    r.name = std::move(name);
    r.path = "/data/" + r.name;
    r.size = std::move(size);
    r.ext = "txt";
    r.attr = "アーカイブ";
    r.created = "2004/01/02 03:04:05";
    r.accessed = "2005/01/02 03:04:05";
    r.written = "2006/01/02 03:04:05";
    r.checked = checked;
    return r;
}

CFileInfo Table(std::initializer_list<SFileRecord> records) {
    CFileInfo table;
    for (const SFileRecord& r : records) {
        table.AppendRecord(r);
    }
    return table;
}

std::string Export(const CFileInfo& table, EExportFormat format) {
    return CCatalogExport::ToBytes(table, CCatalogExport::TableOrder(table), format);
}

const std::string kCsvHead =
    "\xEF\xBB\xBF"
    "No.,ファイル名,サイズ（バイト）,拡張子,属性,作成時刻,最終アクセス時刻,最終書き込み時刻,"
    "ファイルパス,チェック\r\n";

// Whole files: the byte-order mark, the list's titles, CRLF, the record's
// number, the size as the list shows it, the tick as 1 or 0; JSON one object
// a line.
TEST(CatalogExportTest, WholeFilesOfSmallCatalogs) {
    const CFileInfo two = Table({Record("a.txt"), Record("b.txt", "0", 7)});
    const struct {
        const char* what;
        const CFileInfo& table;
        EExportFormat format;
        std::string expected;
    } cases[] = {
        {"empty csv", CFileInfo(), EExportFormat::Csv, kCsvHead},
        {"empty json", CFileInfo(), EExportFormat::Json, "[]\n"},
        {"csv", two, EExportFormat::Csv,
         kCsvHead +
             "1,a.txt,\"1,234\",txt,アーカイブ,2004/01/02 03:04:05,2005/01/02 03:04:05,"
             "2006/01/02 03:04:05,/data/a.txt,0\r\n"
             "2,b.txt,0,txt,アーカイブ,2004/01/02 03:04:05,2005/01/02 03:04:05,"
             "2006/01/02 03:04:05,/data/b.txt,1\r\n"},
        {"json", two, EExportFormat::Json,
         "[\n"
         "{\"number\":1,\"name\":\"a.txt\",\"path\":\"/data/a.txt\",\"size\":1234,"
         "\"extension\":\"txt\",\"attributes\":\"アーカイブ\",\"created\":\"2004/01/02 "
         "03:04:05\",\"accessed\":\"2005/01/02 03:04:05\",\"written\":\"2006/01/02 "
         "03:04:05\",\"checked\":false},\n"
         "{\"number\":2,\"name\":\"b.txt\",\"path\":\"/data/b.txt\",\"size\":0,"
         "\"extension\":\"txt\",\"attributes\":\"アーカイブ\",\"created\":\"2004/01/02 "
         "03:04:05\",\"accessed\":\"2005/01/02 03:04:05\",\"written\":\"2006/01/02 "
         "03:04:05\",\"checked\":true}\n"
         "]\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Export(c.table, c.format), c.expected) << c.what;
    }
}

// Records come in the order given, each with its own number; an index past
// the table is left out.
TEST(CatalogExportTest, RecordsInTheGivenOrderWithTheirNumbers) {
    const CFileInfo table = Table({Record("a"), Record("b"), Record("c")});
    const std::vector<std::size_t> order = {2, 7, 0};
    const std::string csv = CCatalogExport::ToBytes(table, order, EExportFormat::Csv);
    const std::string rows = csv.substr(kCsvHead.size());
    EXPECT_EQ(rows.substr(0, rows.find(',')), "3");
    EXPECT_NE(rows.find("\r\n1,a,"), std::string::npos);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2);

    const std::string json = CCatalogExport::ToBytes(table, order, EExportFormat::Json);
    EXPECT_EQ(json.find("{\"number\":3,\"name\":\"c\""), 2u);
    EXPECT_NE(json.find(",\n{\"number\":1,\"name\":\"a\""), std::string::npos);
    EXPECT_EQ(json.find("\"number\":8"), std::string::npos);
}

// A field is quoted exactly when it holds a comma, a quote, CR or LF; quotes
// are doubled; UTF-8, Japanese too, is written as it is, bytes that are no
// UTF-8 as U+FFFD.
TEST(CatalogExportTest, CsvFieldsQuotedWhenTheyMustBe) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.txt", "plain.txt"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\".txt", "\"say \"\"hi\"\".txt\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\nonly", "\"lf\nonly\""},
        {"cr\ronly", "\"cr\ronly\""},
        {" spaced ; tab\t", " spaced ; tab\t"},
        {"日本語の名前　全角.txt", "日本語の名前　全角.txt"},
        {"「引用」,読点、", "\"「引用」,読点、\""},
        {"bad\xFF\x80.txt", "bad\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
    };
    for (const auto& [field, expected] : cases) {
        std::string out;
        CCatalogExport::AppendCsvField(field, out);
        EXPECT_EQ(out, expected) << Hex(field);
        // The same field in every column of a record.
        SFileRecord r{field, field, field, field, field, field, field, field, 1, {}, {}, {}};
        const std::string csv = Export(Table({r}), EExportFormat::Csv);
        std::string line = "1";
        for (int c = 0; c < 8; ++c) {
            line += "," + expected;
        }
        EXPECT_EQ(csv, kCsvHead + line + ",1\r\n") << Hex(field);
    }
}

// A text a spreadsheet would take for a formula gets a "'" in front, inside the
// quotes when the field has them; only the first character counts.
TEST(CatalogExportTest, CsvFormulasStayTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"=HYPERLINK(\"x\",\"click\").txt", "\"'=HYPERLINK(\"\"x\"\",\"\"click\"\").txt\""},
        {"+1+1.txt", "'+1+1.txt"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=1,2", "\"'=1,2\""},
        {"=", "'="},
        {"a=b+c-d@e", "a=b+c-d@e"},
        {" =1", " =1"},
        {"'=1", "'=1"},
        {"＝1", "＝1"},
        {"\xFF=1", "\xEF\xBF\xBD=1"},
    };
    for (const auto& [field, expected] : cases) {
        std::string out;
        CCatalogExport::AppendCsvField(field, out);
        EXPECT_EQ(out, expected) << Hex(field);
    }

    // In a whole record every text is guarded, a foreign size text too, while
    // the numbers the export writes itself (No., a size as the program writes
    // it, the tick) stay numbers.
    SFileRecord r{"=1+1.txt", "/x/=1+1.txt", "1,234", "+x", "@a", "-1", "\t2", "=3", 1, {}, {}, {}};
    SFileRecord foreignSize = Record("b.txt", "-5");
    EXPECT_EQ(Export(Table({r, foreignSize}), EExportFormat::Csv),
              kCsvHead + "1,'=1+1.txt,\"1,234\",'+x,'@a,'-1,'\t2,'=3,/x/=1+1.txt,1\r\n" +
                  "2,b.txt,'-5,txt,アーカイブ,2004/01/02 03:04:05,2005/01/02 03:04:05,"
                  "2006/01/02 03:04:05,/data/b.txt,0\r\n");
}

// CSV and JSON write the same valid UTF-8 for the same text: bytes that are no
// UTF-8 and bytes carried as U+DC80..U+DCFF alike become U+FFFD.
TEST(CatalogExportTest, CsvAndJsonReplaceTheSameBytes) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const std::pair<std::string, std::string> cases[] = {
        {"名前\xFF.txt", "名前" + r + ".txt"},
        {"\xE3\x81" "x", r + "x"},
        {"\xED\xA0\x80", r + r + r},   // a surrogate in the bytes themselves
        {"\xED\xB2\x80", r},           // the byte 0x80, carried
        {"a\xED\xB3\xBF" "b", "a" + r + "b"},  // 0xFF, carried
        {"\xED\xB2\x80\xED\xB3\xBD", r + r},
        {"\xED\xB2", r + r},            // cut short: no carried byte
        {"\xED\xB3\xC0", r + r + r},
    };
    for (const auto& [text, expected] : cases) {
        std::string csv;
        CCatalogExport::AppendCsvField(text, csv);
        EXPECT_EQ(csv, expected) << Hex(text);
        std::string json;
        CCatalogExport::AppendJsonString(text, json);
        EXPECT_EQ(json, "\"" + expected + "\"") << Hex(text);
    }
}

// JSON strings: the escapes JSON requires, UTF-8 as it is, and U+FFFD for
// each maximal ill-formed sequence, as Python's decoder with "replace" does.
TEST(CatalogExportTest, JsonStringsAreValidUtf8) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
        {std::string("\x01\x1F\x7F", 3) + std::string(1, '\0'), "\"\\u0001\\u001f\x7F\\u0000\""},
        {"日本語ｶﾀｶﾅ😀é", "\"日本語ｶﾀｶﾅ😀é\""},
        {"a\xFF" "b", "\"a" + r + "b\""},
        {"\x80\xBF", "\"" + r + r + "\""},
        {"\xE3\x81", "\"" + r + "\""},                   // あ cut short
        {"\xE3\x81" "x", "\"" + r + "x\""},
        {"\xF0\x9F\x98", "\"" + r + "\""},               // 😀 cut short
        {"\xC0\x80", "\"" + r + r + "\""},               // overlong
        {"\xE0\x80\x80", "\"" + r + r + r + "\""},       // overlong
        {"\xED\xA0\x80", "\"" + r + r + r + "\""},       // a surrogate
        {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},  // past U+10FFFF
        {"\xF5", "\"" + r + "\""},
        {"\xE3\x81\x82\xE3", "\"あ" + r + "\""},
    };
    for (const auto& [text, expected] : cases) {
        std::string out;
        CCatalogExport::AppendJsonString(text, out);
        EXPECT_EQ(out, expected) << Hex(text);
    }
}

// "size" is the size text's number; anything that is not one is null.
TEST(CatalogExportTest, JsonSizeIsANumberOrNull) {
    const std::pair<const char*, const char*> cases[] = {
        {"1,234", "1234"},
        {"0", "0"},
        {"1,000,000", "1000000"},
        {"007", "7"},
        {"18,446,744,073,709,551,615", "18446744073709551615"},
        {"", "null"},
        {",", "null"},
        {"12a", "null"},
        {"-5", "null"},
        {"1 234", "null"},
    };
    for (const auto& [size, expected] : cases) {
        const std::string json = Export(Table({Record("x", size)}), EExportFormat::Json);
        EXPECT_NE(json.find(std::string("\"size\":") + expected + ",\"extension\""),
                  std::string::npos)
            << size << "\n" << json;
    }
}

TEST(CatalogExportTest, FormatFollowsTheNameThenTheFilter) {
    const struct {
        const char* name;
        EExportFormat chosen;
        EExportFormat expected;
    } cases[] = {
        {"/x/list.csv", EExportFormat::Json, EExportFormat::Csv},
        {"/x/list.json", EExportFormat::Csv, EExportFormat::Json},
        {"/x/LIST.JSON", EExportFormat::Csv, EExportFormat::Json},
        {"/x/list.Csv", EExportFormat::Json, EExportFormat::Csv},
        {"/x/list.txt", EExportFormat::Json, EExportFormat::Json},
        {"/x/list", EExportFormat::Csv, EExportFormat::Csv},
        {"/x/json", EExportFormat::Csv, EExportFormat::Csv},
        {"/x/list.csv.bak", EExportFormat::Json, EExportFormat::Json},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CCatalogExport::FormatForName(c.name, c.chosen), c.expected) << c.name;
    }
}

// Output leaves in pieces; a sink that refuses one ends the export there.
TEST(CatalogExportTest, ARefusingSinkStopsTheExport) {
    CFileInfo table;
    for (int i = 0; i < 30000; ++i) {
        table.AppendRecord(Record("record-" + std::to_string(i) + std::string(60, 'x')));
    }
    for (const EExportFormat format : {EExportFormat::Csv, EExportFormat::Json}) {
        std::size_t calls = 0;
        std::size_t bytes = 0;
        const bool done = CCatalogExport::Write(table, CCatalogExport::TableOrder(table), format,
                                                [&](std::string_view piece) {
                                                    ++calls;
                                                    bytes += piece.size();
                                                    return calls < 2;
                                                });
        EXPECT_FALSE(done);
        EXPECT_EQ(calls, 2u);
        EXPECT_LT(bytes, Export(table, format).size());
    }
}

TEST(CatalogExportTest, WritesFilesWhole) {
    CTempDir dir;
    const CFileInfo table = Table({Record("a"), Record("b", "5", 1)});
    const std::vector<std::size_t> order = {1, 0};
    const std::string target = dir / "list.csv";
    WriteFile(target, "old content");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    EXPECT_EQ(CCatalogExport::WriteFile(target, table, order, EExportFormat::Csv), 0);
    EXPECT_EQ(ReadFile(target), CCatalogExport::ToBytes(table, order, EExportFormat::Csv));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // an existing file keeps its permissions

    // Failures name their cause and leave nothing behind.
    std::filesystem::create_directory(dir / "folder");
    EXPECT_EQ(CCatalogExport::WriteFile(dir / "none/x.json", table, order, EExportFormat::Json),
              ENOENT);
    EXPECT_NE(CCatalogExport::WriteFile(dir / "folder", table, order, EExportFormat::Json), 0);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // list.csv and folder
}

}  // namespace
