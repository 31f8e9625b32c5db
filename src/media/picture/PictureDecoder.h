#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "picture/PicturePreview.h"
#include "picture/PictureTrouble.h"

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

// The other bounds on one decode, all on memory and work (never on time
// passing, which a busy machine stretches). A picture over one is refused as
// damaged pictures are, with the bound named in SPictureTrouble::reason.
//  - the memory a decode may need beyond a few rows of pixels, as the file's
//    header tells it (a progressive JPEG's coefficients, a TIFF's strips or
//    tiles, a GIF's or WebP's whole canvas, a BMP's bytes and pixels);
inline constexpr std::uint64_t kMaxMemory = std::uint64_t{192} << 20;
//  - the memory all decodes at once may need: a decode waits for its share;
inline constexpr std::uint64_t kMemoryBudget = std::uint64_t{256} << 20;
//  - the samples decoded (width x height x bands x bytes a band), for the
//    formats that are not decoded at reduced size;
inline constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 30;
//  - the processor time of one decode, in seconds.
inline constexpr int kMaxSeconds = 8;

// The formats read: JPEG, PNG, WebP, GIF (first frame), TIFF (first page), BMP,
// HEIF and AVIF. Anything else, a file whose first bytes are not one of these,
// and a picture that is truncated or broken give nothing. The picture is turned
// as its EXIF orientation says and reduced while it is decoded where the format
// allows (JPEG at 1/2, 1/4 or 1/8 scale, WebP and HEIF at reduced size).
//
// Only a regular file (links followed) is opened; `status`, when given,
// receives its status as it was opened. Pictures of more than `maxPixels`
// pixels are refused. Safe to call from several threads.
// `control` can stop the decode and receives why there is no picture.
[[nodiscard]] std::optional<Grid> DecodeFile(const std::string& path, struct stat* status,
                                             std::uint64_t maxPixels = kMaxPixels,
                                             const SPictureControl& control = {});
[[nodiscard]] std::optional<Grid> DecodeBytes(std::string_view bytes,
                                              std::uint64_t maxPixels = kMaxPixels);

// The same file, under the same checks, reduced to fit `side` x `side` pixels
// (its aspect ratio kept, never enlarged) as 8-bit RGB, for showing. `side`
// from 1 to 4096.
[[nodiscard]] std::optional<SPicturePreview> DecodePreviewFile(
    const std::string& path, int side, std::uint64_t maxPixels = kMaxPixels,
    const SPictureControl& control = {});

// Stops every decode in progress and refuses new ones, and waits until those
// in progress have ended (a fraction of a second), for a program that exits.
void StopAll();

// For tests: the decodes in progress, and those a stop flag has ended so far.
[[nodiscard]] int DecodesInProgress();
[[nodiscard]] std::uint64_t DecodesStopped();

}  // namespace PictureDecoder
