#include "picture/PictureIndex.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

// The number of keys of `bits` bits at most `radius` bits from a given one.
std::uint64_t ballSize(int bits, int radius) {
    std::uint64_t total = 0;
    std::uint64_t choose = 1;  // C(bits, j)
    for (int j = 0; j <= std::min(radius, bits); ++j) {
        total += choose;
        choose = choose * static_cast<std::uint64_t>(bits - j) / static_cast<std::uint64_t>(j + 1);
    }
    return total;
}

}  // namespace

CPictureIndex::CPictureIndex(const std::vector<SPictureHash>& hashes) {
    const std::size_t n = hashes.size();
    m_aHigh.resize(n);
    m_aLow.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        m_aHigh[i] = hashes[i].high;
        m_aLow[i] = hashes[i].low;
    }
    // About four fingerprints per key: more keys would cost more memory than
    // the comparisons they save, fewer more comparisons than they cost.
    m_nKeyBits = std::clamp(static_cast<int>(std::bit_width(n)) - 2, 4, 18);
    const std::size_t keys = std::size_t{1} << m_nKeyBits;
    // Seven tables: with runs of 18 bits they cover the fingerprint, and each
    // costs 4 bytes a fingerprint; shorter runs leave bits out, which only
    // makes the comparisons after the look-up decide more.
    m_aTables.resize(static_cast<std::size_t>(std::min(7, SPictureHash::kBits / m_nKeyBits)));
    for (int t = 0; t < static_cast<int>(m_aTables.size()); ++t) {
        STable& table = m_aTables[static_cast<std::size_t>(t)];
        table.starts.assign(keys + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            ++table.starts[keyOf(m_aHigh[i], m_aLow[i], t) + 1];
        }
        for (std::size_t k = 0; k < keys; ++k) {
            table.starts[k + 1] += table.starts[k];
        }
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

// The search radius in `table` for a query of `maxDistance` bits; negative
// when the table need not be looked at.
int CPictureIndex::radiusOf(int table, int maxDistance) const {
    const int tables = static_cast<int>(m_aTables.size());
    const int s = maxDistance / tables;
    const int a = maxDistance % tables;
    return table <= a ? s : s - 1;
}

void CPictureIndex::Find(const SPictureHash& query, int maxDistance,
                         std::vector<std::uint32_t>& out) const {
    Find(query, {~std::uint64_t{0}, ~std::uint64_t{0}}, maxDistance, out);
}

void CPictureIndex::Find(const SPictureHash& query, const SPictureHash& strong, int maxDistance,
                         std::vector<std::uint32_t>& out) const {
    out.clear();
    if (maxDistance < 0 || m_aHigh.empty()) {
        return;
    }
    maxDistance = std::min(maxDistance, SPictureHash::kBits);

    // Looking up the tables costs a visit per key probed and a comparison per
    // fingerprint filed under them; comparing every fingerprint costs one
    // comparison each. A run with weak bits is probed with every value of
    // them.
    std::uint64_t probes = 0;
    const int tables = static_cast<int>(m_aTables.size());
    const std::uint32_t keyMask = (std::uint32_t{1} << m_nKeyBits) - 1;
    for (int t = 0; t < tables; ++t) {
        const int radius = radiusOf(t, maxDistance);
        if (radius >= 0) {
            const std::uint32_t strongKey = keyOf(strong.high, strong.low, t);
            const int weak = m_nKeyBits - std::popcount(strongKey);
            probes += ballSize(m_nKeyBits - weak, radius) << weak;
        }
    }
    const std::uint64_t expected = probes * size() >> m_nKeyBits;
    if (probes + expected >= size()) {
        scanAll(query, strong, maxDistance, out);
        return;
    }

    // Three passes over the probes, each fetching ahead what the next needs:
    // the tables are far larger than the caches and each visit to them is a
    // jump; waiting for one jump at a time would cost most of the time.
    thread_local std::vector<std::pair<const STable*, std::uint32_t>> keys;
    thread_local std::vector<std::pair<const std::uint32_t*, const std::uint32_t*>> runs;
    thread_local std::vector<std::uint32_t> candidates;
    keys.clear();
    runs.clear();
    candidates.clear();
    for (int t = 0; t < tables; ++t) {
        const int radius = radiusOf(t, maxDistance);
        const STable* table = &m_aTables[static_cast<std::size_t>(t)];
        const std::uint32_t key = keyOf(query.high, query.low, t);
        const std::uint32_t strongKey = keyOf(strong.high, strong.low, t);
        const std::uint32_t weakKey = ~strongKey & keyMask;
        // The strong bits' places, for spreading a mask of as many bits.
        int place[32];
        int places = 0;
        for (int b = 0; b < m_nKeyBits; ++b) {
            if ((strongKey >> b & 1) != 0) {
                place[places++] = b;
            }
        }
        const std::uint32_t placesMask =
            places >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << places) - 1;
        for (int flips = 0; flips <= std::min(radius, places); ++flips) {
            // Every mask of `flips` bits set among the strong places, in
            // increasing order (Gosper's hack), ...
            std::uint32_t mask = (std::uint32_t{1} << flips) - 1;
            while (mask <= placesMask) {
                std::uint32_t spread = mask;  // every bit strong: the places are the bits
                if (weakKey != 0) {
                    spread = 0;
                    for (int b = 0; b < places; ++b) {
                        spread |= (mask >> b & 1) << place[b];
                    }
                }
                // ... with every value of the weak bits.
                std::uint32_t weak = weakKey;
                for (;;) {
                    keys.emplace_back(table, (key ^ spread ^ weak) & keyMask);
                    if (weak == 0) {
                        break;
                    }
                    weak = (weak - 1) & weakKey;
                }
                if (mask == 0) {
                    break;
                }
                const std::uint32_t lowest = mask & (~mask + 1);
                const std::uint32_t ripple = mask + lowest;
                mask = (((ripple ^ mask) >> 2) / lowest) | ripple;
            }
        }
    }
    constexpr std::size_t kAhead = 32;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i + kAhead < keys.size()) {
            __builtin_prefetch(&keys[i + kAhead].first->starts[keys[i + kAhead].second]);
        }
        const auto& [table, key] = keys[i];
        const std::uint32_t* numbers = table->numbers.data();
        if (table->starts[key] != table->starts[key + 1]) {
            runs.emplace_back(numbers + table->starts[key], numbers + table->starts[key + 1]);
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i + kAhead < runs.size()) {
            __builtin_prefetch(runs[i + kAhead].first);
        }
        candidates.insert(candidates.end(), runs[i].first, runs[i].second);
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i + kAhead < candidates.size()) {
            __builtin_prefetch(&m_aHigh[candidates[i + kAhead]]);
        }
        if (near(candidates[i], query, strong, maxDistance)) {
            out.push_back(candidates[i]);
        }
    }
    // A fingerprint near in several runs was found once for each.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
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
    for (int o = 0; o < SPictureLookup::kOrientations; ++o) {
        const SPictureView& view = lookup.views[static_cast<std::size_t>(o)];
        if (view.threshold < 0) {
            continue;
        }
        Find(view.bits, view.strong, view.threshold, near);
        for (const std::uint32_t n : near) {
            if (CPictureLookup::HasStructure(Hash(n))) {
                out.emplace_back(n, o);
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
    for (std::size_t i = 0; i < size(); ++i) {
        if (near(i, query, strong, maxDistance)) {
            out.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

std::size_t CPictureIndex::MemoryBytes() const {
    std::size_t bytes = (m_aHigh.capacity() + m_aLow.capacity()) * sizeof(std::uint64_t);
    for (const STable& table : m_aTables) {
        bytes += (table.starts.capacity() + table.numbers.capacity()) * sizeof(std::uint32_t);
    }
    return bytes;
}
