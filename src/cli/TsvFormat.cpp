#include "cli/TsvFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "prints/Fingerprint.h"

namespace Tsv {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Whether a word holds a byte that must be escaped: tab, LF and CR are all
// below 0x0E, so a word with no byte below that and no backslash is clean.
inline bool needsEscape(std::uint64_t w) {
    const std::uint64_t below = (w - kOnes * 0x0E) & ~w & kHighs;
    const std::uint64_t x = w ^ (kOnes * '\\');
    const std::uint64_t backslash = (x - kOnes) & ~x & kHighs;
    return (below | backslash) != 0;
}

// Whether any byte of a field must be escaped.
bool needsEscape(std::string_view field) {
    const char* s = field.data();
    const std::size_t n = field.size();
    std::size_t k = 0;
    for (std::uint64_t w = 0; k + 8 <= n; k += 8) {
        std::memcpy(&w, s + k, 8);
        if (needsEscape(w)) {
            return true;
        }
    }
    for (; k < n; ++k) {
        if (s[k] == '\\' || s[k] == '\t' || s[k] == '\n' || s[k] == '\r') {
            return true;
        }
    }
    return false;
}

// The slow way from byte `from` on, the bytes before it being clean and
// copied already.
char* escapeBytes(const char* s, std::size_t n, std::size_t from, char* out) {
    for (std::size_t k = from; k < n; ++k) {
        char c = s[k];
        switch (c) {
            case '\\':
                break;
            case '\t':
                c = 't';
                break;
            case '\n':
                c = 'n';
                break;
            case '\r':
                c = 'r';
                break;
            default:
                *out++ = c;
                continue;
        }
        *out++ = '\\';
        *out++ = c;
    }
    return out;
}

// Escapes a field at `out`, which has room for twice its size; returns the end.
// A clean field, the usual one, is copied in words that overlap at its end, so
// no byte outside it is read or written.
char* escapeInto(std::string_view field, char* out) {
    const char* s = field.data();
    const std::size_t n = field.size();
    std::uint64_t a;
    std::uint64_t b;
    if (n >= 8) {
        std::size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            std::memcpy(&a, s + k, 8);
            if (needsEscape(a)) {
                return escapeBytes(s, n, k, out + k);
            }
            std::memcpy(out + k, &a, 8);
        }
        if (k < n) {
            std::memcpy(&b, s + n - 8, 8);
            if (needsEscape(b)) {
                return escapeBytes(s, n, k, out + k);
            }
            std::memcpy(out + n - 8, &b, 8);
        }
        return out + n;
    }
    if (n >= 4) {
        std::uint32_t x;
        std::uint32_t y;
        std::memcpy(&x, s, 4);
        std::memcpy(&y, s + n - 4, 4);
        // Each word's bytes repeated twice: the check sees no byte twice as
        // another.
        if (needsEscape(x | static_cast<std::uint64_t>(y) << 32)) {
            return escapeBytes(s, n, 0, out);
        }
        std::memcpy(out, &x, 4);
        std::memcpy(out + n - 4, &y, 4);
        return out + n;
    }
    return escapeBytes(s, n, 0, out);
}

// Copies a field of n bytes that is ASCII and needs no escape to `out`;
// false when it is not. Up to 15 bytes past its end may be read, and written
// at `out`: the caller has them.
inline bool copyPlain(const unsigned char* s, std::size_t n, char* out) {
#if defined(__SSE2__)
    // Bytes from 0x80 on are below 0x0E as signed bytes: one comparison finds
    // them and tab, LF and CR.
    const __m128i low = _mm_set1_epi8(0x0E);
    const __m128i backslash = _mm_set1_epi8('\\');
    for (std::size_t k = 0; k < n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        auto bad = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmplt_epi8(v, low), _mm_cmpeq_epi8(v, backslash))));
        if (n - k < 16) {
            bad &= (1u << (n - k)) - 1;
        }
        if (bad != 0) {
            return false;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
    }
    return true;
#else
    for (std::size_t k = 0; k < n; ++k) {
        if (s[k] < 0x0E || s[k] >= 0x80 || s[k] == '\\') {
            return false;
        }
    }
    std::memcpy(out, s, n);
    return true;
#endif
}

}  // namespace

std::string Escape(std::string_view field) {
    std::string out(2 * field.size(), '\0');
    out.resize(static_cast<std::size_t>(escapeInto(field, out.data()) - out.data()));
    return out;
}

bool Unescape(std::string_view field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size()) {
            return false;
        }
        switch (field[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}


bool WritePiece(CCatalogPieces::CRawPiece& piece, CStringColumn& scratch,
                LargePageVector<char>& out, std::size_t& used) {
    // A line of texts read from the bytes takes at most this much: each a
    // short text's room and a tab; a check state, LF.
    constexpr std::size_t kLineRoom =
        CFileInfo::TextColumnCount * (CArchive::kShortTextRoom + 1) + 16;
    const auto grow = [&](std::size_t room) {
        if (out.size() - used < room) {
            out.resize(std::max(2 * out.size(), used + room));
        }
    };
    scratch.clearKeepingMemory();
    const std::int32_t* checked = piece.Checked();
    for (std::size_t i = 0; i < piece.Count(); ++i) {
        grow(kLineRoom);
        char* at = out.data() + used;
        for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
            CArchive& column = piece.Column(c);
            std::size_t length = 0;
            const unsigned char* text = column.PeekShort(length);
            if (text != nullptr && copyPlain(text, length, at)) [[likely]] {
                column.SkipShort(length);
                at += length;
            } else if (text != nullptr) {
                // Converted in place; escaped apart in the rare case it needs it.
                char* const end = column.ReadShortInto(at);
                const std::string_view field(at, static_cast<std::size_t>(end - at));
                if (!needsEscape(field)) {
                    at = end;
                } else {
                    const std::string copy(field);
                    used = static_cast<std::size_t>(at - out.data());
                    grow(2 * copy.size() + kLineRoom);
                    at = escapeInto(copy, out.data() + used);
                }
            } else {
                if (!column.ReadString(scratch)) {
                    return false;
                }
                const std::string_view field = scratch[scratch.size() - 1];
                used = static_cast<std::size_t>(at - out.data());
                grow(2 * field.size() + kLineRoom);
                at = escapeInto(field, out.data() + used);
            }
            *at++ = '\t';
        }
        at = std::to_chars(at, at + 12, checked[i]).ptr;
        *at++ = '\n';
        used = static_cast<std::size_t>(at - out.data());
    }
    return piece.ReadExactly();
}

std::size_t RecordRoom(const CFileInfo& table, std::size_t i) {
    std::size_t room = 16;  // the check state and the line end
    for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
        room += 2 * table.text(c)[i].size() + 1;
    }
    return room;
}

char* WriteRecord(const CFileInfo& table, std::size_t i, char* out, bool withFingerprint,
                  bool withDrive) {
    for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
        out = escapeInto(table.text(c)[i], out);
        *out++ = '\t';
    }
    out = std::to_chars(out, out + 12, table.m_aChecked[i]).ptr;
    if (withFingerprint) {
        *out++ = '\t';
        const std::string hex = CFingerprint::ToHex(table.Fingerprint(i));
        std::memcpy(out, hex.data(), hex.size());
        out += hex.size();
        *out++ = '\t';
        const std::string picture = CFingerprint::ToHex(table.Picture(i));
        std::memcpy(out, picture.data(), picture.size());
        out += picture.size();
    }
    if (withDrive) {
        *out++ = '\t';
        if (const SDrive* drive = table.DriveOf(i)) {
            out = escapeInto(drive->id, out);
        }
    }
    *out++ = '\n';
    return out;
}

void AppendRecord(const CFileInfo& table, std::size_t i, std::string& out) {
    const std::size_t old = out.size();
    out.resize(old + RecordRoom(table, i));
    char* end = WriteRecord(table, i, out.data() + old);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string FormatRecord(const CFileInfo& table, std::size_t i) {
    std::string line;
    AppendRecord(table, i, line);
    return line;
}

bool ParseRecord(std::string_view line, SFileRecord& record, std::string& why) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    if (fields.size() != 9) {
        why = std::to_string(fields.size()) + " fields instead of 9";
        return false;
    }
    std::string* texts[8] = {&record.name, &record.path,    &record.size,     &record.ext,
                             &record.attr, &record.created, &record.accessed, &record.written};
    for (int c = 0; c < 8; ++c) {
        if (!Unescape(fields[static_cast<std::size_t>(c)], *texts[c])) {
            why = "a bad escape in field " + std::to_string(c + 1);
            return false;
        }
    }
    const std::string_view check = fields[8];
    const char* end = check.data() + check.size();
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(check.data(), end, value);
    if (check.empty() || ec != std::errc() || ptr != end) {
        why = "the check state \"" + std::string(check) + "\" is not an integer";
        return false;
    }
    record.checked = value;
    return true;
}

}  // namespace Tsv
