#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include "TestUtil.h"
#include "document/VelmoraDoc.h"
#include "matching/DropCopies.h"
#include "matching/DuplicateMatcher.h"
#include "matching/MatchLists.h"
#include "matching/OtherCatalogs.h"
#include "drives/MountTable.h"
#include "format/CatalogFile.h"
#include "picture/PictureFingerprint.h"
#include "settings/MatchCriteria.h"

namespace {

SFileRecord Named(const std::string& name, const std::string& size = "1") {
    SFileRecord r = MakeRecord("x");
    r.name = name;
    r.size = size;
    return r;
}

CMatchCriteria ByName() {
    CMatchCriteria c;
    c.m_bByName = 1;
    return c;
}

TEST(DuplicateMatcherTest, NameMatchIsByteForByte) {
    CVelmoraDoc doc;
    doc.m_fileInfo.AppendRecord(Named("a.txt"));
    doc.m_fileInfo.AppendRecord(Named("a.txt"));
    doc.m_fileInfo.AppendRecord(Named("A.TXT"));
    doc.m_pending.AppendRecord(Named("a.txt"));

    CDuplicateMatcher::FindPendingDuplicates(doc, ByName());
    EXPECT_EQ(doc.m_dupFlags, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(CDuplicateMatcher::MarkRegisteredDuplicates(doc, ByName()), 2u);
    EXPECT_EQ(doc.m_fileInfo.m_aChecked, (CheckColumn{1, 1, 0}));
    EXPECT_EQ(CDuplicateMatcher::AddUnique(doc, ByName()), 0u);
    EXPECT_EQ(doc.m_fileInfo.GetCount(), 3u);
}

TEST(DuplicateMatcherTest, NoCriterionMeansEveryPairMatches) {
    CVelmoraDoc doc;
    const CMatchCriteria none;
    doc.m_fileInfo.AppendRecord(Named("r1"));
    doc.m_fileInfo.AppendRecord(Named("r2"));
    doc.m_pending.AppendRecord(Named("p1"));
    EXPECT_EQ(CDuplicateMatcher::AddUnique(doc, none), 0u);
    EXPECT_EQ(CDuplicateMatcher::MarkRegisteredDuplicates(doc, none), 2u);
    // With nothing pending nothing is a duplicate.
    doc.m_pending.RemoveAllRecords();
    CDuplicateMatcher::FindRegisteredDuplicates(doc, none);
    EXPECT_EQ(doc.m_dupFlags, (std::vector<std::int32_t>{0, 0}));
}

TEST(DuplicateMatcherTest, AddUniqueAppendsInDropOrderAfterTheCatalog) {
    CVelmoraDoc doc;
    doc.m_fileInfo.AppendRecord(Named("old"));
    doc.m_pending.AppendRecord(Named("twin"));
    doc.m_pending.AppendRecord(Named("old"));
    doc.m_pending.AppendRecord(Named("twin"));  // twins among the pending: both added
    EXPECT_EQ(CDuplicateMatcher::AddUnique(doc, ByName()), 2u);
    ASSERT_EQ(doc.m_fileInfo.GetCount(), 3u);
    EXPECT_EQ(doc.m_fileInfo.m_aName[1], "twin");
    EXPECT_EQ(doc.m_fileInfo.m_aName[2], "twin");
    EXPECT_EQ(doc.m_fileInfo.m_aChecked, (CheckColumn{0, 0, 0}));

    // An empty catalog: everything is new.
    CVelmoraDoc fresh;
    fresh.m_pending = doc.m_pending;
    EXPECT_EQ(CDuplicateMatcher::AddUnique(fresh, ByName()), 3u);
    EXPECT_EQ(CDuplicateMatcher::AddAll(fresh), 3u);
    EXPECT_EQ(fresh.m_fileInfo.GetCount(), 6u);
}

// The hash join against the plain scan of every pair, on random tables whose
// columns take few distinct values (so there are many matches), for every one of
// the 256 combinations of criteria.
TEST(DuplicateMatcherTest, HashJoinAgreesWithNestedScanOnRandomTables) {
    std::mt19937 rng(12345);
    auto randomTable = [&](std::size_t n) {
        CFileInfo t;
        for (std::size_t i = 0; i < n; ++i) {
            SFileRecord r;
            auto pick = [&](const char* stem) {
                std::string text = stem;
                text += static_cast<char>('0' + rng() % 3);
                return text;
            };
            r.name = pick("n");
            r.path = pick("/p/");
            r.size = pick("");
            r.ext = pick("e");
            r.attr = std::string(rng() % 2 ? "アーカイブ" : "フォルダ");
            r.created = pick("c");
            r.accessed.assign(rng() % 2, 'a');
            r.written = pick("w");
            t.AppendRecord(r);
        }
        return t;
    };
    for (int round = 0; round < 4; ++round) {
        const CFileInfo pending = randomTable(30 + rng() % 20);
        const CFileInfo registered = randomTable(rng() % 60);
        for (int mask = 0; mask < 256; ++mask) {
            CMatchCriteria c;
            for (int bit = 0; bit < 8; ++bit)
                c.Flag(bit + 1) = (mask >> bit) & 1 ? 1 : 0;
            CVelmoraDoc doc;
            doc.m_pending = pending;
            doc.m_fileInfo = registered;
            CDuplicateMatcher::FindPendingDuplicates(doc, c);
            ASSERT_EQ(doc.m_dupFlags,
                      CDuplicateMatcher::NestedScanFlags(pending, registered, c, true))
                << "mask " << mask;
            CDuplicateMatcher::FindRegisteredDuplicates(doc, c);
            ASSERT_EQ(doc.m_dupFlags,
                      CDuplicateMatcher::NestedScanFlags(pending, registered, c, false))
                << "mask " << mask;
            const auto matches = CDuplicateMatcher::FindAllMatches(pending, registered, c);
            // The lists a check result keeps, with their counts.
            const CMatchLists lists = CMatchLists::Find(pending, registered, c);
            ASSERT_EQ(lists.PendingCount(), pending.GetCount());
            std::size_t matched = 0;
            for (std::size_t i = 0; i < pending.GetCount(); ++i) {
                std::vector<std::size_t> expected;
                for (std::size_t j = 0; j < registered.GetCount(); ++j) {
                    if (CDuplicateMatcher::Matches(pending, i, registered, j, c))
                        expected.push_back(j);
                }
                ASSERT_EQ(matches[i], expected) << "mask " << mask << " pending " << i;
                ASSERT_EQ(lists.Of(i), expected) << "mask " << mask << " pending " << i;
                ASSERT_EQ(lists.CountOf(i), expected.size()) << "mask " << mask;
                matched += expected.empty() ? 0 : 1;
            }
            ASSERT_EQ(lists.MatchedCount(), matched) << "mask " << mask;
            ASSERT_EQ(lists.MatchesAll(), mask == 0);
        }
    }
}

}  // namespace

// Folder records have no extension: matching on a column of empty texts,
// which may hold no bytes at all, finds every pair equal there.
TEST(DuplicateMatcherTest, EmptyColumnsMatch) {
    CFileInfo pending;
    CFileInfo registered;
    for (int i = 0; i < 3; ++i) {
        std::string tag = "d";
        tag += std::to_string(i);
        SFileRecord r = MakeRecord(tag);
        r.ext.clear();
        pending.AppendRecord(r);
        registered.AppendRecord(r);
    }
    CMatchCriteria byExt;
    byExt.m_bByExt = 1;
    EXPECT_EQ(CDuplicateMatcher::FindAllMatches(pending, registered, byExt),
              (std::vector<std::vector<std::size_t>>(3, {0, 1, 2})));
}

// A check by content: a new file without a fingerprint matches nothing, and
// those with equal keys share one list.
TEST(DuplicateMatcherTest, MatchListsByContent) {
    CFileInfo registered;
    CFileInfo pending;
    for (const char* tag : {"r0", "r1", "r2"}) {
        registered.AppendRecord(MakeRecord(tag));
    }
    registered.SetFingerprint(0, std::string(16, 'A'));
    registered.SetFingerprint(2, std::string(16, 'A'));
    for (const char* tag : {"p0", "p1", "p2"}) {
        pending.AppendRecord(MakeRecord(tag));
    }
    pending.SetFingerprint(0, std::string(16, 'A'));
    pending.SetFingerprint(2, std::string(16, 'A'));
    CMatchCriteria byContent;
    byContent.m_bByContent = 1;
    const CMatchLists lists = CMatchLists::Find(pending, registered, byContent);
    EXPECT_EQ(lists.Of(0), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(lists.CountOf(1), 0u);
    EXPECT_EQ(lists.Of(2), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(lists.MatchedCount(), 2u);
    EXPECT_EQ(lists.CountOf(7), 0u);  // past the end
    EXPECT_TRUE(lists.Of(7).empty());
}

// A further catalog is read, matched and left as it was: its twins keep
// their record numbers there; a catalog that cannot be read gives none and
// says why; "add unique" leaves out what another catalog holds.
TEST(OtherCatalogsTest, TwinsKeepTheirNumbersAndAddUniqueLeavesThemOut) {
    const CTempDir dir;
    CFileInfo other;
    for (const char* name : {"x", "old", "y", "old"}) {
        other.AppendRecord(Named(name));
    }
    ASSERT_EQ(CCatalogFile::Save(dir / "other.vlm", other), ECatalogError::None);
    const std::string bytes = ReadFile(dir / "other.vlm");
    CVelmoraDoc doc;
    doc.m_pending.AppendRecord(Named("new"));
    doc.m_pending.AppendRecord(Named("old"));
    const CMountTable none;
    const SOtherCatalog found =
        COtherCatalogs::Match(dir / "other.vlm", doc.m_pending, ByName(), none);
    ASSERT_EQ(found.error, ECatalogError::None);
    EXPECT_EQ(found.numbers, (std::vector<std::size_t>{1, 3}));
    EXPECT_TRUE(found.TwinsOf(0).empty());
    EXPECT_EQ(found.TwinsOf(1), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(found.twins.GetCount(), 2u);
    const SOtherCatalog missing =
        COtherCatalogs::Match(dir / "missing.vlm", doc.m_pending, ByName(), none);
    EXPECT_EQ(missing.error, ECatalogError::NotFound);
    EXPECT_TRUE(missing.TwinsOf(1).empty());
    const std::vector<SOtherCatalog> others = {found, missing};
    const std::vector<std::int32_t> held = COtherCatalogs::HeldFlags(others, 2);
    EXPECT_EQ(held, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(CDuplicateMatcher::AddUnique(doc, ByName(), &held), 1u);
    EXPECT_EQ(doc.m_fileInfo.m_aName[0], "new");
    EXPECT_EQ(ReadFile(dir / "other.vlm"), bytes);
}

namespace {

// A picture fingerprint `bits` bits away from one of a picture with
// structure (all zeros is a flat picture's, which matches nothing).
std::string PictureAt(int bits) {
    SPictureHash hash{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
    for (int b = 0; b < bits; ++b) {
        if (b < 64) {
            hash.high ^= std::uint64_t{1} << b;
        } else {
            hash.low ^= std::uint64_t{1} << (b - 64);
        }
    }
    return hash.ToBytes();
}

}  // namespace

// 内容 and 似た画像 together: a pair matches when the contents are equal or
// the pictures alike, and every other criterion on holds; neither alone
// narrows the other.
TEST(DuplicateMatcherTest, ContentOrAlikePictures) {
    CFileInfo registered;
    CFileInfo pending;
    // r0: same content, another picture; r1: other content, alike picture;
    // r2: neither; r3: same content and alike, but another name; r4: no
    // fingerprint of either kind.
    const struct {
        const char* name;
        char content;  // 0: none
        int pictureBits;  // -1: none
    } records[] = {{"a", 'A', 60}, {"a", 'B', 5}, {"a", 'B', 60}, {"b", 'A', 0}, {"a", 0, -1}};
    for (const auto& r : records) {
        registered.AppendRecord(Named(r.name));
        const std::size_t j = registered.GetCount() - 1;
        if (r.content != 0)
            registered.SetFingerprint(j, std::string(16, r.content));
        if (r.pictureBits >= 0)
            registered.SetPicture(j, PictureAt(r.pictureBits));
    }
    pending.AppendRecord(Named("a"));  // content A, picture 0
    pending.SetFingerprint(0, std::string(16, 'A'));
    pending.SetPicture(0, PictureAt(0));
    pending.AppendRecord(Named("a"));  // a picture only, alike r1 and r3
    pending.SetPicture(1, PictureAt(3));
    pending.AppendRecord(Named("a"));  // content only, that of r1 and r2
    pending.SetFingerprint(2, std::string(16, 'B'));
    pending.AppendRecord(Named("a"));  // neither
    const auto criteria = [](const char* codes) {
        CMatchCriteria c;
        std::string bad;
        EXPECT_TRUE(c.ParseCodes(codes, bad));
        return c;
    };
    using Lists = std::vector<std::vector<std::size_t>>;
    const struct {
        const char* codes;
        Lists expected;
    } cases[] = {
        {"FC", {{0, 3}, {}, {1, 2}, {}}},
        {"FI", {{1, 3}, {1, 3}, {}, {}}},
        {"FC,FI", {{0, 1, 3}, {1, 3}, {1, 2}, {}}},
        {"FI,FC,FN", {{0, 1}, {1}, {1, 2}, {}}},
        {"FN,FC,FI,FS", {{0, 1}, {1}, {1, 2}, {}}},
    };
    for (const auto& [codes, expected] : cases) {
        const CMatchCriteria c = criteria(codes);
        EXPECT_EQ(CDuplicateMatcher::FindAllMatches(pending, registered, c), expected) << codes;
        const CMatchLists lists = CMatchLists::Find(pending, registered, c);
        std::vector<std::int32_t> pendingFlags;
        std::vector<std::int32_t> registeredFlags(registered.GetCount(), 0);
        for (std::size_t i = 0; i < pending.GetCount(); ++i) {
            EXPECT_EQ(lists.Of(i), expected[i]) << codes << " pending " << i;
            EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(pending, i, registered, c), expected[i])
                << codes << " pending " << i;
            for (std::size_t j = 0; j < registered.GetCount(); ++j) {
                EXPECT_EQ(CDuplicateMatcher::Matches(pending, i, registered, j, c),
                          std::find(expected[i].begin(), expected[i].end(), j) !=
                              expected[i].end())
                    << codes << " pair " << i << "," << j;
            }
            pendingFlags.push_back(expected[i].empty() ? 0 : 1);
            for (const std::size_t j : expected[i])
                registeredFlags[j] = 1;
        }
        EXPECT_EQ(CDuplicateMatcher::NestedScanFlags(pending, registered, c, true), pendingFlags)
            << codes;
        CVelmoraDoc doc;
        doc.m_pending = pending;
        doc.m_fileInfo = registered;
        CDuplicateMatcher::FindPendingDuplicates(doc, c);
        EXPECT_EQ(doc.m_dupFlags, pendingFlags) << codes;
        CDuplicateMatcher::FindRegisteredDuplicates(doc, c);
        EXPECT_EQ(doc.m_dupFlags, registeredFlags) << codes;
    }
}

// The joins with content and pictures among the criteria agree with the plain
// scan of every pair, on random tables with few distinct fingerprints; drops
// of up to 110 new files, so that the pictures' lookups are shared out to
// more than one thread.
TEST(DuplicateMatcherTest, JoinsWithContentOrPicturesAgreeWithNestedScan) {
    std::mt19937 rng(777);
    const auto randomTable = [&](std::size_t n) {
        CFileInfo t;
        for (std::size_t i = 0; i < n; ++i) {
            SFileRecord r = Named(std::string(1, static_cast<char>('a' + rng() % 2)),
                                  std::to_string(rng() % 2));
            t.AppendRecord(r);
            if (rng() % 3 != 0)
                t.SetFingerprint(i, std::string(16, static_cast<char>('A' + rng() % 3)));
            if (rng() % 3 != 0)
                t.SetPicture(i, PictureAt(static_cast<int>(rng() % 4) * 12));  // 0, 12, 24, 36
        }
        return t;
    };
    for (int round = 0; round < 6; ++round) {
        const CFileInfo pending = randomTable(20 + rng() % 90);
        const CFileInfo registered = randomTable(rng() % 30);
        // FN and FS, each with FC, FI or both.
        for (int mask = 0; mask < 16; ++mask) {
            CMatchCriteria c;
            c.m_bByName = mask & 1;
            c.m_bBySize = (mask >> 1) & 1;
            c.m_bByContent = (mask >> 2) & 1;
            c.m_bByPicture = (mask >> 3) & 1;
            const CMatchLists lists = CMatchLists::Find(pending, registered, c);
            const auto all = CDuplicateMatcher::FindAllMatches(pending, registered, c);
            for (std::size_t i = 0; i < pending.GetCount(); ++i) {
                std::vector<std::size_t> expected;
                for (std::size_t j = 0; j < registered.GetCount(); ++j) {
                    if (CDuplicateMatcher::Matches(pending, i, registered, j, c))
                        expected.push_back(j);
                }
                ASSERT_EQ(all[i], expected) << "mask " << mask << " pending " << i;
                ASSERT_EQ(lists.Of(i), expected) << "mask " << mask << " pending " << i;
            }
            CVelmoraDoc doc;
            doc.m_pending = pending;
            doc.m_fileInfo = registered;
            CDuplicateMatcher::FindPendingDuplicates(doc, c);
            ASSERT_EQ(doc.m_dupFlags,
                      CDuplicateMatcher::NestedScanFlags(pending, registered, c, true))
                << "mask " << mask;
            CDuplicateMatcher::FindRegisteredDuplicates(doc, c);
            ASSERT_EQ(doc.m_dupFlags,
                      CDuplicateMatcher::NestedScanFlags(pending, registered, c, false))
                << "mask " << mask;
        }
    }
}

// Copies inside a drop: each new file that matches a new file before it
// joins the group of the earliest one it matches; the first of each group
// is the one an "add unique" of the drop keeps.
TEST(DuplicateMatcherTest, DropCopiesGroupTheNewFilesThatMatchEarlierOnes) {
    CFileInfo pending;
    for (const char* name : {"a", "b", "a", "c", "a", "b"}) {
        pending.AppendRecord(Named(name));
    }
    const CDropCopies copies = CDropCopies::Find(pending, ByName());
    std::vector<std::size_t> firsts;
    std::vector<std::size_t> counts;
    for (std::size_t i = 0; i < pending.GetCount(); ++i) {
        firsts.push_back(copies.FirstOf(i));
        counts.push_back(copies.CopiesOf(i));
    }
    EXPECT_EQ(firsts, (std::vector<std::size_t>{0, 1, 0, 3, 0, 1}));
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(copies.CopyCount(), 3U);
    EXPECT_EQ(copies.CopyFlags(), (std::vector<std::int32_t>{0, 0, 1, 0, 1, 1}));
    std::vector<std::vector<std::size_t>> earlier;
    CDropCopies::ForEachEarlier(pending, ByName(),
                                [&](std::size_t, std::span<const std::size_t> before) {
                                    earlier.emplace_back(before.begin(), before.end());
                                });
    EXPECT_EQ(earlier, (std::vector<std::vector<std::size_t>>{{}, {}, {0}, {}, {0, 2}, {1}}));

    // Alike pictures chain: the third is alike the second only, and still in
    // the first's group.
    CFileInfo pictures;
    for (const int bits : {0, 12, 24, 60}) {
        pictures.AppendRecord(Named("p"));
        pictures.SetPicture(pictures.GetCount() - 1, PictureAt(bits));
    }
    pictures.AppendRecord(Named("p"));  // no picture fingerprint: alone
    CMatchCriteria alike;
    alike.m_bByPicture = 1;
    const CDropCopies chained = CDropCopies::Find(pictures, alike);
    EXPECT_EQ(chained.CopyFlags(), (std::vector<std::int32_t>{0, 1, 1, 0, 0}));
    EXPECT_EQ(chained.FirstOf(2), 0U);
    EXPECT_EQ(chained.CopiesOf(0), 2U);

    // No criterion: every new file is a copy of the first.
    EXPECT_EQ(CDropCopies::Find(pending, CMatchCriteria()).CopyCount(), 5U);
    // None: nothing to group.
    EXPECT_EQ(CDropCopies::Find(CFileInfo(), ByName()).PendingCount(), 0U);
}
