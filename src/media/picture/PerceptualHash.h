#pragma once

#include <array>
#include <span>
#include <utility>

#include "picture/PictureDecoder.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"

// The hash of a decoded picture's luminance grid, and the steps to it.
// Internal to velmora_media, seen by the tests.

// The 128 cosine-transform coefficients the hash is made of, in the order of
// their frequencies (by u^2 + v^2, then u + v, then u; u across, v down).
using SPictureCoefficients = std::array<double, SPictureHash::kBits>;

// The window every row and column is weighted by, at grid position x.
[[nodiscard]] double WindowAt(int x);
// The order of frequencies (u, v): by u^2 + v^2, then u + v, then u.
[[nodiscard]] bool FrequencyBefore(const std::pair<int, int>& a, const std::pair<int, int>& b);

// The highest frequency a windowed transform may be taken at.
inline constexpr int kMaxWindowedFrequency = 17;
// The two-dimensional cosine transform of the grid, its mean removed and its
// rows and columns weighted by the window, at `frequencies` (u across, v
// down, each at most `maxFrequency`), into `out` (as many).
void WindowedCoefficients(const PictureDecoder::Grid& grid,
                          std::span<const std::pair<int, int>> frequencies, int maxFrequency,
                          std::span<double> out);

[[nodiscard]] SPictureCoefficients PerceptualCoefficients(const PictureDecoder::Grid& grid);
// The median the bits are taken about: the mean of the 64th and 65th values.
[[nodiscard]] double CoefficientMedian(const SPictureCoefficients& coefficients);
// The bit (0 the top one of `high`) that coefficient k sets.
[[nodiscard]] int CoefficientBit(int k);
// Coefficient k's frequency (u, v).
[[nodiscard]] std::pair<int, int> CoefficientFrequency(int k);
// One bit per coefficient: above the median or not.
[[nodiscard]] SPictureHash HashOfCoefficients(const SPictureCoefficients& coefficients);

[[nodiscard]] SPictureHash PerceptualHash(const PictureDecoder::Grid& grid);
// What the picture is looked up with (PictureLookup.h): from the grid every
// view; from the coefficients alone the eight orientations only (the cut
// copies' views match nothing).
[[nodiscard]] SPictureLookup PerceptualLookup(const PictureDecoder::Grid& grid);
// The grid as view `view` of a lookup sees it: turned back and mirrored, or
// widened to a cut copy's original (PictureLookup.h).
[[nodiscard]] PictureDecoder::Grid ViewGrid(const PictureDecoder::Grid& grid, int view);
// Where view `view` takes the original's edges to lie, in shares of the new
// picture's sides: left, right, top, bottom (0, 1, 0, 1 but for a cut copy's
// view).
[[nodiscard]] std::array<double, 4> CutEdges(int view);
// The grid of the picture the new one would be a cut copy of: `x0`..`x1`
// (and `y0`..`y1`) are where that picture's edges lie, in shares of the new
// picture's width (height), so a band beyond 0..1 is filled with the
// nearest edge pixels. Bilinear, from the 64 x 64 grid: the frequencies
// looked at (up to 20 cycles) are well below what the grid holds.
[[nodiscard]] PictureDecoder::Grid WidenedGrid(const PictureDecoder::Grid& grid, double x0,
                                               double x1, double y0, double y1);
[[nodiscard]] SPictureLookup PerceptualLookup(const SPictureCoefficients& coefficients);
