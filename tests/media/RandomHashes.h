#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "picture/PictureFingerprint.h"

// Picture hashes made up for the index's tests and its benchmark.

inline SPictureHash RandomHash(std::mt19937_64& rng) {
    return SPictureHash{rng(), rng()};
}

// `hash` with `flips` of its bits, chosen at random, turned over.
inline SPictureHash Flipped(SPictureHash hash, int flips, std::mt19937_64& rng) {
    std::vector<int> bits(SPictureHash::kBits);
    for (int i = 0; i < SPictureHash::kBits; ++i) {
        bits[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(bits.begin(), bits.end(), rng);
    for (int i = 0; i < flips; ++i) {
        const int bit = bits[static_cast<std::size_t>(i)];
        (bit < 64 ? hash.high : hash.low) ^= std::uint64_t{1} << (bit & 63);
    }
    return hash;
}
