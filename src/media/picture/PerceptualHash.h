#pragma once

#include <array>
#include <utility>

#include "picture/PictureDecoder.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"

// The hash of a decoded picture's luminance grid, and the steps to it.
// Internal to velmora_media, seen by the tests.

// The 128 cosine-transform coefficients the hash is made of, in the order of
// their frequencies (by u^2 + v^2, then u + v, then u; u across, v down).
using SPictureCoefficients = std::array<double, SPictureHash::kBits>;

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
// What the picture is looked up with (PictureLookup.h).
[[nodiscard]] SPictureLookup PerceptualLookup(const SPictureCoefficients& coefficients);
