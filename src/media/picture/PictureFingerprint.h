#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "picture/PictureTrouble.h"

struct stat;
struct SPictureLookup;

// The picture fingerprint: what a picture looks like, in 128 bits. Two copies
// of one photo (scaled, re-compressed, converted to another format, a few
// percent cut from the sides, a little brighter or darker) have fingerprints a
// few bits apart; different photos differ in about half of the bits.
//
// The bits are the signs, about their median, of the 128 lowest-frequency
// cosine-transform coefficients of the picture's luminance at 64 x 64 pixels,
// its mean removed and its borders faded (see PerceptualHash.cpp), in an
// order where any run of adjacent bits holds low and high frequencies alike:
// CPictureIndex keys its tables on such runs.
struct SPictureHash {
    static constexpr int kBits = 128;
    static constexpr std::size_t kBytes = 16;

    std::uint64_t high = 0;  // bits 0..63, bit 0 the top one
    std::uint64_t low = 0;   // bits 64..127

    friend bool operator==(const SPictureHash&, const SPictureHash&) = default;

    // The 16 bytes to store, `high` then `low`, each big-endian.
    [[nodiscard]] std::string ToBytes() const;
    // Back from ToBytes(); nothing unless `bytes` holds exactly kBytes bytes.
    [[nodiscard]] static std::optional<SPictureHash> FromBytes(std::string_view bytes);
    // 32 lower-case hex digits of ToBytes().
    [[nodiscard]] std::string ToHex() const;
};

class CPictureFingerprint {
public:
    // Two pictures count as the same when their fingerprints differ in at most
    // this many bits. Calibrated on natural photos (README, "似た画像").
    static constexpr int kThreshold = 18;

    // The fingerprint of the picture in the regular file at `path` (links
    // followed); nothing when it is no regular file, cannot be read, is no
    // picture in a format we read (JPEG, PNG, WebP, GIF, TIFF, BMP, HEIF,
    // AVIF), is damaged or truncated, or has more than 2^28 pixels. `status`,
    // when given, receives the file's status as it was opened (only when a
    // regular file was opened). Safe to call from several threads at once.
    // A picture over one of the decoder's bounds on memory and work (README,
    // "Picture fingerprints") has none either; `control` can stop the decode
    // and tells why a picture gave none. `lookup`, when given, receives what
    // the picture is looked up with (PictureLookup.h) when it has a fingerprint.
    [[nodiscard]] static std::optional<SPictureHash> OfFile(const std::string& path,
                                                            struct stat* status = nullptr,
                                                            const SPictureControl& control = {},
                                                            SPictureLookup* lookup = nullptr);
    // The same for a picture file's bytes held in memory.
    [[nodiscard]] static std::optional<SPictureHash> OfBytes(std::string_view bytes,
                                                             SPictureLookup* lookup = nullptr);

    // True for the extensions (any case) of the formats read: jpg, jpeg, jpe,
    // jfif, png, gif, webp, tif, tiff, bmp, dib, heic, heif, avif. A file's
    // bytes decide what it is; its name only tells which files are worth a look.
    [[nodiscard]] static bool IsPictureExtension(std::string_view ext);

    // For a program that exits: stops every decode in progress (of
    // fingerprints and previews) and refuses new ones, and returns once those
    // in progress have ended, within a fraction of a second.
    static void StopAllDecodes();
    // For tests: the decodes (of fingerprints and previews) in progress, and
    // those a stop flag has ended since the program started.
    [[nodiscard]] static int DecodesInProgress();
    [[nodiscard]] static std::uint64_t DecodesStopped();

    // The number of bits in which two fingerprints differ, 0..128.
    [[nodiscard]] static int Distance(const SPictureHash& a, const SPictureHash& b) {
        return std::popcount(a.high ^ b.high) + std::popcount(a.low ^ b.low);
    }
    // Whether two fingerprints are of the same picture: Distance <= kThreshold.
    [[nodiscard]] static bool Alike(const SPictureHash& a, const SPictureHash& b) {
        return Distance(a, b) <= kThreshold;
    }
};
