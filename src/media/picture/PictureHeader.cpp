/*
 * Estimates what decoding a JPEG, TIFF or BMP will cost, from its headers and without decoding
 * pixels. Each estimator reads through ReadAt, which serves a descriptor and a memory block alike,
 * and fills an SCost with the dimensions, the memory and, where a limit or check fails, a refusal
 * text. The JPEG and TIFF estimators return what they have so far when a header cannot be
 * followed, leaving the verdict to the decoder, while the BMP one refuses such a header itself.
 */
#include "picture/PictureHeader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace PictureHeader {

// Reads exactly `n` bytes or fails; after a failure the buffer may be partly filled. A negative
// descriptor selects the memory block. pread leaves the descriptor's own position alone, so reads
// may come in any order.
bool ReadAt(const SBytes& in, std::uint64_t offset, void* buffer, std::size_t n) {
    if (in.fd < 0) {
        // Compared in two steps because offset + n could wrap. With 100 bytes held, offset 96 and
        // n 8, 8 exceeds the 4 left and the read fails.
        if (offset > in.memory.size() || n > in.memory.size() - offset) {
            return false;
        }
        std::memcpy(buffer, in.memory.data() + offset, n);
        return true;
    }
    const int fd = in.fd;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before `n` bytes, which also happens when it shrinks after its
        // size was taken.
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

namespace {

// Rounds up, so 17 bits take 3 bytes; a zero divisor gives 0 instead of a trap.
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) {
    return b == 0 ? 0 : (a + b - 1) / b;
}

// A product that saturates instead of wrapping (header fields are anybody's).
std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    // Tested by division, since a product that has wrapped can look small and pass a limit.
    if (a != 0 && b > UINT64_MAX / a) {
        return UINT64_MAX;
    }
    return a * b;
}

std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// Reads a file forward through a buffer of its own, byte by byte.
class CForward {
public:
    // Keeps a pointer to `in`, which must outlive the reader.
    CForward(const SBytes& in, std::uint64_t at) : m_in(&in), m_size(in.size), m_at(at) {}
    // The next byte, or -1 at the end of the file or on an error.
    int Next() {
        if (m_next == m_buffer.size()) {
            const std::uint64_t left = m_size > m_at ? m_size - m_at : 0;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 16));
            m_buffer.resize(n);
            m_next = 0;
            if (n == 0 || !ReadAt(*m_in, m_at, m_buffer.data(), n)) {
                // Emptying the buffer makes Position() equal m_at and lets a further call end in
                // -1 again instead of handing out unread bytes.
                m_buffer.clear();
                return -1;
            }
            m_at += n;
        }
        return m_buffer[m_next++];
    }
    // m_at is the end of what is loaded, so the unread rest is taken off: 65536 loaded from 0 and
    // 10 consumed gives 65536 - 65526 = 10.
    [[nodiscard]] std::uint64_t Position() const { return m_at - (m_buffer.size() - m_next); }

private:
    const SBytes* m_in;
    std::uint64_t m_size;
    std::uint64_t m_at;
    std::vector<unsigned char> m_buffer;
    std::size_t m_next = 0;
};

// The three values left out lie in the same range but are no frame headers: 0xC4 holds Huffman
// tables, 0xC8 is reserved and 0xCC sets arithmetic coding conditions.
bool isFrameMarker(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool isProgressive(int m) {
    return m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
}

}  // namespace

// Works in two passes: first to the frame header for the dimensions, then, for a progressive
// picture alone, through the rest of the file to count scans. Other pictures return after the
// first with memory left at 0.
SCost Jpeg(const SBytes& file) {
    SCost cost;
    // The segments before the frame header, each skipped by its length.
    std::uint64_t at = 2;
    int frame = 0;
    // The bound also counts fill bytes, so a long run of 0xFF cannot keep this loop reading;
    // without a frame by then, the cost comes back empty.
    for (int segments = 0; segments < 4096 && frame == 0; ++segments) {
        unsigned char marker[4];
        if (!ReadAt(file, at, marker, 2) || marker[0] != 0xFF) {
            return cost;  // the decoder tells what is wrong
        }
        // One step only, as the second 0xFF may itself start the marker: in FF FF C0 the next
        // round sees FF C0.
        if (marker[1] == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        // These markers stand alone; the two bytes after them are no length.
        if (marker[1] == 0x01 || (marker[1] >= 0xD0 && marker[1] <= 0xD7)) {
            at += 2;
            continue;
        }
        if (!ReadAt(file, at + 2, marker + 2, 2)) {
            return cost;
        }
        // The length includes its own two bytes, hence n - 2 below for the content and 2 + length
        // for the step to the next marker. Even a length of 0 moves forward.
        const std::uint64_t length = (std::uint64_t{marker[2]} << 8) | marker[3];
        if (isFrameMarker(marker[1])) {
            unsigned char sof[6 + 3 * 255];
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof sof));
            // Eight is the two length bytes plus the six fixed ones read next.
            if (n < 8 || !ReadAt(file, at + 4, sof, n - 2)) {
                return cost;
            }
            cost.height = (std::uint64_t{sof[1]} << 8) | sof[2];
            cost.width = (std::uint64_t{sof[3]} << 8) | sof[4];
            const int components = sof[5];
            // The component table must lie within the bytes just read, as the loops below index it
            // without further checks.
            if (6 + 3 * static_cast<std::size_t>(components) > n - 2 || components == 0) {
                return cost;
            }
            int hMax = 1;
            int vMax = 1;
            for (int c = 0; c < components; ++c) {
                // One byte holds both sampling factors: 0x21 is 2 across and 1 down.
                hMax = std::max(hMax, sof[6 + 3 * c + 1] >> 4);
                vMax = std::max(vMax, sof[6 + 3 * c + 1] & 15);
            }
            frame = marker[1];
            if (!isProgressive(frame)) {
                return cost;  // decoded row by row
            }
            // Every coefficient of every block, two bytes each, held from the
            // first scan to the last.
            for (int c = 0; c < components; ++c) {
                // A factor of 0 would make the block count 0 and hide the component's memory.
                const int h = std::max(1, sof[6 + 3 * c + 1] >> 4);
                const int v = std::max(1, sof[6 + 3 * c + 1] & 15);
                const std::uint64_t across =
                    ceilDiv(ceilDiv(cost.width * static_cast<std::uint64_t>(h),
                                    static_cast<std::uint64_t>(hMax)),
                            8);
                const std::uint64_t down =
                    ceilDiv(ceilDiv(cost.height * static_cast<std::uint64_t>(v),
                                    static_cast<std::uint64_t>(vMax)),
                            8);
                // Blocks are rounded up to whole interleaved units. At 1000 x 600 with factors
                // 2x2, 1x1, 1x1, the first component has 125 x 75 blocks, kept as 126 x 76, or
                // 1,225,728 bytes; the others have 63 x 38, or 306,432 each.
                cost.memory = add(cost.memory, mul(mul(ceilDiv(across, h) * h,
                                                       ceilDiv(down, v) * v),
                                                   64 * 2));
            }
        }
        at += 2 + length;
    }
    if (frame == 0) {
        return cost;
    }
    // A progressive picture: its scans are counted, each a pass over the
    // coefficients it refines. Entropy-coded data ends at a marker that is
    // not a restart marker.
    CForward in(file, at);
    std::uint64_t scans = 0;
    for (;;) {
        int b = in.Next();
        while (b >= 0 && b != 0xFF) {
            b = in.Next();
        }
        // Several 0xFF may precede a marker, so the first other byte is its code.
        while (b == 0xFF) {
            b = in.Next();
        }
        // The file's end stops the count just as the end marker does, without a refusal.
        if (b < 0 || b == 0xD9) {
            break;
        }
        // FF 00 is a data byte 0xFF inside a scan, and restart markers occur within one, so
        // neither has a length to skip.
        if (b == 0x00 || b == 0x01 || (b >= 0xD0 && b <= 0xD7)) {
            continue;
        }
        if (b == 0xDA && ++scans > kMaxScans) {
            cost.refusal = "more than " + std::to_string(kMaxScans) + " scans";
            return cost;
        }
        // Past the segment's header (for a scan, its entropy-coded data follows).
        const int hi = in.Next();
        const int lo = in.Next();
        if (hi < 0 || lo < 0) {
            break;
        }
        const std::uint64_t length = (static_cast<std::uint64_t>(hi) << 8) | static_cast<unsigned>(lo);
        // Both length bytes are already consumed, hence the 2 taken off. Jumping over the content
        // keeps marker-like bytes in it, such as those of an embedded thumbnail, from being
        // counted as scans.
        CForward skipTo(file, in.Position() + (length >= 2 ? length - 2 : 0));
        in = std::move(skipTo);
    }
    return cost;
}

// Walks the first directory once, collecting the few fields that decide the memory, and computes
// only afterwards because the layout depends on several of them.
SCost Tiff(const SBytes& file) {
    const std::uint64_t size = file.size;
    SCost cost;
    unsigned char head[16];
    if (!ReadAt(file, 0, head, std::min<std::uint64_t>(size, sizeof head) >= 16 ? 16 : 8)) {
        return cost;
    }
    const bool little = head[0] == 'I';
    // Takes the most significant byte first in either order: little-endian 2B 00 is read as index
    // 1, then 0, giving 43.
    auto get = [little](const unsigned char* p, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            const int k = little ? n - 1 - i : i;
            v = (v << 8) | p[k];
        }
        return v;
    };
    // 43 marks BigTIFF, whose counts and offsets are 8 bytes wide; the sizes below follow from
    // that.
    const bool big = get(head + 2, 2) == 43;
    const std::uint64_t ifd = big ? get(head + 8, 8) : get(head + 4, 4);
    const int countSize = big ? 8 : 2;
    const int entrySize = big ? 20 : 12;
    const int inlineSize = big ? 8 : 4;
    unsigned char countBytes[8];
    if (ifd >= size || !ReadAt(file, ifd, countBytes, static_cast<std::size_t>(countSize))) {
        return cost;
    }
    // Caps the table at 4096 x 20 = 81,920 bytes whatever count the file claims; entries past the
    // cap are not looked at.
    const std::uint64_t entries = std::min<std::uint64_t>(get(countBytes, countSize), 4096);
    std::vector<unsigned char> table(static_cast<std::size_t>(entries) * entrySize);
    if (!ReadAt(file, ifd + countSize, table.data(), table.size())) {
        return cost;
    }
    // These values stand for absent fields: one 1-bit sample, uncompressed, all rows in one strip.
    // A tile size of 0 means the picture is in strips.
    std::uint64_t bits = 1;
    std::uint64_t samples = 1;
    std::uint64_t rowsPerStrip = UINT32_MAX;
    std::uint64_t tileWidth = 0;
    std::uint64_t tileLength = 0;
    std::uint64_t pieces = 0;  // strips or tiles
    std::uint64_t compression = 1;
    for (std::uint64_t e = 0; e < entries; ++e) {
        const unsigned char* p = table.data() + e * entrySize;
        const auto tag = get(p, 2);
        const auto type = get(p + 2, 2);
        const std::uint64_t count = get(p + 4, big ? 8 : 4);
        const unsigned char* valueField = p + 4 + (big ? 8 : 4);
        const int typeSize = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
        // The first value of a SHORT, LONG or LONG8 field, wherever it is.
        std::uint64_t value = 0;
        if (typeSize != 0 && count > 0) {
            // A value sits in the entry only if the whole array fits. Three SHORTs take 6 bytes,
            // so a classic entry holds their offset while a BigTIFF entry holds the values.
            if (mul(count, static_cast<std::uint64_t>(typeSize)) <=
                static_cast<std::uint64_t>(inlineSize)) {
                value = get(valueField, typeSize);
            } else {
                unsigned char first[8];
                if (ReadAt(file, get(valueField, inlineSize), first,
                           static_cast<std::size_t>(typeSize))) {
                    value = get(first, typeSize);
                }
            }
        }
        switch (tag) {
            case 256: cost.width = value; break;
            case 257: cost.height = value; break;
            // An unreadable value arrives as 0 and is raised to 1, since a zero factor would
            // cancel the memory product.
            case 258: bits = std::max<std::uint64_t>(value, 1); break;
            case 259: compression = value; break;
            case 277: samples = std::max<std::uint64_t>(value, 1); break;
            case 278: rowsPerStrip = std::max<std::uint64_t>(value, 1); break;
            case 322: tileWidth = value; break;
            case 323: tileLength = value; break;
            case 273:
            // Here the array's length matters, not its first value: it has one offset for each
            // strip or tile.
            case 324: pieces = std::max(pieces, count); break;
            default: break;
        }
    }
    if (pieces > kMaxTiles) {
        cost.refusal = std::to_string(pieces) + " strips or tiles, more than " +
                       std::to_string(kMaxTiles);
        return cost;
    }
    const std::uint64_t bytesPerSample = ceilDiv(bits, 8);
    if (tileWidth != 0 && tileLength != 0) {
        // A row of tiles is read and kept while the rows below it are made.
        const std::uint64_t tile = mul(mul(tileWidth, tileLength), mul(samples, bytesPerSample));
        // At 5000 pixels wide with 256 x 256 tiles of three 8-bit samples, a tile is 196,608 bytes
        // and 20 lie across, which doubled makes 7,864,320.
        cost.memory = mul(mul(ceilDiv(cost.width, tileWidth), tile), 2);
    } else if (compression != 1) {
        // A compressed strip is decoded whole (an uncompressed one is read in
        // pieces).
        const std::uint64_t rows = std::min(rowsPerStrip, cost.height);
        // Capping the rows at the height turns the default into one strip for the whole picture:
        // 4000 x 3000 with three 8-bit samples gives 72,000,000 bytes.
        cost.memory = mul(mul(mul(rows, cost.width), mul(samples, bytesPerSample)), 2);
    }
    return cost;
}

SCost Bmp(const SBytes& file) {
    const std::uint64_t size = file.size;
    SCost cost;
    unsigned char h[14 + 40] = {};
    // A file shorter than these 54 bytes leaves `info` at 0, which no branch accepts, so it is
    // refused below.
    const bool whole = size >= sizeof h && ReadAt(file, 0, h, sizeof h);
    auto u32 = [&h](int at) {
        return std::uint32_t{h[at]} | std::uint32_t{h[at + 1]} << 8 | std::uint32_t{h[at + 2]} << 16 |
               std::uint32_t{h[at + 3]} << 24;
    };
    auto u16 = [&h](int at) { return static_cast<std::uint32_t>(h[at] | h[at + 1] << 8); };
    const std::uint32_t info = whole ? u32(14) : 0;
    const std::uint64_t offset = whole ? u32(10) : 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bpp = 0;
    std::uint32_t compression = 0;
    // The 12-byte header has unsigned 16-bit dimensions and no compression field, so compression
    // stays 0.
    if (info == 12) {
        width = u16(18);
        height = u16(20);
        bpp = u16(24);
    } else if (info == 40 || info == 52 || info == 56 || info == 64 || info == 108 ||
               info == 124) {
        // Sign-extended into 64 bits, so a negative height, which marks rows stored top down, can
        // be negated even at the 32-bit minimum.
        width = static_cast<std::int32_t>(u32(18));
        height = static_cast<std::int32_t>(u32(22));
        bpp = u16(28);
        compression = u32(30);
    } else {
        cost.refusal = "not a BMP header";
        return cost;
    }
    const bool knownDepth = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    // Pixel data may not start inside the headers or past the file's end; the latter also keeps
    // size - offset below from wrapping.
    if (width <= 0 || height == 0 || !knownDepth || offset < 14 + info || offset > size) {
        cost.refusal = "not a BMP header";
        return cost;
    }
    cost.width = static_cast<std::uint64_t>(width);
    cost.height = static_cast<std::uint64_t>(height < 0 ? -height : height);
    const std::uint64_t pixels = mul(cost.width, cost.height);
    std::uint64_t data = 0;
    if (compression == 0 || compression == 3 || compression == 6) {
        // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, so 8 words or 32 bytes.
        data = mul(ceilDiv(mul(cost.width, bpp), 32) * 4, cost.height);
        if (add(offset, data) > size) {
            cost.refusal = "truncated";
            return cost;
        }
    } else if ((compression == 1 && bpp == 8) || (compression == 2 && bpp == 4)) {
        // Run-length coded: at worst two bytes a pixel, and an end per row.
        data = std::min(size - offset, add(mul(pixels, 2), mul(cost.height, 2) + 2));
    } else {
        cost.refusal = "a BMP compression this program does not read";
        return cost;
    }
    // Counted from the file's start, so headers and palette are included.
    cost.bytes = add(offset, data);
    // The bytes, ImageMagick's pixels (16 bits a sample, four samples) and
    // vips' copy of them.
    cost.memory = add(cost.bytes, mul(pixels, 16));
    return cost;
}

}  // namespace PictureHeader
