/*
 * Reads and writes a catalog's counts, texts and 32-bit integers as little-endian bytes, from or
 * to either memory or a file descriptor. Writers turn a value into bytes and hand them to put,
 * which appends to the caller's string or fills a block buffer that Flush writes out. Readers go
 * through need, which makes the wanted bytes contiguous at m_pos, refilling the buffer from the
 * file when they are not there yet. The first failure is kept in the status and makes later puts,
 * flushes and needs do nothing, so a caller may run many operations and check once.
 */
#include "catalog/Archive.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "catalog/Cp932Codec.h"
#include "catalog/StringColumn.h"

namespace {
constexpr std::size_t kBlock = 4 << 20;  // file reads and writes go in blocks of this size

std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
// Each byte is widened before its shift: as a promoted int, a top byte of 0x80 or more shifted by
// 24 would reach the sign bit.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
}  // namespace

// The bytes are not copied, so they must outlive the archive.
CArchive CArchive::ForLoading(std::string_view bytes) {
    CArchive ar;
    ar.m_pos = reinterpret_cast<const unsigned char*>(bytes.data());
    ar.m_end = ar.m_pos + bytes.size();
    return ar;
}

// Nothing is read yet: the first need fills the buffer from the descriptor's current position, and
// fileSize caps the bytes taken from there.
CArchive CArchive::ForLoading(int fd, std::uint64_t fileSize) {
    CArchive ar;
    ar.m_fd = fd;
    ar.m_left = fileSize;
    return ar;
}

CArchive CArchive::ForStoring(std::string* out) {
    CArchive ar;
    ar.m_storing = true;
    ar.m_out = out;
    return ar;
}

CArchive CArchive::ForStoring(int fd) {
    CArchive ar;
    ar.m_storing = true;
    ar.m_fd = fd;
    ar.m_buffer.resize(kBlock);
    return ar;
}

// Only the first failure is recorded, so a later one that merely follows from it cannot hide the
// cause or its errno.
void CArchive::fail(EArchiveStatus status, int err) {
    if (m_status == EArchiveStatus::Ok) {
        m_status = status;
        m_errno = err;
    }
}

// ---- storing ----

void CArchive::put(const void* bytes, std::size_t n) {
    if (!Ok() || n == 0) {
        return;
    }
    if (m_out != nullptr) {
        m_out->append(static_cast<const char*>(bytes), n);
        return;
    }
    // What is buffered goes out before the new bytes, which keeps the file in order. A piece
    // larger than the whole buffer then makes the buffer grow instead of being split. The last
    // bytes stay buffered until Flush is called.
    if (m_outUsed + n > m_buffer.size()) {
        if (!Flush()) {
            return;
        }
        if (n > m_buffer.size()) {
            m_buffer.resize(n);
        }
    }
    if (n > 0) {  // an empty text may come as a null pointer
        std::memcpy(m_buffer.data() + m_outUsed, bytes, n);
    }
    m_outUsed += n;
}

bool CArchive::Flush() {
    if (!Ok()) {
        return false;
    }
    if (m_out != nullptr || !m_storing) {
        return true;
    }
    const unsigned char* p = m_buffer.data();
    std::size_t n = m_outUsed;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (n > 0) {
        const ssize_t done = ::write(m_fd, p, n);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A used-up quota counts as a full disk, like ENOSPC.
            fail(errno == ENOSPC || errno == EDQUOT ? EArchiveStatus::DiskFull
                                                    : EArchiveStatus::WriteError,
                 errno);
            return false;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    m_outUsed = 0;
    return true;
}

// Counts below 0xFFFF take two bytes. From there on FF FF announces a four-byte count: 70000
// (0x11170) is written as FF FF 70 11 01 00.
void CArchive::WriteCount(std::size_t n) {
    unsigned char b[6];
    if (n < 0xFFFF) {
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

// Takes the shortest form that fits, each longer one announced by all-ones in the form before it:
// 300 becomes FF 2C 01. The two-byte form stops below 0xFFFE, because FF FE FF marks UTF-16 text;
// 65534 is therefore written as FF FF FF FE FF 00 00.
void CArchive::putLength(std::uint64_t length) {
    unsigned char b[15];
    if (length < 0xFF) {
        b[0] = static_cast<unsigned char>(length);
        put(b, 1);
    } else if (length < 0xFFFE) {
        b[0] = 0xFF;
        b[1] = static_cast<unsigned char>(length);
        b[2] = static_cast<unsigned char>(length >> 8);
        put(b, 3);
    } else if (length < 0xFFFFFFFF) {
        b[0] = b[1] = b[2] = 0xFF;
        for (int k = 0; k < 4; ++k) {
            b[3 + k] = static_cast<unsigned char>(length >> (8 * k));
        }
        put(b, 7);
    } else {
        b[0] = b[1] = b[2] = b[3] = b[4] = b[5] = b[6] = 0xFF;
        for (int k = 0; k < 8; ++k) {
            b[7 + k] = static_cast<unsigned char>(length >> (8 * k));
        }
        put(b, 15);
    }
}

// Tries the forms in order: ASCII as it stands, then code page 932, then UTF-16. The converted
// bytes are built in m_scratch first, since their length has to precede them.
void CArchive::WriteString(std::string_view utf8) {
    if (CCp932Codec::IsAscii(utf8)) {
        putLength(utf8.size());
        put(utf8.data(), utf8.size());
        return;
    }
    m_scratch.clear();
    if (CCp932Codec::Instance().EncodeAppend(utf8, m_scratch)) {
        putLength(m_scratch.size());
        put(m_scratch.data(), m_scratch.size());
        return;
    }
    // Code page 932 cannot hold this text: the UTF-16 form, marked by FF FE FF.
    m_scratch.clear();
    const std::size_t units = CCp932Codec::EncodeUtf16Append(utf8, m_scratch);
    const unsigned char mark[3] = {0xFF, 0xFE, 0xFF};
    put(mark, 3);
    // The length prefix starts over after the mark, counting 16-bit units.
    putLength(units);
    put(m_scratch.data(), m_scratch.size());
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
    // A request beyond what the source still holds is refused before any buffer is sized for it,
    // so a damaged length cannot cause a huge allocation.
    if (static_cast<std::uint64_t>(m_end - m_pos) + m_left < n || m_fd < 0) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    // Slide the unread bytes to the front and read the next block behind them.
    const std::size_t have = static_cast<std::size_t>(m_end - m_pos);
    const std::size_t want = std::max(n, kBlock);
    std::vector<unsigned char> next;
    // Swapping vectors leaves their storage in place, so m_pos still points at the unread bytes in
    // both cases. When the buffer is reused, source and target can overlap, hence memmove.
    if (m_buffer.size() < want) {
        next.resize(want);
    } else {
        next.swap(m_buffer);
    }
    if (have > 0) {
        std::memmove(next.data(), m_pos, have);
    }
    m_buffer.swap(next);
    std::size_t filled = have;
    // Reading stops at the size given at the start, even if the file has grown since.
    const std::size_t target =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), have + m_left));
    while (filled < target) {
        const ssize_t got = ::read(m_fd, m_buffer.data() + filled, target - filled);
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
    }
    m_pos = m_buffer.data();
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

// minElementBytes is the least one element occupies and must not be 0. With 100 bytes left and 4
// per element, a count above 25 is refused before the caller reserves room for it. n is set only
// on success.
bool CArchive::ReadCount(std::size_t& n, std::size_t minElementBytes) {
    unsigned char b[4];
    if (!readBytes(b, 2)) {
        return false;
    }
    std::uint64_t count = le16(b);
    if (count == 0xFFFF) {
        if (!readBytes(b, 4)) {
            return false;
        }
        count = le32(b);
    }
    if (count > BytesLeft() / minElementBytes) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    n = static_cast<std::size_t>(count);
    return true;
}

// Mirrors putLength. After the first FF, the bytes FE FF read as 0xFFFE, the UTF-16 mark, and the
// prefix is parsed afresh; in that second pass 0xFFFE is an ordinary length.
bool CArchive::readLength(std::uint64_t& length, bool& utf16) {
    unsigned char b[8];
    utf16 = false;
    if (!readBytes(b, 1)) {
        return false;
    }
    if (b[0] < 0xFF) {
        length = b[0];
        return true;
    }
    if (!readBytes(b, 2)) {
        return false;
    }
    std::uint32_t w = le16(b);
    if (w == 0xFFFE) {
        // UTF-16 text: the length starts over and counts 16-bit units.
        utf16 = true;
        if (!readBytes(b, 1)) {
            return false;
        }
        if (b[0] < 0xFF) {
            length = b[0];
            return true;
        }
        if (!readBytes(b, 2)) {
            return false;
        }
        w = le16(b);
    }
    if (w < 0xFFFF) {
        length = w;
        return true;
    }
    if (!readBytes(b, 4)) {
        return false;
    }
    const std::uint32_t d = le32(b);
    if (d < 0xFFFFFFFF) {
        length = d;
        return true;
    }
    if (!readBytes(b, 8)) {
        return false;
    }
    std::uint64_t q = 0;
    for (int k = 7; k >= 0; --k) {
        q = q << 8 | b[k];
    }
    // The eight-byte form is held to 31 bits, which also keeps the doubling for UTF-16 in
    // ReadString from overflowing.
    if (q > 0x7FFFFFFF) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    length = q;
    return true;
}

bool CArchive::ReadString(CStringColumn& column) {
    std::uint64_t length = 0;
    bool utf16 = false;
    if (!readLength(length, utf16)) {
        return false;
    }
    const std::uint64_t bytes = utf16 ? 2 * length : length;
    // Compared in 64 bits, before the length is narrowed to size_t.
    if (bytes > BytesLeft()) {
        fail(EArchiveStatus::BadFormat);
        return false;
    }
    // The whole text is now contiguous, so it is decoded straight from the buffer; m_pos moves
    // past it only afterwards.
    if (!need(static_cast<std::size_t>(bytes))) {
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(bytes);
    if (utf16) {
        m_scratch.clear();
        CCp932Codec::DecodeUtf16Append(m_pos, static_cast<std::size_t>(length), m_scratch);
        column.push_back(m_scratch);
    } else {
        const std::string_view text(reinterpret_cast<const char*>(m_pos), n);
        if (CCp932Codec::IsAscii(text)) {
            column.push_back(text);
        } else {
            // One code page 932 byte gives at most three UTF-8 bytes, as a half-width katakana
            // does, so 3 * n is enough room; only the length really decoded is committed.
            char* out = column.beginAppend(3 * n);
            column.commitAppended(CCp932Codec::Instance().DecodeInto(text, out));
        }
    }
    m_pos += n;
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
