#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "format/CatalogFile.h"
#include "format/FileInfo.h"
#include "matching/MatchLists.h"

class CMountTable;
struct CMatchCriteria;

// A further catalog that a check matches new files against besides the one
// open (one per backup drive, say): read, never written. Only its records
// that match some new file are kept, so that several catalogs of a million
// records each are checked one after another in the memory of one.
struct SOtherCatalog {
    std::string path;  // as the user named it
    // Why it could not be read (its matches are then none); None when read.
    ECatalogError error = ECatalogError::None;
    // Its records that match some new file, in its order, their drives
    // located (CFileInfo::m_drivesNow), their fingerprints as the check read them.
    CFileInfo twins;
    std::vector<std::size_t> numbers;  // per twin: its index in that catalog
    CMatchLists lists;                 // per new file: its twins, as indices into `twins`
    // Pictures of it that announce a picture format and gave no fingerprint.
    std::vector<std::pair<std::string, std::string>> unreadablePictures;

    // The twins of new file i, as indices into `twins`.
    [[nodiscard]] std::vector<std::size_t> TwinsOf(std::size_t i) const { return lists.Of(i); }
};

class COtherCatalogs {
public:
    // Reads the catalog at `path`, locates its drives in `mounts`, reads the
    // fingerprints the criteria need of its records whose files are connected
    // (as a check does for the open catalog) and matches `pending` against it.
    // New files' fingerprints read on the way are set in `pending`.
    [[nodiscard]] static SOtherCatalog Match(const std::string& path, CFileInfo& pending,
                                             const CMatchCriteria& criteria,
                                             const CMountTable& mounts,
                                             const std::atomic<bool>* cancel = nullptr);

    // One flag per new file: 1 when some catalog of `others` holds a twin of it.
    [[nodiscard]] static std::vector<std::int32_t> HeldFlags(
        const std::vector<SOtherCatalog>& others, std::size_t pendingCount);
};
