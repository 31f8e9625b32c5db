#pragma once

#include "picture/PictureDecoder.h"
#include "picture/PictureFingerprint.h"

// The second look at two pictures whose fingerprints are near: finer detail
// than the fingerprint's 128 lowest frequencies hold.
//
// Different photos of one scene (a stereo pair, a chessboard at two poses,
// the same street a step aside) can agree in their coarsest shapes, which is
// all the fingerprint describes. The detail is 128 bits more: the signs,
// about their median, of the next 128 cosine-transform coefficients of the
// same windowed 64 x 64 luminance (frequencies with 146 < u^2 + v^2 <= 305,
// in the fingerprint's order of frequencies). A copy of a photo (scaled,
// re-compressed, brighter, grey, turned back, a cut copy brought to the
// original's frame) keeps them; a different photo of the same scene, whose
// parts moved against each other, does not.
//
// The detail of a registered picture is stored beside its fingerprint (the
// catalog's picture detail block); a new picture keeps its grid while the
// check lasts, so that its detail can be taken in the view that matched and,
// for an upright or cut copy, with the frame moved in small steps (a cut the
// nine guesses of SPictureLookup only come near).
namespace PictureDetail {

// A picture's own detail bits, as stored.
[[nodiscard]] SPictureHash Of(const PictureDecoder::Grid& grid);

// A bit of the new picture's detail is weak when its coefficient is nearer
// the median than this share of the median such distance; ...
inline constexpr double kWeakShare = 0.5;
// ... two details agree when at most this share of the new picture's strong
// bits differ (copies of the calibration photos: at most 8 %; photos of one
// scene taken apart: 13 % and more, see the README) ...
inline constexpr double kLimitShare = 0.10;
// ... and a new picture with fewer strong bits than this has too little
// detail to tell anything: it agrees with every detail.
inline constexpr int kMinStrong = 32;

// Whether the new picture (its grid) seen as view `view` of its lookup
// (PictureLookup.h) has the detail `stored` of a registered picture.
[[nodiscard]] bool Agrees(const PictureDecoder::Grid& grid, int view, const SPictureHash& stored);

}  // namespace PictureDetail
