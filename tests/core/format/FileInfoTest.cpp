// Every operation that builds a table from another, or changes its records,
// carries every column of each record. The records here are made through
// CFileInfo::ForEachColumn, so a column added to that list is filled, moved
// and compared by these tests without a change to them; a column left out of
// the list does not compile (FileInfo.cpp checks the class's size).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "FakeInterfaces.h"
#include "TestUtil.h"
#include "commands/DeleteCommand.h"
#include "commands/RowOrder.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "matching/DuplicateMatcher.h"
#include "settings/MatchCriteria.h"

namespace {

using Records = std::vector<SFileRecord>;

// Record `i` of a test table: column k holds a value that names k and i (texts
// of 16 bytes, so that any of them is also a fingerprint a catalog file
// keeps); a sparse column leaves every third record without one, and the
// last record too, so that it is shorter than the table.
SFileRecord Distinct(int i, int last) {
    SFileRecord r;
    int k = 0;
    CFileInfo::ForEachColumn([&](auto column) {
        using Column = decltype(column);
        auto& field = r.*Column::kField;
        using Field = std::remove_cvref_t<decltype(field)>;
        ++k;
        if (Column::kSparse && (i % 3 == 1 || i == last)) {
            return;
        }
        if constexpr (std::is_same_v<std::remove_cv_t<decltype(Column::kMember)>, decltype(&CFileInfo::m_aDrive)>) {
            // A drive number names one of the table's drives (TableOf gives
            // every table three).
            field = static_cast<Field>(1 + i % 3);
        } else if constexpr (std::is_same_v<Field, std::string>) {
            char text[32];
            std::snprintf(text, sizeof text, "c%02d-r%011d", k, i);
            field = text;
        } else {
            field = static_cast<Field>(k * 100000 + i);
        }
    });
    return r;
}

Records DistinctRecords(int first, int count) {
    Records records;
    for (int i = first; i < first + count; ++i) {
        records.push_back(Distinct(i, first + count - 1));
    }
    return records;
}

CFileInfo TableOf(const Records& records) {
    CFileInfo table;
    for (const char* id : {"1111-AAAA", "2222-BBBB", "3333-CCCC"}) {
        table.AddDrive(SDrive{id, std::string("label ") + id, "vfat", std::string("/media/") + id});
    }
    for (const SFileRecord& r : records) {
        table.AppendRecord(r);
    }
    return table;
}

Records RecordsOf(const CFileInfo& table) {
    EXPECT_TRUE(table.IsConsistent());
    Records records;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        records.push_back(table.GetRecord(i));
    }
    return records;
}

Records Pick(const Records& records, const std::vector<std::size_t>& indices) {
    Records picked;
    for (const std::size_t i : indices) {
        picked.push_back(records[i]);
    }
    return picked;
}

// What a catalog file keeps of records: all but their same-file keys and
// picture lookups, which live in memory only.
Records Stored(Records records) {
    for (SFileRecord& r : records) {
        r.sameFile.clear();
        r.pictureLookup.clear();
    }
    return records;
}

// What adding new records to the catalog keeps: all but the picture lookups,
// which only new records are looked up with.
Records Added(Records records) {
    for (SFileRecord& r : records) {
        r.pictureLookup.clear();
    }
    return records;
}

Records Concat(Records a, const Records& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A document whose registered table holds `registered` and whose pending
// table holds `pending`, its undo file in a folder of its own.
struct SDocument {
    CTempDir dir;
    CVelmoraDoc doc;
    CFakePrompts prompts;
    CFakeFileActions files;

    SDocument(const Records& registered, const Records& pending) {
        doc.m_fileInfo = TableOf(registered);
        doc.m_pending = TableOf(pending);
        doc.m_strWorkDir = dir.path();
    }
};

}  // namespace

TEST(FileInfoTest, TheRecordStructCarriesEveryColumn) {
    const Records records = DistinctRecords(0, 7);
    const CFileInfo table = TableOf(records);
    EXPECT_EQ(RecordsOf(table), records);
    // The sparse columns stop at their last value.
    CFileInfo::ForEachColumn([&](auto column) {
        using Column = decltype(column);
        const std::size_t size = (table.*Column::kMember).size();
        EXPECT_EQ(size, Column::kSparse ? 6u : 7u);
    });
}

// Whatever column of one record differs, the tables differ; a sparse column
// that stops early equals one that holds empty values to the end.
TEST(FileInfoTest, ComparisonSeesEveryColumn) {
    const Records records = DistinctRecords(0, 4);
    const CFileInfo table = TableOf(records);
    int k = 0;
    CFileInfo::ForEachColumn([&](auto column) {
        using Column = decltype(column);
        ++k;
        Records changed = records;
        changed[2].*Column::kField = Distinct(99, 0).*Column::kField;
        EXPECT_FALSE(TableOf(changed) == table) << "column " << k;
        EXPECT_TRUE(TableOf(records) == table) << "column " << k;
    });
    CFileInfo padded = table;
    padded.SetFingerprint(3, "x");
    padded.SetFingerprint(3, "");
    EXPECT_TRUE(padded == table);
}

// Each way of building or changing a table, against what it must give.
TEST(FileInfoTest, EveryTableBuildingOperationCarriesEveryColumn) {
    const Records registered = DistinctRecords(0, 8);
    const Records pending = DistinctRecords(100, 5);
    struct SCase {
        const char* name;
        std::function<void(SDocument&)> act;
        Records expected;
    };
    const std::vector<SCase> cases = {
        {"make this order the default",
         [](SDocument& d) {
             ASSERT_TRUE(CRowOrder::MakeOrderDefault(d.doc, {5, 8, 1, 3, 7, 2, 6, 4}));
         },
         Pick(registered, {4, 7, 0, 2, 6, 1, 5, 3})},
        {"undo of make this order the default",
         [](SDocument& d) {
             ASSERT_TRUE(CRowOrder::MakeOrderDefault(d.doc, {8, 7, 6, 5, 4, 3, 2, 1}));
             ASSERT_EQ(d.doc.RestoreUndoSnapshot(), CVelmoraDoc::EUndoResult::Restored);
         },
         Stored(registered)},
        {"save and open",
         [](SDocument& d) {
             ASSERT_EQ(d.doc.OnSaveDocument(d.dir / "c.vlm"), ECatalogError::None);
             d.doc.m_fileInfo.RemoveAllRecords();
             ASSERT_EQ(d.doc.OnOpenDocument(d.dir / "c.vlm"), ECatalogError::None);
         },
         Stored(registered)},
        {"add all", [](SDocument& d) { (void)CDuplicateMatcher::AddAll(d.doc); },
         Added(Concat(registered, pending))},
        {"add unique (no criterion: every pending record is a duplicate)",
         [](SDocument& d) { EXPECT_EQ(CDuplicateMatcher::AddUnique(d.doc, CMatchCriteria()), 0u); },
         Added(registered)},
        {"add unique (by name)",
         [&](SDocument& d) {
             d.doc.m_pending.m_aName.set(1, registered[6].name);
             d.doc.m_pending.m_aName.set(3, registered[0].name);
             CMatchCriteria byName;
             byName.m_bByName = 1;
             EXPECT_EQ(CDuplicateMatcher::AddUnique(d.doc, byName), 3u);
         },
         Added(Concat(registered, Pick(pending, {0, 2, 4})))},
        {"delete from the catalog",
         [](SDocument& d) {
             d.prompts.m_deleteOptions = {{1, 0, 0}};
             ASSERT_EQ(CDeleteCommand::Run(d.doc, {7, 2, 8, 4}, d.prompts, d.files),
                       CDeleteCommand::EResult::Done);
         },
         Pick(registered, {0, 2, 4, 5})},
        {"undo of delete",
         [](SDocument& d) {
             d.prompts.m_deleteOptions = {{1, 0, 0}};
             ASSERT_EQ(CDeleteCommand::Run(d.doc, {1, 8}, d.prompts, d.files),
                       CDeleteCommand::EResult::Done);
             ASSERT_EQ(d.doc.RestoreUndoSnapshot(), CVelmoraDoc::EUndoResult::Restored);
         },
         Stored(registered)},
        {"remove one record", [](SDocument& d) { d.doc.RemoveRecord(6); },
         Pick(registered, {0, 1, 2, 3, 4, 5, 7})},
        {"remove the last record", [](SDocument& d) { d.doc.RemoveRecord(7); },
         Pick(registered, {0, 1, 2, 3, 4, 5, 6})},
        {"append records one by one",
         [](SDocument& d) {
             for (const std::size_t i : {4u, 1u, 3u}) {
                 d.doc.m_fileInfo.AppendRecord(d.doc.m_pending, i);
             }
         },
         Concat(registered, Pick(pending, {4, 1, 3}))},
        {"gather into an empty table",
         [](SDocument& d) {
             CFileInfo gathered;
             gathered.AppendRecords(d.doc.m_fileInfo, {7, 1, 1, 4});
             d.doc.m_fileInfo = gathered;
         },
         Pick(registered, {7, 1, 1, 4})},
        {"swap", [](SDocument& d) { d.doc.m_fileInfo.swap(d.doc.m_pending); }, pending},
        {"copy",
         [](SDocument& d) {
             const CFileInfo copy(d.doc.m_pending);
             d.doc.m_fileInfo = copy;
         },
         pending},
        {"clear, then append",
         [](SDocument& d) {
             d.doc.m_fileInfo.RemoveAllRecords();
             d.doc.m_fileInfo.AppendAll(d.doc.m_pending);
         },
         pending},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDocument d(registered, pending);
        c.act(d);
        EXPECT_EQ(RecordsOf(d.doc.m_fileInfo), c.expected);
    }
}

// Removing several records at once, at every place, a sparse column's end
// included.
TEST(FileInfoTest, RemovingRecordsKeepsEveryColumnOfTheOthers) {
    const Records records = DistinctRecords(0, 9);
    const std::vector<std::vector<std::size_t>> removals = {
        {0}, {8}, {7, 8}, {8, 0, 4, 4}, {1, 2, 3, 5, 6}, {0, 1, 2, 3, 4, 5, 6, 7, 8}};
    for (const auto& removed : removals) {
        CFileInfo table = TableOf(records);
        table.RemoveRecords(removed);
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (std::find(removed.begin(), removed.end(), i) == removed.end()) {
                kept.push_back(i);
            }
        }
        EXPECT_EQ(RecordsOf(table), Pick(records, kept)) << removed.size() << " removed";
    }
}
