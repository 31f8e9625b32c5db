#pragma once

#include <cstddef>

// XXH3-128, compiled into the program from xxhash.h (the same code, and the
// same digests, as libxxhash) with the widest vector instructions the
// processor offers: the code is built twice, for SSE2 and for AVX2, and the
// AVX2 build is used where the processor runs it. Distributions build the
// library for the oldest processors of their architecture, which halves the
// speed of hashing data that is already in memory.
class CXxh3 {
public:
    CXxh3();
    ~CXxh3();
    CXxh3(const CXxh3&) = delete;
    CXxh3& operator=(const CXxh3&) = delete;

    // Starts a new hash. False when the state could not be made.
    bool Reset();
    void Update(const void* data, std::size_t size);
    // The hash of what Update was given since Reset(), in the canonical
    // (big-endian) order `xxhsum -H2` prints.
    void Digest(unsigned char out[16]);

    // The same for bytes in memory at once.
    static void OneShot(const void* data, std::size_t size, unsigned char out[16]);

    // "avx2" or "baseline" (SSE2 on x86-64): the build in use.
    [[nodiscard]] static const char* Variant();

    // The functions one build offers.
    struct SFunctions {
        void* (*create)();
        void (*destroy)(void*);
        bool (*reset)(void*);
        void (*update)(void*, const void*, std::size_t);
        void (*digest)(void*, unsigned char*);
        void (*oneShot)(const void*, std::size_t, unsigned char*);
        const char* name;
    };

private:
    void* m_state = nullptr;
};
