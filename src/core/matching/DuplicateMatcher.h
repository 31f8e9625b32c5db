#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CFileInfo;
class CVelmoraDoc;
struct CMatchCriteria;

// Which pending records are registered already, and the merges after a drop.
//
// A pending and a registered record match when their texts are identical byte
// for byte in every column whose criterion is on (content fingerprints: both
// known and equal; picture fingerprints, 似た画像: both known and at most
// CPictureFingerprint::kThreshold bits apart); with no criterion on, every pair
// matches. Content and similar pictures both on are one alternative: the pair
// then matches when the contents are equal or the pictures alike, and every
// other criterion on holds. The results are exactly those of scanning every pair, but are computed
// with a hash join: the pending side is hashed once and the registered table is
// scanned once. With 似た画像 on, the registered picture fingerprints are
// indexed instead (CPictureIndex) and each pending record looks up its near
// ones; with both, the two joins' matches are united.
class CDuplicateMatcher {
public:
    using MatchVisitor = std::function<void(std::size_t, const std::vector<std::size_t>&)>;

    // m_dupFlags := one flag per pending record, 1 when some registered record matches it.
    static void FindPendingDuplicates(CVelmoraDoc& doc, const CMatchCriteria& criteria);
    // m_dupFlags := one flag per registered record, 1 when some pending record matches it.
    static void FindRegisteredDuplicates(CVelmoraDoc& doc, const CMatchCriteria& criteria);

    // Ticks every registered record that some pending record matches; returns how
    // many were newly ticked. Ticks present stay.
    static std::size_t MarkRegisteredDuplicates(CVelmoraDoc& doc, const CMatchCriteria& criteria);
    // Appends the whole pending table; returns the number appended.
    static std::size_t AddAll(CVelmoraDoc& doc);
    // Appends the pending records no registered record matches; returns the number appended.
    // `heldElsewhere`, when given, has one flag per pending record: 1 when
    // another catalog holds it, which then is not appended either.
    static std::size_t AddUnique(CVelmoraDoc& doc, const CMatchCriteria& criteria,
                                 const std::vector<std::int32_t>* heldElsewhere = nullptr);

    // Calls `visit(i, matches)` for each pending record i in table order, with
    // the indices of every registered record that matches it, in table order.
    // Pending records with equal keys share one list, so the memory used stays
    // within one index per registered record however many pairs match. With
    // 似た画像 on, each pending record has a list of its own (a distinct
    // object), holding the pairs of alike pictures.
    static void ForEachMatches(const CFileInfo& pending, const CFileInfo& registered,
                               const CMatchCriteria& criteria, const MatchVisitor& visit);
    // Every list ForEachMatches gives, gathered; for small tables.
    [[nodiscard]] static std::vector<std::vector<std::size_t>> FindAllMatches(
        const CFileInfo& pending, const CFileInfo& registered, const CMatchCriteria& criteria);
    // The indices of every registered record that matches pending record i, in
    // table order: one scan of the registered table.
    [[nodiscard]] static std::vector<std::size_t> FindMatchesOf(const CFileInfo& pending,
                                                                std::size_t i,
                                                                const CFileInfo& registered,
                                                                const CMatchCriteria& criteria);
    // Bit k (0..9) set when the two records agree in the column of criterion
    // k+1 (name, size, extension, attributes, the three times, path, content,
    // similar pictures).
    [[nodiscard]] static unsigned EqualColumns(const CFileInfo& pending, std::size_t i,
                                               const CFileInfo& registered, std::size_t j);

    // The match rule for one pair.
    [[nodiscard]] static bool Matches(const CFileInfo& pending, std::size_t i,
                                      const CFileInfo& registered, std::size_t j,
                                      const CMatchCriteria& criteria);

    // Flags by scanning every pair, the first match deciding: the reference the
    // hash join must agree with. pendingSide chooses which table gets the flags.
    [[nodiscard]] static std::vector<std::int32_t> NestedScanFlags(const CFileInfo& pending,
                                                                   const CFileInfo& registered,
                                                                   const CMatchCriteria& criteria,
                                                                   bool pendingSide);
};
