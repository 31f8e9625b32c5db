#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/RawBuffer.h"

class CCp932Codec;
class CStringColumn;

// How an archive operation ended.
enum class EArchiveStatus {
    Ok,
    BadFormat,   // the bytes end early, or a count or length cannot be right
    ReadError,   // the system failed to read
    WriteError,  // the system failed to write
    DiskFull,    // the file system ran out of room while writing
};

// Gives back an archive's buffer of `bytes` bytes.
struct SArchiveBufferFree {
    std::size_t bytes = 0;
    void operator()(unsigned char* p) const noexcept { LargePages::Free(p, bytes); }
};

// A buffered byte stream that either stores or loads the catalog layout: counts,
// length-prefixed strings (code page 932 or UTF-16 on disk, UTF-8 in memory) and
// 32-bit integers, all little-endian. The first failure sticks: later calls do
// nothing and report false.
class CArchive {
public:
    // Loads from bytes held in memory; the bytes must outlive the archive.
    static CArchive ForLoading(std::string_view bytes);
    // Loads from an open file descriptor holding `fileSize` bytes from its
    // current position. No allocation is ever larger than the bytes left.
    // The descriptor's position is left alone (reads go by offset), so
    // branches can read the same descriptor at once.
    static CArchive ForLoading(int fd, std::uint64_t fileSize);
    // A second loading archive over the same bytes, starting where this one
    // stands, with a buffer of its own: the two are read independently (on
    // different threads too). One that has failed gives one that has failed.
    [[nodiscard]] CArchive Branch() const;
    // Stores into a string in memory; call Flush() at the end.
    static CArchive ForStoring(std::string* out);
    // Stores into an open file descriptor; call Flush() at the end.
    static CArchive ForStoring(int fd);
    // Stores into a buffer of its own that grows as needed, for a piece of a
    // file encoded apart from the rest: Stored() gives the bytes, Clear()
    // empties the buffer and keeps its memory.
    static CArchive ForPieces();

    CArchive(CArchive&&) noexcept = default;
    CArchive& operator=(CArchive&&) noexcept = default;
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    [[nodiscard]] bool IsStoring() const { return m_storing; }
    [[nodiscard]] bool IsLoading() const { return !m_storing; }
    [[nodiscard]] EArchiveStatus Status() const { return m_status; }
    [[nodiscard]] bool Ok() const { return m_status == EArchiveStatus::Ok; }
    // The errno of a failed system call, 0 when none failed.
    [[nodiscard]] int SystemError() const { return m_errno; }

    // Storing.
    // `longForm` writes a count below 0xFFFF in the six-byte form too.
    void WriteCount(std::size_t n, bool longForm = false);
    // Writes a UTF-8 text in code page 932 when it can be, in UTF-16 otherwise.
    void WriteString(std::string_view utf8);
    // Writes element i of a column: the bytes it was read as when the column
    // kept them, its text otherwise.
    void WriteElement(const CStringColumn& column, std::size_t i);
    // Writes elements [from, to) of a column the same way.
    void WriteElements(const CStringColumn& column, std::size_t from, std::size_t to);
    // Writes n 32-bit integers.
    void WriteInt32s(const std::int32_t* values, std::size_t n);
    void WriteInt32(std::int32_t value);
    void WriteBytes(const void* bytes, std::size_t n) { put(bytes, n); }
    // Writes what is buffered to the file descriptor; false on failure.
    bool Flush();
    // Writes what is buffered, then `bytes` without copying them first.
    void WriteThrough(std::string_view bytes);
    // Pieces: the bytes stored since the last Clear().
    [[nodiscard]] std::string_view Stored() const {
        return {reinterpret_cast<const char*>(m_buffer.get()), m_outUsed};
    }
    void Clear() { m_outUsed = 0; }

    // Loading. Each returns false once the archive has failed.
    // Reads a column's element count; a count whose elements, at
    // `minElementBytes` each, cannot fit in the bytes left is a malformed file.
    // `longForm` tells whether a count below 0xFFFF came in the six-byte form.
    bool ReadCount(std::size_t& n, std::size_t minElementBytes, bool* longForm = nullptr);
    // Reads one string element and appends it, as UTF-8, to the column. An
    // element whose text would be written back as other bytes keeps the bytes
    // it was read as in the column, so that saving gives them back.
    bool ReadString(CStringColumn& column);
    // The same for `count` elements in a row.
    bool ReadStrings(CStringColumn& column, std::size_t count);
    // Steps over n string elements without converting them. A length prefix is
    // checked as ReadString checks it, but the texts behind are not read (a
    // failure to read them shows only when they are read).
    bool SkipStrings(std::size_t n);
    // Steps over `bytes` bytes without reading them; false (a malformed file)
    // when fewer are left.
    bool Skip(std::uint64_t bytes);
    bool ReadInt32(std::int32_t& value);
    // Reads n 32-bit integers.
    bool ReadInt32s(std::int32_t* values, std::size_t n);
    // The short code page 932 text at the read position (fewer than 255 bytes,
    // behind its length byte) when it lies in the buffer with 16 bytes behind
    // it: its bytes, not converted, and `length`; nullptr otherwise, and once
    // failed. It is read only by SkipShort(length); ReadString reads any text.
    [[nodiscard]] const unsigned char* PeekShort(std::size_t& length) const {
        const unsigned char* p = m_pos;
        if (Ok() && m_end - p >= 17 && p[0] < 0xFF &&
            static_cast<std::size_t>(m_end - p) >= 17u + p[0]) [[likely]] {
            length = p[0];
            return p + 1;
        }
        return nullptr;
    }
    void SkipShort(std::size_t length) { m_pos += 1 + length; }
    // Reads the text PeekShort gives, as UTF-8 written at `out`, which has
    // room for kShortTextRoom bytes; returns its end.
    static constexpr std::size_t kShortTextRoom = 3 * 254 + 16;
    char* ReadShortInto(char* out);
    // Loads from other bytes held in memory from here on, as ForLoading does,
    // starting afresh (a failure is forgotten) but keeping the texts it
    // remembers having read.
    void LoadFrom(std::string_view bytes);
    // Reads n raw bytes; false (a malformed file) when fewer are left.
    bool ReadBytes(void* out, std::size_t n) { return readBytes(out, n); }
    // Marks the bytes read as no catalog, for a fault only the caller can see.
    void ReportMalformed() { fail(EArchiveStatus::BadFormat); }
    // Bytes not yet read (loading only).
    [[nodiscard]] std::uint64_t BytesLeft() const { return m_left + (m_end - m_pos); }

private:
    // A length prefix as read: how many bytes it took, the length, and
    // whether the text is UTF-16 (the length then counts 16-bit units).
    struct SPrefix {
        std::size_t bytes = 0;
        std::uint64_t length = 0;
        bool utf16 = false;
    };

    CArchive();
    // Parses the prefix at p, which has `avail` bytes; false when they end
    // first, or for a length past 0x7FFFFFFF.
    static bool parsePrefix(const unsigned char* p, std::size_t avail, SPrefix& out);
    // The prefix of the element at the read position, made to lie in the
    // buffer, and the bytes of its text; false (the archive failed) when it
    // is malformed or its text would run past the end of the data.
    bool prefixAhead(SPrefix& prefix, std::uint64_t& textBytes);
    // Converts the short element at `element` (its length byte, then the
    // text, with 16 bytes behind it in the buffer) to UTF-8 at `out`, which
    // has room for it three times over and 16 bytes more, or a whole
    // remembered text; returns its length, and whether the bytes it was read
    // as must be kept.
    std::size_t convertShort(const unsigned char* element, char* out, bool& keep);
    // The same, its first `ascii` bytes (ASCII) copied to `out` already.
    std::size_t decodeShort(const unsigned char* element, std::size_t ascii, char* out,
                            bool& keep);
    // Reads any element at the read position, refilling the buffer as needed.
    bool readElement(CStringColumn& column);
    // Writes a text of 8 to 48 bytes that is not ASCII, copying what it was
    // written as last when it was written lately.
    void writeRepeated(std::string_view text);
    bool need(std::size_t n);
    bool readBytes(void* out, std::size_t n);
    void put(const void* bytes, std::size_t n);
    // Room for n bytes at the end of the write buffer; nullptr once failed.
    unsigned char* room(std::size_t n) {
        if (m_bufferSize - m_outUsed >= n && Ok()) [[likely]] {
            return m_buffer.get() + m_outUsed;
        }
        return roomSlow(n);
    }
    unsigned char* roomSlow(std::size_t n);
    void allocateBuffer(std::size_t bytes, std::size_t keep);
    void fail(EArchiveStatus status, int err = 0);
    bool writeAll(const unsigned char* p, std::size_t n);

    bool m_storing = false;
    EArchiveStatus m_status = EArchiveStatus::Ok;
    int m_errno = 0;
    int m_fd = -1;
    std::string* m_out = nullptr;
    bool m_piece = false;  // storing into m_buffer alone (ForPieces)

    // Loading window: [m_pos, m_end) are buffered bytes not yet read; m_left counts
    // the bytes still in the file behind them.
    const unsigned char* m_pos = nullptr;
    const unsigned char* m_end = nullptr;
    std::uint64_t m_left = 0;
    std::uint64_t m_offset = 0;  // file offset of the next read, behind m_end
    // Buffers of 2 MiB and more are on large pages (see LargePages): a fresh
    // one is then one page fault instead of hundreds.
    using Buffer = std::unique_ptr<unsigned char[], SArchiveBufferFree>;
    static Buffer makeBuffer(std::size_t bytes);
    Buffer m_buffer;
    std::size_t m_bufferSize = 0;
    std::size_t m_outUsed = 0;  // storing: bytes waiting in m_buffer
    std::string m_scratch;
    std::string m_scratch2;
    // Short texts that are not ASCII as last read, by a hash of their bytes:
    // a catalog says the same few of them over and over (attribute words,
    // folder names), and copying what one was read as is cheaper than reading
    // it again.
    struct alignas(16) SRecent {
        static constexpr std::size_t kMaxBytes = 32;  // longer ones are read each time
        unsigned char bytes[kMaxBytes];  // and what followed them, up to 32
        char text[3 * kMaxBytes];
        std::size_t byteCount = kMaxBytes + 1;  // none yet
        std::size_t length = 0;
        bool keep = false;
    };
    static constexpr int kRecentBits = 6;
    static constexpr std::size_t kRecentSlots = std::size_t{1} << kRecentBits;
    static constexpr std::size_t kRecentRoom = sizeof(SRecent::text) + sizeof(std::uint32_t) + 1 +
                                               SRecent::kMaxBytes;
    std::unique_ptr<SRecent[]> m_recent;  // made when the first is read
    // The same when writing: texts that are not ASCII and what they were
    // last written as.
    struct SWritten {
        static constexpr std::size_t kMaxText = 48;
        char text[kMaxText];
        std::size_t textLength = kMaxText + 1;  // none yet
        std::uint64_t first = 0;  // the text's first and last eight bytes
        std::uint64_t last = 0;
        unsigned char element[64];  // 1 + kMaxText bytes at most, and room
        std::size_t elementLength = 0;
    };
    std::unique_ptr<SWritten[]> m_written;  // made when the first is written
    const CCp932Codec* m_codec = nullptr;
};
