#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "picture/PictureDecoder.h"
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
// View o < kOrientations is the new picture brought back to the registered
// one's orientation when the new one is the registered one mirrored (o >= 4,
// left to right) and then turned clockwise by o % 4 quarter turns.
//
// The views from kOrientations on are the new picture, upright, taken as a
// copy that lost up to a tenth of its width and of its height: its grid is
// widened back to where the registered picture's edges would be (the
// missing band filled with the nearest edge pixels, which the window of the
// fingerprint weighs little) under each of three guesses per axis: 5 % cut
// from both sides, 10 % from the left (top) or 10 % from the right (bottom).
// Cuts between these, such as 3 % from one side and 7 % from the other, are
// within the fingerprint's margin of one of them.
struct SPictureView {
    SPictureHash bits;
    SPictureHash strong;  // 1 where the bit is strong, compared
    int threshold = -1;   // at most this many strong bits may differ; -1: matches nothing

    friend bool operator==(const SPictureView&, const SPictureView&) = default;
};

struct SPictureLookup {
    static constexpr int kOrientations = 8;
    // The guesses of a cut per axis, and the views they give (3 x 3).
    enum ECut { CutBothSides, CutLeading, CutTrailing, kCutsPerAxis };
    static constexpr int kCuts = kCutsPerAxis * kCutsPerAxis;
    static constexpr int kViews = kOrientations + kCuts;
    // Per view: bits, strong bits, threshold (255 for none); then the
    // detail, and a byte telling whether the grid follows (1) or not (0).
    static constexpr std::size_t kBytes =
        kViews * (2 * SPictureHash::kBytes + 1) + SPictureHash::kBytes + 1;
    static constexpr std::size_t kGridBytes = PictureDecoder::kGrid * PictureDecoder::kGrid;

    std::array<SPictureView, kViews> views{};
    // The picture's own detail bits (PictureDetail.h), stored with its
    // fingerprint once it is registered; zero when the lookup was made
    // from a fingerprint or coefficients alone.
    SPictureHash detail{};
    // The picture's grid, for the second look at a candidate (PictureDetail):
    // a new picture decoded in this session has it.
    std::optional<PictureDecoder::Grid> grid;

    // Whether view v is a cut copy's, and the guess of each axis it makes
    // (CutLeading: the left or the top was cut).
    [[nodiscard]] static constexpr bool IsCut(int v) { return v >= kOrientations; }
    [[nodiscard]] static constexpr ECut HorizontalCut(int v) {
        return static_cast<ECut>((v - kOrientations) / kCutsPerAxis);
    }
    [[nodiscard]] static constexpr ECut VerticalCut(int v) {
        return static_cast<ECut>((v - kOrientations) % kCutsPerAxis);
    }

    [[nodiscard]] std::string ToBytes() const;
    // kBytes, and kGridBytes more with the grid.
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

    // The first view o (orientations 0 upright .. 7, then the cut copies) in
    // which the looked-up picture is the stored one: HasStructure(stored), and
    // view o differs from it in at most its threshold of strong bits; -1 when
    // none.
    [[nodiscard]] static int Match(const SPictureLookup& lookup, const SPictureHash& stored);
    // The same with the second look (PictureDetail): when the stored picture's
    // detail is known (`storedDetail` not null) and the lookup has its grid,
    // a view matches only when the detail agrees too.
    [[nodiscard]] static int Match(const SPictureLookup& lookup, const SPictureHash& stored,
                                   const SPictureHash* storedDetail);

    // View o as an orientation: mirrored or not, and turned by 0..3 quarter
    // turns clockwise (a cut copy's view is upright).
    [[nodiscard]] static bool Mirrored(int orientation) {
        return orientation >= 4 && !SPictureLookup::IsCut(orientation);
    }
    [[nodiscard]] static int QuarterTurns(int orientation) {
        return SPictureLookup::IsCut(orientation) ? 0 : orientation & 3;
    }
};
