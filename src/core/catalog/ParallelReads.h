#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Reading many files for their fingerprints. Hashing data that is already
// cached is bound by the processor, and two readers then nearly halve the
// time; data that must come from a spinning or network disk is bound by
// seeks, and several readers asking for different places at once are slower
// than one reading in order. So: two readers while the data is cached or the
// device has no seek cost, one reader otherwise; and the jobs are taken in
// the order given (callers order them by place on disk).
class CParallelReads {
public:
    static constexpr unsigned kMaxReaders = 2;

    // Runs job(k) for every k in [0, n), taken in increasing order by up to
    // `readers` threads (the calling thread being one of them). job must be
    // safe to call from several threads for different k at once.
    static void Run(std::size_t n, unsigned readers, const std::function<void(std::size_t)>& job);

    // How many readers suit the files at these paths, judged from a few of
    // them: kMaxReaders when their first megabyte is in the page cache or
    // their device does not rotate, 1 otherwise (and for fewer than two files).
    [[nodiscard]] static unsigned ReadersFor(const std::vector<std::string>& paths);

    // True when the first `bytes` of the file (or all of it) are in the page cache.
    [[nodiscard]] static bool IsCached(const std::string& path, std::size_t bytes);
};
