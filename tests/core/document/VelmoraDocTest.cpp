#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestUtil.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "matching/DuplicateMatcher.h"
#include "settings/MatchCriteria.h"

namespace {

CFileInfo ThreeRecords() {
    CFileInfo t;
    t.AppendRecord(MakeRecord("a", 0));
    t.AppendRecord(MakeRecord("b", 1));
    t.AppendRecord(MakeRecord("c", 0));
    return t;
}

TEST(VelmoraDocTest, PathSplitting) {
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
    } cases[] = {
        {"/data/memo.txt", "memo.txt", "txt"},
        {"/a.b/c", "c", ""},  // the dot belongs to a folder
        {"/x/x.tar.gz", "x.tar.gz", "gz"},
        {"/home/u/.profile", ".profile", "profile"},
        {"/x/name.", "name.", ""},
        {"/x/表.txt", "表.txt", "txt"},
        {"plain", "plain", ""},
        {"/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CVelmoraDoc::GetPathFileName(c.path), c.name) << c.path;
        EXPECT_EQ(CVelmoraDoc::GetPathExtension(c.path), c.ext) << c.path;
    }
}

TEST(VelmoraDocTest, RecordOperationsKeepColumnsTogether) {
    CFileInfo t = ThreeRecords();
    t.RemoveRecord(0);
    ASSERT_TRUE(t.IsConsistent());
    ASSERT_EQ(t.GetCount(), 2u);
    EXPECT_EQ(t.GetRecord(0), MakeRecord("b", 1));
    EXPECT_EQ(t.GetRecord(1), MakeRecord("c", 0));

    CFileInfo pending;
    pending.AppendRecord(MakeRecord("p1"));
    pending.AppendRecord(MakeRecord("p2"));
    CFileInfo reg = ThreeRecords();
    reg.AppendAll(pending);
    ASSERT_TRUE(reg.IsConsistent());
    ASSERT_EQ(reg.GetCount(), 5u);
    EXPECT_EQ(reg.GetRecord(3), MakeRecord("p1"));
    EXPECT_EQ(reg.GetRecord(4), MakeRecord("p2"));

    reg.RemoveRecords({0, 2, 4});
    ASSERT_TRUE(reg.IsConsistent());
    ASSERT_EQ(reg.GetCount(), 2u);
    EXPECT_EQ(reg.GetRecord(0), MakeRecord("b", 1));
    EXPECT_EQ(reg.GetRecord(1), MakeRecord("p1"));

    // Indices in any order, repeats counting once.
    CFileInfo again = ThreeRecords();
    again.RemoveRecords({2, 0, 2});
    ASSERT_TRUE(again.IsConsistent());
    ASSERT_EQ(again.GetCount(), 1u);
    EXPECT_EQ(again.GetRecord(0), MakeRecord("b", 1));
}

TEST(VelmoraDocTest, NewKeepsPendingAndUndoState) {
    CVelmoraDoc doc;
    doc.m_fileInfo = ThreeRecords();
    doc.m_pending.AppendRecord(MakeRecord("p"));
    doc.m_bUndoAvailable = 1;
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.m_fileInfo.GetCount(), 0u);
    EXPECT_EQ(doc.m_pending.GetCount(), 1u);
    EXPECT_EQ(doc.m_bUndoAvailable, 1);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetTitle(), "");
}

TEST(VelmoraDocTest, OpenAndSaveSetPathTitleAndModifiedFlag) {
    CTempDir dir;
    CVelmoraDoc doc;
    doc.m_fileInfo = ThreeRecords();
    doc.SetModifiedFlag();
    ASSERT_EQ(doc.OnSaveDocument(dir / "first.vlm"), ECatalogError::None);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetTitle(), "first.vlm");

    // A file that cannot be opened changes nothing, modified flag included;
    // nor does what is no file at all, although the reader's message for it
    // is the one of a file that failed while being read.
    ASSERT_EQ(::mkdir((dir / "folder.vlm").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.vlm").c_str(), 0644), 0);
    const struct {
        std::string path;
        ECatalogError error;
    } unopenable[] = {
        {dir / "none.vlm", ECatalogError::NotFound},
        {dir / "folder.vlm", ECatalogError::AccessDenied},
        {dir / "pipe.vlm", ECatalogError::CannotOpen},
        {"/dev/null", ECatalogError::CannotOpen},
        {"/dev/zero", ECatalogError::CannotOpen},
    };
    for (const auto& u : unopenable) {
        doc.SetModifiedFlag();
        EXPECT_EQ(doc.OnOpenDocument(u.path), u.error) << u.path;
        EXPECT_EQ(doc.m_fileInfo.GetCount(), 3u) << u.path;
        EXPECT_TRUE(doc.IsModified()) << u.path;
        EXPECT_EQ(doc.GetPathName(), dir / "first.vlm") << u.path;
    }

    // A file cut inside the sixth column, and other files that are no
    // catalog, change nothing either.
    const std::string bytes = ReadFile(dir / "first.vlm");
    std::size_t sixth = 0;
    {
        // Skip five string columns of three records.
        std::size_t pos = 0;
        for (int c = 0; c < 5; ++c) {
            pos += 2;
            for (int r = 0; r < 3; ++r)
                pos += 1 + static_cast<unsigned char>(bytes[pos]);
        }
        sixth = pos + 4;
    }
    WriteFile(dir / "cut.vlm", bytes.substr(0, sixth));
    WriteFile(dir / "report.pdf",
              "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
    WriteFile(dir / "list.csv", "name,size\r\na.txt,1\r\n");
    for (const char* name : {"cut.vlm", "report.pdf", "list.csv"}) {
        doc.SetModifiedFlag();
        EXPECT_EQ(doc.OnOpenDocument(dir / name), ECatalogError::BadFormat) << name;
        EXPECT_EQ(doc.m_fileInfo, ThreeRecords()) << name;
        EXPECT_EQ(doc.GetPathName(), dir / "first.vlm") << name;
        EXPECT_TRUE(doc.IsModified()) << name;
    }

    ASSERT_EQ(doc.OnOpenDocument(dir / "first.vlm"), ECatalogError::None);
    EXPECT_EQ(doc.m_fileInfo, ThreeRecords());
    EXPECT_EQ(doc.GetTitle(), "first.vlm");
}

TEST(VelmoraDocTest, UndoRestoresTheSnapshotOnce) {
    CTempDir dir;
    CVelmoraDoc doc;
    doc.m_strWorkDir = dir.path();
    doc.m_fileInfo = ThreeRecords();
    doc.SaveUndoSnapshot();
    ASSERT_EQ(doc.m_bUndoAvailable, 1);
    EXPECT_EQ(doc.GetUndoFilePath(), dir / "VLMTmpFile.dat");

    doc.m_fileInfo.RemoveRecords({0, 1});
    doc.SetModifiedFlag();
    EXPECT_EQ(doc.RestoreUndoSnapshot(), CVelmoraDoc::EUndoResult::Restored);
    EXPECT_EQ(doc.m_fileInfo, ThreeRecords());  // positions and check states back
    EXPECT_EQ(doc.m_bUndoAvailable, 0);
    EXPECT_TRUE(doc.IsModified());                                // undo leaves the flag alone
    EXPECT_EQ(ReadFile(doc.GetUndoFilePath()).size() > 0, true);  // the file stays
}

TEST(VelmoraDocTest, DamagedOrMissingSnapshotLeavesTheTable) {
    CTempDir dir;
    CVelmoraDoc doc;
    doc.m_strWorkDir = dir.path();
    doc.m_fileInfo = ThreeRecords();
    doc.SaveUndoSnapshot();
    const std::string snapshot = ReadFile(doc.GetUndoFilePath());
    WriteFile(doc.GetUndoFilePath(), snapshot.substr(0, snapshot.size() - 3));
    doc.m_fileInfo.RemoveRecord(1);
    const CFileInfo before = doc.m_fileInfo;
    EXPECT_EQ(doc.RestoreUndoSnapshot(), CVelmoraDoc::EUndoResult::Damaged);
    EXPECT_EQ(doc.m_fileInfo, before);
    EXPECT_TRUE(doc.m_fileInfo.IsConsistent());
    EXPECT_EQ(doc.m_bUndoAvailable, 0);

    // A link at the snapshot's name, to a good catalog, is not followed.
    WriteFile(dir / "planted.vlm", snapshot);
    ::unlink(doc.GetUndoFilePath().c_str());
    ASSERT_EQ(::symlink((dir / "planted.vlm").c_str(), doc.GetUndoFilePath().c_str()), 0);
    doc.m_bUndoAvailable = 1;
    EXPECT_EQ(doc.RestoreUndoSnapshot(), CVelmoraDoc::EUndoResult::Damaged);
    EXPECT_EQ(doc.m_fileInfo, before);
    EXPECT_EQ(doc.m_bUndoAvailable, 0);

    ::unlink(doc.GetUndoFilePath().c_str());
    doc.m_bUndoAvailable = 1;
    EXPECT_EQ(doc.RestoreUndoSnapshot(), CVelmoraDoc::EUndoResult::Missing);
    EXPECT_EQ(doc.m_fileInfo, before);
    EXPECT_EQ(doc.m_bUndoAvailable, 0);
}

TEST(VelmoraDocTest, SnapshotThatCannotBeWrittenMakesUndoUnavailable) {
    CTempDir dir;
    CVelmoraDoc doc;
    doc.m_strWorkDir = dir / "missing-folder";
    doc.m_bUndoAvailable = 1;
    doc.m_fileInfo = ThreeRecords();
    doc.SaveUndoSnapshot();
    EXPECT_EQ(doc.m_bUndoAvailable, 0);

    // A link planted at the undo file's name is replaced, never written through.
    doc.m_strWorkDir = dir.path();
    WriteFile(dir / "victim", "precious");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), doc.GetUndoFilePath().c_str()), 0);
    doc.SaveUndoSnapshot();
    EXPECT_EQ(doc.m_bUndoAvailable, 1);
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
}

// The undo file holds a copy of the catalog: it is readable by its owner
// only, whatever the umask, and an older file that others could read is
// replaced by one they cannot.
TEST(VelmoraDocTest, SnapshotIsTheUsersAlone) {
    CTempDir dir;
    CVelmoraDoc doc;
    doc.m_strWorkDir = dir.path();
    doc.m_fileInfo = ThreeRecords();
    for (const bool existed : {false, true}) {
        if (existed) {
            ASSERT_EQ(::chmod(doc.GetUndoFilePath().c_str(), 0644), 0);
        }
        const mode_t oldMask = ::umask(0);
        doc.SaveUndoSnapshot();
        ::umask(oldMask);
        ASSERT_EQ(doc.m_bUndoAvailable, 1);
        struct stat st {};
        ASSERT_EQ(::stat(doc.GetUndoFilePath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << (existed ? "replaced" : "new");
    }
}

}  // namespace

// A catalog from before drives were noted opens (its drives are located: it
// has none), is checked by name and size, and saves to the very bytes it had
// when nothing was added.
TEST(VelmoraDocTest, AnOlderCatalogIsCheckedAndSavedUnchanged) {
    const CTempDir dir;
    CFileInfo old;
    old.AppendRecord(MakeRecord("a"));
    old.AppendRecord(MakeRecord("b"));
    old.SetFingerprint(1, std::string(16, '\x07'));
    const std::string bytes = CCatalogFile::ToBytes(old);
    WriteFile(dir / "old.vlm", bytes);
    CVelmoraDoc doc;
    doc.m_strWorkDir = dir.path();
    ASSERT_EQ(doc.OnOpenDocument(dir / "old.vlm"), ECatalogError::None);
    EXPECT_TRUE(doc.m_fileInfo.m_drives.empty());
    doc.m_pending.AppendRecord(MakeRecord("a"));
    CMatchCriteria byNameAndSize;
    byNameAndSize.m_bCheckMode = 1;
    byNameAndSize.m_bByName = 1;
    byNameAndSize.m_bBySize = 1;
    EXPECT_EQ(CDuplicateMatcher::AddUnique(doc, byNameAndSize), 0u);
    ASSERT_EQ(doc.OnSaveDocument(dir / "old.vlm"), ECatalogError::None);
    EXPECT_EQ(ReadFile(dir / "old.vlm"), bytes);
}
