#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFileInfo;
struct CMatchCriteria;

// Every pending record's matches among the registered records, found by one
// hash join (CDuplicateMatcher::ForEachMatches) and kept for a check result
// that is looked through page by page. Pending records with equal keys share
// one list, so the lists together hold at most one index per registered
// record; with no criterion on, every pending record matches every registered
// record and no list is kept at all.
class CMatchLists {
public:
    CMatchLists() = default;

    // The lists for these tables and criteria, as they are now; they go stale
    // when a registered record is removed.
    [[nodiscard]] static CMatchLists Find(const CFileInfo& pending, const CFileInfo& registered,
                                          const CMatchCriteria& criteria);

    // The number of pending records the lists are for.
    [[nodiscard]] std::size_t PendingCount() const { return m_listOf.size(); }
    // True when no criterion is on: pending record i matches registered
    // records 0 to CountOf(i) - 1, all of them.
    [[nodiscard]] bool MatchesAll() const { return m_bAll; }
    // How many registered records match pending record i (0 past the end).
    [[nodiscard]] std::size_t CountOf(std::size_t i) const;
    // The registered records that match pending record i, in table order.
    [[nodiscard]] std::vector<std::size_t> Of(std::size_t i) const;
    // How many pending records match at least one registered record.
    [[nodiscard]] std::size_t MatchedCount() const { return m_nMatched; }

    // The registered records some list names, in table order, each once; the
    // lists then name positions in that list instead of records (so that a
    // table of just those records can stand for the registered table).
    [[nodiscard]] std::vector<std::size_t> Compact();

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFU;

    bool m_bAll = false;
    std::size_t m_nRegistered = 0;  // MatchesAll: the registered count
    std::size_t m_nMatched = 0;
    std::vector<std::uint32_t> m_listOf;  // per pending record: its list, or kNone
    std::vector<std::size_t> m_starts;    // list k is m_records[m_starts[k] .. m_starts[k+1])
    std::vector<std::size_t> m_records;
};
