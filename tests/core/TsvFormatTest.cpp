/*
 * Checks the tab-separated text form of records: what is written must read back equal, escaping
 * must hold at every position in a field, and malformed lines must be refused with an exact
 * reason.
 */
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
    // The name's own tab is escaped, so the first raw tab in the line ends the name field.
    const std::string line = Tsv::FormatRecord(table, 0);
    EXPECT_EQ(line.substr(0, line.find('\t')), "tab\\there\\\\and\\nline\\rcr.txt");
    EXPECT_EQ(line.back(), '\n');
    SFileRecord back;
    std::string why;
    // ParseRecord gets the line without its final newline.
    ASSERT_TRUE(Tsv::ParseRecord(line.substr(0, line.size() - 1), back, why)) << why;
    EXPECT_EQ(back, r);
}

// Clean fields are copied in words that overlap by the field's length:
// specials and near-misses at every place of fields of every length.
TEST(TsvFormatTest, EscapesAtEveryPlaceOfFieldsOfEveryLength) {
    for (std::size_t length = 1; length <= 20; ++length) {
        EXPECT_EQ(Tsv::Escape(std::string(length, 'q')), std::string(length, 'q'));
        // The near-misses must stay as they are: 0x5B is one below the backslash (0x5C), 0xDC is
        // the backslash with its top bit set, and 0x0E is one above the carriage return.
        for (const char special :
             {'\t', '\n', '\r', '\\', '\x01', '\x0D', '\x0E', '\x5B', '\xDC'}) {
            for (std::size_t at = 0; at < length; ++at) {
                std::string field(length, 'a');
                field[at] = special;
                std::string expected = field.substr(0, at);
                switch (special) {
                    case '\t': expected += "\\t"; break;
                    case '\n': expected += "\\n"; break;
                    case '\r': expected += "\\r"; break;
                    case '\\': expected += "\\\\"; break;
                    default: expected += special;
                }
                expected += field.substr(at + 1);
                EXPECT_EQ(Tsv::Escape(field), expected)
                    << int(special) << " at " << at << " of " << length;
            }
        }
    }
}

TEST(TsvFormatTest, BadLinesSayWhy) {
    // Empty fields count: a tab at the end of nine good fields makes a tenth. The last line has
    // nine fields and a valid check state, so only its escape can be the reason; fields are
    // numbered from 1.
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
