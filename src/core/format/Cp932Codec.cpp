#include "format/Cp932Codec.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint16_t kUndefined = 0xFFFF;

// One conversion through iconv; returns the UCS-4 character, or -1.
long iconvToUnicode(iconv_t cd, const unsigned char* bytes, std::size_t n) {
    char in[2];
    std::memcpy(in, bytes, n);
    char* inPtr = in;
    std::size_t inLeft = n;
    char32_t out[2] = {};
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0 || outLeft != sizeof out - sizeof(char32_t)) {
        return -1;
    }
    return static_cast<long>(out[0]);
}

// The code page 932 bytes iconv writes for one character; 0 when none.
std::uint16_t iconvFromUnicode(iconv_t cd, char32_t c) {
    char32_t in = c;
    char* inPtr = reinterpret_cast<char*>(&in);
    std::size_t inLeft = sizeof in;
    unsigned char out[4] = {};
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        return 0;
    }
    const std::size_t n = sizeof out - outLeft;
    if (n == 1) {
        return out[0];
    }
    if (n == 2) {
        return static_cast<std::uint16_t>(out[0] << 8 | out[1]);
    }
    return 0;
}

inline void putUtf8(char32_t c, char*& out) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Copies the ASCII run at s[i] to `out`: eight bytes at a time, and the last
// few of the text in one step when they are all ASCII (`out` has eight bytes
// of room more than the text needs). Stops at the end or at a byte from 0x80.
inline void copyAscii(const unsigned char* s, std::size_t n, std::size_t& i, char*& out) {
    while (i < n) {
        while (n - i >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ULL) {
                break;
            }
            std::memcpy(out, &w, 8);
            out += 8;
            i += 8;
        }
        if (i >= n || s[i] >= 0x80) {
            return;
        }
        const std::size_t rest = n - i;
        if (rest < 8 && n >= 8) {
            std::uint64_t w;
            std::memcpy(&w, s + n - 8, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                w >>= 8 * (8 - rest);
                std::memcpy(out, &w, 8);
                out += rest;
                i = n;
                return;
            }
        }
        *out++ = static_cast<char>(s[i++]);
    }
}

// The byte that U+DC80..U+DCFF at s[i] (in UTF-8: ED B2 80 .. ED B3 BF) carries,
// or -1 when no such escape stands there.
inline int escapedByte(std::string_view s, std::size_t i) {
    if (i + 2 >= s.size() || static_cast<unsigned char>(s[i]) != 0xED) {
        return -1;
    }
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    const auto b2 = static_cast<unsigned char>(s[i + 2]);
    if ((b1 != 0xB2 && b1 != 0xB3) || (b2 & 0xC0) != 0x80) {
        return -1;
    }
    return 0x80 | ((b1 & 1) << 6) | (b2 & 0x3F);
}

// Decodes one UTF-8 character at s[i]; returns its length, 0 when the bytes there
// are not valid UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
inline std::size_t nextUtf8(std::string_view s, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    std::size_t n;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return n;
}

}  // namespace

const CCp932Codec& CCp932Codec::Instance() {
    static const CCp932Codec* codec = new CCp932Codec();
    return *codec;
}

namespace {

// The packed decode table entry for one character.
std::uint32_t packUtf8(char32_t c) {
    char bytes[4] = {};
    char* p = bytes;
    putUtf8(c, p);
    const auto n = static_cast<std::uint32_t>(p - bytes);
    std::uint32_t entry = n << 24;
    for (std::uint32_t k = 0; k < n; ++k) {
        entry |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
    }
    return entry;
}

}  // namespace

CCp932Codec::CCp932Codec() {
    std::fill(std::begin(m_fromUnicode), std::end(m_fromUnicode), 0);
    std::fill(std::begin(m_lead), std::end(m_lead), false);
    for (int b = 0x81; b <= 0xFC; ++b) {
        m_lead[b] = b <= 0x9F || b >= 0xE0;
    }
    // For each byte pair lead << 8 | trail (and single bytes): the character, or
    // kUndefined.
    std::vector<std::uint16_t> toUnicode(65536, kUndefined);

    iconv_t toU = iconv_open("UTF-32LE", "CP932");
    iconv_t fromU = iconv_open("CP932", "UTF-32LE");
    if (toU == reinterpret_cast<iconv_t>(-1) || fromU == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter only ASCII can be written as code page 932;
        // everything else goes to the UTF-16 form, which loses nothing.
        for (int b = 0; b < 0x80; ++b) {
            toUnicode[b] = static_cast<std::uint16_t>(b);
            m_fromUnicode[b] = static_cast<std::uint16_t>(b);
        }
    } else {
        for (int b = 0; b < 0x100; ++b) {
            if (m_lead[b]) {
                continue;
            }
            const unsigned char byte = static_cast<unsigned char>(b);
            const long c = iconvToUnicode(toU, &byte, 1);
            if (c >= 0 && c < 0xFFFF) {
                toUnicode[b] = static_cast<std::uint16_t>(c);
            }
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!m_lead[lead]) {
                continue;
            }
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F) {
                    continue;
                }
                const unsigned char pair[2] = {static_cast<unsigned char>(lead),
                                               static_cast<unsigned char>(trail)};
                const long c = iconvToUnicode(toU, pair, 2);
                if (c >= 0 && c < 0xFFFF) {
                    toUnicode[lead << 8 | trail] = static_cast<std::uint16_t>(c);
                }
            }
        }
        // Reverse mapping: for each character some byte sequence reads as, the
        // sequence iconv writes for it, kept only when it reads back as the same
        // character (U+00A5 would otherwise be written as a backslash).
        for (int code = 0; code < 0x10000; ++code) {
            const std::uint16_t c = toUnicode[code];
            if (c == kUndefined || m_fromUnicode[c] != 0 || (c == 0 && code != 0)) {
                continue;
            }
            const std::uint16_t bytes = c < 0x80 ? c : iconvFromUnicode(fromU, c);
            if (c != 0 && bytes == 0) {
                continue;
            }
            if (toUnicode[bytes] == c) {
                m_fromUnicode[c] = bytes;
            }
        }
    }
    if (toU != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(toU);
    }
    if (fromU != reinterpret_cast<iconv_t>(-1)) {
        iconv_close(fromU);
    }

    m_asciiOwnBytes = true;
    for (char32_t c = 1; c < 0x80; ++c) {
        m_asciiOwnBytes = m_asciiOwnBytes && m_fromUnicode[c] == c;
    }
    for (int b = 0; b < 0x100; ++b) {
        m_escapable[b] = b >= 0x80 && !m_lead[b] && toUnicode[b] == kUndefined;
    }
    for (int code = 0; code < 0x10000; ++code) {
        const std::uint16_t c = toUnicode[code];
        if (code < 0x100 && (c == kUndefined || m_lead[code])) {
            m_decode[code] = packUtf8(0xDC00 | static_cast<char32_t>(code));
        } else if (c == kUndefined) {
            m_decode[code] = 0;
        } else {
            // A code whose character is written back as another code keeps its
            // text's bytes as they were read.
            const bool canonical = m_fromUnicode[c] == code;
            m_decode[code] = packUtf8(c) | (canonical ? 0 : kNoncanonical);
        }
    }
}

bool CCp932Codec::IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        const std::size_t n = nextUtf8(text, i, c);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

bool CCp932Codec::DecodeStrictAppend(std::string_view cp932, std::string& out) const {
    const std::size_t old = out.size();
    const auto* s = reinterpret_cast<const unsigned char*>(cp932.data());
    const std::size_t n = cp932.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        std::uint32_t entry = 0;
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (m_lead[b]) {
            if (i + 1 < n) {
                entry = m_decode[b << 8 | s[i + 1]];
            }
            i += 2;
        } else if (!m_escapable[b]) {
            entry = m_decode[b];
            ++i;
        }
        if (entry == 0) {
            out.resize(old);
            return false;
        }
        char bytes[4];
        std::memcpy(bytes, &entry, 4);
        out.append(bytes, (entry >> 24) & 3);
    }
    return true;
}

std::string CCp932Codec::Shown(std::string_view bytes) const {
    if (IsUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string shown;
    shown.reserve(bytes.size() * 3 / 2);
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = bytes.find('/', start);
        const std::string_view part =
            bytes.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                : slash - start);
        if (IsUtf8(part) || !DecodeStrictAppend(part, shown)) {
            shown += part;
        }
        if (slash == std::string_view::npos) {
            return shown;
        }
        shown += '/';
        start = slash + 1;
    }
}

bool CCp932Codec::IsAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ULL) {
            return false;
        }
        p += 8;
        n -= 8;
    }
    while (n > 0) {
        if (static_cast<unsigned char>(*p) >= 0x80) {
            return false;
        }
        ++p;
        --n;
    }
    return true;
}

std::size_t CCp932Codec::DecodeInto(std::string_view cp932, char* out,
                                    bool& noncanonical) const {
    char* const start = out;
    const auto* s = reinterpret_cast<const unsigned char*>(cp932.data());
    const std::size_t n = cp932.size();
    std::uint32_t flags = 0;
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // A run of ASCII 16 bytes at a time while 16 are left. The room past
        // the output holds a whole block: what is written by then is at most
        // three bytes for each of the i read, and i + 16 <= n.
        while (n - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high != 0) {
                const auto ascii = static_cast<std::size_t>(__builtin_ctz(high));
                i += ascii;
                out += ascii;
                break;
            }
            i += 16;
            out += 16;
        }
#endif
        if (i < n && s[i] < 0x80) {
            copyAscii(s, n, i, out);
        }
        // Characters from 0x80 on, one after another.
        while (i < n && s[i] >= 0x80) {
            const unsigned char b = s[i];
            std::uint32_t entry = 0;
            if (m_lead[b] && i + 1 < n) {
                entry = m_decode[b << 8 | s[i + 1]];
            }
            if (entry != 0) {
                i += 2;
            } else {
                // A single byte, or a lead byte that starts no pair: a byte that
                // is not code page 932 is carried as U+DC00 + byte, which no
                // neighbour can merge with into a character, and which is
                // written back as this same byte.
                entry = m_decode[b];
                ++i;
            }
            flags |= entry;
            std::memcpy(out, &entry, 4);  // the room holds more than the text needs
            out += (entry >> 24) & 3;
        }
    }
    if (flags & kNoncanonical) {
        noncanonical = true;
    }
    return static_cast<std::size_t>(out - start);
}

void CCp932Codec::DecodeAppend(std::string_view cp932, std::string& out) const {
    const std::size_t old = out.size();
    out.resize(old + 3 * cp932.size() + 8);
    bool noncanonical = false;
    out.resize(old + DecodeInto(cp932, out.data() + old, noncanonical));
}

std::size_t CCp932Codec::EncodeInto(std::string_view utf8, char* out) const {
    char* const start = out;
    bool leadEscaped = false;
    const char* s = utf8.data();
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    const auto* raw = reinterpret_cast<const unsigned char*>(s);
    while (i < n) {
        copyAscii(raw, n, i, out);
        if (i >= n) {
            break;
        }
        if ((raw[i] & 0xF0) == 0xE0) {
            // Three-byte characters, kana and kanji among them, directly, in a
            // loop of their own: they come in runs.
            do {
                if (n - i < 3) {
                    return kCannotEncode;
                }
                const unsigned char b0 = raw[i];
                const unsigned char b1 = raw[i + 1];
                const unsigned char b2 = raw[i + 2];
                if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) {
                    return kCannotEncode;
                }
                const char32_t c = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
                i += 3;
                if (c >= 0xDC80 && c <= 0xDCFF) [[unlikely]] {
                    // A byte carried through: written back as itself, where
                    // reading it gives this same escape. A byte code page 932
                    // defines would read as its character, and a lead byte may
                    // pair with what follows (checked at the end).
                    const auto byte = static_cast<unsigned char>(c & 0xFF);
                    if (m_lead[byte]) {
                        leadEscaped = true;
                    } else if (!m_escapable[byte]) {
                        return kCannotEncode;
                    }
                    *out++ = static_cast<char>(byte);
                    continue;
                }
                const std::uint16_t bytes = m_fromUnicode[c];
                if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || bytes == 0) {
                    return kCannotEncode;
                }
                // Both bytes are written; the second counts for a pair only.
                out[0] = static_cast<char>(bytes > 0xFF ? bytes >> 8 : bytes);
                out[1] = static_cast<char>(bytes & 0xFF);
                out += bytes > 0xFF ? 2 : 1;
            } while (i < n && (raw[i] & 0xF0) == 0xE0);
            continue;
        }
        char32_t c;
        const std::size_t len = nextUtf8(utf8, i, c);
        if (len == 0 || c >= 0x10000 || m_fromUnicode[c] == 0) {
            return kCannotEncode;
        }
        const std::uint16_t bytes = m_fromUnicode[c];
        if (bytes > 0xFF) {
            *out++ = static_cast<char>(bytes >> 8);
        }
        *out++ = static_cast<char>(bytes & 0xFF);
        i += len;
    }
    const auto written = static_cast<std::size_t>(out - start);
    if (leadEscaped) {
        // Rare: make sure no carried lead byte pairs with the byte after it.
        std::string back(3 * written + 8, '\0');
        bool noncanonical = false;
        back.resize(DecodeInto({start, written}, back.data(), noncanonical));
        if (back != utf8) {
            return kCannotEncode;
        }
    }
    return written;
}

bool CCp932Codec::EncodeAppend(std::string_view utf8, std::string& out) const {
    const std::size_t old = out.size();
    out.resize(old + utf8.size() + 8);
    const std::size_t n = EncodeInto(utf8, out.data() + old);
    if (n == kCannotEncode) {
        out.resize(old);
        return false;
    }
    out.resize(old + n);
    return true;
}

void CCp932Codec::SortKeyAppend(std::string_view utf8, std::string& out) const {
    for (std::size_t i = 0; i < utf8.size();) {
        if (const int byte = escapedByte(utf8, i); byte >= 0) {
            out.push_back('\xFF');
            out.push_back(static_cast<char>(byte));
            i += 3;
            continue;
        }
        char32_t c;
        const std::size_t len = nextUtf8(utf8, i, c);
        if (len == 0) {
            out.push_back('\xFF');
            out.push_back(utf8[i]);
            ++i;
            continue;
        }
        const std::uint16_t bytes = c < 0x10000 ? m_fromUnicode[c] : 0;
        if (c != 0 && bytes == 0) {
            out.push_back('\xFF');
            out.append(utf8.substr(i, len));
        } else {
            if (bytes > 0xFF) {
                out.push_back(static_cast<char>(bytes >> 8));
            }
            out.push_back(static_cast<char>(bytes & 0xFF));
        }
        i += len;
    }
}

std::size_t CCp932Codec::SortKeyInto(std::string_view utf8, char* out) const {
    char* const start = out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        if (m_asciiOwnBytes) {
            // Runs of ASCII are their own key.
            copyAscii(s, n, i, out);
            if (i >= n) {
                break;
            }
        }
        if (const int byte = escapedByte(utf8, i); byte >= 0) {
            *out++ = '\xFF';
            *out++ = static_cast<char>(byte);
            i += 3;
            continue;
        }
        char32_t c;
        const std::size_t len = nextUtf8(utf8, i, c);
        if (len == 0) {
            *out++ = '\xFF';
            *out++ = utf8[i];
            ++i;
            continue;
        }
        const std::uint16_t bytes = c < 0x10000 ? m_fromUnicode[c] : 0;
        if (c != 0 && bytes == 0) {
            *out++ = '\xFF';
            std::memcpy(out, utf8.data() + i, len);
            out += len;
        } else {
            if (bytes > 0xFF) {
                *out++ = static_cast<char>(bytes >> 8);
            }
            *out++ = static_cast<char>(bytes & 0xFF);
        }
        i += len;
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t CCp932Codec::EncodeUtf16Append(std::string_view utf8, std::string& out) {
    std::size_t units = 0;
    auto put = [&](std::uint16_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
        ++units;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        // Bytes that are no UTF-8 (an escape's bytes among them, which in a
        // text that needs this form are the file system's own) go one by one.
        char32_t c;
        const std::size_t len = nextUtf8(utf8, i, c);
        if (len == 0) {
            put(static_cast<std::uint16_t>(0xDC00 | static_cast<unsigned char>(utf8[i])));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            put(static_cast<std::uint16_t>(0xD800 | (c >> 10)));
            put(static_cast<std::uint16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            put(static_cast<std::uint16_t>(c));
        }
        i += len;
    }
    return units;
}

void CCp932Codec::DecodeUtf16Append(const unsigned char* units, std::size_t count,
                                    std::string& out) {
    char buf[4];
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t u = units[2 * i] | units[2 * i + 1] << 8;
        char* p = buf;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const char32_t v = units[2 * i + 2] | units[2 * i + 3] << 8;
            if (v >= 0xDC00 && v <= 0xDFFF) {
                putUtf8(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00), p);
                out.append(buf, static_cast<std::size_t>(p - buf));
                ++i;
                continue;
            }
        }
        if (u >= 0xDC80 && u <= 0xDCFF) {
            out.push_back(static_cast<char>(u & 0xFF));  // a raw byte carried through
            continue;
        }
        putUtf8(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u, p);
        out.append(buf, static_cast<std::size_t>(p - buf));
    }
}
