/*
 * Shares indexed jobs out among a few threads, and works out an order and a thread count for
 * reading a list of files. Plan samples the list with IsCached and either keeps the given order or
 * hands over to ByDevice, which sorts by device and inode. The resulting SPlan goes to the second
 * Run, which calls the first Run once per group. Indices are handed out through atomic counters,
 * and both forms of Run return after joining their helpers.
 */
#include "io/ParallelReads.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <thread>
#include <utility>

#include "io/RegularFile.h"

namespace {

// True when the block device holding files of `dev` is known not to rotate.
bool deviceDoesNotRotate(dev_t dev) {
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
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
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // fetch_add gives each index to one thread only. Relaxed order is enough, since the
        // counter guards no other data and the joins below make the jobs' results visible to the
        // caller.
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

void CParallelReads::Run(const SPlan& plan, const std::function<void(std::size_t)>& job) {
    const std::size_t groups = plan.Groups();
    if (groups == 1) {
        const std::size_t* order = plan.order.data();
        Run(plan.order.size(), plan.readers[0], [&](std::size_t k) { job(order[k]); });
        return;
    }
    // Each group runs on threads of its own, at most kMaxDevices groups at a
    // time; the groups beyond wait for a place.
    std::atomic<std::size_t> nextGroup{0};
    auto groupsWork = [&] {
        for (std::size_t g = nextGroup.fetch_add(1); g < groups; g = nextGroup.fetch_add(1)) {
            const std::size_t* order = plan.order.data() + plan.begin[g];
            // begin has one entry more than there are groups, so g + 1 is valid for the last group
            // too.
            Run(plan.begin[g + 1] - plan.begin[g], plan.readers[g],
                [&](std::size_t k) { job(order[k]); });
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread takes a place as well, so three groups start two helpers. With
    // kMaxReaders readers in each of kMaxDevices groups, up to 16 threads run jobs at once.
    for (std::size_t t = 1; t < std::min(groups, kMaxDevices); ++t) {
        helpers.emplace_back(groupsWork);
    }
    groupsWork();
    for (std::thread& t : helpers) {
        t.join();
    }
}

CParallelReads::SPlan CParallelReads::Plan(const std::vector<std::string>& paths) {
    // A few files spread over the list stand for all of them; one that is
    // not there (a record whose file is gone) says nothing.
    constexpr std::size_t kSamples = 4;
    bool cached = true;
    for (std::size_t s = 0; s < kSamples && cached && paths.size() >= 2; ++s) {
        // Spreads the samples from the first path to the last: ten paths give 0, 3, 6 and 9, two
        // give 0, 0, 0 and 1.
        const std::string& path = paths[s * (paths.size() - 1) / (kSamples - 1)];
        struct stat status {};
        cached = ::stat(path.c_str(), &status) != 0 || IsCached(path, std::size_t{1} << 20);
    }
    if (!cached) {
        return ByDevice(paths);
    }
    SPlan plan;
    plan.order.resize(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        plan.order[k] = k;
    }
    plan.begin = {0, paths.size()};
    plan.readers = {paths.size() >= 2 ? kMaxReaders : 1};
    // Fewer than two paths are not sampled, so nothing is claimed about the cache for them.
    plan.cached = paths.size() >= 2;
    return plan;
}

CParallelReads::SPlan CParallelReads::ByDevice(const std::vector<std::string>& paths) {
    // Per device, its files as (inode, index); the files that cannot be looked at.
    std::map<dev_t, std::vector<std::pair<ino_t, std::size_t>>> devices;
    std::vector<std::size_t> unknown;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        struct stat status {};
        if (::stat(paths[k].c_str(), &status) == 0) {
            devices[status.st_dev].emplace_back(status.st_ino, k);
        } else {
            unknown.push_back(k);
        }
    }
    SPlan plan;
    plan.order.reserve(paths.size());
    for (auto& [dev, files] : devices) {
        // Only inodes are compared; the stable sort keeps hard links to one file in the given
        // order.
        std::stable_sort(files.begin(), files.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        plan.begin.push_back(plan.order.size());
        for (const auto& file : files) {
            plan.order.push_back(file.second);
        }
        plan.readers.push_back(deviceDoesNotRotate(dev) ? kMaxReaders : 1);
    }
    // An empty list also gets a group here, an empty one, so the plan has at least one.
    if (!unknown.empty() || plan.readers.empty()) {
        plan.begin.push_back(plan.order.size());
        plan.order.insert(plan.order.end(), unknown.begin(), unknown.end());
        plan.readers.push_back(1);
    }
    // Closes the last group. Devices with 3 and 2 files plus one unknown file give begin = {0, 3,
    // 5, 6} and three entries in readers.
    plan.begin.push_back(plan.order.size());
    return plan;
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
    // An empty file has no pages to wait for and counts as cached; mmap would refuse a length of
    // zero.
    if (length > 0) {
        void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            cached = false;
        } else {
            const long page = ::sysconf(_SC_PAGESIZE);
            // One byte per page, rounded up: 5000 bytes on 4096-byte pages need 2.
            std::vector<unsigned char> resident((length + page - 1) / page);
            // mincore reports which pages are resident without reading them in; only the low bit
            // of each byte is defined.
            cached = ::mincore(map, length, resident.data()) == 0 &&
                     std::all_of(resident.begin(), resident.end(),
                                 [](unsigned char r) { return (r & 1) != 0; });
            ::munmap(map, length);
        }
    }
    ::close(fd);
    return cached;
}
