/*
 * Hands each hash call to one of two function tables, picked by what the processor supports. A
 * state must be destroyed by the table that created it, so the choice is made once and kept.
 */
#include "prints/Xxh3.h"

extern const CXxh3::SFunctions g_xxh3Sse2;
#if defined(__x86_64__) || defined(__i386__)
extern const CXxh3::SFunctions g_xxh3Avx2;
#endif

namespace {

const CXxh3::SFunctions& chosen() {
    static const CXxh3::SFunctions& functions = []() -> const CXxh3::SFunctions& {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            return g_xxh3Avx2;
        }
#endif
        return g_xxh3Sse2;
    }();
    return functions;
}

}  // namespace

CXxh3::CXxh3() : m_state(chosen().create()) {}

CXxh3::~CXxh3() {
    if (m_state != nullptr) {
        chosen().destroy(m_state);
    }
}

bool CXxh3::Reset() {
    // Update() and Digest() pass the state on unchecked, so they may follow only a Reset() that
    // returned true.
    return m_state != nullptr && chosen().reset(m_state);
}

void CXxh3::Update(const void* data, std::size_t size) {
    chosen().update(m_state, data, size);
}

void CXxh3::Digest(unsigned char out[16]) {
    chosen().digest(m_state, out);
}

void CXxh3::OneShot(const void* data, std::size_t size, unsigned char out[16]) {
    chosen().oneShot(data, size, out);
}

const char* CXxh3::Variant() {
    return chosen().name;
}
