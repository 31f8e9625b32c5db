#include "picture/PictureIndex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace {

// The number of keys of `bits` bits at most `radius` bits from a given one
// (bits up to 32).
std::uint64_t ballSize(int bits, int radius) {
    static const auto sizes = [] {
        std::array<std::array<std::uint64_t, 33>, 33> table{};
        for (int n = 0; n <= 32; ++n) {
            std::uint64_t total = 0;
            std::uint64_t choose = 1;  // C(n, j)
            for (int j = 0; j <= 32; ++j) {
                if (j <= n) {
                    total += choose;
                    choose = choose * static_cast<std::uint64_t>(n - j) /
                             static_cast<std::uint64_t>(j + 1);
                }
                table[static_cast<std::size_t>(n)][static_cast<std::size_t>(j)] = total;
            }
        }
        return table;
    }();
    return sizes[static_cast<std::size_t>(bits)][static_cast<std::size_t>(std::min(radius, 32))];
}


// The comparisons are counted in bits set: with the processor's instruction
// for it where there is one (the program is built for every x86-64, and a
// call for each count would cost a fifth of a look-up). The two forms of each
// loop are chosen when it is called, not by the loader: a resolver that the
// loader runs (target_clones) runs before a sanitizer's runtime is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PICTURE_POPCOUNT_TWO_FORMS 1
bool hasPopcount() {
    static const bool has = __builtin_cpu_supports("popcnt") != 0;
    return has;
}
#endif

// Whether fingerprint i is at most `maxDistance` strong bits from `query`:
// nearly every comparison is settled by the first half alone.
[[gnu::always_inline]] inline bool nearHash(const std::uint64_t* high, const std::uint64_t* low, std::uint32_t i,
                     const SPictureHash& query, const SPictureHash& strong, int maxDistance) {
    const int d = std::popcount((high[i] ^ query.high) & strong.high);
    return d <= maxDistance && d + std::popcount((low[i] ^ query.low) & strong.low) <= maxDistance;
}

// What the walk over the probes reads of an index.
struct STablesView {
    const std::uint64_t* high;
    const std::uint64_t* low;
    const std::uint32_t* const* starts;           // per table
    const CPictureIndex::SEntry* const* entries;  // per table; the first has none
    const bool* holdsHigh;                        // per table: its entries' half
    std::uint32_t count;  // fingerprints, at least kWindow
    int keyBits;
    int fineBits;                  // a bucket's keys: 2^fineBits of one table
    std::uint32_t firstView;       // the number of the probes' view 0
    const std::uint32_t* bucketEnds;  // per bucket: where its probes end
};

// A fingerprint near a view in the half its entry holds, the other half
// still to compare.
struct SCandidate {
    std::uint32_t view;  // among the probes' views
    std::uint32_t position;
    std::uint16_t distance;  // in the half compared
    bool otherIsHigh;
};

// The fingerprints of one run that are near `view`, as (view, position).
// The runs are short (about four fingerprints) and of every length, and a
// loop over each would leave the processor guessing wrong where each ends:
// the first kWindow fingerprints from the run's start are compared whatever
// its length, with no branch but for a near one (rare), and only a longer
// run's rest in a loop. Comparing fingerprints of the next keys does no
// harm: a near one is near whichever key found it.
constexpr std::uint32_t kWindow = 6;

[[gnu::always_inline]] inline void compareRun(
    const STablesView& index, std::uint32_t table, std::uint32_t begin, std::uint32_t end,
    const CPictureIndex::SViewQuery& view, std::uint32_t localView,
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& hits,
    std::vector<SCandidate>& candidates) {
    const std::uint32_t viewNumber = index.firstView + localView;
    const int maxDistance = view.maxDistance;
    // The window moved back from the end of the fingerprints still covers the
    // run's first kWindow.
    const std::uint32_t from = std::min(begin, index.count - kWindow);
    const std::uint32_t windowEnd = from + kWindow;
    if (table == 0) {
        // The fingerprints themselves, in a row; the key's bits are in the
        // first half, so the second is compared first.
        const SPictureHash query{view.bits.low, view.bits.high};
        const SPictureHash strong{view.strong.low, view.strong.high};
        const auto compare = [&](std::uint32_t k) {
            if (nearHash(index.low, index.high, k, query, strong, maxDistance)) {
                hits.emplace_back(viewNumber, k);
            }
        };
#pragma GCC unroll 8
        for (std::uint32_t w = 0; w < kWindow; ++w) {
            compare(from + w);
        }
        for (std::uint32_t k = windowEnd; k < end; ++k) {
            compare(k);
        }
        return;
    }
    // The entry's half of the fingerprint is the one with fewer of the key's
    // bits: the key's bits are near the query's in every fingerprint of the
    // run, and tell nothing.
    // A fingerprint near in that half is a candidate: its other half is a
    // jump to memory, taken after the walk, fetched ahead (walkProbesIn).
    const CPictureIndex::SEntry* entries = index.entries[table];
    const bool holdsHigh = index.holdsHigh[table];
    const std::uint64_t queryHeld = holdsHigh ? view.bits.high : view.bits.low;
    const std::uint64_t strongHeld = holdsHigh ? view.strong.high : view.strong.low;
    const auto compare = [&](std::uint32_t k) {
        const CPictureIndex::SEntry& e = entries[k];
        const int d = std::popcount((e.Half() ^ queryHeld) & strongHeld);
        if (d <= maxDistance) {
            candidates.push_back({localView, e.position, static_cast<std::uint16_t>(d), !holdsHigh});
        }
    };
#pragma GCC unroll 8
    for (std::uint32_t w = 0; w < kWindow; ++w) {
        compare(from + w);
    }
    for (std::uint32_t k = windowEnd; k < end; ++k) {
        compare(k);
    }
}

// Every probe, in the order given, compared with the fingerprints filed
// under its key. Each probe's key start, then its run, is fetched some way
// ahead of its comparison; the probes of one bucket mostly find them in the
// caches.
[[gnu::always_inline]] inline void walkProbesIn(
    const STablesView& index, const CPictureIndex::SProbe* probes, std::size_t n,
    const CPictureIndex::SViewQuery* views,
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& hits,
    std::vector<SCandidate>& candidates) {
    candidates.clear();
    constexpr std::size_t kAhead = 16;
    constexpr std::size_t kRing = 2 * kAhead;
    std::array<std::pair<std::uint32_t, std::uint32_t>, kRing> runs{};
    const std::uint32_t keyMask = (std::uint32_t{1} << index.keyBits) - 1;
    const auto startOf = [&](const CPictureIndex::SProbe& probe) {
        return index.starts[probe.Code() >> index.keyBits] + (probe.Code() & keyMask);
    };
    // A bucket with at least a probe for every few lines of its keys' starts
    // and fingerprints has them all fetched in a row when its probes begin:
    // the probes would touch most of them anyway, and a row of fetches is
    // several times faster than the same fetches one jump at a time.
    std::size_t bucketEnd = 0;
    const std::uint32_t fineMask = (std::uint32_t{1} << index.fineBits) - 1;
    const auto fetchBucket = [&](std::size_t at) {
        const std::uint32_t code = probes[at].Code() & ~fineMask;
        const std::uint32_t t = code >> index.keyBits;
        const std::uint32_t* first = index.starts[t] + (code & keyMask);
        const std::uint32_t keys = fineMask + 1;
        const std::uint32_t begin = first[0];
        const std::uint32_t end = first[keys];
        const std::size_t bytes =
            (end - begin) * (t == 0 ? sizeof(std::uint64_t) : sizeof(CPictureIndex::SEntry));
        const std::size_t lines = (keys * sizeof(std::uint32_t) + bytes) / 64;
        if ((index.bucketEnds[probes[at].Code() >> index.fineBits] - at) * 4 < lines) {
            return;
        }
        const char* from = reinterpret_cast<const char*>(first);
        for (std::size_t b = 0; b < keys * sizeof(std::uint32_t); b += 64) {
            __builtin_prefetch(from + b);
        }
        from = t == 0 ? reinterpret_cast<const char*>(index.low + begin)
                      : reinterpret_cast<const char*>(index.entries[t] + begin);
        for (std::size_t b = 0; b < bytes; b += 64) {
            __builtin_prefetch(from + b);
        }
    };
    for (std::size_t i = 0; i < n + 2 * kAhead; ++i) {
        if (i < n) {
            if (i == bucketEnd) {
                fetchBucket(i);
                bucketEnd = index.bucketEnds[probes[i].Code() >> index.fineBits];
            }
            __builtin_prefetch(startOf(probes[i]));
        }
        if (i >= kAhead && i - kAhead < n) {
            const std::size_t j = i - kAhead;
            const std::uint32_t* start = startOf(probes[j]);
            const std::uint32_t begin = start[0];
            const std::uint32_t end = start[1];
            runs[j % kRing] = {begin, end};
            const std::uint32_t t = probes[j].Code() >> index.keyBits;
            if (t == 0) {
                __builtin_prefetch(index.low + begin);
                __builtin_prefetch(index.low + begin + kWindow - 1);
            } else {
                __builtin_prefetch(index.entries[t] + begin);
                __builtin_prefetch(index.entries[t] + begin + kWindow - 1);
            }
        }
        if (i >= 2 * kAhead) {
            const std::size_t k = i - 2 * kAhead;
            const auto [begin, end] = runs[k % kRing];
            const CPictureIndex::SProbe& probe = probes[k];
            compareRun(index, probe.Code() >> index.keyBits, begin, end, views[probe.View()],
                       probe.View(), hits, candidates);
        }
    }
    // The candidates' other halves, each fetched some way ahead.
    constexpr std::size_t kCandidatesAhead = 16;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i + kCandidatesAhead < candidates.size()) {
            const SCandidate& ahead = candidates[i + kCandidatesAhead];
            __builtin_prefetch((ahead.otherIsHigh ? index.high : index.low) + ahead.position);
        }
        const SCandidate& c = candidates[i];
        const CPictureIndex::SViewQuery& view = views[c.view];
        const std::uint64_t other = (c.otherIsHigh ? index.high : index.low)[c.position];
        const std::uint64_t query = c.otherIsHigh ? view.bits.high : view.bits.low;
        const std::uint64_t strong = c.otherIsHigh ? view.strong.high : view.strong.low;
        if (c.distance + std::popcount((other ^ query) & strong) <= view.maxDistance) {
            hits.emplace_back(index.firstView + c.view, c.position);
        }
    }
}

[[gnu::always_inline]] inline void scanHashesIn(const std::uint64_t* high, const std::uint64_t* low,
                                                std::size_t count, const SPictureHash& query,
                                                const SPictureHash& strong, int maxDistance,
                                                std::vector<std::uint32_t>& out) {
    for (std::size_t i = 0; i < count; ++i) {
        if (nearHash(high, low, static_cast<std::uint32_t>(i), query, strong, maxDistance)) {
            out.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

#ifdef PICTURE_POPCOUNT_TWO_FORMS
__attribute__((target("popcnt"))) void walkProbesPopcount(
    const STablesView& index, const CPictureIndex::SProbe* probes, std::size_t n,
    const CPictureIndex::SViewQuery* views,
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& hits,
    std::vector<SCandidate>& candidates) {
    walkProbesIn(index, probes, n, views, hits, candidates);
}

__attribute__((target("popcnt"))) void scanHashesPopcount(
    const std::uint64_t* high, const std::uint64_t* low, std::size_t count,
    const SPictureHash& query, const SPictureHash& strong, int maxDistance,
    std::vector<std::uint32_t>& out) {
    scanHashesIn(high, low, count, query, strong, maxDistance, out);
}
#endif

// The loops in the form the processor runs best.
void walkProbes(const STablesView& index, const CPictureIndex::SProbe* probes, std::size_t n,
                const CPictureIndex::SViewQuery* views,
                std::vector<std::pair<std::uint32_t, std::uint32_t>>& hits,
                std::vector<SCandidate>& candidates) {
#ifdef PICTURE_POPCOUNT_TWO_FORMS
    if (hasPopcount()) {
        walkProbesPopcount(index, probes, n, views, hits, candidates);
        return;
    }
#endif
    walkProbesIn(index, probes, n, views, hits, candidates);
}

void scanHashes(const std::uint64_t* high, const std::uint64_t* low, std::size_t count,
                const SPictureHash& query, const SPictureHash& strong, int maxDistance,
                std::vector<std::uint32_t>& out) {
#ifdef PICTURE_POPCOUNT_TWO_FORMS
    if (hasPopcount()) {
        scanHashesPopcount(high, low, count, query, strong, maxDistance, out);
        return;
    }
#endif
    scanHashesIn(high, low, count, query, strong, maxDistance, out);
}

}  // namespace

CPictureIndex::CPictureIndex(const std::vector<SPictureHash>& hashes) {
    const std::size_t n = hashes.size();
    // About four fingerprints per key: more keys would cost more memory than
    // the comparisons they save, fewer more comparisons than they cost.
    m_nKeyBits = std::clamp(static_cast<int>(std::bit_width(n)) - 2, 4, 18);
    const std::size_t keys = std::size_t{1} << m_nKeyBits;
    // Seven tables: with runs of 18 bits they cover the fingerprint, and each
    // costs 4 bytes a fingerprint; shorter runs leave bits out, which only
    // makes the comparisons after the look-up decide more.
    m_aTables.resize(static_cast<std::size_t>(std::min(7, SPictureHash::kBits / m_nKeyBits)));
    auto startsOf = [&](STable& table, auto keyOfNumber) {
        table.starts.assign(keys + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            ++table.starts[keyOfNumber(i) + 1];
        }
        for (std::size_t k = 0; k < keys; ++k) {
            table.starts[k + 1] += table.starts[k];
        }
    };
    // The fingerprints are kept in the order of the first table's keys: a run
    // of that table is a run of the fingerprints themselves, compared without
    // a jump each (m_aNumber tells the number each was given).
    STable& first = m_aTables[0];
    startsOf(first, [&](std::size_t i) { return keyOf(hashes[i].high, hashes[i].low, 0); });
    m_aHigh.resize(n);
    m_aLow.resize(n);
    m_aNumber.resize(n);
    {
        std::vector<std::uint32_t> next(first.starts.begin(), first.starts.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t at = next[keyOf(hashes[i].high, hashes[i].low, 0)]++;
            m_aHigh[at] = hashes[i].high;
            m_aLow[at] = hashes[i].low;
            m_aNumber[at] = static_cast<std::uint32_t>(i);
        }
    }
    for (int t = 1; t < static_cast<int>(m_aTables.size()); ++t) {
        STable& table = m_aTables[static_cast<std::size_t>(t)];
        startsOf(table, [&](std::size_t i) { return keyOf(m_aHigh[i], m_aLow[i], t); });
        // The half with fewer of the key's bits.
        const int keyBitsHigh = std::clamp(64 - m_nKeyBits * t, 0, m_nKeyBits);
        table.holdsHigh = 2 * keyBitsHigh < m_nKeyBits;
        table.entries.resize(n);
        std::vector<std::uint32_t> next(table.starts.begin(), table.starts.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            table.entries[next[keyOf(m_aHigh[i], m_aLow[i], t)]++] = SEntry::Of(
                static_cast<std::uint32_t>(i), table.holdsHigh ? m_aHigh[i] : m_aLow[i]);
        }
    }
}

std::uint32_t CPictureIndex::keyOf(std::uint64_t high, std::uint64_t low, int table) const {
    const int from = m_nKeyBits * table;  // first bit, counted from the top of `high`
    const int to = from + m_nKeyBits;     // one past the last
    const std::uint64_t mask = (std::uint64_t{1} << m_nKeyBits) - 1;
    if (to <= 64) {
        return static_cast<std::uint32_t>((high >> (64 - to)) & mask);
    }
    if (from >= 64) {
        return static_cast<std::uint32_t>((low >> (128 - to)) & mask);
    }
    return static_cast<std::uint32_t>(((high << (to - 64)) | (low >> (128 - to))) & mask);
}

// The search radius in each table for a query of `maxDistance` strong bits
// with the strong bits `strong` (-1 where a table need not be looked at), and
// the keys that probes in all. Two fingerprints at most r strong bits apart
// are, in some table t, at most r_t strong bits of its run apart whenever
// the r_t + 1 add up to r + 1 or more: were each run r_t + 1 or more apart,
// the whole would be more than r. Any such radii find every fingerprint; the
// cheapest are chosen for the query: a run with w weak bits costs 2^w times
// as many probes, so a run with many is better left out, and its share of
// the radius given to runs with none; the first table, whose runs cost
// less, takes more. The cost returned is in 2^-w of a jump to memory.
std::uint64_t CPictureIndex::planRadii(const SPictureHash& strong, int maxDistance,
                                       int* radius) const {
    constexpr std::uint64_t kNever = ~std::uint64_t{0};
    const int tables = static_cast<int>(m_aTables.size());
    const int need = maxDistance + 1;  // at most 129
    // What a probe costs, in 2^-w of a jump to memory: a jump to its key's
    // run, one to the run's entries, and a little for each fingerprint filed
    // under it (about n / 2^w), compared in a row: a quarter of a jump for
    // the first table's 8 bytes, a third for a further table's 12.
    const std::uint64_t keys = std::uint64_t{1} << m_nKeyBits;
    const auto probeCost = [&](int t, int strongBits, int r, int weak) {
        const std::uint64_t each = t == 0 ? 2 * keys + size() / 4 : 2 * keys + size() / 3;
        return (ballSize(strongBits, r) << weak) * each;
    };
    // cost[t][j]: the fewest probes in tables 0..t-1 whose r + 1 add up to j
    // (to `need` for need or more).
    std::array<std::array<std::uint64_t, SPictureHash::kBits + 2>, kMaxTables + 1> cost;
    std::array<int, kMaxTables> strongBits{};
    for (auto& row : cost) {
        row.fill(kNever);
    }
    cost[0][0] = 0;
    for (int t = 0; t < tables; ++t) {
        strongBits[static_cast<std::size_t>(t)] = std::popcount(keyOf(strong.high, strong.low, t));
        const int s = strongBits[static_cast<std::size_t>(t)];
        const int weak = m_nKeyBits - s;
        const auto& from = cost[static_cast<std::size_t>(t)];
        auto& to = cost[static_cast<std::size_t>(t) + 1];
        for (int j = 0; j <= need; ++j) {
            const std::uint64_t base = from[static_cast<std::size_t>(j)];
            if (base == kNever) {
                continue;
            }
            to[static_cast<std::size_t>(j)] = std::min(to[static_cast<std::size_t>(j)], base);
            for (int r = 0; r <= s; ++r) {
                const int k = std::min(need, j + r + 1);
                const std::uint64_t c = base + probeCost(t, s, r, weak);
                to[static_cast<std::size_t>(k)] = std::min(to[static_cast<std::size_t>(k)], c);
                if (k == need) {
                    break;
                }
            }
        }
    }
    const std::uint64_t best = cost[static_cast<std::size_t>(tables)][static_cast<std::size_t>(need)];
    if (best == kNever) {
        return kNever;
    }
    // Back from the end: the radius of each table on the cheapest way.
    int j = need;
    for (int t = tables - 1; t >= 0; --t) {
        const std::uint64_t here = cost[static_cast<std::size_t>(t) + 1][static_cast<std::size_t>(j)];
        const auto& from = cost[static_cast<std::size_t>(t)];
        const int s = strongBits[static_cast<std::size_t>(t)];
        const int weak = m_nKeyBits - s;
        int chosen = -2;
        int before = j;
        if (from[static_cast<std::size_t>(j)] == here) {
            chosen = -1;
        }
        for (int r = 0; chosen == -2 && r <= s; ++r) {
            const std::uint64_t c = probeCost(t, s, r, weak);
            // Every sum before this table that radius r brings to j.
            const int first = j < need ? j - r - 1 : std::max(0, need - r - 1);
            const int last = j < need ? j - r - 1 : need - 1;
            for (int jp = std::max(0, first); jp <= last; ++jp) {
                if (from[static_cast<std::size_t>(jp)] != kNever &&
                    from[static_cast<std::size_t>(jp)] + c == here) {
                    chosen = r;
                    before = jp;
                    break;
                }
            }
        }
        radius[t] = chosen;
        j = before;
    }
    return best;
}

void CPictureIndex::Find(const SPictureHash& query, int maxDistance,
                         std::vector<std::uint32_t>& out) const {
    Find(query, {~std::uint64_t{0}, ~std::uint64_t{0}}, maxDistance, out);
}

// The keys of one table to probe for one view: every key that differs from
// the view's in at most `radius` of its strong bits, each with every value of
// its weak bits.
struct CPictureIndex::SProbes {
    std::uint32_t tableBase;  // the table's number, above the key's bits
    std::uint32_t weakKey;
    std::array<std::uint32_t, 32> place;  // the strong bits, one a place
    int places;
    std::uint32_t view;
    std::vector<SProbe>* probes;
    std::uint32_t* bucketCounts;  // per bucket of 2^fine keys
    int fine;

    // `key`, and each key with one more of the places from `from` on turned
    // over, `left` more at most.
    void Flip(std::uint32_t key, int from, int left) {
        std::uint32_t weak = weakKey;
        for (;;) {
            const std::uint32_t code = tableBase | (key ^ weak);
            probes->push_back({code << kViewBits | view});
            ++bucketCounts[code >> fine];
            if (weak == 0) {
                break;
            }
            weak = (weak - 1) & weakKey;
        }
        if (left == 0) {
            return;
        }
        for (int p = from; p < places; ++p) {
            Flip(key ^ place[static_cast<std::size_t>(p)], p + 1, left - 1);
        }
    }
};

void CPictureIndex::Find(const SPictureHash& query, const SPictureHash& strong, int maxDistance,
                         std::vector<std::uint32_t>& out) const {
    out.clear();
    if (maxDistance < 0) {
        return;
    }
    const SViewQuery view{query, strong, maxDistance};
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> hits;
    findViews(&view, 1, hits);
    for (const auto& hit : hits) {
        out.push_back(m_aNumber[hit.second]);
    }
    // A fingerprint near in several runs was found once for each.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Every (view, position in m_aHigh) of a fingerprint near one of `views`,
// some more than once, in no order, into `hits`.
//
// The probes of all the views are sorted into buckets by table and by the
// top of their key, and a bucket at a time is looked up: its keys' starts
// and fingerprints (a few tens of kilobytes) are fetched from memory once
// and then compared from the caches with every probe of the bucket. Probed
// one view at a time, each key and each run of fingerprints was a jump to
// memory of its own; with many views at once (FindMany) the tables are read
// nearly in a row.
void CPictureIndex::findViews(const SViewQuery* views, std::size_t count,
                              std::vector<std::pair<std::uint32_t, std::uint32_t>>& hits) const {
    hits.clear();
    if (m_aHigh.empty()) {
        return;
    }
    for (std::size_t first = 0; first < count; first += kViewsAtOnce) {
        findViewsPass(views + first, std::min(kViewsAtOnce, count - first),
                      static_cast<std::uint32_t>(first), hits);
    }
}

// findViews for at most 2^kViewBits views, the first of them numbered
// `firstView`; the hits are added to `hits`.
void CPictureIndex::findViewsPass(const SViewQuery* views, std::size_t count,
                                  std::uint32_t firstView,
                                  std::vector<std::pair<std::uint32_t, std::uint32_t>>& hits) const {
    const int tables = static_cast<int>(m_aTables.size());
    const std::uint32_t keyMask = (std::uint32_t{1} << m_nKeyBits) - 1;
    // The probes, by table, and how many fall in each bucket of 2^10 keys of
    // a table: a bucket's starts and fingerprints stay in the caches while
    // its probes are compared.
    thread_local std::array<std::vector<SProbe>, kMaxTables> probes;
    thread_local std::vector<SProbe> sorted;
    thread_local std::vector<std::uint32_t> bucketStarts;
    thread_local std::vector<std::uint32_t> scanned;
    const int fine = std::min(m_nKeyBits, 10);
    const std::size_t buckets = static_cast<std::size_t>(tables) << (m_nKeyBits - fine);
    bucketStarts.assign(buckets + 1, 0);
    for (auto& table : probes) {
        table.clear();
    }
    for (std::size_t v = 0; v < count; ++v) {
        const SViewQuery& view = views[v];
        const int maxDistance = std::min(view.maxDistance, SPictureHash::kBits);
        if (maxDistance < 0) {
            continue;
        }
        // Looking up the tables costs a visit per key probed and a comparison
        // per fingerprint filed under them; comparing every fingerprint costs
        // one comparison each.
        std::array<int, kMaxTables> radii{};
        const std::uint64_t cost = planRadii(view.strong, maxDistance, radii.data());
        if (cost == ~std::uint64_t{0} || (cost >> m_nKeyBits) >= size() || size() < kWindow) {
            scanned.clear();
            scanAll(view.bits, view.strong, maxDistance, scanned);
            for (const std::uint32_t at : scanned) {
                hits.emplace_back(firstView + static_cast<std::uint32_t>(v), at);
            }
            continue;
        }
        for (int t = 0; t < tables; ++t) {
            const int radius = radii[static_cast<std::size_t>(t)];
            if (radius < 0) {
                continue;
            }
            const std::uint32_t strongKey = keyOf(view.strong.high, view.strong.low, t);
            SProbes each{static_cast<std::uint32_t>(t) << m_nKeyBits,
                         ~strongKey & keyMask,
                         {},
                         0,
                         static_cast<std::uint32_t>(v),
                         &probes[static_cast<std::size_t>(t)],
                         bucketStarts.data() + 1,
                         fine};
            for (int b = 0; b < m_nKeyBits; ++b) {
                if ((strongKey >> b & 1) != 0) {
                    each.place[static_cast<std::size_t>(each.places++)] = std::uint32_t{1} << b;
                }
            }
            each.Flip(keyOf(view.bits.high, view.bits.low, t), 0, radius);
        }
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        bucketStarts[b + 1] += bucketStarts[b];
    }
    if (bucketStarts[buckets] == 0) {
        return;
    }
    // Into buckets, a table at a time (a few hundred places written at once).
    sorted.resize(bucketStarts[buckets]);
    for (const auto& table : probes) {
        for (const SProbe& probe : table) {
            sorted[bucketStarts[probe.Code() >> fine]++] = probe;
        }
    }

    std::array<const std::uint32_t*, kMaxTables> starts{};
    std::array<const SEntry*, kMaxTables> entries{};
    std::array<bool, kMaxTables> holdsHigh{};
    for (int t = 0; t < tables; ++t) {
        holdsHigh[static_cast<std::size_t>(t)] = m_aTables[static_cast<std::size_t>(t)].holdsHigh;
        starts[static_cast<std::size_t>(t)] = m_aTables[static_cast<std::size_t>(t)].starts.data();
        entries[static_cast<std::size_t>(t)] = m_aTables[static_cast<std::size_t>(t)].entries.data();
    }
    // The scattering left each bucket's start at the next one's.
    const STablesView index{m_aHigh.data(),
                            m_aLow.data(),
                            starts.data(),
                            entries.data(),
                            holdsHigh.data(),
                            static_cast<std::uint32_t>(size()), m_nKeyBits, fine, firstView,
                            bucketStarts.data()};
    thread_local std::vector<SCandidate> candidates;
    walkProbes(index, sorted.data(), sorted.size(), views, hits, candidates);
}

std::vector<std::uint32_t> CPictureIndex::Find(const SPictureHash& query, int maxDistance) const {
    std::vector<std::uint32_t> out;
    Find(query, maxDistance, out);
    return out;
}

void CPictureIndex::Find(const SPictureLookup& lookup,
                         std::vector<std::pair<std::uint32_t, int>>& out) const {
    FindMany(&lookup, 1, &out);
}

void CPictureIndex::FindMany(const SPictureLookup* lookups, std::size_t count,
                             std::vector<std::pair<std::uint32_t, int>>* outs) const {
    thread_local std::vector<SViewQuery> views;
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> hits;
    views.clear();
    for (std::size_t l = 0; l < count; ++l) {
        outs[l].clear();
        for (const SPictureView& view : lookups[l].views) {
            views.push_back({view.bits, view.strong, view.threshold});
        }
    }
    findViews(views.data(), views.size(), hits);
    constexpr auto kViews = static_cast<std::uint32_t>(SPictureLookup::kViews);
    for (const auto& [view, at] : hits) {
        if (CPictureLookup::HasStructure({m_aHigh[at], m_aLow[at]})) {
            outs[view / kViews].emplace_back(m_aNumber[at], static_cast<int>(view % kViews));
        }
    }
    // By number, the first orientation first; one entry a number.
    for (std::size_t l = 0; l < count; ++l) {
        auto& out = outs[l];
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  out.end());
    }
}

void CPictureIndex::scanAll(const SPictureHash& query, const SPictureHash& strong, int maxDistance,
                            std::vector<std::uint32_t>& out) const {
    scanHashes(m_aHigh.data(), m_aLow.data(), size(), query, strong, maxDistance, out);
}

std::size_t CPictureIndex::MemoryBytes() const {
    std::size_t bytes = (m_aHigh.capacity() + m_aLow.capacity()) * sizeof(std::uint64_t) +
                        m_aNumber.capacity() * sizeof(std::uint32_t);
    for (const STable& table : m_aTables) {
        bytes += table.starts.capacity() * sizeof(std::uint32_t) +
                 table.entries.capacity() * sizeof(SEntry);
    }
    return bytes;
}
