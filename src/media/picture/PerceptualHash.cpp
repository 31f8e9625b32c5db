#include "picture/PerceptualHash.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

// From the 64 x 64 luminance grid to 128 bits:
//
//  1. The grid's mean is subtracted, so that a picture made brighter or darker
//     by a constant gives the same coefficients (up to clipping).
//  2. Each row and column is weighted by a Tukey window: flat over the middle
//     40 %, falling as a half cosine to zero over the outer 30 % on each side.
//     Cutting a few percent from the sides and scaling back up moves what is
//     near the border the most; the window makes that count the least.
//  3. The two-dimensional cosine transform (DCT-II) coefficients C(u, v) are
//     taken at the 128 frequencies with 0 < u^2 + v^2 <= 146 (u and v up to
//     12): the lowest ones, which scaling and re-compression barely change.
//  4. A bit is 1 where its coefficient is above the median of the 128, so the
//     hash has 64 ones and 64 zeros, and a change of contrast (all
//     coefficients times a factor) changes nothing.
//
// Coefficient k of the frequencies in order of u^2 + v^2 (then u + v, then u)
// goes to bit 16 (k % 8) + k / 8 from the top: adjacent bits hold coefficients
// eight apart in that order, so any run of adjacent bits holds low and high
// frequencies alike, and the runs the index keys its tables on carry about as
// much of the picture each.

namespace {

constexpr int kGrid = PictureDecoder::kGrid;
constexpr int kCoefficients = SPictureHash::kBits;
constexpr int kMaxRadius2 = 146;
constexpr int kMaxFrequency = 12;
constexpr double kTaper = 0.6;  // the share of each axis the window tapers over

// basis[u][x]: the DCT-II basis at frequency u times the window at x, for
// every frequency a transform is taken at (the detail's go up to 17).
using SBasis = std::array<std::array<double, kGrid>, kMaxWindowedFrequency + 1>;

const SBasis& basis() {
    static const SBasis b = [] {
        SBasis out{};
        for (int u = 0; u <= kMaxWindowedFrequency; ++u) {
            for (int x = 0; x < kGrid; ++x) {
                out[u][x] =
                    std::cos(std::numbers::pi * u * (2 * x + 1) / (2.0 * kGrid)) * WindowAt(x);
            }
        }
        return out;
    }();
    return b;
}

struct STables {
    std::array<std::pair<int, int>, kCoefficients> frequencies{};
};

STables makeTables() {
    STables tables;
    std::vector<std::pair<int, int>> chosen;
    for (int u = 0; u <= kMaxFrequency; ++u) {
        for (int v = 0; v <= kMaxFrequency; ++v) {
            const int radius2 = u * u + v * v;
            if (radius2 > 0 && radius2 <= kMaxRadius2) {
                chosen.emplace_back(u, v);
            }
        }
    }
    assert(chosen.size() == kCoefficients);
    std::sort(chosen.begin(), chosen.end(), FrequencyBefore);
    std::copy_n(chosen.begin(), kCoefficients, tables.frequencies.begin());
    return tables;
}

const STables& tables() {
    static const STables t = makeTables();
    return t;
}

}  // namespace

double WindowAt(int x) {
    // |t| runs from 0 at the grid's centre to 1 at its outer edges.
    const double t = std::fabs((x + 0.5) / kGrid - 0.5) * 2;
    if (t < 1 - kTaper) {
        return 1;
    }
    return 0.5 * (1 + std::cos(std::numbers::pi * (t - (1 - kTaper)) / kTaper));
}

bool FrequencyBefore(const std::pair<int, int>& a, const std::pair<int, int>& b) {
    const int ra = a.first * a.first + a.second * a.second;
    const int rb = b.first * b.first + b.second * b.second;
    if (ra != rb) {
        return ra < rb;
    }
    if (a.first + a.second != b.first + b.second) {
        return a.first + a.second < b.first + b.second;
    }
    return a.first < b.first;
}

void WindowedCoefficients(const PictureDecoder::Grid& grid,
                          std::span<const std::pair<int, int>> frequencies, int maxFrequency,
                          std::span<double> out) {
    assert(maxFrequency <= kMaxWindowedFrequency && out.size() == frequencies.size());
    const SBasis& b = basis();
    double mean = 0;
    for (const std::uint8_t p : grid) {
        mean += p;
    }
    mean /= static_cast<double>(grid.size());

    // rows[y][u] = sum over x of (pixel - mean) * basis[u][x]
    std::array<std::array<double, kMaxWindowedFrequency + 1>, kGrid> rows{};
    for (int y = 0; y < kGrid; ++y) {
        std::array<double, kGrid> line{};
        for (int x = 0; x < kGrid; ++x) {
            line[x] = grid[static_cast<std::size_t>(y * kGrid + x)] - mean;
        }
        for (int u = 0; u <= maxFrequency; ++u) {
            double sum = 0;
            for (int x = 0; x < kGrid; ++x) {
                sum += line[x] * b[u][x];
            }
            rows[y][u] = sum;
        }
    }
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
        const auto [u, v] = frequencies[k];
        double sum = 0;
        for (int y = 0; y < kGrid; ++y) {
            sum += rows[y][u] * b[v][y];
        }
        out[k] = sum;
    }
}

SPictureCoefficients PerceptualCoefficients(const PictureDecoder::Grid& grid) {
    SPictureCoefficients coefficients{};
    WindowedCoefficients(grid, tables().frequencies, kMaxFrequency, coefficients);
    return coefficients;
}

double CoefficientMedian(const SPictureCoefficients& coefficients) {
    SPictureCoefficients sorted = coefficients;
    std::nth_element(sorted.begin(), sorted.begin() + kCoefficients / 2, sorted.end());
    const double upper = sorted[kCoefficients / 2];
    const double lower = *std::max_element(sorted.begin(), sorted.begin() + kCoefficients / 2);
    return (lower + upper) / 2;
}

int CoefficientBit(int k) {
    return 16 * (k % 8) + k / 8;  // from the top
}

std::pair<int, int> CoefficientFrequency(int k) {
    return tables().frequencies[static_cast<std::size_t>(k)];
}

SPictureHash HashOfCoefficients(const SPictureCoefficients& coefficients) {
    const double median = CoefficientMedian(coefficients);
    SPictureHash hash;
    for (int k = 0; k < kCoefficients; ++k) {
        if (coefficients[k] > median) {
            const int bit = CoefficientBit(k);
            std::uint64_t& word = bit < 64 ? hash.high : hash.low;
            word |= std::uint64_t{1} << (63 - (bit & 63));
        }
    }
    return hash;
}

SPictureHash PerceptualHash(const PictureDecoder::Grid& grid) {
    return HashOfCoefficients(PerceptualCoefficients(grid));
}
