#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "format/Cp932Codec.h"

namespace {

struct CodecCase {
    const char* utf8;
    const char* cp932Hex;  // nullptr: code page 932 cannot hold the text
};

TEST(Cp932CodecTest, EncodesWhatRoundTripsAndRefusesTheRest) {
    const CodecCase cases[] = {
        {"memo.txt", "6D 65 6D 6F 2E 74 78 74"},
        {"アーカイブ", "83 41 81 5B 83 4A 83 43 83 75"},
        {"表.txt", "95 5C 2E 74 78 74"},  // trail byte 0x5C
        {"ｱｲｳ", "B1 B2 B3"},              // half-width kana
        {"～", "81 60"},                  // the wave dash code page 932 reads back
        {"①ⅰ", "87 40 FA 40"},            // NEC and IBM extensions
        {"C:\\a", "43 3A 5C 61"},
        {"¥", nullptr},            // would come back as a backslash
        {"〜", nullptr},           // would come back as the full-width tilde
        {"😀", nullptr},            // outside the basic plane
        {"caf\xC3\xA9", nullptr},  // é is not in code page 932
        {"bad\xFF", nullptr},      // not UTF-8
    };
    const CCp932Codec& codec = CCp932Codec::Instance();
    for (const auto& c : cases) {
        std::string out = "x";
        const bool ok = codec.EncodeAppend(c.utf8, out);
        if (c.cp932Hex == nullptr) {
            EXPECT_FALSE(ok) << c.utf8;
            EXPECT_EQ(out, "x") << "a refused text leaves the output alone";
            continue;
        }
        ASSERT_TRUE(ok) << c.utf8;
        EXPECT_EQ(Hex(out.substr(1)), c.cp932Hex) << c.utf8;
        std::string back;
        codec.DecodeAppend(out.substr(1), back);
        EXPECT_EQ(back, c.utf8);
    }
}

// Bytes code page 932 does not define are carried as U+DC00 + byte, which no
// neighbour can merge with (EB 80 80 kept raw would read as "뀀"), and are
// written back as the same bytes.
TEST(Cp932CodecTest, UndefinedBytesAreCarriedAndWrittenBackAsThemselves) {
    const CCp932Codec& codec = CCp932Codec::Instance();
    const struct {
        const char* cp932;
        const char* utf8;
    } cases[] = {
        {"41 80 A0 FD 95", "41 ED B2 80 ED B2 A0 ED B3 BD ED B2 95"},
        {"EB 80 80", "ED B3 AB ED B2 80 ED B2 80"},
        {"81 20 FE FF", "ED B2 81 20 ED B3 BE ED B3 BF"},
        {"82 A0 81", "E3 81 82 ED B2 81"},  // a lone lead byte at the end
    };
    for (const auto& c : cases) {
        std::string text;
        codec.DecodeAppend(Unhex(c.cp932), text);
        EXPECT_EQ(Hex(text), c.utf8) << c.cp932;
        std::string back;
        EXPECT_TRUE(codec.EncodeAppend(text, back)) << c.cp932;
        EXPECT_EQ(Hex(back), c.cp932);
    }
}

TEST(Cp932CodecTest, Utf16CarriesEveryTextIncludingRawBytes) {
    const std::string texts[] = {"caf\xC3\xA9", "😀 ok", "raw\xFF\x80", "¥〜", ""};
    for (const std::string& text : texts) {
        std::string units;
        const std::size_t n = CCp932Codec::EncodeUtf16Append(text, units);
        ASSERT_EQ(units.size(), 2 * n);
        std::string back;
        CCp932Codec::DecodeUtf16Append(reinterpret_cast<const unsigned char*>(units.data()), n,
                                       back);
        EXPECT_EQ(back, text);
    }
    // An unpaired high surrogate becomes U+FFFD.
    const unsigned char lone[] = {0x00, 0xD8, 0x41, 0x00};
    std::string out;
    CCp932Codec::DecodeUtf16Append(lone, 2, out);
    EXPECT_EQ(out,
              "\xEF\xBF\xBD"
              "A");
}

// The sort key written in place is the appended one, byte for byte: ASCII
// runs of every length around eight, the characters code page 932 spells
// differently (backslash, tilde), half-width kana, characters it cannot spell,
// bytes that are no UTF-8, a carried byte, NUL.
TEST(Cp932CodecTest, SortKeyIntoIsSortKeyAppend) {
    const CCp932Codec& codec = CCp932Codec::Instance();
    const std::string texts[] = {"",
                                 "a",
                                 "abcdefg",
                                 "abcdefgh",
                                 "abcdefghi",
                                 "/home/hanako/ダウンロード/file1.txt",
                                 "写真_旅行_京都12345.jpg",
                                 "~\\¥‾",
                                 "ｱｲｳabcdefgh漢",
                                 "😀x😀",
                                 "\x80\xff\xe3\x81",
                                 "abc\xed\xb2\x80" "defghijk",
                                 std::string("a\0b\0\0\0\0\0\0\0\0c", 12)};
    for (const std::string& text : texts) {
        std::string appended = "?";
        codec.SortKeyAppend(text, appended);
        std::string written(2 * text.size() + 8, '?');
        written.resize(codec.SortKeyInto(text, written.data()));
        EXPECT_EQ("?" + written, appended) << text;
    }
}

}  // namespace

namespace {

// Names as a Japanese Windows archive leaves them (code page 932 bytes, not
// UTF-8) are shown decoded, part by part of a path; everything else as it is.
TEST(Cp932CodecTest, ShowsCodePage932NamesDecodedAndLeavesOtherBytes) {
    struct Case {
        const char* bytes;
        const char* shown;
    };
    const Case cases[] = {
        {"\x83\x65\x83\x58\x83\x67\x8E\x91\x97\xBF.txt", "テスト資料.txt"},
        {"/home/u/資料/\x95\x5C.txt", "/home/u/資料/表.txt"},  // UTF-8 folders kept
        {"/\x83\x41/\xB1\xB2/x", "/ア/ｱｲ/x"},                  // half-width kana
        {"テスト.txt", "テスト.txt"},                          // UTF-8 untouched
        {"caf\xE9", "caf\xE9"},                               // lead byte, no trail
        {"a\xFF.txt", "a\xFF.txt"},                           // no such byte
        {"/ok/\x83\x41\xFF/\x83\x41", "/ok/\x83\x41\xFF/ア"},  // one part bad, one good
        {"", ""},
    };
    const CCp932Codec& codec = CCp932Codec::Instance();
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(codec.Shown(c.bytes)), Hex(c.shown)) << c.shown;
    }
    std::string out = "x";
    EXPECT_FALSE(codec.DecodeStrictAppend("\x83\x41\x83", out));
    EXPECT_EQ(out, "x") << "a refused text leaves the output alone";
}

}  // namespace
