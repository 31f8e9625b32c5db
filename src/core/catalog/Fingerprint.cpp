/*
 * Hashes content with XXH3-128, streamed from a file in blocks or taken from memory in one call;
 * both routes end in the same canonical byte form, so equal bytes give equal fingerprints. The
 * file route alternates a cancel check, a read and a hash update until end of file. Its result is
 * set only after the last block, so a caller gets a full fingerprint or an empty text.
 */
#include "catalog/Fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <memory>

#include "catalog/FileInfo.h"
#include "catalog/RegularFile.h"

namespace {

constexpr std::size_t kBlock = 1 << 20;

std::string canonical(XXH128_hash_t hash) {
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, hash);
    return {reinterpret_cast<const char*>(c.digest), sizeof c.digest};
}

struct SStateDeleter {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

struct SFd {
    int fd;
    ~SFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

bool CFingerprint::OfFile(const std::string& path, std::string& out,
                          const std::atomic<bool>* cancel,
                          std::atomic<std::uint64_t>* bytesRead, struct stat* status) {
    out.clear();
    // Paths come from catalogs: only a regular file is ever opened.
    struct stat st {};
    const SFd file{CRegularFile::OpenForReading(path, st)};
    if (file.fd < 0) {
        return false;
    }
    if (status != nullptr) {
        *status = st;
    }
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Thread-local: each worker reads through its own buffer and hash state,
    // made once (a folder of small files would otherwise pay for them per file).
    thread_local const std::unique_ptr<XXH3_state_t, SStateDeleter> state(XXH3_createState());
    thread_local const std::unique_ptr<char[]> buffer(new char[kBlock]);
    // The state outlives the call and may hold blocks of an earlier file that was cancelled or
    // failed midway, so it must be reset before the first update.
    if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) {
        return false;
    }
    while (true) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return false;
        }
        const ssize_t got = ::read(file.fd, buffer.get(), kBlock);
        if (got < 0) {
            // A signal interrupted the read before any byte came; going round again also checks
            // cancel first.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // An empty file ends here at once and still gets 16 bytes, the hash of no data, unlike the
        // empty text that means none.
        if (got == 0) {
            break;
        }
        XXH3_128bits_update(state.get(), buffer.get(), static_cast<std::size_t>(got));
        if (bytesRead != nullptr) {
            bytesRead->fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
        }
    }
    out = canonical(XXH3_128bits_digest(state.get()));
    return true;
}

std::string CFingerprint::OfBytes(std::string_view bytes) {
    return canonical(XXH3_128bits(bytes.data(), bytes.size()));
}

std::string CFingerprint::ToHex(std::string_view fingerprint) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * fingerprint.size());
    for (const char c : fingerprint) {
        // A plain char may be signed, and a negative one would index before kDigits; as unsigned,
        // 0xA7 gives digits 10 and 7, "a7".
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

void CFingerprint::Refresh(CFileInfo& table, std::size_t i) {
    std::string print;
    (void)OfFile(table.m_aPath.str(i), print);
    table.SetFingerprint(i, print);
}
