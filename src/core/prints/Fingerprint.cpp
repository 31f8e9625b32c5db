#include "prints/Fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "format/FileInfo.h"
#include "io/RegularFile.h"
#include "prints/Xxh3.h"

// The catalog keeps what this computes.
static_assert(CFingerprint::kBytes == CFileInfo::kFingerprintBytes);

namespace {

constexpr std::size_t kBlock = 1 << 20;

std::string digestText(const unsigned char (&digest)[16]) {
    return {reinterpret_cast<const char*>(digest), sizeof digest};
}

std::string oneShot(const void* data, std::size_t size) {
    unsigned char digest[16];
    CXxh3::OneShot(data, size, digest);
    return digestText(digest);
}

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
                          const std::atomic<bool>* cancel, std::atomic<std::uint64_t>* bytesRead,
                          struct stat* status, bool fromDisk) {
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
    if (fromDisk) {
        ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // Thread-local: each worker reads through its own buffer and hash state,
    // made once (a folder of small files would otherwise pay for them per file).
    thread_local CXxh3 state;
    thread_local const std::unique_ptr<char[]> buffer(new char[kBlock]);
    if (!state.Reset()) {
        return false;
    }
    // The size the file had when it was opened: once that much is read, the
    // read that would find the end is spared (one system call per file). A
    // file that says it is empty (as those of /proc do) is read to its end.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t total = 0;
    while (size == 0 || total < size) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return false;
        }
        const ssize_t got = ::read(file.fd, buffer.get(), kBlock);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        state.Update(buffer.get(), static_cast<std::size_t>(got));
        total += static_cast<std::uint64_t>(got);
        if (bytesRead != nullptr) {
            bytesRead->fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
        }
    }
    unsigned char digest[16];
    state.Digest(digest);
    out = digestText(digest);
    return true;
}

bool CFingerprint::Edges(const std::string& path, std::string& out,
                         std::atomic<std::uint64_t>* bytesRead) {
    out.clear();
    struct stat st {};
    const SFd file{CRegularFile::OpenForReading(path, st)};
    if (file.fd < 0) {
        return false;
    }
    char buffer[2 * kEdgeBytes];
    const auto size = static_cast<std::uint64_t>(st.st_size);
    ssize_t got = 0;
    if (size <= 2 * kEdgeBytes) {
        got = CRegularFile::ReadAt(file.fd, buffer, sizeof buffer, 0);
    } else {
        const ssize_t head = CRegularFile::ReadAt(file.fd, buffer, kEdgeBytes, 0);
        const ssize_t tail =
            CRegularFile::ReadAt(file.fd, buffer + kEdgeBytes, kEdgeBytes, size - kEdgeBytes);
        got = head < 0 || tail < 0 ? -1 : head + tail;
    }
    if (got < 0) {
        return false;
    }
    if (bytesRead != nullptr) {
        bytesRead->fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    }
    out = oneShot(buffer, static_cast<std::size_t>(got));
    return true;
}

std::string CFingerprint::OfBytes(std::string_view bytes) {
    return oneShot(bytes.data(), bytes.size());
}

std::string CFingerprint::ToHex(std::string_view fingerprint) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * fingerprint.size());
    for (const char c : fingerprint) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

void CFingerprint::Refresh(CFileInfo& table, std::size_t i) {
    std::string print;
    (void)OfFile(table.PlaceOf(i), print);
    table.SetFingerprint(i, print);
}
