#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "picture/PicturePreview.h"

struct stat;

// Decoding of a picture file into the small grey grid the perceptual hash is
// computed from. Internal to velmora_media; callers use CPictureFingerprint.
namespace PictureDecoder {

// The grid's side: every picture is brought to kGrid x kGrid pixels of
// luminance, its aspect ratio dropped.
inline constexpr int kGrid = 64;
using Grid = std::array<std::uint8_t, kGrid * kGrid>;  // row by row, 0 black .. 255 white

// Pictures with more pixels than this are not decoded (a few bytes of PNG can
// claim billions of pixels).
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// The formats read: JPEG, PNG, WebP, GIF (first frame), TIFF (first page), BMP,
// HEIF and AVIF. Anything else, a file whose first bytes are not one of these,
// and a picture that is truncated or broken give nothing. The picture is turned
// as its EXIF orientation says and reduced while it is decoded where the format
// allows (JPEG at 1/2, 1/4 or 1/8 scale, WebP and HEIF at reduced size).
//
// Only a regular file (links followed) is opened; `status`, when given,
// receives its status as it was opened. Pictures of more than `maxPixels`
// pixels are refused. Safe to call from several threads.
[[nodiscard]] std::optional<Grid> DecodeFile(const std::string& path, struct stat* status,
                                             std::uint64_t maxPixels = kMaxPixels);
[[nodiscard]] std::optional<Grid> DecodeBytes(std::string_view bytes,
                                              std::uint64_t maxPixels = kMaxPixels);

// The same file, under the same checks, reduced to fit `side` x `side` pixels
// (its aspect ratio kept, never enlarged) as 8-bit RGB, for showing. `side`
// from 1 to 4096.
[[nodiscard]] std::optional<SPicturePreview> DecodePreviewFile(
    const std::string& path, int side, std::uint64_t maxPixels = kMaxPixels);

}  // namespace PictureDecoder
