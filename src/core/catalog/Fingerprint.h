#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class CFileInfo;
struct stat;

// The content fingerprint of a file: XXH3-128 over its whole content, as 16
// bytes in the canonical (big-endian) order, the order `xxhsum -H2` prints.
// An empty text stands for "none": no fingerprint is known.
class CFingerprint {
public:
    static constexpr std::size_t kBytes = 16;

    // Fingerprints the regular file at `path` (links followed) into `out`;
    // false, with `out` emptied, when it is not a regular file, cannot be read
    // or `cancel` is set while it is read. Anything but a regular file is
    // never opened (see CRegularFile). `bytesRead`, when given, grows by
    // each block read; `status`, when given, receives the file's status as it
    // was opened.
    static bool OfFile(const std::string& path, std::string& out,
                       const std::atomic<bool>* cancel = nullptr,
                       std::atomic<std::uint64_t>* bytesRead = nullptr,
                       struct stat* status = nullptr);
    // The fingerprint of bytes held in memory.
    [[nodiscard]] static std::string OfBytes(std::string_view bytes);

    // Fingerprints record i of `table` afresh from its path: none when it is
    // no regular file or cannot be read.
    static void Refresh(CFileInfo& table, std::size_t i);

    // 32 lower-case hex digits; empty for none.
    [[nodiscard]] static std::string ToHex(std::string_view fingerprint);
};
