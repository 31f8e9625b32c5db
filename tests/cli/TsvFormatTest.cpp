/*
 * Checks the tab-separated text form of catalog records in both directions. Records are formatted
 * and parsed back, single fields are escaped, and malformed lines must be refused with an exact
 * reason. The lines made piece by piece from a saved catalog are compared with those made from the
 * table in memory, so the two ways of writing have to stay in step.
 */
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "cli/TsvFormat.h"
#include "format/CatalogFile.h"
#include "format/CatalogPieces.h"

namespace {

// The name holds every character that gets an escape, and the negative check state shows that the
// sign survives.
TEST(TsvFormatTest, RecordsRoundTripWithEscapes) {
    CFileInfo table;
    SFileRecord r = MakeRecord("odd");
    r.name = "tab\there\\and\nline\rcr.txt";
    r.checked = -3;
    table.AppendRecord(r);
    const std::string line = Tsv::FormatRecord(table, 0);
    // The first tab in the line must be the separator after the name, as the name's own tab has
    // become a backslash and a "t".
    EXPECT_EQ(line.substr(0, line.find('\t')), "tab\\there\\\\and\\nline\\rcr.txt");
    EXPECT_EQ(line.back(), '\n');
    SFileRecord back;
    std::string why;
    // ParseRecord() is given the line without its final newline.
    ASSERT_TRUE(Tsv::ParseRecord(line.substr(0, line.size() - 1), back, why)) << why;
    EXPECT_EQ(back, r);
}

// Clean fields are copied in words that overlap by the field's length:
// specials and near-misses at every place of fields of every length.
TEST(TsvFormatTest, EscapesAtEveryPlaceOfFieldsOfEveryLength) {
    for (std::size_t length = 1; length <= 20; ++length) {
        // A field with nothing to escape must come back unchanged at each length.
        EXPECT_EQ(Tsv::Escape(std::string(length, 'q')), std::string(length, 'q'));
        // 0x0E and 0x5B lie next to the carriage return (0x0D) and the backslash (0x5C), and 0xDC
        // is the backslash with its top bit set. They take the default case below and must stay as
        // they are.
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

// The lines made from a catalog's bytes a piece at a time are the lines of
// the loaded table: fields of every length around the 16-byte blocks and
// the one-byte length's end, with specials at their ends, Japanese in code
// page 932 and texts only UTF-16 holds.
TEST(TsvFormatTest, PiecesMakeTheLinesOfTheTable) {
    const std::string fills[] = {"a", "\\", "\t", "\n", "\r", "ア", "\x7F", "é", "表"};
    CFileInfo table;
    for (std::size_t i = 0; i < 700; ++i) {
        SFileRecord r = MakeRecord(std::to_string(i), static_cast<std::int32_t>(i % 5) - 2);
        std::string* texts[] = {&r.name, &r.path, &r.size,     &r.ext,
                                &r.attr, &r.created, &r.accessed, &r.written};
        for (std::size_t c = 0; c < std::size(texts); ++c) {
            // Since 7 and 300 have no common factor, 300 rows in a row take each column through
            // every length from 0 to 299, past 255. Row 0 gives 0, 31, 62 and so on across the
            // columns.
            const std::size_t length = (i * 7 + c * 31) % 300;
            std::string text(length, static_cast<char>('b' + c));
            const std::string& fill = fills[(i + c) % std::size(fills)];
            // The fill goes to the front in every third row and to the end in the others, so
            // escapes are met at both edges of a field. Every eleventh row is left with empty
            // fields.
            text.insert((i % 3 == 0) ? 0 : text.size(), fill);
            *texts[c] = i % 11 == 0 ? std::string() : text;
        }
        table.AppendRecord(r);
    }
    std::string expected;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        Tsv::AppendRecord(table, i, expected);
    }
    CTempDir dir;
    ASSERT_EQ(CCatalogFile::Save(dir / "c.vlm", table), ECatalogError::None);
    // The text must be the same however the catalog is divided into pieces.
    for (const std::size_t perPiece : {std::size_t{1}, std::size_t{64}, std::size_t{1000}}) {
        CCatalogPieces pieces;
        ASSERT_EQ(pieces.Open(dir / "c.vlm", perPiece), ECatalogError::None);
        CCatalogPieces::CRawPiece piece;
        CStringColumn scratch;
        // Starts far smaller than the text, so room has to be made while writing. `out` and `used`
        // carry on from piece to piece, and only the first `used` characters count at the end.
        LargePageVector<char> out(16);
        std::size_t used = 0;
        for (std::size_t p = 0; p < pieces.PieceCount(); ++p) {
            ASSERT_TRUE(pieces.ReadRaw(p, piece));
            ASSERT_TRUE(Tsv::WritePiece(piece, scratch, out, used)) << p;
        }
        EXPECT_EQ(std::string_view(out.data(), used), expected) << perPiece;
    }
}

TEST(TsvFormatTest, BadLinesSayWhy) {
    // A line has nine fields, the check state last. A trailing tab starts one more, empty field:
    // after the eighth text it is an empty check state, after the check state a tenth field.
    // Fields are numbered from 1 in the messages.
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
