#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CFileInfo;
struct CMatchCriteria;

// Copies inside a drop: the new (pending) files that match, by the criteria
// of a check (the rule of CDuplicateMatcher), a new file before them in the
// table's order. A new file that matches none before it is the first of its
// group; every other one belongs to the group of the earliest new file it
// matches (itself a copy, when similar pictures chain a to b to c). Found by
// the join of the pending table with itself, so equal keys cost one list.
class CDropCopies {
public:
    using EarlierVisitor = std::function<void(std::size_t, std::span<const std::size_t>)>;

    CDropCopies() = default;

    // The groups of `pending` under `criteria`.
    [[nodiscard]] static CDropCopies Find(const CFileInfo& pending, const CMatchCriteria& criteria);

    // Calls `visit(i, earlier)` for each new file i in table order, with every
    // new file before it that it matches, ascending (empty for a group's first).
    static void ForEachEarlier(const CFileInfo& pending, const CMatchCriteria& criteria,
                               const EarlierVisitor& visit);

    // The number of new files the groups are for.
    [[nodiscard]] std::size_t PendingCount() const { return m_first.size(); }
    // The first of new file i's group: i itself when it is no copy (and past
    // the end).
    [[nodiscard]] std::size_t FirstOf(std::size_t i) const {
        return i < m_first.size() ? m_first[i] : i;
    }
    // True when new file i matches a new file before it.
    [[nodiscard]] bool IsCopy(std::size_t i) const { return FirstOf(i) != i; }
    // For a group's first, the number of copies in its group; 0 for a copy.
    [[nodiscard]] std::size_t CopiesOf(std::size_t i) const {
        return i < m_copies.size() ? m_copies[i] : 0;
    }
    // How many new files are copies.
    [[nodiscard]] std::size_t CopyCount() const { return m_nCopies; }
    // One flag per new file: 1 for a copy (what "add unique" leaves out
    // besides the registered ones).
    [[nodiscard]] std::vector<std::int32_t> CopyFlags() const;

private:
    std::vector<std::size_t> m_first;
    std::vector<std::uint32_t> m_copies;
    std::size_t m_nCopies = 0;
};
