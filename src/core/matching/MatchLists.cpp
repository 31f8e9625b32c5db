/*
 * Turns the join's per-record matches into flat storage that can be asked about one pending record
 * at a time. Find copies each distinct list once into one record array and notes where it ends,
 * CountOf and Of read slices of that array, and Compact renumbers it in place. With no criterion
 * on, only counts are kept and the answers are made up on demand.
 */
#include "matching/MatchLists.h"

#include <algorithm>
#include <unordered_map>

#include "format/FileInfo.h"
#include "matching/DuplicateMatcher.h"
#include "settings/MatchCriteria.h"

CMatchLists CMatchLists::Find(const CFileInfo& pending, const CFileInfo& registered,
                              const CMatchCriteria& criteria) {
    CMatchLists lists;
    const std::size_t np = pending.GetCount();
    lists.m_listOf.assign(np, kNone);
    // The leading 0 makes list k end where k+1 starts: lists {2,5} and {1} give starts 0,2,3 over
    // records 2,5,1.
    lists.m_starts.push_back(0);
    if (!criteria.AnyCriterion()) {
        lists.m_bAll = true;
        lists.m_nRegistered = registered.GetCount();
        lists.m_nMatched = lists.m_nRegistered > 0 ? np : 0;
        return lists;
    }
    // The join hands each group of equal keys the same list object: its
    // address tells which pending records share one.
    std::unordered_map<const void*, std::uint32_t> seen;
    CDuplicateMatcher::ForEachMatches(
        pending, registered, criteria, [&](std::size_t i, const std::vector<std::size_t>& list) {
            if (list.empty()) {
                return;
            }
            // The number offered is the count of lists stored so far. For an address seen before,
            // emplace keeps the earlier number, so the record joins that list and nothing is
            // copied again.
            const auto [it, fresh] =
                seen.emplace(&list, static_cast<std::uint32_t>(lists.m_starts.size() - 1));
            if (fresh) {
                lists.m_records.insert(lists.m_records.end(), list.begin(), list.end());
                lists.m_starts.push_back(lists.m_records.size());
            }
            lists.m_listOf[i] = it->second;
            ++lists.m_nMatched;
        });
    return lists;
}

std::size_t CMatchLists::CountOf(std::size_t i) const {
    if (i >= m_listOf.size()) {
        return 0;
    }
    if (m_bAll) {
        return m_nRegistered;
    }
    const std::uint32_t k = m_listOf[i];
    return k == kNone ? 0 : m_starts[k + 1] - m_starts[k];
}

std::vector<std::size_t> CMatchLists::Of(std::size_t i) const {
    std::vector<std::size_t> found;
    if (i >= m_listOf.size()) {
        return found;
    }
    if (m_bAll) {
        found.resize(m_nRegistered);
        for (std::size_t j = 0; j < m_nRegistered; ++j) {
            found[j] = j;
        }
        return found;
    }
    const std::uint32_t k = m_listOf[i];
    if (k != kNone) {
        found.assign(m_records.begin() + static_cast<std::ptrdiff_t>(m_starts[k]),
                     m_records.begin() + static_cast<std::ptrdiff_t>(m_starts[k + 1]));
    }
    return found;
}

std::vector<std::size_t> CMatchLists::Compact() {
    std::vector<std::size_t> kept;
    if (m_bAll) {
        kept.resize(m_nRegistered);
        for (std::size_t j = 0; j < m_nRegistered; ++j) {
            kept[j] = j;
        }
        return kept;
    }
    kept = m_records;
    // Lists of different pending records may name the same record, so duplicates are dropped after
    // sorting.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    // Each record becomes its position in the sorted list: records 2,5,1 give kept 1,2,5 and turn
    // into 1,2,0. List lengths and order stay, so m_starts remains valid. A second call would
    // return positions, not record numbers.
    for (std::size_t& record : m_records) {
        record = static_cast<std::size_t>(std::lower_bound(kept.begin(), kept.end(), record) -
                                          kept.begin());
    }
    return kept;
}
