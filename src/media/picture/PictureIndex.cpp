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

// A run of fingerprints to compare: positions begin..end - 1 of `numbers`, or
// of the fingerprints themselves where `numbers` is null.
struct SRun {
    const std::uint32_t* numbers;
    std::uint32_t begin;
    std::uint32_t end;
};

// The positions of the runs' fingerprints that are near `query`, into `out`.
// Each fingerprint is a jump into the arrays, fetched some way ahead of its
// comparison: a ring of the positions fetched and not yet compared.
[[gnu::always_inline]] inline void verifyRunsIn(const SRun* runs, std::size_t count,
                                                const std::uint64_t* high, const std::uint64_t* low,
                                                const SPictureHash& query,
                                                const SPictureHash& strong, int maxDistance,
                                                std::vector<std::uint32_t>& out) {
    constexpr std::size_t kRunsAhead = 64;
    constexpr std::size_t kRing = 128;  // a power of two
    std::array<std::uint32_t, kRing> ring{};
    std::size_t fetched = 0;  // positions put in the ring, ever
    std::size_t compared = 0;
    const auto compareOldest = [&] {
        const std::uint32_t i = ring[compared++ % kRing];
        if (nearHash(high, low, i, query, strong, maxDistance)) {
            out.push_back(i);
        }
    };
    for (std::size_t r = 0; r < count; ++r) {
        if (r + kRunsAhead < count) {
            const SRun& ahead = runs[r + kRunsAhead];
            __builtin_prefetch(ahead.numbers != nullptr ? static_cast<const void*>(ahead.numbers + ahead.begin)
                                                        : static_cast<const void*>(high + ahead.begin));
        }
        const SRun& run = runs[r];
        for (std::uint32_t k = run.begin; k != run.end; ++k) {
            if (fetched - compared == kRing) {
                compareOldest();
            }
            const std::uint32_t i = run.numbers != nullptr ? run.numbers[k] : k;
            __builtin_prefetch(high + i);
            ring[fetched++ % kRing] = i;
        }
    }
    while (compared != fetched) {
        compareOldest();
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
__attribute__((target("popcnt"))) void verifyRunsPopcount(
    const SRun* runs, std::size_t count, const std::uint64_t* high, const std::uint64_t* low,
    const SPictureHash& query, const SPictureHash& strong, int maxDistance,
    std::vector<std::uint32_t>& out) {
    verifyRunsIn(runs, count, high, low, query, strong, maxDistance, out);
}

__attribute__((target("popcnt"))) void scanHashesPopcount(
    const std::uint64_t* high, const std::uint64_t* low, std::size_t count,
    const SPictureHash& query, const SPictureHash& strong, int maxDistance,
    std::vector<std::uint32_t>& out) {
    scanHashesIn(high, low, count, query, strong, maxDistance, out);
}
#endif

// The loops in the form the processor runs best.
void verifyRuns(const SRun* runs, std::size_t count, const std::uint64_t* high,
                const std::uint64_t* low, const SPictureHash& query, const SPictureHash& strong,
                int maxDistance, std::vector<std::uint32_t>& out) {
#ifdef PICTURE_POPCOUNT_TWO_FORMS
    if (hasPopcount()) {
        verifyRunsPopcount(runs, count, high, low, query, strong, maxDistance, out);
        return;
    }
#endif
    verifyRunsIn(runs, count, high, low, query, strong, maxDistance, out);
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
        table.numbers.resize(n);
        std::vector<std::uint32_t> next(table.starts.begin(), table.starts.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            table.numbers[next[keyOf(m_aHigh[i], m_aLow[i], t)]++] = static_cast<std::uint32_t>(i);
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
    // run, one to the run's numbers, and one to each fingerprint filed under
    // it (about n / 2^w); the first table's runs are the fingerprints
    // themselves, compared in a row.
    const std::uint64_t keys = std::uint64_t{1} << m_nKeyBits;
    const auto probeCost = [&](int t, int strongBits, int r, int weak) {
        const std::uint64_t each = t == 0 ? 2 * keys + size() / 4 : 2 * keys + size();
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

// The keys of one table to probe: every key that differs from the query's in
// at most `radius` of its strong bits, each with every value of its weak bits.
struct CPictureIndex::SProbes {
    const STable* table;
    std::uint32_t weakKey;
    std::array<std::uint32_t, 32> place;  // the strong bits, one a place
    int places;
    std::vector<std::pair<const STable*, std::uint32_t>>* keys;

    // `key`, and each key with one more of the places from `from` on turned
    // over, `left` more at most.
    void Flip(std::uint32_t key, int from, int left) {
        std::uint32_t weak = weakKey;
        for (;;) {
            keys->emplace_back(table, key ^ weak);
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
    findPositions(query, strong, maxDistance, out);
    for (std::uint32_t& n : out) {
        n = m_aNumber[n];
    }
    // A fingerprint near in several runs was found once for each.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The positions (in m_aHigh) of the fingerprints near `query`, some more than
// once, in no order.
void CPictureIndex::findPositions(const SPictureHash& query, const SPictureHash& strong,
                                  int maxDistance, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (maxDistance < 0 || m_aHigh.empty()) {
        return;
    }
    maxDistance = std::min(maxDistance, SPictureHash::kBits);

    // Looking up the tables costs a visit per key probed and a comparison per
    // fingerprint filed under them; comparing every fingerprint costs one
    // comparison each. A run with weak bits is probed with every value of
    // them.
    std::array<int, kMaxTables> radii{};
    const int tables = static_cast<int>(m_aTables.size());
    const std::uint32_t keyMask = (std::uint32_t{1} << m_nKeyBits) - 1;
    const std::uint64_t cost = planRadii(strong, maxDistance, radii.data());
    if (cost == ~std::uint64_t{0} || (cost >> m_nKeyBits) >= size()) {
        scanAll(query, strong, maxDistance, out);
        return;
    }

    // Three passes over the probes, each fetching ahead what the next needs:
    // the tables are far larger than the caches and each visit to them is a
    // jump; waiting for one jump at a time would cost most of the time.
    thread_local std::vector<std::pair<const STable*, std::uint32_t>> keys;
    thread_local std::vector<SRun> runs;
    keys.clear();
    runs.clear();
    for (int t = 0; t < tables; ++t) {
        const int radius = radii[static_cast<std::size_t>(t)];
        if (radius < 0) {
            continue;
        }
        const std::uint32_t strongKey = keyOf(strong.high, strong.low, t);
        SProbes probes{&m_aTables[static_cast<std::size_t>(t)], ~strongKey & keyMask, {}, 0, &keys};
        for (int b = 0; b < m_nKeyBits; ++b) {
            if ((strongKey >> b & 1) != 0) {
                probes.place[static_cast<std::size_t>(probes.places++)] = std::uint32_t{1} << b;
            }
        }
        probes.Flip(keyOf(query.high, query.low, t), 0, radius);
    }
    constexpr std::size_t kAhead = 64;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i + kAhead < keys.size()) {
            __builtin_prefetch(&keys[i + kAhead].first->starts[keys[i + kAhead].second]);
        }
        const auto& [table, key] = keys[i];
        if (table->starts[key] != table->starts[key + 1]) {
            runs.push_back({table == m_aTables.data() ? nullptr : table->numbers.data(),
                            table->starts[key], table->starts[key + 1]});
        }
    }
    verifyRuns(runs.data(), runs.size(), m_aHigh.data(), m_aLow.data(), query, strong,
               maxDistance, out);
}

std::vector<std::uint32_t> CPictureIndex::Find(const SPictureHash& query, int maxDistance) const {
    std::vector<std::uint32_t> out;
    Find(query, maxDistance, out);
    return out;
}

void CPictureIndex::Find(const SPictureLookup& lookup,
                         std::vector<std::pair<std::uint32_t, int>>& out) const {
    out.clear();
    thread_local std::vector<std::uint32_t> near;
    for (int o = 0; o < SPictureLookup::kViews; ++o) {
        const SPictureView& view = lookup.views[static_cast<std::size_t>(o)];
        if (view.threshold < 0) {
            continue;
        }
        findPositions(view.bits, view.strong, view.threshold, near);
        for (const std::uint32_t at : near) {
            if (CPictureLookup::HasStructure({m_aHigh[at], m_aLow[at]})) {
                out.emplace_back(m_aNumber[at], o);
            }
        }
    }
    // By number, the first orientation first; one entry a number.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              out.end());
}

void CPictureIndex::scanAll(const SPictureHash& query, const SPictureHash& strong, int maxDistance,
                            std::vector<std::uint32_t>& out) const {
    scanHashes(m_aHigh.data(), m_aLow.data(), size(), query, strong, maxDistance, out);
}

std::size_t CPictureIndex::MemoryBytes() const {
    std::size_t bytes = (m_aHigh.capacity() + m_aLow.capacity()) * sizeof(std::uint64_t) +
                        m_aNumber.capacity() * sizeof(std::uint32_t);
    for (const STable& table : m_aTables) {
        bytes += (table.starts.capacity() + table.numbers.capacity()) * sizeof(std::uint32_t);
    }
    return bytes;
}
