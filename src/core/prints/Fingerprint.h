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
    // was opened. `fromDisk` asks the system for a larger read-ahead (data
    // known to be in the page cache needs none, and the request is one more
    // system call per file).
    static bool OfFile(const std::string& path, std::string& out,
                       const std::atomic<bool>* cancel = nullptr,
                       std::atomic<std::uint64_t>* bytesRead = nullptr,
                       struct stat* status = nullptr, bool fromDisk = true);
    // How much of each end of a file Edges() reads.
    static constexpr std::size_t kEdgeBytes = 4096;
    // A quick look at a file before it is read whole: a hash of its first and
    // last kEdgeBytes (the whole file when it is no longer than twice that).
    // Files of the same size and the same content always have the same edges;
    // those whose edges differ cannot have the same content. False, `out`
    // emptied, when the file cannot be read.
    static bool Edges(const std::string& path, std::string& out,
                      std::atomic<std::uint64_t>* bytesRead = nullptr);
    // The fingerprint of bytes held in memory.
    [[nodiscard]] static std::string OfBytes(std::string_view bytes);

    // Fingerprints record i of `table` afresh from its path: none when it is
    // no regular file or cannot be read.
    static void Refresh(CFileInfo& table, std::size_t i);

    // 32 lower-case hex digits; empty for none.
    [[nodiscard]] static std::string ToHex(std::string_view fingerprint);
};
