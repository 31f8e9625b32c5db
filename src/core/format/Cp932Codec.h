#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Conversion between UTF-8 (the program's own texts) and code page 932 (the
// catalog file's texts). The tables are built once, from glibc's iconv, on first
// use and are then shared read-only by every thread; no iconv call is made per string.
class CCp932Codec {
public:
    // The shared instance; built on first call (thread-safe).
    static const CCp932Codec& Instance();

    // Appends the UTF-8 form of code page 932 bytes to `out`. A byte sequence that
    // code page 932 does not define is kept as its raw bytes.
    void DecodeAppend(std::string_view cp932, std::string& out) const;
    // Writes the UTF-8 form into `out`, which holds at least 3 * cp932.size() + 8
    // bytes; returns the number of bytes written. `noncanonical` is set when the
    // text holds a code that would be written back as other bytes (a code that
    // shares its character with another code), and left alone otherwise.
    std::size_t DecodeInto(std::string_view cp932, char* out, bool& noncanonical) const;

    // Appends the code page 932 form of a UTF-8 text to `out` and returns true;
    // returns false (and leaves `out` as it was) when the text is not valid UTF-8
    // or holds a character code page 932 cannot spell.
    bool EncodeAppend(std::string_view utf8, std::string& out) const;
    // Writes the code page 932 form into `out`, which holds at least
    // utf8.size() + 8 bytes (the form is never longer than the text); returns the number of bytes written, or
    // kCannotEncode when code page 932 cannot hold the text.
    std::size_t EncodeInto(std::string_view utf8, char* out) const;
    static constexpr std::size_t kCannotEncode = ~std::size_t{0};

    // Appends the UTF-16LE form of a UTF-8 text to `out`. Bytes that are not valid
    // UTF-8 are carried as U+DC80..U+DCFF, one unit per byte. Returns the number
    // of 16-bit units appended.
    static std::size_t EncodeUtf16Append(std::string_view utf8, std::string& out);
    // Appends the UTF-8 form of UTF-16LE units to `out`; U+DC80..U+DCFF alone give
    // back the raw byte they carry, other unpaired surrogates give U+FFFD.
    static void DecodeUtf16Append(const unsigned char* units, std::size_t count, std::string& out);

    // The code page 932 bytes of one Unicode character, 0 when it has none; a
    // double-byte character is lead << 8 | trail.
    [[nodiscard]] std::uint16_t EncodeChar(char32_t c) const {
        return c < 0x10000 ? m_fromUnicode[c] : 0;
    }

    [[nodiscard]] static bool IsAscii(std::string_view text);
    // True when the bytes are valid UTF-8 (no overlong forms, surrogates or
    // values past U+10FFFF).
    [[nodiscard]] static bool IsUtf8(std::string_view text);

    // Appends the UTF-8 form of code page 932 bytes to `out` and returns true
    // when every byte belongs to a character code page 932 defines; returns false
    // (and leaves `out` as it was) for any other byte, or a lead byte without its
    // second byte.
    bool DecodeStrictAppend(std::string_view cp932, std::string& out) const;
    // A name or path as the screen shows it: each "/"-separated part that is
    // valid UTF-8 as it is, a part that is not UTF-8 but is valid code page 932
    // (a name from an old archive of a Japanese Windows) decoded as such, any
    // other part as it is. Only for showing: the exact bytes stay what is kept,
    // copied and acted on.
    [[nodiscard]] std::string Shown(std::string_view bytes) const;

    // Appends the sort key of a UTF-8 text: its code page 932 bytes, so that
    // texts order as code page 932 orders them. A character code page 932 cannot
    // spell gives the byte 0xFF (which starts no code page 932 character) and its
    // UTF-8 bytes, a byte that is not UTF-8 gives 0xFF and that byte: they sort
    // after every character code page 932 has, and the order stays total.
    void SortKeyAppend(std::string_view utf8, std::string& out) const;
    // The same key written at `out`, which holds at least 2 * utf8.size() + 8
    // bytes; returns its length. Faster: runs of ASCII are copied whole.
    std::size_t SortKeyInto(std::string_view utf8, char* out) const;

private:
    CCp932Codec();

    // For each byte pair lead << 8 | trail (and single bytes at 0..0xFF): its
    // UTF-8 bytes (bits 0-23, first byte lowest), their count (bits 24-25) and
    // kNoncanonical; 0 for a pair code page 932 does not define. A single byte
    // that is undefined, or a lead byte on its own, holds its U+DC00 escape.
    std::uint32_t m_decode[65536];
    static constexpr std::uint32_t kNoncanonical = 1u << 31;
    // For each BMP character: its code page 932 bytes, or 0 when it has none. Only
    // mappings that read back to the same character are kept.
    std::uint16_t m_fromUnicode[65536];
    bool m_lead[256];
    // Single bytes code page 932 does not define (and that start no pair):
    // those whose U+DC00 escape is written back as the byte itself.
    bool m_escapable[256];
    // Every ASCII character other than NUL is its own code page 932 byte.
    bool m_asciiOwnBytes = false;
};
