#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <utility>
#include <vector>

#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"

// Picture fingerprints, searched by Hamming distance without comparing the
// query with each of them: multi-index hashing (Norouzi, Punjani and Fleet,
// 2012). Seven runs of w adjacent bits of the 128 (w about log2 N - 2, from 4
// to 18: 18 for a million fingerprints) key m = 7 tables. Two fingerprints at most r bits
// apart have, with r = m s + a (0 <= a < m), one of the runs 0..a at most s
// bits apart, or one of the others at most s - 1 bits apart: were all of them
// further, the whole would differ in more than r bits. So a query looks up,
// in each table, the keys that near its own run, and compares only the
// fingerprints filed under them. Any radii whose r_t + 1 add up to r + 1 will
// do; each query takes the cheapest for its own weak bits (planRadii).
//
// Many queries at once (FindMany) have their probes sorted into buckets of
// 2^10 keys of one table, and a bucket's key starts and fingerprints are read
// in a row and compared from the caches with every probe that falls in it.
//
// For N fingerprints the index holds them (16 bytes each, in the order of the
// first table's keys, with the number each was given: 4 bytes), 6 further
// tables of 12-byte entries (the number and the half of the fingerprint
// without the table's key bits: 72 bytes) and, per table, where each of the
// 2^w keys' run begins (4 bytes a key: at most 14 bytes a fingerprint, but for
// tiny N): 99 bytes a fingerprint for a million. Built once, read-only
// afterwards: any number of threads may query it at once.
class CPictureIndex {
public:
    CPictureIndex() = default;
    // Indexes a copy of `hashes`; fingerprint i is found as number i. At most
    // 2^32 - 1.
    explicit CPictureIndex(const std::vector<SPictureHash>& hashes);

    // The numbers of every fingerprint at most `maxDistance` bits from
    // `query`, in ascending order, into `out` (emptied first). Any distance
    // from 0 to 128 is answered exactly; where the tables would visit about
    // as many fingerprints as there are, every fingerprint is compared.
    void Find(const SPictureHash& query, int maxDistance, std::vector<std::uint32_t>& out) const;
    [[nodiscard]] std::vector<std::uint32_t> Find(
        const SPictureHash& query, int maxDistance = CPictureFingerprint::kThreshold) const;
    // The same, counting only the bits set in `strong`: the weak bits of the
    // query may be anything.
    void Find(const SPictureHash& query, const SPictureHash& strong, int maxDistance,
              std::vector<std::uint32_t>& out) const;
    // Every fingerprint that `lookup` matches (CPictureLookup::Match), in
    // ascending order, each with the first view that matches it.
    void Find(const SPictureLookup& lookup,
              std::vector<std::pair<std::uint32_t, int>>& out) const;
    // The same for `count` lookups at once, lookup l's into outs[l]: about
    // twice as fast a lookup as one at a time (the tables are read nearly in
    // a row), most with kLookupsAtOnce lookups.
    void FindMany(const SPictureLookup* lookups, std::size_t count,
                  std::vector<std::pair<std::uint32_t, int>>* outs) const;

    [[nodiscard]] std::size_t size() const { return m_aHigh.size(); }
    // The bytes the index holds.
    [[nodiscard]] std::size_t MemoryBytes() const;

    // A further table's entry: the position of a fingerprint (in m_aHigh)
    // and the half of it with fewer of the table's key bits, which settles
    // nearly every comparison without a jump to the fingerprint. 12 bytes,
    // packed.
    struct SEntry {
        std::uint32_t position;
        std::array<unsigned char, 8> half;  // in the processor's byte order
        [[nodiscard]] std::uint64_t Half() const {
            std::uint64_t value;
            std::memcpy(&value, half.data(), sizeof value);
            return value;
        }
        static SEntry Of(std::uint32_t position, std::uint64_t value) {
            SEntry entry{position, {}};
            std::memcpy(entry.half.data(), &value, sizeof value);
            return entry;
        }
    };
    static_assert(sizeof(SEntry) == 12);

    // A key to look up in a table for one view of a query: the table's
    // number (3 bits) above the key's w bits (at most 18), above the view's
    // number among at most 2^kViewBits looked up together.
    static constexpr int kViewBits = 11;
    static constexpr std::size_t kViewsAtOnce = std::size_t{1} << kViewBits;
    // As many lookups of all their views as the index sorts together: the
    // most a FindMany gains from (120).
    static constexpr std::size_t kLookupsAtOnce = kViewsAtOnce / SPictureLookup::kViews;
    struct SProbe {
        std::uint32_t packed;
        [[nodiscard]] std::uint32_t Code() const { return packed >> kViewBits; }
        [[nodiscard]] std::uint32_t View() const {
            return packed & ((std::uint32_t{1} << kViewBits) - 1);
        }
    };
    struct SViewQuery {
        SPictureHash bits;
        SPictureHash strong;
        int maxDistance;
    };

private:
    struct STable {
        std::vector<std::uint32_t> starts;  // 2^w + 1: where each key's run begins
        std::vector<SEntry> entries;        // ordered by key (empty for the first table)
        bool holdsHigh = false;             // the entries hold the first half, not the second
    };

    // Run `table` of `hash`: bits w * table .. w * table + w - 1, from the top.
    [[nodiscard]] std::uint32_t keyOf(std::uint64_t high, std::uint64_t low, int table) const;
    static constexpr int kMaxTables = 8;
    struct SProbes;
    void findViews(const SViewQuery* views, std::size_t count,
                   std::vector<std::pair<std::uint32_t, std::uint32_t>>& hits) const;
    void findViewsPass(const SViewQuery* views, std::size_t count, std::uint32_t firstView,
                       std::vector<std::pair<std::uint32_t, std::uint32_t>>& hits) const;
    [[nodiscard]] std::uint64_t planRadii(const SPictureHash& strong, int maxDistance,
                                          int* radius) const;
    void scanAll(const SPictureHash& query, const SPictureHash& strong, int maxDistance,
                 std::vector<std::uint32_t>& out) const;

    // The fingerprints' halves apart: nearly every comparison is settled by
    // the first half alone, and an array half as large keeps more of itself
    // in the caches (a fifth faster for a million).
    std::vector<std::uint64_t> m_aHigh;
    std::vector<std::uint64_t> m_aLow;
    std::vector<std::uint32_t> m_aNumber;  // the number each was given
    int m_nKeyBits = 4;  // w
    std::vector<STable> m_aTables;
};
