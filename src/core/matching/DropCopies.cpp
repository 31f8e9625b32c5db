/*
 * Joins the pending table with itself and cuts each record's match list to the records before it;
 * Find folds these into groups in one pass, which CopyFlags turns into flags.
 */
#include "matching/DropCopies.h"

#include <algorithm>

#include "format/FileInfo.h"
#include "matching/DuplicateMatcher.h"

void CDropCopies::ForEachEarlier(const CFileInfo& pending, const CMatchCriteria& criteria,
                                 const EarlierVisitor& visit) {
    // Every list the join gives is in table order: the new files before i
    // are its beginning.
    CDuplicateMatcher::ForEachMatches(
        pending, pending, criteria, [&](std::size_t i, const std::vector<std::size_t>& matches) {
            // Equal keys share one list, so it is viewed, not changed: with matches {0, 2, 5}, i =
            // 2 gets {0} and i = 5 gets {0, 2}.
            const auto end = std::lower_bound(matches.begin(), matches.end(), i);
            visit(i, std::span<const std::size_t>(matches.data(),
                                                  static_cast<std::size_t>(end - matches.begin())));
        });
}

CDropCopies CDropCopies::Find(const CFileInfo& pending, const CMatchCriteria& criteria) {
    CDropCopies copies;
    const std::size_t n = pending.GetCount();
    copies.m_first.resize(n);
    copies.m_copies.assign(n, 0);
    ForEachEarlier(pending, criteria, [&](std::size_t i, std::span<const std::size_t> earlier) {
        if (earlier.empty()) {
            copies.m_first[i] = i;
            return;
        }
        // Files are visited in order: the earliest match's group is known.
        const std::size_t first = copies.m_first[earlier.front()];
        // A chain keeps one first: if 1 matches 0, and 2 matches 1 but not 0, m_first is {0, 0, 0}
        // and m_copies[0] is 2.
        copies.m_first[i] = first;
        ++copies.m_copies[first];
        ++copies.m_nCopies;
    });
    return copies;
}

std::vector<std::int32_t> CDropCopies::CopyFlags() const {
    std::vector<std::int32_t> flags(m_first.size(), 0);
    for (std::size_t i = 0; i < m_first.size(); ++i) {
        // A copy's first is always a smaller index, so only a group's first equals its own entry.
        flags[i] = m_first[i] != i ? 1 : 0;
    }
    return flags;
}
