/*
 * Turns one picture into seventeen masked fingerprints and tests stored fingerprints against them.
 * Coefficients pass through sign flips and swaps to give the eight orientations, while the nine
 * cut guesses each resample the grid and compute coefficients afresh; viewOf turns either kind
 * into bits, a mask of strong bits and a threshold. Match then walks the views in order and can
 * ask PictureDetail for a second opinion from the grid. ToBytes and FromBytes carry a lookup
 * through a flat byte string, and their field orders must change together. View numbers mean the
 * same in the coefficient code, in ViewGrid and in Match, so no one of them can be renumbered
 * alone.
 */
#include "picture/PictureLookup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "picture/BigEndian.h"
#include "picture/PerceptualHash.h"
#include "picture/PictureDetail.h"

namespace {

constexpr int kCoefficients = SPictureHash::kBits;
constexpr int kMaxFrequency = 12;

// k of frequency (u, v); every frequency's swap (v, u) is one of them too.
struct SIndex {
    // Indexed [u][v] from 0 to kMaxFrequency; -1 marks a pair that has no coefficient.
    std::array<std::array<int, kMaxFrequency + 1>, kMaxFrequency + 1> of{};
};

// Inverts CoefficientFrequency. The table is built on the first call, and a function-local static
// is initialised once even when several threads arrive together.
const SIndex& indexOfFrequencies() {
    static const SIndex index = [] {
        SIndex x;
        for (auto& row : x.of) {
            row.fill(-1);
        }
        for (int k = 0; k < kCoefficients; ++k) {
            const auto [u, v] = CoefficientFrequency(k);
            x.of[static_cast<std::size_t>(u)][static_cast<std::size_t>(v)] = k;
        }
        return x;
    }();
    return index;
}

// The window and the cosines are symmetric about the grid's centre, where the
// cosine of frequency u changes sign as (-1)^u: mirroring the picture left to
// right multiplies C(u, v) by (-1)^u; turning it a quarter turn
// counter-clockwise (g'(x, y) = g(63 - y, x)) makes C'(u, v) = (-1)^v C(v, u).
SPictureCoefficients mirrored(const SPictureCoefficients& c) {
    SPictureCoefficients out{};
    for (int k = 0; k < kCoefficients; ++k) {
        const int u = CoefficientFrequency(k).first;
        out[static_cast<std::size_t>(k)] = (u & 1) != 0 ? -c[static_cast<std::size_t>(k)]
                                                        : c[static_cast<std::size_t>(k)];
    }
    return out;
}

// Frequency (1, 2) takes C(2, 1) unchanged, and (2, 1) takes C(1, 2) negated. Applied twice, C(u,
// v) returns to its own place with sign (-1)^(u + v), a half turn.
SPictureCoefficients turnedBack(const SPictureCoefficients& c) {
    const SIndex& index = indexOfFrequencies();
    SPictureCoefficients out{};
    for (int k = 0; k < kCoefficients; ++k) {
        const auto [u, v] = CoefficientFrequency(k);
        // Nothing tests for -1 here: a frequency without its swap would index far outside the
        // array, so the coefficient set must stay symmetric in u and v.
        const double value =
            c[static_cast<std::size_t>(index.of[static_cast<std::size_t>(v)][static_cast<std::size_t>(u)])];
        out[static_cast<std::size_t>(k)] = (v & 1) != 0 ? -value : value;
    }
    return out;
}

// Bit 0 is the top bit of `high` and bit 64 the top of `low`; bit 70 is shifted by 63 - 6 = 57 in
// `low`. Bits are only ever added, never cleared.
void setBit(SPictureHash& hash, int bit) {
    std::uint64_t& word = bit < 64 ? hash.high : hash.low;
    word |= std::uint64_t{1} << (63 - (bit & 63));
}

// The median distance of the coefficients to their median.
double spreadOf(const SPictureCoefficients& c, double median) {
    SPictureCoefficients distance{};
    for (int k = 0; k < kCoefficients; ++k) {
        distance[static_cast<std::size_t>(k)] = std::fabs(c[static_cast<std::size_t>(k)] - median);
    }
    // Only the middle element is needed, so a partial ordering does instead of a sort. With an
    // even count this takes the upper of the two middle distances.
    std::nth_element(distance.begin(), distance.begin() + kCoefficients / 2, distance.end());
    return distance[kCoefficients / 2];
}

SPictureView viewOf(const SPictureCoefficients& c) {
    SPictureView view;
    view.bits = HashOfCoefficients(c);
    const double median = CoefficientMedian(c);
    // A spread of 400 puts the limit at 100; one of 200 would give 50, so kNoise raises it to 60.
    // Without that floor equal coefficients would give a limit of 0, and every bit would pass as
    // strong.
    const double weak =
        std::max(CPictureLookup::kWeakShare * spreadOf(c, median), CPictureLookup::kNoise);
    int strong = 0;
    for (int k = 0; k < kCoefficients; ++k) {
        if (std::fabs(c[static_cast<std::size_t>(k)] - median) >= weak) {
            // The mask must use the same bit positions as the fingerprint, hence CoefficientBit(k)
            // and not k itself.
            setBit(view.strong, CoefficientBit(k));
            ++strong;
        }
    }
    // The threshold shrinks with the number of bits compared, so that the share allowed to differ
    // stays the same: 64 strong bits of 128 allow half of kThreshold, rounded.
    view.threshold = strong >= CPictureLookup::kMinStrong
                         ? static_cast<int>(std::lround(CPictureFingerprint::kThreshold * strong /
                                                        static_cast<double>(kCoefficients)))
                         : -1;
    return view;
}


}  // namespace

SPictureLookup PerceptualLookup(const SPictureCoefficients& coefficients) {
    SPictureLookup lookup;
    for (SPictureView& view : lookup.views) {
        view.threshold = -1;  // the cut copies' views need the grid
    }
    // Holds the coefficients after t turns, so each orientation costs one swap pass more and never
    // a new transform.
    SPictureCoefficients turned = coefficients;
    for (int t = 0; t < 4; ++t) {
        // The new picture turned back by t quarter turns: the registered one
        // when that was turned t quarter turns clockwise ...
        lookup.views[static_cast<std::size_t>(t)] = viewOf(turned);
        // ... and mirrored back, when it had been mirrored before.
        lookup.views[static_cast<std::size_t>(4 + t)] = viewOf(mirrored(turned));
        turned = turnedBack(turned);
    }
    return lookup;
}

std::string SPictureLookup::ToBytes() const {
    std::string bytes;
    bytes.reserve(kBytes);
    for (const SPictureView& view : views) {
        BigEndian::Put(bytes, view.bits.high);
        BigEndian::Put(bytes, view.bits.low);
        BigEndian::Put(bytes, view.strong.high);
        BigEndian::Put(bytes, view.strong.low);
        // 255 is kept for "matches nothing", so a real threshold is capped at 254 and cannot be
        // read back as none.
        bytes += static_cast<char>(view.threshold < 0 ? 255 : std::min(view.threshold, 254));
    }
    BigEndian::Put(bytes, detail.high);
    BigEndian::Put(bytes, detail.low);
    bytes += static_cast<char>(grid ? 1 : 0);
    if (grid) {
        bytes.append(reinterpret_cast<const char*>(grid->data()), grid->size());
    }
    return bytes;
}

std::optional<SPictureLookup> SPictureLookup::FromBytes(std::string_view bytes) {
    if (bytes.size() != kBytes && bytes.size() != kBytes + kGridBytes) {
        return std::nullopt;
    }
    const bool withGrid = bytes.size() == kBytes + kGridBytes;
    // The flag byte must agree with the length. Once both checks pass, every read below stays
    // within `bytes`.
    if (static_cast<unsigned char>(bytes[kBytes - 1]) != (withGrid ? 1 : 0)) {
        return std::nullopt;
    }
    SPictureLookup lookup;
    for (SPictureView& view : lookup.views) {
        view.bits = {BigEndian::Get(bytes.substr(0, 8)), BigEndian::Get(bytes.substr(8, 8))};
        view.strong = {BigEndian::Get(bytes.substr(16, 8)), BigEndian::Get(bytes.substr(24, 8))};
        // Plain char may be signed, in which case 255 would arrive as -1 and 200 as -56; the cast
        // restores 0..255 first.
        const auto threshold = static_cast<unsigned char>(bytes[32]);
        view.threshold = threshold == 255 ? -1 : threshold;
        bytes.remove_prefix(33);
    }
    lookup.detail = {BigEndian::Get(bytes.substr(0, 8)), BigEndian::Get(bytes.substr(8, 8))};
    // Drops the detail and the flag byte, which leaves exactly the grid's bytes, or nothing, for
    // the copy.
    bytes.remove_prefix(SPictureHash::kBytes + 1);
    if (withGrid) {
        lookup.grid.emplace();
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(lookup.grid->data()));
    }
    return lookup;
}

SPictureLookup CPictureLookup::OfHash(const SPictureHash& hash) {
    SPictureLookup lookup;
    for (SPictureView& view : lookup.views) {
        view.threshold = -1;
    }
    lookup.views[0] = {hash, {~std::uint64_t{0}, ~std::uint64_t{0}},
                       CPictureFingerprint::kThreshold};
    return lookup;
}

bool CPictureLookup::HasStructure(const SPictureHash& stored) {
    return stored.high != 0 || stored.low != 0;
}

// XOR marks the differing bits and the mask drops the weak ones: bits 1100 against 1010 differ in
// 0110, and with strong 0100 the distance is 1.
int CPictureLookup::Distance(const SPictureView& view, const SPictureHash& stored) {
    return std::popcount((view.bits.high ^ stored.high) & view.strong.high) +
           std::popcount((view.bits.low ^ stored.low) & view.strong.low);
}

int CPictureLookup::Match(const SPictureLookup& lookup, const SPictureHash& stored) {
    return Match(lookup, stored, nullptr);
}

int CPictureLookup::Match(const SPictureLookup& lookup, const SPictureHash& stored,
                          const SPictureHash* storedDetail) {
    if (!HasStructure(stored)) {
        return -1;
    }
    // The lowest matching view wins, not the nearest one. A view whose detail disagrees does not
    // end the search. The detail is consulted last, only for views already within their threshold,
    // and the grid is dereferenced only after it is known to be there.
    for (int o = 0; o < SPictureLookup::kViews; ++o) {
        const SPictureView& view = lookup.views[static_cast<std::size_t>(o)];
        if (view.threshold >= 0 && Distance(view, stored) <= view.threshold &&
            (storedDetail == nullptr || !lookup.grid ||
             PictureDetail::Agrees(*lookup.grid, o, *storedDetail))) {
            return o;
        }
    }
    return -1;
}

// The edges are fractions of the grid's own size: 0 and 1 on both axes give the grid back
// unchanged, while values outside that range reach beyond it. Each output pixel is blended from
// the four pixels around its centre.
PictureDecoder::Grid WidenedGrid(const PictureDecoder::Grid& grid, double x0, double x1, double y0,
                             double y1) {
    constexpr int n = PictureDecoder::kGrid;
    // Clamping repeats the edge pixels outward, and also covers ix + 1 and iy + 1 at the last
    // column and row.
    auto at = [&grid](int x, int y) {
        x = std::clamp(x, 0, n - 1);
        y = std::clamp(y, 0, n - 1);
        return static_cast<double>(grid[static_cast<std::size_t>(y * n + x)]);
    };
    PictureDecoder::Grid out{};
    for (int j = 0; j < n; ++j) {
        const double gy = (y0 + (j + 0.5) / n * (y1 - y0)) * n - 0.5;
        // floor, not a plain cast: -0.3 must give -1 with a fraction of 0.7. Truncation would give
        // 0 and a fraction of -0.3, a negative weight.
        const int iy = static_cast<int>(std::floor(gy));
        const double fy = gy - iy;
        for (int i = 0; i < n; ++i) {
            const double gx = (x0 + (i + 0.5) / n * (x1 - x0)) * n - 0.5;
            const int ix = static_cast<int>(std::floor(gx));
            const double fx = gx - ix;
            const double value = (1 - fy) * ((1 - fx) * at(ix, iy) + fx * at(ix + 1, iy)) +
                                 fy * ((1 - fx) * at(ix, iy + 1) + fx * at(ix + 1, iy + 1));
            out[static_cast<std::size_t>(j * n + i)] =
                static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
        }
    }
    return out;
}

// Returns x0, x1, y0, y1, in the order WidenedGrid takes them. View 12 is 12 - 8 = 4, so 4 / 3 = 1
// and 4 % 3 = 1: the leading edge on both axes, {-1/9, 1, -1/9, 1}.
std::array<double, 4> CutEdges(int view) {
    if (!SPictureLookup::IsCut(view)) {
        return {0, 1, 0, 1};
    }
    // A copy that kept 90 % of an axis lost a ninth of its own size: the
    // original's edges lie that far beyond the copy's, split as the guess
    // says.
    constexpr double kLost = 1.0 / 9;
    // Indexed by ECut, so the rows must keep the order of that enum.
    constexpr std::array<std::array<double, 2>, SPictureLookup::kCutsPerAxis> kEdges = {{
        {-kLost / 2, 1 + kLost / 2},  // CutBothSides
        {-kLost, 1},                  // CutLeading
        {0, 1 + kLost},               // CutTrailing
    }};
    const auto& across = kEdges[static_cast<std::size_t>(SPictureLookup::HorizontalCut(view))];
    const auto& down = kEdges[static_cast<std::size_t>(SPictureLookup::VerticalCut(view))];
    return {across[0], across[1], down[0], down[1]};
}

PictureDecoder::Grid ViewGrid(const PictureDecoder::Grid& grid, int view) {
    constexpr int n = PictureDecoder::kGrid;
    if (SPictureLookup::IsCut(view)) {
        const std::array<double, 4> e = CutEdges(view);
        return WidenedGrid(grid, e[0], e[1], e[2], e[3]);
    }
    // Turned back a quarter turn at a time (g'(x, y) = g(63 - y, x)), then
    // mirrored left to right: as the coefficients are for the views.
    PictureDecoder::Grid out = grid;
    for (int t = 0; t < (view & 3); ++t) {
        // A turn moves pixels across the whole grid, so it reads from a copy; in place, it would
        // read pixels already overwritten.
        const PictureDecoder::Grid in = out;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                out[static_cast<std::size_t>(y * n + x)] =
                    in[static_cast<std::size_t>(x * n + (n - 1 - y))];
            }
        }
    }
    // Cut views have returned above, so this is views 4 to 7. Mirroring must follow the turns: for
    // one or three quarter turns the reverse order gives a different picture.
    if (view >= 4) {
        for (int y = 0; y < n; ++y) {
            std::reverse(out.begin() + y * n, out.begin() + (y + 1) * n);
        }
    }
    return out;
}

SPictureLookup PerceptualLookup(const PictureDecoder::Grid& grid) {
    SPictureLookup lookup = PerceptualLookup(PerceptualCoefficients(grid));
    // A cut changes the coefficients themselves, not just their places and signs, so each of these
    // views needs its own transform. They replace the -1 placeholders left by the other overload.
    for (int v = SPictureLookup::kOrientations; v < SPictureLookup::kViews; ++v) {
        lookup.views[static_cast<std::size_t>(v)] =
            viewOf(PerceptualCoefficients(ViewGrid(grid, v)));
    }
    lookup.detail = PictureDetail::Of(grid);
    lookup.grid = grid;
    return lookup;
}
