#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

#include "RandomHashes.h"
#include "picture/PictureIndex.h"

namespace {

std::vector<std::uint32_t> BruteForce(const std::vector<SPictureHash>& hashes,
                                      const SPictureHash& query, int maxDistance) {
    std::vector<std::uint32_t> found;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (CPictureFingerprint::Distance(hashes[i], query) <= maxDistance) {
            found.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return found;
}

// Random fingerprints, and near each of some of them others at every distance
// from 0 to 40: the index finds exactly what comparing every one finds, for
// every search distance, for sizes whose tables differ (keys of 4 to 16 bits).
TEST(PictureIndexTest, FindsExactlyWhatAFullComparisonFinds) {
    std::mt19937_64 rng(11);
    for (const std::size_t size : {1, 2, 17, 300, 5000, 70000}) {
        std::vector<SPictureHash> hashes;
        while (hashes.size() < size) {
            const SPictureHash base = RandomHash(rng);
            hashes.push_back(base);
            for (int d = 0; d <= 40 && hashes.size() < size; d += 3) {
                hashes.push_back(Flipped(base, d, rng));
            }
        }
        const CPictureIndex index(hashes);
        ASSERT_EQ(index.size(), size);
        std::vector<SPictureHash> queries;
        for (int q = 0; q < 30; ++q) {
            const SPictureHash& near = hashes[rng() % size];
            queries.push_back(Flipped(near, static_cast<int>(rng() % 24), rng));
        }
        queries.push_back(RandomHash(rng));
        std::vector<std::uint32_t> found;
        for (const int maxDistance : {0, 1, 3, 6, 7, 8, 13, 16, 18, 19, 25, 33, 48, 64, 100, 128}) {
            std::size_t hits = 0;
            for (const SPictureHash& query : queries) {
                index.Find(query, maxDistance, found);
                ASSERT_EQ(found, BruteForce(hashes, query, maxDistance))
                    << "size " << size << ", distance " << maxDistance;
                hits += found.size();
            }
            if (maxDistance >= 24) {
                EXPECT_GE(hits, queries.size() - 1) << "size " << size;
            }
        }
    }
}

// Queries with weak bits (which may be anything) laid out so that the tables'
// radii are chosen every way: none weak, whole runs weak (left out), all weak
// but a few runs, scattered; for each, at every distance, the index finds what
// comparing the strong bits of every fingerprint finds.
TEST(PictureIndexTest, WeakBitsFindExactlyWhatAFullComparisonFinds) {
    std::mt19937_64 rng(23);
    for (const std::size_t size : {40, 3000, 70000}) {
        std::vector<SPictureHash> hashes;
        while (hashes.size() < size) {
            hashes.push_back(RandomHash(rng));
        }
        const CPictureIndex index(hashes);
        const SPictureHash scattered = RandomHash(rng);
        const std::vector<SPictureHash> masks = {
            {~std::uint64_t{0}, ~std::uint64_t{0}},
            {0x0000'0000'0000'ffffULL, ~std::uint64_t{0}},   // the first runs weak
            {~std::uint64_t{0}, 0xffff'ffff'0000'0000ULL},  // the last runs weak
            {0xffff'c000'0000'0000ULL, 0},                  // one run strong
            {scattered.high | RandomHash(rng).high, scattered.low | RandomHash(rng).low},
            {scattered.high & RandomHash(rng).high, ~std::uint64_t{0}},
        };
        std::vector<std::uint32_t> found;
        for (const SPictureHash& strong : masks) {
            for (int q = 0; q < 6; ++q) {
                // Near a stored one in its strong bits, anything in its weak ones.
                SPictureHash query = Flipped(hashes[rng() % size], static_cast<int>(rng() % 20), rng);
                query.high ^= rng() & ~strong.high;
                query.low ^= rng() & ~strong.low;
                for (const int maxDistance : {0, 2, 7, 9, 15, 18, 23, 40}) {
                    std::vector<std::uint32_t> expected;
                    for (std::size_t i = 0; i < size; ++i) {
                        const int d = std::popcount((hashes[i].high ^ query.high) & strong.high) +
                                      std::popcount((hashes[i].low ^ query.low) & strong.low);
                        if (d <= maxDistance) {
                            expected.push_back(static_cast<std::uint32_t>(i));
                        }
                    }
                    index.Find(query, strong, maxDistance, found);
                    ASSERT_EQ(found, expected) << "size " << size << ", distance " << maxDistance;
                }
            }
        }
    }
}

TEST(PictureIndexTest, ThresholdIsTheDefaultDistance) {
    std::mt19937_64 rng(5);
    std::vector<SPictureHash> hashes;
    for (int i = 0; i < 1000; ++i) {
        hashes.push_back(RandomHash(rng));
    }
    const SPictureHash twin = Flipped(hashes[123], CPictureFingerprint::kThreshold, rng);
    const SPictureHash stranger = Flipped(hashes[123], CPictureFingerprint::kThreshold + 1, rng);
    const CPictureIndex index(hashes);
    EXPECT_EQ(index.Find(twin), std::vector<std::uint32_t>{123});
    EXPECT_TRUE(index.Find(stranger).empty());
}

TEST(PictureIndexTest, EqualFingerprintsAreEachFoundOnce) {
    std::mt19937_64 rng(2);
    const SPictureHash flat{};  // what every flat picture gets
    std::vector<SPictureHash> hashes(3000, flat);
    for (int i = 0; i < 3000; ++i) {
        hashes.push_back(RandomHash(rng));
    }
    const CPictureIndex index(hashes);
    const std::vector<std::uint32_t> found = index.Find(flat);
    EXPECT_EQ(found, BruteForce(hashes, flat, CPictureFingerprint::kThreshold));
    ASSERT_GE(found.size(), 3000u);
    EXPECT_EQ(found[2999], 2999u);
}

TEST(PictureIndexTest, NothingIsFoundInAnEmptyIndexOrBelowDistanceZero) {
    const CPictureIndex empty;
    EXPECT_TRUE(empty.Find(SPictureHash{}).empty());
    EXPECT_TRUE(CPictureIndex(std::vector<SPictureHash>{}).Find(SPictureHash{}, 128).empty());
    const CPictureIndex one(std::vector<SPictureHash>{SPictureHash{}});
    EXPECT_TRUE(one.Find(SPictureHash{}, -1).empty());
    EXPECT_EQ(one.Find(SPictureHash{}, 0), std::vector<std::uint32_t>{0});
}

// The memory an index holds stays under 112 bytes a fingerprint, whatever
// the size (from a thousand on, where a few fixed kilobytes no longer count).
TEST(PictureIndexTest, MemoryPerFingerprintStaysUnder112Bytes) {
    std::mt19937_64 rng(9);
    for (const std::size_t size : {1000, 1024, 65536, 131072, 131073, 262144, 600000}) {
        std::vector<SPictureHash> hashes(size);
        for (SPictureHash& h : hashes) {
            h = RandomHash(rng);
        }
        const CPictureIndex index(hashes);
        EXPECT_LT(index.MemoryBytes(), 112 * size) << size;
    }
}

}  // namespace
