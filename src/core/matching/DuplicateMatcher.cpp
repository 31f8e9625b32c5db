#include "matching/DuplicateMatcher.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <string_view>
#include <thread>

#include "document/VelmoraDoc.h"
#include "format/FileInfo.h"
#include "matching/PictureMatch.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureIndex.h"
#include "settings/MatchCriteria.h"

namespace {

static_assert(SPictureHash::kBytes == CFileInfo::kPictureBytes);

std::vector<int> enabledColumns(const CMatchCriteria& criteria) {
    std::vector<int> columns;
    for (int i = 1; i < CMatchCriteria::kFlagCount; ++i) {
        if (criteria.Flag(i) != 0) {
            columns.push_back(CMatchCriteria::kColumns[static_cast<std::size_t>(i)]);
        }
    }
    return columns;
}

// The enabled columns compared for equality: all but the pictures'.
std::vector<int> equalityColumns(const CMatchCriteria& criteria) {
    std::vector<int> columns = enabledColumns(criteria);
    std::erase(columns, CFileInfo::ColPicture);
    return columns;
}

bool byPicture(const CMatchCriteria& criteria) {
    return criteria.Flag(CMatchCriteria::kPictureFlag) != 0;
}

// Content and similar pictures both on: they are one alternative, "same
// content or alike pictures", ANDed with the other criteria on.
bool contentOrPicture(const CMatchCriteria& criteria) {
    return criteria.Flag(CMatchCriteria::kContentFlag) != 0 && byPicture(criteria);
}

inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

inline std::uint64_t hashBytes(std::string_view s, std::uint64_t h) {
    h ^= s.size() * 0x9E3779B97F4A7C15ULL;
    const char* p = s.data();
    std::size_t n = s.size();
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ mix(w)) * 0x9E3779B97F4A7C15ULL;
        p += 8;
        n -= 8;
    }
    std::uint64_t tail = 0;
    if (n > 0) {  // an empty text may have no bytes at all (a null pointer)
        std::memcpy(&tail, p, n);
    }
    return mix(h ^ tail ^ (n << 56));
}

std::uint64_t hashRecord(const CFileInfo& table, std::size_t i, const std::vector<int>& columns) {
    std::uint64_t h = 0x243F6A8885A308D3ULL;
    for (int c : columns) {
        h = hashBytes(table.Field(c, i), h);  // never the pictures' column
    }
    return h;
}

// Equal in column c, where a fingerprint that is not known equals nothing; in
// the pictures' column, both known and alike in some orientation (a the
// pending table, b the registered one: PictureMatch).
inline bool sameField(const CFileInfo& a, std::size_t i, const CFileInfo& b, std::size_t j,
                      int c) {
    if (c == CFileInfo::ColPicture) {
        return PictureMatch::Orientation(a, i, b, j) >= 0;
    }
    const std::string_view x = a.Field(c, i);
    return x == b.Field(c, j) && (c != CFileInfo::ColFingerprint || !x.empty());
}

bool sameRecord(const CFileInfo& a, std::size_t i, const CFileInfo& b, std::size_t j,
                const std::vector<int>& columns) {
    for (int c : columns) {
        if (!sameField(a, i, b, j, c)) {
            return false;
        }
    }
    return true;
}

// The match rule for one pair under the criteria: every enabled column
// agrees, except that with content and similar pictures both on either of
// the two is enough.
class CPairRule {
public:
    explicit CPairRule(const CMatchCriteria& criteria)
        : m_columns(enabledColumns(criteria)), m_bEither(contentOrPicture(criteria)) {
        if (m_bEither) {
            std::erase(m_columns, CFileInfo::ColFingerprint);
            std::erase(m_columns, CFileInfo::ColPicture);
        }
    }
    [[nodiscard]] bool operator()(const CFileInfo& a, std::size_t i, const CFileInfo& b,
                                  std::size_t j) const {
        return sameRecord(a, i, b, j, m_columns) &&
               (!m_bEither || sameField(a, i, b, j, CFileInfo::ColFingerprint) ||
                sameField(a, i, b, j, CFileInfo::ColPicture));
    }

private:
    std::vector<int> m_columns;
    bool m_bEither;
};

// False for a record that can match nothing: content is compared and neither
// its fingerprint nor its same-file key is known, or pictures are and its
// picture fingerprint is not (with both compared, as alternatives: when it
// has neither).
bool canMatch(const CFileInfo& table, std::size_t i, const CMatchCriteria& criteria) {
    if (contentOrPicture(criteria)) {
        return !table.ContentKey(i).empty() || table.Picture(i).size() == SPictureHash::kBytes;
    }
    return (criteria.Flag(CMatchCriteria::kContentFlag) == 0 || !table.ContentKey(i).empty()) &&
           (!byPicture(criteria) || table.Picture(i).size() == SPictureHash::kBytes);
}

// The outputs of a join; each may be null.
//   pendingFlags[i]    = 1 when some registered record matches pending i
//   registeredFlags[j] = 1 when some pending record matches registered j
//   visit(i, list)     = every registered j matching pending i, in table order,
//                        for each pending i in order; equal keys share a list
struct SJoinOutputs {
    std::vector<std::int32_t>* pendingFlags;
    std::vector<std::int32_t>* registeredFlags;
    const CDuplicateMatcher::MatchVisitor* visit;
};

// The join with similar pictures on: the registered records that can match
// are indexed by picture fingerprint (CPictureIndex), and each pending record
// looks up the near ones, which must then agree in the other enabled columns.
// No pair of records is compared unless their pictures are near.
void joinByPicture(const CFileInfo& pending, const CFileInfo& registered,
                   const CMatchCriteria& criteria, const SJoinOutputs& out) {
    const auto [pendingFlags, registeredFlags, visit] = out;
    const std::vector<int> columns = equalityColumns(criteria);
    std::vector<SPictureHash> hashes;
    std::vector<std::size_t> recordOf;  // index number -> registered record
    for (std::size_t j = 0; j < registered.GetCount(); ++j) {
        if (canMatch(registered, j, criteria)) {
            hashes.push_back(*SPictureHash::FromBytes(registered.Picture(j)));
            recordOf.push_back(j);
        }
    }
    const CPictureIndex index(hashes);
    hashes.clear();
    hashes.shrink_to_fit();
    // Each pending record's list is an object of its own, alive until every
    // record has been visited: a visitor may tell lists apart by address (see
    // CMatchLists). They hold only the pairs of alike pictures.
    const std::size_t np = pending.GetCount();
    std::vector<std::vector<std::size_t>> lists(np);
    // The pending records are looked up kChunk at a time (the index reads its
    // tables nearly in a row for many lookups at once; 120 lookups of 17
    // views are as many as it sorts together), the chunks shared out to the
    // processor's cores; each record's list is written by the thread of its
    // chunk only.
    constexpr std::size_t kChunk = CPictureIndex::kLookupsAtOnce;
    std::atomic<std::size_t> nextChunk{0};
    const auto work = [&] {
        std::vector<SPictureLookup> lookups;
        std::vector<std::size_t> owners;
        std::vector<std::vector<std::pair<std::uint32_t, int>>> found;
        for (;;) {
            const std::size_t first = nextChunk.fetch_add(kChunk);
            if (first >= np) {
                return;
            }
            lookups.clear();
            owners.clear();
            for (std::size_t i = first; i < std::min(np, first + kChunk); ++i) {
                if (canMatch(pending, i, criteria)) {
                    // Every view of the new picture (PictureMatch).
                    lookups.push_back(PictureMatch::LookupOf(pending, i));
                    owners.push_back(i);
                }
            }
            found.resize(lookups.size());
            index.FindMany(lookups.data(), lookups.size(), found.data());
            for (std::size_t k = 0; k < lookups.size(); ++k) {
                const std::size_t i = owners[k];
                for (const auto& hit : found[k]) {  // ascending: in table order
                    const std::size_t j = recordOf[hit.first];
                    // The fingerprints are near; the detail, where known,
                    // must agree too.
                    if (!registered.PictureDetail(j).empty() &&
                        PictureMatch::OrientationOf(lookups[k], registered, j) < 0) {
                        continue;
                    }
                    if (sameRecord(pending, i, registered, j, columns)) {
                        lists[i].push_back(j);
                    }
                }
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(
        std::clamp(std::thread::hardware_concurrency(), 1U, 8U), (np + kChunk - 1) / kChunk);
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (std::size_t i = 0; i < np; ++i) {
        if (pendingFlags && !lists[i].empty())
            (*pendingFlags)[i] = 1;
        if (registeredFlags) {
            for (const std::size_t j : lists[i])
                (*registeredFlags)[j] = 1;
        }
    }
    if (visit) {
        for (std::size_t i = 0; i < np; ++i)
            (*visit)(i, lists[i]);
    }
}

// The joins that need no keys: no pending record, no registered record, or
// no criterion on (every pair matches). False when the join is none of these.
bool joinWithoutKeys(std::size_t np, std::size_t nr, bool anyColumn, const SJoinOutputs& out) {
    if (np == 0) {
        return true;
    }
    if (nr == 0) {
        if (out.visit) {
            const std::vector<std::size_t> none;
            for (std::size_t i = 0; i < np; ++i)
                (*out.visit)(i, none);
        }
        return true;
    }
    if (anyColumn) {
        return false;
    }
    if (out.pendingFlags)
        out.pendingFlags->assign(np, 1);
    if (out.registeredFlags)
        out.registeredFlags->assign(nr, 1);
    if (out.visit) {
        std::vector<std::size_t> all(nr);
        for (std::size_t j = 0; j < nr; ++j)
            all[j] = j;
        for (std::size_t i = 0; i < np; ++i)
            (*out.visit)(i, all);
    }
    return true;
}

// The pending records grouped by equal key (the texts of the enabled
// columns) in an open-addressing table: each slot holds a key's first record,
// and the group's records are chained from it in table order.
class CPendingGroups {
public:
    static constexpr std::int32_t kEmpty = -1;

    CPendingGroups(const CFileInfo& pending, const CMatchCriteria& criteria,
                   const std::vector<int>& columns)
        : m_pending(pending), m_columns(columns) {
        const std::size_t np = pending.GetCount();
        std::size_t capacity = 16;
        while (capacity < 2 * np)
            capacity <<= 1;
        m_mask = capacity - 1;
        m_slotHead.assign(capacity, kEmpty);
        m_slotHash.assign(capacity, 0);
        m_nextInGroup.assign(np, kEmpty);
        m_groupTail.assign(np, kEmpty);
        m_groupOf.assign(np, kEmpty);
        for (std::size_t i = 0; i < np; ++i) {
            if (canMatch(pending, i, criteria)) {  // else in no group: it matches nothing
                add(i);
            }
        }
    }

    // The first record of the group whose key registered record j has, or kEmpty.
    [[nodiscard]] std::int32_t Find(const CFileInfo& registered, std::size_t j) const {
        const std::uint64_t h = hashRecord(registered, j, m_columns);
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            const std::int32_t head = m_slotHead[s];
            if (head == kEmpty ||
                (m_slotHash[s] == h &&
                 sameRecord(m_pending, static_cast<std::size_t>(head), registered, j, m_columns))) {
                return head;
            }
        }
    }
    // The record after i in its group, or kEmpty.
    [[nodiscard]] std::int32_t Next(std::int32_t i) const {
        return m_nextInGroup[static_cast<std::size_t>(i)];
    }
    // The first record of pending record i's group, or kEmpty when it is in none.
    [[nodiscard]] std::int32_t GroupOf(std::size_t i) const { return m_groupOf[i]; }

private:
    void add(std::size_t i) {
        const auto record = static_cast<std::int32_t>(i);
        const std::uint64_t h = hashRecord(m_pending, i, m_columns);
        for (std::size_t s = h & m_mask;; s = (s + 1) & m_mask) {
            const std::int32_t head = m_slotHead[s];
            if (head == kEmpty) {
                m_slotHead[s] = record;
                m_slotHash[s] = h;
                m_groupTail[i] = record;
                m_groupOf[i] = record;
                return;
            }
            if (m_slotHash[s] == h &&
                sameRecord(m_pending, static_cast<std::size_t>(head), m_pending, i, m_columns)) {
                const auto first = static_cast<std::size_t>(head);
                m_nextInGroup[static_cast<std::size_t>(m_groupTail[first])] = record;
                m_groupTail[first] = record;
                m_groupOf[i] = head;
                return;
            }
        }
    }

    const CFileInfo& m_pending;
    const std::vector<int>& m_columns;
    std::size_t m_mask = 0;
    std::vector<std::int32_t> m_slotHead;  // first pending record of a key
    std::vector<std::uint64_t> m_slotHash;
    std::vector<std::int32_t> m_nextInGroup;
    std::vector<std::int32_t> m_groupTail;
    std::vector<std::int32_t> m_groupOf;  // the first record of i's key
};

void join(const CFileInfo& pending, const CFileInfo& registered, const CMatchCriteria& criteria,
          const SJoinOutputs& out);

// The join with content and similar pictures both on: the join by content
// and the join by pictures (each with the other criteria on), their matches
// united. A pending record with no alike picture gets the content join's list
// as it is (shared by its equal keys); one with alike pictures a list of its
// own, alive until every record has been visited.
void joinEither(const CFileInfo& pending, const CFileInfo& registered,
                const CMatchCriteria& criteria, const SJoinOutputs& out) {
    CMatchCriteria byContent = criteria;
    byContent.Flag(CMatchCriteria::kPictureFlag) = 0;
    CMatchCriteria byPictures = criteria;
    byPictures.Flag(CMatchCriteria::kContentFlag) = 0;
    std::vector<std::vector<std::size_t>> alike(pending.GetCount());
    const CDuplicateMatcher::MatchVisitor keep = [&](std::size_t i,
                                                     const std::vector<std::size_t>& list) {
        alike[i] = list;
    };
    join(pending, registered, byPictures, {nullptr, nullptr, &keep});
    std::vector<std::size_t> both;
    const CDuplicateMatcher::MatchVisitor unite = [&](std::size_t i,
                                                      const std::vector<std::size_t>& same) {
        std::vector<std::size_t>& mine = alike[i];
        if (!mine.empty() && !same.empty()) {
            both.clear();
            std::set_union(mine.begin(), mine.end(), same.begin(), same.end(),
                           std::back_inserter(both));
            mine.swap(both);
        }
        const std::vector<std::size_t>& matches = mine.empty() ? same : mine;
        if (out.pendingFlags && !matches.empty())
            (*out.pendingFlags)[i] = 1;
        if (out.registeredFlags) {
            for (const std::size_t j : matches)
                (*out.registeredFlags)[j] = 1;
        }
        if (out.visit)
            (*out.visit)(i, matches);
    };
    join(pending, registered, byContent, {nullptr, nullptr, &unite});
}

// The hash join: the pending records are grouped by key (CPendingGroups) and
// the registered table is scanned once, each record looking up its group.
void join(const CFileInfo& pending, const CFileInfo& registered, const CMatchCriteria& criteria,
          const SJoinOutputs& out) {
    const std::size_t np = pending.GetCount();
    const std::size_t nr = registered.GetCount();
    if (out.pendingFlags)
        out.pendingFlags->assign(np, 0);
    if (out.registeredFlags)
        out.registeredFlags->assign(nr, 0);
    const std::vector<int> columns = enabledColumns(criteria);
    if (joinWithoutKeys(np, nr, !columns.empty(), out)) {
        return;
    }
    if (contentOrPicture(criteria)) {
        joinEither(pending, registered, criteria, out);
        return;
    }
    if (byPicture(criteria)) {
        joinByPicture(pending, registered, criteria, out);
        return;
    }
    const CPendingGroups groups(pending, criteria, columns);
    // Each registered record matches at most one key: the lists together hold
    // at most nr indices.
    std::vector<std::vector<std::size_t>> groupMatches;
    if (out.visit)
        groupMatches.resize(np);
    std::vector<char> groupSeen(np, 0);
    for (std::size_t j = 0; j < nr; ++j) {
        const std::int32_t head =
            canMatch(registered, j, criteria) ? groups.Find(registered, j) : CPendingGroups::kEmpty;
        if (head == CPendingGroups::kEmpty) {
            continue;
        }
        const auto g = static_cast<std::size_t>(head);
        if (out.registeredFlags)
            (*out.registeredFlags)[j] = 1;
        if (out.visit)
            groupMatches[g].push_back(j);
        if (out.pendingFlags && !groupSeen[g]) {
            for (std::int32_t i = head; i != CPendingGroups::kEmpty; i = groups.Next(i)) {
                (*out.pendingFlags)[static_cast<std::size_t>(i)] = 1;
            }
        }
        groupSeen[g] = 1;
    }
    if (out.visit) {
        const std::vector<std::size_t> noMatches;
        for (std::size_t i = 0; i < np; ++i) {
            const std::int32_t g = groups.GroupOf(i);
            (*out.visit)(i, g == CPendingGroups::kEmpty
                                ? noMatches
                                : groupMatches[static_cast<std::size_t>(g)]);
        }
    }
}

}  // namespace

bool CDuplicateMatcher::Matches(const CFileInfo& pending, std::size_t i,
                                const CFileInfo& registered, std::size_t j,
                                const CMatchCriteria& criteria) {
    return CPairRule(criteria)(pending, i, registered, j);
}

void CDuplicateMatcher::FindPendingDuplicates(CVelmoraDoc& doc, const CMatchCriteria& criteria) {
    join(doc.m_pending, doc.m_fileInfo, criteria, {&doc.m_dupFlags, nullptr, nullptr});
}

void CDuplicateMatcher::FindRegisteredDuplicates(CVelmoraDoc& doc, const CMatchCriteria& criteria) {
    join(doc.m_pending, doc.m_fileInfo, criteria, {nullptr, &doc.m_dupFlags, nullptr});
}

std::size_t CDuplicateMatcher::MarkRegisteredDuplicates(CVelmoraDoc& doc,
                                                        const CMatchCriteria& criteria) {
    FindRegisteredDuplicates(doc, criteria);
    std::size_t ticked = 0;
    for (std::size_t j = 0; j < doc.m_dupFlags.size(); ++j) {
        if (doc.m_dupFlags[j] == 1) {
            ticked += doc.m_fileInfo.m_aChecked[j] == 0 ? 1 : 0;
            doc.m_fileInfo.m_aChecked[j] = 1;
        }
    }
    return ticked;
}

std::size_t CDuplicateMatcher::AddAll(CVelmoraDoc& doc) {
    doc.m_fileInfo.AppendAll(doc.m_pending);
    doc.m_fileInfo.DropPictureLookups();
    return doc.m_pending.GetCount();
}

std::size_t CDuplicateMatcher::AddUnique(CVelmoraDoc& doc, const CMatchCriteria& criteria,
                                         const std::vector<std::int32_t>* heldElsewhere) {
    // All flags are taken before the first append, so the records appended here
    // never count as registered for the later ones.
    FindPendingDuplicates(doc, criteria);
    std::vector<std::size_t> unique;
    for (std::size_t i = 0; i < doc.m_dupFlags.size(); ++i) {
        const bool held = heldElsewhere != nullptr && i < heldElsewhere->size() &&
                          (*heldElsewhere)[i] != 0;
        if (doc.m_dupFlags[i] == 0 && !held) {
            unique.push_back(i);
        }
    }
    doc.m_fileInfo.AppendRecords(doc.m_pending, unique);
    doc.m_fileInfo.DropPictureLookups();
    return unique.size();
}

void CDuplicateMatcher::ForEachMatches(const CFileInfo& pending, const CFileInfo& registered,
                                       const CMatchCriteria& criteria, const MatchVisitor& visit) {
    join(pending, registered, criteria, {nullptr, nullptr, &visit});
}

std::vector<std::vector<std::size_t>> CDuplicateMatcher::FindAllMatches(
    const CFileInfo& pending, const CFileInfo& registered, const CMatchCriteria& criteria) {
    std::vector<std::vector<std::size_t>> matches;
    ForEachMatches(
        pending, registered, criteria,
        [&](std::size_t, const std::vector<std::size_t>& list) { matches.push_back(list); });
    return matches;
}

std::vector<std::size_t> CDuplicateMatcher::FindMatchesOf(const CFileInfo& pending, std::size_t i,
                                                          const CFileInfo& registered,
                                                          const CMatchCriteria& criteria) {
    const std::vector<int> columns = enabledColumns(criteria);
    std::vector<std::size_t> found;
    const std::size_t nr = registered.GetCount();
    if (columns.empty()) {
        found.resize(nr);
        for (std::size_t j = 0; j < nr; ++j)
            found[j] = j;
        return found;
    }
    if (!canMatch(pending, i, criteria))
        return found;
    if (byPicture(criteria)) {
        // Each registered picture fingerprint is compared: one record's page.
        const CPairRule matches(criteria);
        for (std::size_t j = 0; j < nr; ++j) {
            if (matches(pending, i, registered, j))
                found.push_back(j);
        }
        return found;
    }
    // The pending texts once; most registered records differ in the first column.
    std::vector<std::string_view> key;
    for (const int c : columns)
        key.push_back(pending.Field(c, i));
    for (std::size_t j = 0; j < nr; ++j) {
        bool same = true;
        for (std::size_t k = 0; same && k < columns.size(); ++k)
            same = registered.Field(columns[k], j) == key[k];
        if (same)
            found.push_back(j);
    }
    return found;
}

unsigned CDuplicateMatcher::EqualColumns(const CFileInfo& pending, std::size_t i,
                                         const CFileInfo& registered, std::size_t j) {
    unsigned bits = 0;
    for (int k = 1; k < CMatchCriteria::kFlagCount; ++k) {
        const int c = CMatchCriteria::kColumns[static_cast<std::size_t>(k)];
        if (sameField(pending, i, registered, j, c))
            bits |= 1U << (k - 1);
    }
    return bits;
}

std::vector<std::int32_t> CDuplicateMatcher::NestedScanFlags(const CFileInfo& pending,
                                                             const CFileInfo& registered,
                                                             const CMatchCriteria& criteria,
                                                             bool pendingSide) {
    const CPairRule matches(criteria);
    const CFileInfo& outer = pendingSide ? pending : registered;
    const CFileInfo& inner = pendingSide ? registered : pending;
    std::vector<std::int32_t> flags;
    for (std::size_t a = 0; a < outer.GetCount(); ++a) {
        flags.push_back(0);
        for (std::size_t b = 0; b < inner.GetCount(); ++b) {
            const bool match = pendingSide ? matches(pending, a, registered, b)
                                           : matches(pending, b, registered, a);
            if (match) {
                flags.back() = 1;
                break;
            }
        }
    }
    return flags;
}
