#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 64-bit words as the picture fingerprints keep them: eight bytes, the most
// significant first.
namespace BigEndian {

inline void Put(std::string& out, std::uint64_t word) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out += static_cast<char>((word >> shift) & 0xFF);
    }
}

// The word in the first eight bytes (fewer are read as they come).
inline std::uint64_t Get(std::string_view bytes) {
    std::uint64_t word = 0;
    for (const char c : bytes.substr(0, 8)) {
        word = (word << 8) | static_cast<unsigned char>(c);
    }
    return word;
}

}  // namespace BigEndian
