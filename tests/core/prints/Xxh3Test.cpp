#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "prints/Xxh3.h"

extern const CXxh3::SFunctions g_xxh3Sse2;
#if defined(__x86_64__) || defined(__i386__)
extern const CXxh3::SFunctions g_xxh3Avx2;
#endif

namespace {

// The distribution's libxxhash, as `xxhsum -H2` computes it.
std::string library(const std::string& bytes) {
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, XXH3_128bits(bytes.data(), bytes.size()));
    return {reinterpret_cast<const char*>(c.digest), sizeof c.digest};
}

std::string text(const unsigned char (&digest)[16]) {
    return {reinterpret_cast<const char*>(digest), 16};
}

// Both builds of the compiled-in XXH3 give the library's digests, at once and
// fed in uneven pieces, for lengths on each side of the algorithm's steps
// (16, 128, 240 bytes, a stripe, a block, the streaming buffer).
TEST(Xxh3Test, BothBuildsGiveTheLibrarysDigests) {
    std::vector<const CXxh3::SFunctions*> builds{&g_xxh3Sse2};
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        builds.push_back(&g_xxh3Avx2);
    }
#endif
    std::mt19937 random(7);
    std::string bytes(3 << 20, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    for (const std::size_t length :
         {0UL, 1UL, 3UL, 16UL, 17UL, 128UL, 129UL, 240UL, 241UL, 1024UL, 1025UL, 65536UL,
          65537UL, 1048576UL + 7, 3UL << 20}) {
        const std::string part = bytes.substr(0, length);
        const std::string expected = library(part);
        for (const CXxh3::SFunctions* build : builds) {
            SCOPED_TRACE(std::string(build->name) + " " + std::to_string(length));
            unsigned char digest[16];
            build->oneShot(part.data(), part.size(), digest);
            EXPECT_EQ(text(digest), expected);
            void* state = build->create();
            ASSERT_NE(state, nullptr);
            ASSERT_TRUE(build->reset(state));
            for (std::size_t at = 0, step = 1; at < part.size(); at += step, step = step * 3 + 1) {
                build->update(state, part.data() + at, std::min(step, part.size() - at));
            }
            build->digest(state, digest);
            EXPECT_EQ(text(digest), expected);
            build->destroy(state);
        }
    }
    // The build the program chose, through its class.
    CXxh3 hash;
    ASSERT_TRUE(hash.Reset());
    hash.Update(bytes.data(), bytes.size());
    unsigned char digest[16];
    hash.Digest(digest);
    EXPECT_EQ(text(digest), library(bytes)) << CXxh3::Variant();
}

}  // namespace
