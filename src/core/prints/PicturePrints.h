#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "prints/RecordPrints.h"

class CFileInfo;

// The picture fingerprints (CPictureFingerprint, 似た画像) that a check by
// similar pictures needs, read from disk:
//  - every new (pending) file that has none: a file that is no picture simply
//    stays without one;
//  - a registered file that has none, when its extension names a picture
//    format that is read (a catalog may hold a million other files, and each
//    would be opened again at every check), and only while the file on disk
//    still has the record's size and write time (otherwise the record is out
//    of date, and stays without one). Registered files are read only when
//    some new file turned out to be a picture.
// Folders have none. Pictures are decoded on several threads at once; a
// cancel stops the decodes in progress too.
class CPicturePrints {
public:
    // What a run did.
    struct SStats {
        std::size_t pendingRead = 0;     // new files fingerprinted
        std::size_t registeredRead = 0;  // registered files fingerprinted
        std::size_t failed = 0;          // files read that gave none (or are out of date)
        // Files that announce a picture format and still gave none (damaged,
        // or over a bound of the decoder), each once: path and why, for
        // "unreadable picture: PATH: REASON".
        std::vector<std::pair<std::string, std::string>> unreadable;
    };

    // Counters for a progress display, updated as the run goes (any thread
    // may read them; no bytes are counted). The registered files are added to
    // the files to do once the new ones are done.
    using SProgress = CRecordPrints::SProgress;

    // Sets the picture fingerprints of the pending records that need one, and
    // returns those found for registered records (record index, fingerprint's
    // 16 bytes followed by its detail's 16),
    // which the caller sets with Apply() where it owns the registered table.
    // Stops early, leaving the rest none, once `cancel` is set. `threads` 0:
    // as many as the machine has cores (at most 8).
    static std::vector<std::pair<std::size_t, std::string>> Compute(
        CFileInfo& pending, const CFileInfo& registered, const std::atomic<bool>* cancel,
        SStats* stats = nullptr, SProgress* progress = nullptr, unsigned threads = 0);
    static void Apply(CFileInfo& registered,
                      const std::vector<std::pair<std::size_t, std::string>>& found);
};
