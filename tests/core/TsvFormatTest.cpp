#include <gtest/gtest.h>

#include "TestUtil.h"
#include "cli/TsvFormat.h"

namespace {

TEST(TsvFormatTest, RecordsRoundTripWithEscapes) {
    CFileInfo table;
    SFileRecord r = MakeRecord("odd");
    r.name = "tab\there\\and\nline\rcr.txt";
    r.checked = -3;
    table.AppendRecord(r);
    const std::string line = Tsv::FormatRecord(table, 0);
    EXPECT_EQ(line.substr(0, line.find('\t')), "tab\\there\\\\and\\nline\\rcr.txt");
    EXPECT_EQ(line.back(), '\n');
    SFileRecord back;
    std::string why;
    ASSERT_TRUE(Tsv::ParseRecord(line.substr(0, line.size() - 1), back, why)) << why;
    EXPECT_EQ(back, r);
}

TEST(TsvFormatTest, BadLinesSayWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"a\tb\tc", "3 fields instead of 9"},
        {"a\tb\tc\td\te\tf\tg\th\tx", "the check state \"x\" is not an integer"},
        {"a\tb\tc\td\te\tf\tg\th\t", "the check state \"\" is not an integer"},
        {"a\tb\tc\td\te\tf\tg\th\t1\t", "10 fields instead of 9"},
        {"a\\q\tb\tc\td\te\tf\tg\th\t1", "a bad escape in field 1"},
    };
    for (const auto& [line, reason] : cases) {
        SFileRecord r;
        std::string why;
        EXPECT_FALSE(Tsv::ParseRecord(line, r, why)) << line;
        EXPECT_EQ(why, reason);
    }
}

}  // namespace
