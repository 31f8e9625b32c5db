#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "prints/RecordPrints.h"

class CFileInfo;

// Fingerprints that a check by content needs, read from disk. A file can only
// have a twin of its own size, so only files whose size some other file has
// are read:
//  - a new (pending) file without a fingerprint (registration may have read
//    one already) whose size equals that of a registered file or, when
//    copies inside the drop are looked for, of another new file;
//  - a registered file of such a size that has no fingerprint yet; it is read
//    only while the file on disk still has the record's size and write time
//    (otherwise the record is out of date, and stays without one).
// Folders have no fingerprint. A file that cannot be read stays "none".
class CContentPrints {
public:
    // What a run did.
    struct SStats {
        std::size_t pendingRead = 0;     // new files fingerprinted
        std::size_t registeredRead = 0;  // registered files fingerprinted
        std::size_t skipped = 0;         // new files no other file has the size of
        std::size_t failed = 0;          // files that could not be read (or are out of date)
        std::size_t shared = 0;          // new paths that took their own record's fingerprint
        std::size_t ruledOut = 0;        // files whose edges no other file of their size has
        std::size_t sameFile = 0;        // new paths alone in their size with their own record
        std::uint64_t bytes = 0;         // bytes read
    };

    // Counters for a progress display, updated as the run goes (any thread may read them).
    using SProgress = CRecordPrints::SProgress;

    // Sets the fingerprints of the pending records that need one, and returns
    // those found for registered records (record index, fingerprint), which the
    // caller sets with Apply() where it owns the registered table. A new path
    // that is a registered record's own file (same path, or same device and
    // inode, with the recorded size and write time) is read once for both, or
    // takes the record's fingerprint; when no other file has its size, neither
    // is read and both get the same-file key (CFileInfo::m_aSameFile) instead,
    // returned like a fingerprint and set as such by Apply(). Stops early,
    // leaving the rest none, once `cancel` is set. Without `withinDrop`, new
    // files are read only for registered twins: with nothing registered,
    // nothing is read.
    static std::vector<std::pair<std::size_t, std::string>> Compute(
        CFileInfo& pending, const CFileInfo& registered, const std::atomic<bool>* cancel,
        SStats* stats = nullptr, SProgress* progress = nullptr, bool withinDrop = true);
    static void Apply(CFileInfo& registered,
                      const std::vector<std::pair<std::size_t, std::string>>& found);
    // The same-file key of registered record j's file as the record describes
    // it (its path, size and write time): what the new path found to be that
    // file and the record share.
    [[nodiscard]] static std::string SameFileKey(const CFileInfo& registered, std::size_t j);

    // Record i's file size from its size text ("1,234"); nothing for a folder
    // or a text that is no size.
    static bool FileSize(const CFileInfo& table, std::size_t i, std::uint64_t& size);

};
