#include "picture/PictureDetail.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "picture/PerceptualHash.h"
#include "picture/PictureLookup.h"

namespace {

constexpr int kCoefficients = SPictureHash::kBits;
constexpr int kFirstRadius2 = 146;  // the fingerprint's last frequencies
constexpr int kMaxFrequency = kMaxWindowedFrequency;  // sqrt(305)

using SCoefficients = std::array<double, kCoefficients>;

// The detail's frequencies: the 128 after the fingerprint's, in its order.
using SFrequencies = std::array<std::pair<int, int>, kCoefficients>;

SFrequencies makeFrequencies() {
    std::vector<std::pair<int, int>> chosen;
    for (int u = 0; u <= kMaxFrequency; ++u) {
        for (int v = 0; v <= kMaxFrequency; ++v) {
            if (u * u + v * v > kFirstRadius2) {
                chosen.emplace_back(u, v);
            }
        }
    }
    std::sort(chosen.begin(), chosen.end(), FrequencyBefore);
    assert(chosen.size() >= kCoefficients);
    SFrequencies frequencies{};
    std::copy_n(chosen.begin(), kCoefficients, frequencies.begin());
    return frequencies;
}

SCoefficients coefficientsOf(const PictureDecoder::Grid& grid) {
    static const SFrequencies frequencies = makeFrequencies();
    SCoefficients c{};
    WindowedCoefficients(grid, frequencies, kMaxFrequency, c);
    return c;
}

double medianOf(SCoefficients values) {
    std::nth_element(values.begin(), values.begin() + kCoefficients / 2, values.end());
    return values[kCoefficients / 2];
}

void setBit(SPictureHash& hash, int bit) {
    std::uint64_t& word = bit < 64 ? hash.high : hash.low;
    word |= std::uint64_t{1} << (63 - (bit & 63));
}

SPictureHash bitsOf(const SCoefficients& c, double median) {
    SPictureHash bits;
    for (int k = 0; k < kCoefficients; ++k) {
        if (c[static_cast<std::size_t>(k)] > median) {
            setBit(bits, k);
        }
    }
    return bits;
}

// The share of the grid's strong detail bits that differ from `stored`'s;
// 0 when it has too few strong bits to tell.
double differing(const PictureDecoder::Grid& grid, const SPictureHash& stored) {
    const SCoefficients c = coefficientsOf(grid);
    const double median = medianOf(c);
    SCoefficients distance{};
    for (int k = 0; k < kCoefficients; ++k) {
        distance[static_cast<std::size_t>(k)] = std::fabs(c[static_cast<std::size_t>(k)] - median);
    }
    const double weak = PictureDetail::kWeakShare * medianOf(distance);
    SPictureHash strong;
    for (int k = 0; k < kCoefficients; ++k) {
        if (distance[static_cast<std::size_t>(k)] >= weak && distance[static_cast<std::size_t>(k)] > 0) {
            setBit(strong, k);
        }
    }
    const int count = std::popcount(strong.high) + std::popcount(strong.low);
    if (count < PictureDetail::kMinStrong) {
        return 0;
    }
    const SPictureHash bits = bitsOf(c, median);
    const int differ = std::popcount((bits.high ^ stored.high) & strong.high) +
                       std::popcount((bits.low ^ stored.low) & strong.low);
    return static_cast<double>(differ) / count;
}

}  // namespace

SPictureHash PictureDetail::Of(const PictureDecoder::Grid& grid) {
    const SCoefficients c = coefficientsOf(grid);
    return bitsOf(c, medianOf(c));
}

bool PictureDetail::Agrees(const PictureDecoder::Grid& grid, int view, const SPictureHash& stored) {
    if (differing(ViewGrid(grid, view), stored) <= kLimitShare) {
        return true;
    }
    if (view != 0 && !SPictureLookup::IsCut(view)) {
        return false;  // a turned copy is taken whole
    }
    // The frame moved in steps of 1/45 of a side, one axis and then the
    // other (kept where it fitted best): the original's left (top) edge 0 to
    // 5 steps before the copy's, and its right (bottom) edge 0 to 5 - that
    // many steps after.
    constexpr double kStep = 1.0 / 45;
    constexpr int kSteps = 5;
    std::array<double, 4> edges = CutEdges(view);  // x0, x1, y0, y1
    for (std::size_t axis = 0; axis < 2; ++axis) {
        double best = 2;
        std::array<double, 4> bestEdges = edges;
        for (int before = 0; before <= kSteps; ++before) {
            for (int after = 0; before + after <= kSteps; ++after) {
                std::array<double, 4> e = edges;
                e[2 * axis] = -before * kStep;
                e[2 * axis + 1] = 1 + after * kStep;
                const double share = differing(WidenedGrid(grid, e[0], e[1], e[2], e[3]), stored);
                if (share < best) {
                    best = share;
                    bestEdges = e;
                }
            }
        }
        if (best <= kLimitShare) {
            return true;
        }
        edges = bestEdges;
    }
    return false;
}
