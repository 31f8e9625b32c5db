#include "format/Archive.h"

#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "format/Cp932Codec.h"
#include "format/StringColumn.h"

namespace {
// Reads go in blocks of this size: small enough to stay in the cache while the
// texts are converted out of it.
constexpr std::size_t kReadBlock = 256 << 10;
constexpr std::size_t kWriteBlock = 2 << 20;  // a large page
// The longest length prefix: the UTF-16 mark, then the eight-byte form.
constexpr std::size_t kMaxPrefix = 3 + 15;

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The size of the shortest length prefix for `length`.
std::size_t prefixSize(std::uint64_t length) {
    return length < 0xFF ? 1 : length < 0xFFFE ? 3 : length < 0xFFFFFFFF ? 7 : 15;
}

// Writes the shortest length prefix; returns its size.
std::size_t writeLength(unsigned char* b, std::uint64_t length) {
    if (length < 0xFF) {
        b[0] = static_cast<unsigned char>(length);
        return 1;
    }
    if (length < 0xFFFE) {
        b[0] = 0xFF;
        b[1] = static_cast<unsigned char>(length);
        b[2] = static_cast<unsigned char>(length >> 8);
        return 3;
    }
    if (length < 0xFFFFFFFF) {
        b[0] = b[1] = b[2] = 0xFF;
        for (int k = 0; k < 4; ++k) {
            b[3 + k] = static_cast<unsigned char>(length >> (8 * k));
        }
        return 7;
    }
    std::memset(b, 0xFF, 7);
    for (int k = 0; k < 8; ++k) {
        b[7 + k] = static_cast<unsigned char>(length >> (8 * k));
    }
    return 15;
}


// Writes the code page 932 element of a text (its shortest length prefix, then
// the bytes) at p, which has kMaxPrefix + utf8.size() + 8 bytes of room: the
// form is never longer than the text, so the prefix is sized for the text and
// moved up after. Returns the element's size, or kCannotEncode.
std::size_t encodeCp932Element(const CCp932Codec& codec, std::string_view utf8,
                               unsigned char* p) {
    const std::size_t pre = prefixSize(utf8.size());
    const std::size_t n = codec.EncodeInto(utf8, reinterpret_cast<char*>(p + pre));
    if (n == CCp932Codec::kCannotEncode) {
        return n;
    }
    const std::size_t pre2 = prefixSize(n);
    if (pre2 != pre) {
        std::memmove(p + pre2, p + pre, n);
    }
    writeLength(p, n);
    return pre2 + n;
}

// Appends the UTF-16 element of a text: the mark FF FE FF, a length prefix
// that starts over and counts 16-bit units, then the units.
void appendUtf16Element(std::string_view utf8, std::string& out) {
    std::string units;
    const std::size_t count = CCp932Codec::EncodeUtf16Append(utf8, units);
    unsigned char b[18] = {0xFF, 0xFE, 0xFF};
    const std::size_t pre = writeLength(b + 3, count);
    out.append(reinterpret_cast<const char*>(b), 3 + pre);
    out += units;
}

// The bytes WriteString gives for a text, appended to `out`.
void encodeElement(std::string_view utf8, std::string& out) {
    const std::size_t old = out.size();
    out.resize(old + kMaxPrefix + utf8.size() + 8);
    const std::size_t n = encodeCp932Element(
        CCp932Codec::Instance(), utf8, reinterpret_cast<unsigned char*>(out.data() + old));
    if (n != CCp932Codec::kCannotEncode) {
        out.resize(old + n);
        return;
    }
    out.resize(old);
    appendUtf16Element(utf8, out);
}

}  // namespace

CArchive::CArchive() : m_codec(&CCp932Codec::Instance()) {}

CArchive CArchive::ForLoading(std::string_view bytes) {
    CArchive ar;
    ar.LoadFrom(bytes);
    return ar;
}

void CArchive::LoadFrom(std::string_view bytes) {
    m_status = EArchiveStatus::Ok;
    m_errno = 0;
    m_fd = -1;
    m_left = 0;
    m_offset = 0;
    m_pos = reinterpret_cast<const unsigned char*>(bytes.data());
    m_end = m_pos + bytes.size();
}

CArchive CArchive::ForLoading(int fd, std::uint64_t fileSize) {
    CArchive ar;
    ar.m_fd = fd;
    ar.m_left = fileSize;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    ar.m_offset = at > 0 ? static_cast<std::uint64_t>(at) : 0;
    return ar;
}

CArchive CArchive::Branch() const {
    CArchive ar;
    ar.m_status = m_status;
    ar.m_errno = m_errno;
    if (m_fd < 0) {
        ar.m_pos = m_pos;
        ar.m_end = m_end;
        return ar;
    }
    ar.m_fd = m_fd;
    ar.m_left = BytesLeft();
    ar.m_offset = m_offset - static_cast<std::uint64_t>(m_end - m_pos);
    return ar;
}

CArchive CArchive::ForStoring(std::string* out) {
    CArchive ar;
    ar.m_storing = true;
    ar.m_out = out;
    ar.allocateBuffer(kWriteBlock, 0);
    return ar;
}

CArchive CArchive::ForStoring(int fd) {
    CArchive ar;
    ar.m_storing = true;
    ar.m_fd = fd;
    ar.allocateBuffer(kWriteBlock, 0);
    return ar;
}

CArchive CArchive::ForPieces() {
    CArchive ar;
    ar.m_storing = true;
    ar.m_piece = true;
    ar.allocateBuffer(kWriteBlock, 0);
    return ar;
}

CArchive::Buffer CArchive::makeBuffer(std::size_t bytes) {
    // Not value-initialised: the bytes are written before they are read.
    return Buffer(static_cast<unsigned char*>(LargePages::Allocate(bytes)),
                  SArchiveBufferFree{bytes});
}

void CArchive::allocateBuffer(std::size_t bytes, std::size_t keep) {
    Buffer next = makeBuffer(bytes);
    if (keep > 0) {
        std::memcpy(next.get(), m_buffer.get(), keep);
    }
    m_buffer = std::move(next);
    m_bufferSize = bytes;
}

void CArchive::fail(EArchiveStatus status, int err) {
    if (m_status == EArchiveStatus::Ok) {
        m_status = status;
        m_errno = err;
    }
}

// ---- storing ----

unsigned char* CArchive::roomSlow(std::size_t n) {
    if (!Ok()) {
        return nullptr;
    }
    if (m_bufferSize - m_outUsed < n) {
        if (m_piece) {
            allocateBuffer(std::max(2 * m_bufferSize, m_outUsed + n), m_outUsed);
            return m_buffer.get() + m_outUsed;
        }
        if (!Flush()) {
            return nullptr;
        }
        if (n > m_bufferSize) {
            allocateBuffer(n, 0);
        }
    }
    return m_buffer.get() + m_outUsed;
}

void CArchive::put(const void* bytes, std::size_t n) {
    if (n == 0) {  // an empty text may come as a null pointer
        return;
    }
    if (unsigned char* p = room(n)) {
        std::memcpy(p, bytes, n);
        m_outUsed += n;
    }
}

bool CArchive::Flush() {
    if (!Ok()) {
        return false;
    }
    if (!m_storing) {
        return true;
    }
    if (m_out != nullptr) {
        m_out->append(reinterpret_cast<const char*>(m_buffer.get()), m_outUsed);
        m_outUsed = 0;
        return true;
    }
    if (m_piece) {
        return true;  // a piece keeps its bytes until they are taken
    }
    if (!writeAll(m_buffer.get(), m_outUsed)) {
        return false;
    }
    m_outUsed = 0;
    return true;
}

bool CArchive::writeAll(const unsigned char* p, std::size_t n) {
    // At most this much a call: for a larger write the system fills its cache
    // with larger blocks, which on a virtual machine may have to be fetched
    // from the host first; a save of 150 MB then took two to three times as
    // long now and then. cp copies in steps of 64 KiB too.
    constexpr std::size_t kWriteStep = std::size_t{128} << 10;
    while (n > 0) {
        const ssize_t done = ::write(m_fd, p, std::min(n, kWriteStep));
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno == ENOSPC || errno == EDQUOT ? EArchiveStatus::DiskFull
                                                    : EArchiveStatus::WriteError,
                 errno);
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

void CArchive::WriteThrough(std::string_view bytes) {
    if (!Flush() || bytes.empty()) {
        return;
    }
    if (m_out != nullptr) {
        m_out->append(bytes);
    } else if (m_piece) {
        put(bytes.data(), bytes.size());
    } else {
        writeAll(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
}

void CArchive::WriteCount(std::size_t n, bool longForm) {
    unsigned char b[6];
    if (n < 0xFFFF && !longForm) {
        b[0] = static_cast<unsigned char>(n);
        b[1] = static_cast<unsigned char>(n >> 8);
        put(b, 2);
        return;
    }
    b[0] = b[1] = 0xFF;
    for (int k = 0; k < 4; ++k) {
        b[2 + k] = static_cast<unsigned char>(n >> (8 * k));
    }
    put(b, 6);
}

void CArchive::WriteString(std::string_view utf8) {
    // Straight into the write buffer.
    unsigned char* p = room(kMaxPrefix + utf8.size() + 8);
    if (p == nullptr) {
        return;
    }
    const std::size_t n = encodeCp932Element(*m_codec, utf8, p);
    if (n != CCp932Codec::kCannotEncode) {
        m_outUsed += n;
        return;
    }
    // Code page 932 cannot hold this text: the UTF-16 form.
    m_scratch.clear();
    appendUtf16Element(utf8, m_scratch);
    put(m_scratch.data(), m_scratch.size());
}

void CArchive::WriteElement(const CStringColumn& column, std::size_t i) {
    const std::string_view file = column.fileBytes(i);
    if (!file.empty()) {
        put(file.data(), file.size());
    } else {
        WriteString(column[i]);
    }
}

namespace {

// The slot of a short text among 2^bits remembered ones: a hash of its length
// n and its first and last eight bytes.
inline std::size_t recentSlot(std::uint64_t first, std::uint64_t last, std::size_t n, int bits) {
    std::uint64_t h = (first ^ (last * 0x9E3779B97F4A7C15ULL) ^ n) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    return static_cast<std::size_t>(h * 0x165667B19E3779F9ULL >> (64 - bits));
}

// Copies the n bytes at s to out when they are all ASCII, in words that
// overlap at the end so that no byte outside either is touched; false (out
// holding some of them) otherwise.
inline bool copyIfAscii(const char* s, std::size_t n, unsigned char* out) {
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    std::uint64_t a;
    std::uint64_t b;
#if defined(__SSE2__)
    if (n >= 16) {
        // 16 bytes at a time, the last block overlapping the one before.
        __m128i high = _mm_setzero_si128();
        std::size_t k = 0;
        for (; k + 16 <= n; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
            high = _mm_or_si128(high, v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
        }
        if (k < n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
            high = _mm_or_si128(high, v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16), v);
        }
        return _mm_movemask_epi8(high) == 0;
    }
#endif
    if (n >= 8) {
        std::uint64_t high = 0;
        std::size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            std::memcpy(&a, s + k, 8);
            high |= a;
            std::memcpy(out + k, &a, 8);
        }
        if (k < n) {
            std::memcpy(&b, s + n - 8, 8);
            high |= b;
            std::memcpy(out + n - 8, &b, 8);
        }
        return (high & kHighs) == 0;
    }
    if (n >= 4) {
        std::uint32_t x;
        std::uint32_t y;
        std::memcpy(&x, s, 4);
        std::memcpy(&y, s + n - 4, 4);
        std::memcpy(out, &x, 4);
        std::memcpy(out + n - 4, &y, 4);
        return ((x | y) & 0x80808080u) == 0;
    }
    unsigned high = 0;
    for (std::size_t k = 0; k < n; ++k) {
        high |= static_cast<unsigned char>(s[k]);
        out[k] = static_cast<unsigned char>(s[k]);
    }
    return (high & 0x80) == 0;
}

}  // namespace

void CArchive::WriteElements(const CStringColumn& column, std::size_t from, std::size_t to) {
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = from; i < to; ++i) {
        if (i + kAhead < to) {
            column.prefetch(i + kAhead);
        }
        // An ASCII text shorter than 255 bytes is its own code page 932
        // element behind a one-byte length: copied as it is.
        const std::string_view text = column[i];
        if (text.size() < 0xFF && !column.hasFileBytes(i)) [[likely]] {
            unsigned char* p = room(1 + text.size());
            if (p == nullptr) {
                return;
            }
            if (copyIfAscii(text.data(), text.size(), p + 1)) {
                p[0] = static_cast<unsigned char>(text.size());
                m_outUsed += 1 + text.size();
                continue;
            }
            if (text.size() >= 8 && text.size() <= SWritten::kMaxText) {
                writeRepeated(text);
                continue;
            }
        }
        WriteElement(column, i);
    }
}

void CArchive::writeRepeated(std::string_view text) {
    const std::size_t n = text.size();
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, text.data(), 8);
    std::memcpy(&b, text.data() + n - 8, 8);
    if (!m_written) {
        m_written = std::make_unique<SWritten[]>(kRecentSlots);
    }
    SWritten& slot = m_written[recentSlot(a, b, n, kRecentBits)];
    // The first and last eight bytes are compared as words, the middle (of a
    // text over 16 bytes) as bytes.
    if (slot.textLength == n && slot.first == a && slot.last == b &&
        (n <= 16 || std::memcmp(slot.text + 8, text.data() + 8, n - 16) == 0)) {
        // The element whole, and the bytes behind it in its slot.
        unsigned char* p = room(sizeof slot.element);
        if (p != nullptr) {
            std::memcpy(p, slot.element, sizeof slot.element);
            m_outUsed += slot.elementLength;
        }
        return;
    }
    // Room first, so that the element is written whole behind `start`.
    if (room(kMaxPrefix + n + 8) == nullptr) {
        return;
    }
    const std::size_t start = m_outUsed;
    WriteString(text);
    const std::size_t written = m_outUsed - start;
    if (Ok() && written <= sizeof slot.element) {
        std::memcpy(slot.text, text.data(), n);
        slot.textLength = n;
        slot.first = a;
        slot.last = b;
        std::memcpy(slot.element, m_buffer.get() + start, written);
        slot.elementLength = written;
    }
}

void CArchive::WriteInt32s(const std::int32_t* values, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        put(values, n * sizeof(std::int32_t));
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            WriteInt32(values[i]);
        }
    }
}

void CArchive::WriteInt32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    put(b, 4);
}

// ---- loading ----

bool CArchive::need(std::size_t n) {
    if (!Ok()) {
        return false;
    }
    if (static_cast<std::size_t>(m_end - m_pos) >= n) {
        return true;
    }
    if (static_cast<std::uint64_t>(m_end - m_pos) + m_left < n || m_fd < 0) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    // Slide the unread bytes to the front and read the next block behind them.
    // The buffer grows only for an element larger than a block, and never past
    // the bytes the file has left.
    const std::size_t have = static_cast<std::size_t>(m_end - m_pos);
    const std::size_t want = std::max(n, kReadBlock);
    if (m_bufferSize < want) {
        Buffer next = makeBuffer(want);
        if (have > 0) {
            std::memcpy(next.get(), m_pos, have);
        }
        m_buffer = std::move(next);
        m_bufferSize = want;
    } else if (have > 0) {
        std::memmove(m_buffer.get(), m_pos, have);
    }
    std::size_t filled = have;
    const std::size_t target =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_bufferSize, have + m_left));
    while (filled < target) {
        const ssize_t got = ::pread(m_fd, m_buffer.get() + filled, target - filled,
                                    static_cast<off_t>(m_offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fail(EArchiveStatus::ReadError, errno);
            return false;
        }
        if (got == 0) {
            // The file shrank under us: what is missing reads as a cut-off file.
            m_left = 0;
            break;
        }
        filled += static_cast<std::size_t>(got);
        m_left -= static_cast<std::uint64_t>(got);
        m_offset += static_cast<std::uint64_t>(got);
    }
    m_pos = m_buffer.get();
    m_end = m_pos + filled;
    if (filled < n) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    return true;
}

bool CArchive::readBytes(void* out, std::size_t n) {
    if (!need(n)) {
        return false;
    }
    if (n > 0) {
        std::memcpy(out, m_pos, n);
    }
    m_pos += n;
    return true;
}

bool CArchive::ReadCount(std::size_t& n, std::size_t minElementBytes, bool* longForm) {
    unsigned char b[4];
    if (!readBytes(b, 2)) {
        return false;
    }
    std::uint64_t count = le16(b);
    const bool isLong = count == 0xFFFF;
    if (isLong) {
        if (!readBytes(b, 4)) {
            return false;
        }
        count = le32(b);
    }
    if (longForm != nullptr) {
        *longForm = isLong && count < 0xFFFF;
    }
    if (count > BytesLeft() / minElementBytes) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    n = static_cast<std::size_t>(count);
    return true;
}

bool CArchive::parsePrefix(const unsigned char* p, std::size_t avail, SPrefix& out) {
    std::size_t at = 0;
    auto take = [&](std::size_t n) {
        if (avail - at < n) {
            return false;
        }
        at += n;
        return true;
    };
    if (!take(1)) {
        return false;
    }
    if (p[0] < 0xFF) {
        out = {1, p[0], false};
        return true;
    }
    if (!take(2)) {
        return false;
    }
    std::uint32_t w = le16(p + 1);
    if (w == 0xFFFE) {
        // UTF-16 text: the length starts over and counts 16-bit units.
        out.utf16 = true;
        if (!take(1)) {
            return false;
        }
        if (p[3] < 0xFF) {
            out.bytes = at;
            out.length = p[3];
            return true;
        }
        if (!take(2)) {
            return false;
        }
        w = le16(p + 4);
    }
    if (w < 0xFFFF) {
        out.bytes = at;
        out.length = w;
        return true;
    }
    const std::size_t d = at;
    if (!take(4)) {
        return false;
    }
    const std::uint32_t v = le32(p + d);
    if (v < 0xFFFFFFFF) {
        out.bytes = at;
        out.length = v;
        return true;
    }
    const std::size_t q = at;
    if (!take(8)) {
        return false;
    }
    std::uint64_t length = 0;
    for (int k = 7; k >= 0; --k) {
        length = length << 8 | p[q + static_cast<std::size_t>(k)];
    }
    if (length > 0x7FFFFFFF) {
        return false;
    }
    out.bytes = at;
    out.length = length;
    return true;
}

bool CArchive::prefixAhead(SPrefix& prefix, std::uint64_t& textBytes) {
    if (static_cast<std::size_t>(m_end - m_pos) < kMaxPrefix &&
        !need(static_cast<std::size_t>(std::min<std::uint64_t>(kMaxPrefix, BytesLeft())))) {
        return false;
    }
    if (!parsePrefix(m_pos, static_cast<std::size_t>(m_end - m_pos), prefix)) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    textBytes = prefix.utf16 ? 2 * prefix.length : prefix.length;
    if (prefix.bytes + textBytes > BytesLeft()) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    return true;
}

#if defined(__SSE2__)
// Copies the leading ASCII bytes of the n bytes at `text` to `out` 16 at a
// time; both have 16 bytes of room past the n. Returns how many were copied:
// n, or where the first 16 bytes holding one from 0x80 start.
inline std::size_t copyAsciiBlocks(const unsigned char* text, std::size_t n, char* out) {
    std::size_t ascii = 0;
    for (; ascii < n; ascii += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + ascii));
        auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (n - ascii < 16) {
            high &= (1u << (n - ascii)) - 1;
        }
        if (high != 0) {
            return ascii;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ascii), v);
    }
    return n;
}
#endif

inline std::size_t CArchive::convertShort(const unsigned char* element, char* out, bool& keep) {
    const std::size_t n = element[0];
    std::size_t ascii = 0;
#if defined(__SSE2__)
    ascii = copyAsciiBlocks(element + 1, n, out);
    if (ascii == n) {
        keep = false;
        return n;
    }
#endif
    return decodeShort(element, ascii, out, keep);
}

char* CArchive::ReadShortInto(char* out) {
    const unsigned char* const element = m_pos;
    m_pos += 1 + std::size_t{element[0]};
    bool keep = false;
    return out + convertShort(element, out, keep);
}

bool CArchive::ReadString(CStringColumn& column) {
    return ReadStrings(column, 1);
}

bool CArchive::ReadStrings(CStringColumn& column, std::size_t count) {
    while (count > 0) {
        if (!Ok()) {
            return false;
        }
        // The common case, read in a loop of its own: a code page 932 text of
        // fewer than 255 bytes, wholly in the buffer with 16 bytes behind it.
        // Most are ASCII and are copied as they are.
        const unsigned char* p = m_pos;
        const unsigned char* const end = m_end;
        while (count > 0 && end - p >= 17 && p[0] < 0xFF &&
               static_cast<std::size_t>(end - p) >= 17u + p[0]) {
            const std::size_t n = p[0];
            // The room holds the text three times over, 16 bytes past it too,
            // and a whole remembered text (see convertShort).
            char* out = column.beginAppend(
                std::max(3 * n + 8 + sizeof(std::uint32_t) + 1 + n, kRecentRoom));
            bool keep = false;
            const std::size_t written = convertShort(p, out, keep);
            if (keep) [[unlikely]] {
                column.commitAppended(
                    written, std::string_view(reinterpret_cast<const char*>(p), 1 + n));
            } else {
                column.commitAppended(written);
            }
            p += 1 + n;
            --count;
        }
        m_pos = p;
        if (count == 0) {
            break;
        }
        if (!readElement(column)) {
            return false;
        }
        --count;
    }
    return true;
}

std::size_t CArchive::decodeShort(const unsigned char* element, std::size_t ascii, char* out,
                                  bool& keep) {
    const std::size_t n = element[0];
    const unsigned char* const text = element + 1;
    SRecent* recent = nullptr;
#if defined(__SSE2__)
    if (n <= SRecent::kMaxBytes && static_cast<std::size_t>(m_end - text) >= SRecent::kMaxBytes) {
        // The slot: a hash of the length and the first and last eight bytes.
        // The 32 bytes from the text are compared, those past it masked.
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
        const std::uint32_t within =
            n == 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << n) - 1;  // the text's own bytes
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, text, 8);
        if (n >= 8) {
            std::memcpy(&b, text + n - 8, 8);
        } else {
            a &= (std::uint64_t{1} << (8 * n)) - 1;
        }
        if (!m_recent) {
            m_recent = std::make_unique<SRecent[]>(kRecentSlots);
        }
        recent = &m_recent[recentSlot(a, b, n, kRecentBits)];
        const auto same =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                lo, _mm_load_si128(reinterpret_cast<const __m128i*>(recent->bytes))))) |
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                hi, _mm_load_si128(reinterpret_cast<const __m128i*>(recent->bytes + 16)))))
                << 16;
        if (recent->byteCount == n && (~same & within) == 0) {
            // The room asked for by the reader holds the slot's whole text.
            for (std::size_t k = 0; k < sizeof recent->text; k += 16) {
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(out + k),
                    _mm_load_si128(reinterpret_cast<const __m128i*>(recent->text + k)));
            }
            keep = recent->keep;
            return recent->length;
        }
    }
#endif
    // The rest from the first byte that is not ASCII: ASCII bytes are whole
    // characters (no pair starts with one), so it decodes as it would within
    // the whole text.
    const std::size_t written =
        ascii + m_codec->DecodeInto(
                    std::string_view(reinterpret_cast<const char*>(text + ascii), n - ascii),
                    out + ascii, keep);
    if (recent != nullptr) {
        std::memcpy(recent->bytes, text, sizeof recent->bytes);
        recent->byteCount = n;
        recent->keep = keep;
        recent->length = written;
        std::memcpy(recent->text, out, written);
    }
    return written;
}

bool CArchive::readElement(CStringColumn& column) {
    // The whole element (prefix and text) is made to lie in the buffer before
    // anything is taken from it, so its bytes can be kept when they must be.
    SPrefix prefix;
    std::uint64_t bytes = 0;
    if (!prefixAhead(prefix, bytes)) {
        return false;
    }
    const std::size_t total = prefix.bytes + static_cast<std::size_t>(bytes);
    if (static_cast<std::size_t>(m_end - m_pos) < total && !need(total)) {
        return false;
    }
    const std::string_view element(reinterpret_cast<const char*>(m_pos), total);
    const unsigned char* text = m_pos + prefix.bytes;
    const std::size_t n = static_cast<std::size_t>(bytes);
    if (prefix.utf16) {
        m_scratch.clear();
        CCp932Codec::DecodeUtf16Append(text, static_cast<std::size_t>(prefix.length),
                                       m_scratch);
        // Kept as read unless writing the text gives these very bytes.
        m_scratch2.clear();
        encodeElement(m_scratch, m_scratch2);
        char* out = column.beginAppend(m_scratch.size() + sizeof(std::uint32_t) + total);
        if (!m_scratch.empty()) {
            std::memcpy(out, m_scratch.data(), m_scratch.size());
        }
        column.commitAppended(m_scratch.size(),
                              m_scratch2 == element ? std::string_view() : element);
    } else {
        bool keep = prefix.bytes != prefixSize(n);  // a length not in its shortest form
        char* out = column.beginAppend(3 * n + 8 + sizeof(std::uint32_t) + total);
        const std::size_t written = m_codec->DecodeInto(
            std::string_view(reinterpret_cast<const char*>(text), n), out, keep);
        column.commitAppended(written, keep ? element : std::string_view());
    }
    m_pos += total;
    return true;
}

bool CArchive::SkipStrings(std::size_t n) {
    while (n > 0) {
        if (!Ok()) {
            return false;
        }
        // Short code page 932 texts wholly in the buffer, the common case.
        const unsigned char* p = m_pos;
        const unsigned char* const end = m_end;
        while (n > 0 && p < end && p[0] < 0xFF && static_cast<std::size_t>(end - p) > p[0]) {
            p += 1 + p[0];
            --n;
        }
        m_pos = p;
        if (n == 0) {
            break;
        }
        SPrefix prefix;
        std::uint64_t bytes = 0;
        if (!prefixAhead(prefix, bytes)) {
            return false;
        }
        const std::uint64_t total = prefix.bytes + bytes;
        const auto buffered = static_cast<std::uint64_t>(m_end - m_pos);
        if (total <= buffered) {
            m_pos += total;
        } else {
            // The rest of the element lies behind the buffer: it is not read.
            m_left -= total - buffered;
            m_offset += total - buffered;
            m_pos = m_end;
        }
        --n;
    }
    return Ok();
}

bool CArchive::Skip(std::uint64_t bytes) {
    if (!Ok()) {
        return false;
    }
    if (bytes > BytesLeft()) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    const auto buffered = static_cast<std::uint64_t>(m_end - m_pos);
    if (bytes <= buffered) {
        m_pos += bytes;
        return true;
    }
    m_left -= bytes - buffered;
    m_offset += bytes - buffered;
    m_pos = m_end;
    return true;
}

bool CArchive::ReadInt32(std::int32_t& value) {
    unsigned char b[4];
    if (!readBytes(b, 4)) {
        return false;
    }
    value = static_cast<std::int32_t>(le32(b));
    return true;
}

bool CArchive::ReadInt32s(std::int32_t* values, std::size_t n) {
    if (!ReadBytes(values, n * sizeof(std::int32_t))) {
        return false;
    }
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t k = 0; k < n; ++k) {
            unsigned char b[4];
            std::memcpy(b, &values[k], 4);
            values[k] = static_cast<std::int32_t>(le32(b));
        }
    }
    return true;
}
