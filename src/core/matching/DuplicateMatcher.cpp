#include "matching/DuplicateMatcher.h"

#include <cstring>
#include <string_view>

#include "catalog/FileInfo.h"
#include "catalog/VelmoraDoc.h"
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
// the pictures' column, both known and alike.
inline bool sameField(const CFileInfo& a, std::size_t i, const CFileInfo& b, std::size_t j,
                      int c) {
    if (c == CFileInfo::ColPicture) {
        const auto x = SPictureHash::FromBytes(a.Picture(i));
        const auto y = SPictureHash::FromBytes(b.Picture(j));
        return x && y && CPictureFingerprint::Alike(*x, *y);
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

// False for a record that can match nothing: content is compared and neither
// its fingerprint nor its same-file key is known, or pictures are and its
// picture fingerprint is not.
bool canMatch(const CFileInfo& table, std::size_t i, const CMatchCriteria& criteria) {
    return (criteria.Flag(CMatchCriteria::kContentFlag) == 0 || !table.ContentKey(i).empty()) &&
           (!byPicture(criteria) || table.Picture(i).size() == SPictureHash::kBytes);
}

// The join with similar pictures on: the registered records that can match
// are indexed by picture fingerprint (CPictureIndex), and each pending record
// looks up the near ones, which must then agree in the other enabled columns.
// No pair of records is compared unless their pictures are near.
void joinByPicture(const CFileInfo& pending, const CFileInfo& registered,
                   const CMatchCriteria& criteria, std::vector<std::int32_t>* pendingFlags,
                   std::vector<std::int32_t>* registeredFlags,
                   const CDuplicateMatcher::MatchVisitor* visit) {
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
    std::vector<std::vector<std::size_t>> lists(visit ? pending.GetCount() : 0);
    std::vector<std::uint32_t> near;
    std::vector<std::size_t> scratch;
    for (std::size_t i = 0; i < pending.GetCount(); ++i) {
        std::vector<std::size_t>& matches = visit ? lists[i] : scratch;
        matches.clear();
        if (canMatch(pending, i, criteria)) {
            index.Find(*SPictureHash::FromBytes(pending.Picture(i)),
                       CPictureFingerprint::kThreshold, near);
            for (const std::uint32_t n : near) {  // ascending: in table order
                const std::size_t j = recordOf[n];
                if (sameRecord(pending, i, registered, j, columns)) {
                    matches.push_back(j);
                }
            }
        }
        if (pendingFlags && !matches.empty())
            (*pendingFlags)[i] = 1;
        if (registeredFlags) {
            for (const std::size_t j : matches)
                (*registeredFlags)[j] = 1;
        }
    }
    if (visit) {
        for (std::size_t i = 0; i < pending.GetCount(); ++i)
            (*visit)(i, lists[i]);
    }
}

// The hash join. The pending records are grouped by equal key (the texts of the
// enabled columns) in an open-addressing table; the registered table is scanned
// once. Each output may be null.
//   pendingFlags[i]    = 1 when some registered record matches pending i
//   registeredFlags[j] = 1 when some pending record matches registered j
//   visit(i, list)     = every registered j matching pending i, in table order,
//                        for each pending i in order; equal keys share a list
void join(const CFileInfo& pending, const CFileInfo& registered, const CMatchCriteria& criteria,
          std::vector<std::int32_t>* pendingFlags, std::vector<std::int32_t>* registeredFlags,
          const CDuplicateMatcher::MatchVisitor* visit) {
    const std::size_t np = pending.GetCount();
    const std::size_t nr = registered.GetCount();
    if (pendingFlags)
        pendingFlags->assign(np, 0);
    if (registeredFlags)
        registeredFlags->assign(nr, 0);
    if (np == 0) {
        return;
    }
    if (nr == 0) {
        if (visit) {
            const std::vector<std::size_t> none;
            for (std::size_t i = 0; i < np; ++i)
                (*visit)(i, none);
        }
        return;
    }
    const std::vector<int> columns = enabledColumns(criteria);
    if (columns.empty()) {
        // Every pair matches.
        if (pendingFlags)
            pendingFlags->assign(np, 1);
        if (registeredFlags)
            registeredFlags->assign(nr, 1);
        if (visit) {
            std::vector<std::size_t> all(nr);
            for (std::size_t j = 0; j < nr; ++j)
                all[j] = j;
            for (std::size_t i = 0; i < np; ++i)
                (*visit)(i, all);
        }
        return;
    }
    if (byPicture(criteria)) {
        joinByPicture(pending, registered, criteria, pendingFlags, registeredFlags, visit);
        return;
    }

    std::size_t capacity = 16;
    while (capacity < 2 * np)
        capacity <<= 1;
    const std::size_t mask = capacity - 1;
    constexpr std::int32_t kEmpty = -1;
    std::vector<std::int32_t> slotHead(capacity, kEmpty);  // first pending record of a key
    std::vector<std::uint64_t> slotHash(capacity, 0);
    std::vector<std::int32_t> nextInGroup(np, kEmpty);
    std::vector<std::int32_t> groupTail(np, kEmpty);
    std::vector<std::int32_t> groupOf(np, kEmpty);  // the first record of i's key

    const std::vector<std::size_t> noMatches;
    for (std::size_t i = 0; i < np; ++i) {
        if (!canMatch(pending, i, criteria)) {
            continue;  // in no group: it matches nothing
        }
        const std::uint64_t h = hashRecord(pending, i, columns);
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
            const std::int32_t head = slotHead[s];
            if (head == kEmpty) {
                slotHead[s] = static_cast<std::int32_t>(i);
                slotHash[s] = h;
                groupTail[i] = static_cast<std::int32_t>(i);
                groupOf[i] = static_cast<std::int32_t>(i);
                break;
            }
            if (slotHash[s] == h &&
                sameRecord(pending, static_cast<std::size_t>(head), pending, i, columns)) {
                nextInGroup[static_cast<std::size_t>(groupTail[static_cast<std::size_t>(head)])] =
                    static_cast<std::int32_t>(i);
                groupTail[static_cast<std::size_t>(head)] = static_cast<std::int32_t>(i);
                groupOf[i] = head;
                break;
            }
        }
    }

    // Each registered record matches at most one key: the lists together hold
    // at most nr indices.
    std::vector<std::vector<std::size_t>> groupMatches;
    if (visit)
        groupMatches.resize(np);
    std::vector<char> groupSeen(np, 0);
    for (std::size_t j = 0; j < nr; ++j) {
        if (!canMatch(registered, j, criteria)) {
            continue;
        }
        const std::uint64_t h = hashRecord(registered, j, columns);
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
            const std::int32_t head = slotHead[s];
            if (head == kEmpty) {
                break;
            }
            const auto g = static_cast<std::size_t>(head);
            if (slotHash[s] != h || !sameRecord(pending, g, registered, j, columns)) {
                continue;
            }
            if (registeredFlags)
                (*registeredFlags)[j] = 1;
            if (visit)
                groupMatches[g].push_back(j);
            if (pendingFlags && !groupSeen[g]) {
                for (std::int32_t i = head; i != kEmpty;
                     i = nextInGroup[static_cast<std::size_t>(i)]) {
                    (*pendingFlags)[static_cast<std::size_t>(i)] = 1;
                }
            }
            groupSeen[g] = 1;
            break;
        }
    }
    if (visit) {
        for (std::size_t i = 0; i < np; ++i) {
            (*visit)(i, groupOf[i] == kEmpty ? noMatches
                                             : groupMatches[static_cast<std::size_t>(groupOf[i])]);
        }
    }
}

}  // namespace

bool CDuplicateMatcher::Matches(const CFileInfo& pending, std::size_t i,
                                const CFileInfo& registered, std::size_t j,
                                const CMatchCriteria& criteria) {
    return sameRecord(pending, i, registered, j, enabledColumns(criteria));
}

void CDuplicateMatcher::FindPendingDuplicates(CVelmoraDoc& doc, const CMatchCriteria& criteria) {
    join(doc.m_pending, doc.m_fileInfo, criteria, &doc.m_dupFlags, nullptr, nullptr);
}

void CDuplicateMatcher::FindRegisteredDuplicates(CVelmoraDoc& doc, const CMatchCriteria& criteria) {
    join(doc.m_pending, doc.m_fileInfo, criteria, nullptr, &doc.m_dupFlags, nullptr);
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
    return doc.m_pending.GetCount();
}

std::size_t CDuplicateMatcher::AddUnique(CVelmoraDoc& doc, const CMatchCriteria& criteria) {
    // All flags are taken before the first append, so the records appended here
    // never count as registered for the later ones.
    FindPendingDuplicates(doc, criteria);
    std::vector<std::size_t> unique;
    for (std::size_t i = 0; i < doc.m_dupFlags.size(); ++i) {
        if (doc.m_dupFlags[i] == 0) {
            unique.push_back(i);
        }
    }
    doc.m_fileInfo.AppendRecords(doc.m_pending, unique);
    return unique.size();
}

void CDuplicateMatcher::ForEachMatches(const CFileInfo& pending, const CFileInfo& registered,
                                       const CMatchCriteria& criteria, const MatchVisitor& visit) {
    join(pending, registered, criteria, nullptr, nullptr, &visit);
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
        for (std::size_t j = 0; j < nr; ++j) {
            if (sameRecord(pending, i, registered, j, columns))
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
    const std::vector<int> columns = enabledColumns(criteria);
    const CFileInfo& outer = pendingSide ? pending : registered;
    const CFileInfo& inner = pendingSide ? registered : pending;
    std::vector<std::int32_t> flags;
    for (std::size_t a = 0; a < outer.GetCount(); ++a) {
        flags.push_back(0);
        for (std::size_t b = 0; b < inner.GetCount(); ++b) {
            const bool match = pendingSide ? sameRecord(pending, a, registered, b, columns)
                                           : sameRecord(pending, b, registered, a, columns);
            if (match) {
                flags.back() = 1;
                break;
            }
        }
    }
    return flags;
}
