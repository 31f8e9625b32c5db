#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "picture/PictureFingerprint.h"

// What a new picture is looked up with among stored fingerprints: its
// fingerprint as it would be in each of the eight orientations, and for each
// which bits are strong. Stored fingerprints are 128 bits and nothing more;
// a picture decoded now also has the coefficients behind its bits, and so
// knows
//  - its fingerprint turned back by a quarter, half or three quarters turn,
//    mirrored or not (turning and mirroring only swap coefficients and change
//    their signs, so no decode is needed for it);
//  - which of its bits are weak: a coefficient near the median gives a bit
//    that a re-encoding may flip. A picture that is mirror-symmetric has half
//    its coefficients near zero, and half its bits are such.
//
// View o is the new picture brought back to the registered one's orientation
// when the new one is the registered one mirrored (o >= 4, left to right)
// and then turned clockwise by o % 4 quarter turns.
struct SPictureView {
    SPictureHash bits;
    SPictureHash strong;  // 1 where the bit is strong, compared
    int threshold = -1;   // at most this many strong bits may differ; -1: matches nothing

    friend bool operator==(const SPictureView&, const SPictureView&) = default;
};

struct SPictureLookup {
    static constexpr int kOrientations = 8;
    // Per view: bits, strong bits, threshold (255 for none).
    static constexpr std::size_t kBytes = kOrientations * (2 * SPictureHash::kBytes + 1);

    std::array<SPictureView, kOrientations> views{};

    [[nodiscard]] std::string ToBytes() const;
    // Back from ToBytes(); nothing unless `bytes` is one.
    [[nodiscard]] static std::optional<SPictureLookup> FromBytes(std::string_view bytes);

    friend bool operator==(const SPictureLookup&, const SPictureLookup&) = default;
};

class CPictureLookup {
public:
    // A bit is weak when its coefficient is nearer the median than this
    // share of the median such distance ...
    static constexpr double kWeakShare = 0.25;
    // ... or than this: about three times what noise of one grey level gives
    // a coefficient (a picture's structure must stand out of its noise).
    static constexpr double kNoise = 60;
    // A picture with fewer strong bits than this matches nothing: a flat
    // picture (every coefficient zero) has none, a nearly flat one few, and
    // the bits of either only tell its noise.
    static constexpr int kMinStrong = 48;

    // The lookup of a fingerprint alone, as a stored one is: upright only,
    // every bit strong, CPictureFingerprint::kThreshold.
    [[nodiscard]] static SPictureLookup OfHash(const SPictureHash& hash);

    // Whether a stored fingerprint describes a picture with structure: a
    // flat picture has every coefficient at zero and so no bit above the
    // median (the all-zero fingerprint); a picture has 64 ones otherwise.
    [[nodiscard]] static bool HasStructure(const SPictureHash& stored);

    // The number of strong bits of `view` in which it differs from `stored`.
    [[nodiscard]] static int Distance(const SPictureView& view, const SPictureHash& stored);

    // The first orientation o (0 upright .. 7) in which the looked-up picture
    // is the stored one: HasStructure(stored), and view o differs from it in at
    // most its threshold of strong bits; -1 when none.
    [[nodiscard]] static int Match(const SPictureLookup& lookup, const SPictureHash& stored);

    // Orientation o as words: "mirrored" and/or "turned 90", "180", "270"
    // degrees clockwise ("upright" for 0).
    [[nodiscard]] static bool Mirrored(int orientation) { return orientation >= 4; }
    [[nodiscard]] static int QuarterTurns(int orientation) { return orientation & 3; }
};
