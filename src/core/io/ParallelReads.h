#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Reading many files for their fingerprints. Hashing data that is already
// cached is bound by the processor, and two readers then nearly halve the
// time; data that must come from a spinning or network disk is bound by
// seeks, and several readers asking for different places at once are slower
// than one reading in order. So a run is planned (Plan) before it starts:
//  - data in the page cache: two readers, in the order given, nothing looked up;
//  - data to come from the devices: the files are looked at, grouped by
//    device and taken in inode order within each (on the common file systems
//    inode numbers follow the place on disk closely enough, and a look at
//    them costs nothing next to a seek), and each device gets its own reader
//    (two where it does not rotate), the devices being read side by side.
class CParallelReads {
public:
    static constexpr unsigned kMaxReaders = 2;
    // At most this many devices are read at once.
    static constexpr std::size_t kMaxDevices = 8;

    // The order and the readers of a run over files 0..n-1.
    struct SPlan {
        // The jobs, one run of them per group: group g takes order[begin[g]]
        // up to order[begin[g + 1]] (exclusive), with readers[g] readers.
        std::vector<std::size_t> order;
        std::vector<std::size_t> begin;
        std::vector<unsigned> readers;
        // The files were found in the page cache.
        bool cached = false;
        [[nodiscard]] std::size_t Groups() const { return readers.size(); }
    };

    // Runs job(k) for every k in [0, n), taken in increasing order by up to
    // `readers` threads (the calling thread being one of them). job must be
    // safe to call from several threads for different k at once.
    static void Run(std::size_t n, unsigned readers, const std::function<void(std::size_t)>& job);
    // Runs job(k) for every k of the plan: the groups side by side, each with
    // its readers taking its jobs in the plan's order.
    static void Run(const SPlan& plan, const std::function<void(std::size_t)>& job);

    // The plan for reading the files at these paths: one group in the given
    // order with two readers (one for a single file) when a few of them,
    // spread over the list, have their first megabyte in the page cache;
    // otherwise ByDevice().
    [[nodiscard]] static SPlan Plan(const std::vector<std::string>& paths);
    // The files grouped by device, in inode order within each group, with one
    // reader per group (kMaxReaders where the device does not rotate). Files
    // that cannot be looked at make a last group of their own, in the given
    // order (their reading then tells what became of them).
    [[nodiscard]] static SPlan ByDevice(const std::vector<std::string>& paths);

    // True when the first `bytes` of the file (or all of it) are in the page cache.
    [[nodiscard]] static bool IsCached(const std::string& path, std::size_t bytes);
};
