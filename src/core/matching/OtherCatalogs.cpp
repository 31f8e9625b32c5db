/*
 * Checks new files against one more catalog and keeps just the part of it that matched. Match
 * loads the whole table, completes its drives and fingerprints, joins it with the new files, then
 * copies the matched records out and lets the table go on return. HeldFlags later folds the lists
 * of several such results into one flag per new file.
 */
#include "matching/OtherCatalogs.h"

#include <new>

#include "drives/DriveLocator.h"
#include "prints/ContentPrints.h"
#include "prints/PicturePrints.h"
#include "settings/MatchCriteria.h"

SOtherCatalog COtherCatalogs::Match(const std::string& path, CFileInfo& pending,
                                    const CMatchCriteria& criteria, const CMountTable& mounts,
                                    const std::atomic<bool>* cancel) {
    SOtherCatalog other;
    other.path = path;
    CFileInfo table;
    other.error = CCatalogFile::Load(path, table);
    if (other.error != ECatalogError::None) {
        return other;
    }
    try {
        CDriveLocator::Locate(table, mounts);
        // Fingerprints must be in both tables before Find compares them: Compute sets those of the
        // new files in `pending` itself and returns the table's, which Apply stores.
        if (criteria.m_bByContent != 0) {
            // The new files' copies among themselves are the open catalog's
            // check's business: here they are read only for twins in this one.
            CContentPrints::Apply(table, CContentPrints::Compute(pending, table, cancel, nullptr,
                                                                 nullptr, false));
        }
        if (criteria.m_bByPicture != 0) {
            CPicturePrints::SStats stats;
            CPicturePrints::Apply(table, CPicturePrints::Compute(pending, table, cancel, &stats));
            other.unreadablePictures = std::move(stats.unreadable);
        }
        other.lists = CMatchLists::Find(pending, table, criteria);
        // Compact must run before the copy: with numbers {4,9}, a list that named record 9 now
        // names 1, its place in `twins`.
        other.numbers = other.lists.Compact();
        other.twins.AppendRecords(table, other.numbers);
    } catch (const std::bad_alloc&) {
        other.error = ECatalogError::OutOfMemory;
        other.twins.RemoveAllRecords();
        other.numbers.clear();
        other.lists = CMatchLists();
    }
    return other;
}

std::vector<std::int32_t> COtherCatalogs::HeldFlags(const std::vector<SOtherCatalog>& others,
                                                    std::size_t pendingCount) {
    std::vector<std::int32_t> held(pendingCount, 0);
    for (const SOtherCatalog& other : others) {
        for (std::size_t i = 0; i < pendingCount; ++i) {
            // A catalog that failed to load has empty lists, for which CountOf gives 0, so it
            // holds nothing.
            held[i] = held[i] != 0 || other.lists.CountOf(i) != 0 ? 1 : 0;
        }
    }
    return held;
}
