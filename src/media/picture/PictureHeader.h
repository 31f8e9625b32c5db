#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a picture file's own header says about the cost of decoding it, read
// before any decoder sees the file, for the formats whose decoders can be led
// into needing far more than the pixels they give: JPEG (a progressive one
// keeps every coefficient of the whole picture until its last scan), TIFF
// (strips and tiles of any size and number) and BMP (read into memory whole
// before its reader looks at it). Internal to velmora_media.
namespace PictureHeader {

struct SCost {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // Bytes the decoder keeps at once beyond a few rows (a progressive JPEG's
    // coefficients, a TIFF's strip or row of tiles), as far as the header tells.
    std::uint64_t memory = 0;
    // For BMP: the bytes from the start of the file that hold the picture,
    // all that is read of it.
    std::uint64_t bytes = 0;
    // Set when the header alone shows the file to be damaged or over a bound:
    // what is wrong, for the user.
    std::string refusal;
};

// Where the file's bytes are: an open regular file (read with pread), or
// bytes in memory when `fd` is -1.
struct SBytes {
    int fd = -1;
    std::string_view memory;
    std::uint64_t size = 0;  // the file's size
};

// Exactly `n` bytes of `in` at `offset` (interrupted reads taken up again),
// or false.
[[nodiscard]] bool ReadAt(const SBytes& in, std::uint64_t offset, void* buffer, std::size_t n);

// Read from `in`: a JPEG's markers (a progressive one's entropy-coded data is
// run through to count its scans), a TIFF's first IFD, a BMP's file and info
// headers; never a whole picture into memory.
[[nodiscard]] SCost Jpeg(const SBytes& in);
[[nodiscard]] SCost Tiff(const SBytes& in);
[[nodiscard]] SCost Bmp(const SBytes& in);

// Bounds: the scans of a progressive JPEG, and the strips or tiles of a TIFF.
inline constexpr std::uint64_t kMaxScans = 64;
inline constexpr std::uint64_t kMaxTiles = std::uint64_t{1} << 20;

}  // namespace PictureHeader
