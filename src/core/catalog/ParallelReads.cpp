/*
 * Decides how many threads should read a list of files and hands numbered jobs out to them. The
 * choice samples a few paths, asking sysfs whether the device rotates and mincore whether the
 * start of the file is in memory. The jobs are drawn from one shared counter, and the calling
 * thread works alongside its helpers before joining them.
 */
#include "catalog/ParallelReads.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "catalog/RegularFile.h"

namespace {

// True when the block device holding files of `dev` is known not to rotate.
bool deviceDoesNotRotate(dev_t dev) {
    // Device 8:1 gives /sys/dev/block/8:1, a link into the device tree, so the "/.." below leads
    // from a partition to its disk.
    const std::string base = "/sys/dev/block/" + std::to_string(major(dev)) + ":" +
                             std::to_string(minor(dev));
    // A partition keeps the queue of its disk one folder up.
    for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
        std::ifstream in(base + queue);
        int rotational = 1;
        if (in >> rotational) {
            return rotational == 0;
        }
    }
    // No block device (tmpfs, overlay, network): its cost is not known.
    return false;
}

}  // namespace

void CParallelReads::Run(std::size_t n, unsigned readers,
                         const std::function<void(std::size_t)>& job) {
    readers = std::clamp(readers, 1U, kMaxReaders);
    if (readers == 1 || n < 2) {
        for (std::size_t k = 0; k < n; ++k) {
            job(k);
        }
        return;
    }
    // Each fetch_add hands out an index once, whichever thread asks; relaxed order is enough
    // because the counter publishes no other data.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next.fetch_add(1, std::memory_order_relaxed); k < n;
             k = next.fetch_add(1, std::memory_order_relaxed)) {
            job(k);
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned r = 1; r < readers; ++r) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& t : helpers) {
        t.join();
    }
}

bool CParallelReads::IsCached(const std::string& path, std::size_t bytes) {
    struct stat status {};
    const int fd = CRegularFile::OpenForReading(path, status);
    if (fd < 0) {
        return false;
    }
    const auto length =
        static_cast<std::size_t>(std::min<off_t>(status.st_size, static_cast<off_t>(bytes)));
    bool cached = true;
    // mmap refuses a length of zero, so an empty file skips the test and counts as cached.
    if (length > 0) {
        void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            cached = false;
        } else {
            const long page = ::sysconf(_SC_PAGESIZE);
            // mincore fills one byte per page, so a partly used last page counts too: with
            // 4096-byte pages, 5000 bytes need 2 entries.
            std::vector<unsigned char> resident((length + page - 1) / page);
            cached = ::mincore(map, length, resident.data()) == 0 &&
                     std::all_of(resident.begin(), resident.end(),
                                 [](unsigned char r) { return (r & 1) != 0; });
            ::munmap(map, length);
        }
    }
    ::close(fd);
    return cached;
}

unsigned CParallelReads::ReadersFor(const std::vector<std::string>& paths) {
    if (paths.size() < 2) {
        return 1;
    }
    // A few files spread over the list stand for all of them.
    constexpr std::size_t kSamples = 4;
    bool cached = true;
    bool noSeeks = true;
    for (std::size_t s = 0; s < kSamples; ++s) {
        // Spreads the samples from first to last: 10 paths give indexes 0, 3, 6 and 9, while 2
        // paths give 0, 0, 0 and 1.
        const std::string& path = paths[s * (paths.size() - 1) / (kSamples - 1)];
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            continue;
        }
        noSeeks = noSeeks && deviceDoesNotRotate(status.st_dev);
        cached = cached && IsCached(path, std::size_t{1} << 20);
        // The flags gather over all samples, so one uncached file and another on a rotating disk
        // together settle on one reader.
        if (!cached && !noSeeks) {
            return 1;
        }
    }
    return kMaxReaders;
}
