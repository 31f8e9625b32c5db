#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "TestUtil.h"
#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "io/ParallelReads.h"
#include "matching/DuplicateMatcher.h"
#include "prints/ContentPrints.h"
#include "prints/Fingerprint.h"
#include "prints/RecordPrints.h"
#include "settings/MatchCriteria.h"

namespace {

void SetTimes(const std::string& path, long seconds) {
    const struct utimbuf times { seconds, seconds };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

void Capture(const std::string& path, CFileInfo& table, bool folderFiles = false) {
    CRecordCapture capture;
    capture.m_bFolderFiles = folderFiles;
    ASSERT_TRUE(capture.CapturePath(path, table)) << path;
}

// Registration with the fingerprints kept: every file record gets its
// content fingerprint, a folder none; they survive a save and a load, and a
// check by content then finds a renamed copy once the registered files are
// gone (nothing of theirs is read any more).
TEST(RecordPrintsTest, RegisteredFingerprintsAnswerAfterTheFilesAreGone) {
    CTempDir dir;
    ASSERT_EQ(::mkdir((dir / "drive").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "drive/album").c_str(), 0700), 0);
    WriteFile(dir / "drive/photo.jpg", "photo bytes");
    WriteFile(dir / "drive/notes.txt", "other bytes");  // same size, other content
    WriteFile(dir / "drive/album/a.jpg", "x");

    CVelmoraDoc doc;
    Capture(dir / "drive/photo.jpg", doc.m_pending);
    Capture(dir / "drive/notes.txt", doc.m_pending);
    Capture(dir / "drive/album", doc.m_pending);
    CRecordPrints::SCounts counts;
    ASSERT_TRUE(CRecordPrints::FillAll(doc.m_pending, {}, nullptr, nullptr, &counts));
    EXPECT_EQ(counts.read, 2U);
    EXPECT_EQ(CFingerprint::ToHex(doc.m_pending.Fingerprint(0)),
              CFingerprint::ToHex(CFingerprint::OfBytes("photo bytes")));
    EXPECT_EQ(doc.m_pending.Fingerprint(1), CFingerprint::OfBytes("other bytes"));
    EXPECT_TRUE(doc.m_pending.Fingerprint(2).empty()) << "a folder has none";
    CDuplicateMatcher::AddAll(doc);
    ASSERT_EQ(CCatalogFile::Save(dir / "c.vlm", doc.m_fileInfo), ECatalogError::None);

    // The drive is unplugged.
    ASSERT_EQ(std::rename((dir / "drive").c_str(), (dir / "away").c_str()), 0);
    CVelmoraDoc later;
    ASSERT_EQ(CCatalogFile::Load(dir / "c.vlm", later.m_fileInfo), ECatalogError::None);
    ASSERT_EQ(later.m_fileInfo.GetCount(), 3U);
    EXPECT_EQ(later.m_fileInfo.Fingerprint(0), CFingerprint::OfBytes("photo bytes"));
    WriteFile(dir / "renamed.jpg", "photo bytes");
    Capture(dir / "renamed.jpg", later.m_pending);
    CContentPrints::SStats stats;
    CContentPrints::Apply(
        later.m_fileInfo,
        CContentPrints::Compute(later.m_pending, later.m_fileInfo, nullptr, &stats));
    EXPECT_EQ(stats.registeredRead, 0U);
    EXPECT_EQ(stats.failed, 0U);
    CMatchCriteria content;
    content.m_bByContent = 1;
    EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(later.m_pending, 0, later.m_fileInfo, content),
              std::vector<std::size_t>{0});
}

// A pending file that registration has fingerprinted is not read again by
// the check that follows.
TEST(RecordPrintsTest, CheckDoesNotReadAPendingFileAgain) {
    CTempDir dir;
    WriteFile(dir / "a", "same");
    WriteFile(dir / "b", "same");
    CVelmoraDoc doc;
    Capture(dir / "a", doc.m_pending);
    Capture(dir / "b", doc.m_pending);
    ASSERT_TRUE(CRecordPrints::FillAll(doc.m_pending, {}));
    CContentPrints::SStats stats;
    (void)CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats);
    EXPECT_EQ(stats.pendingRead, 0U);
    EXPECT_EQ(stats.bytes, 0U);
}

// Filling in a catalog later: only records lacking a fingerprint are read
// (all of them with `all`), and only while the file has the recorded size
// and write time; a changed, a gone and an unreadable file are told apart and
// keep what they had.
TEST(RecordPrintsTest, FillingLaterReadsOnlyUnchangedFilesLackingOne) {
    CTempDir dir;
    for (const char* name : {"kept", "had", "changed", "touched", "gone", "locked"}) {
        WriteFile(dir / name, std::string("content of ") + name);
        SetTimes(dir / name, 1700000000);
    }
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    CFileInfo table;
    for (const char* name : {"kept", "had", "changed", "touched", "gone", "locked", "folder"}) {
        Capture(dir / name, table);
    }
    const std::string old = CFingerprint::OfBytes("an older reading");
    table.SetFingerprint(1, old);
    WriteFile(dir / "changed", "content of changed, longer now");
    SetTimes(dir / "changed", 1700000000);
    SetTimes(dir / "touched", 1700000100);  // same size, later write time
    ASSERT_EQ(std::remove((dir / "gone").c_str()), 0);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    const bool rootReads = ::access((dir / "locked").c_str(), R_OK) == 0;

    const std::vector<std::size_t> lacking = CRecordPrints::RecordsToFill(table, false);
    EXPECT_EQ(lacking, (std::vector<std::size_t>{0, 2, 3, 4, 5}));
    EXPECT_EQ(CRecordPrints::RecordsToFill(table, true),
              (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));

    CRecordPrints::SCounts counts;
    const auto found = CRecordPrints::ReadRecords(table, lacking, true, {}, counts);
    CRecordPrints::Apply(table, found);
    EXPECT_EQ(counts.read, rootReads ? 2U : 1U);
    EXPECT_EQ(counts.changed, 2U);
    EXPECT_EQ(counts.missing, 1U);
    EXPECT_EQ(counts.unreadable, rootReads ? 0U : 1U);
    EXPECT_FALSE(counts.cancelled);
    EXPECT_EQ(table.Fingerprint(0), CFingerprint::OfBytes("content of kept"));
    EXPECT_EQ(table.Fingerprint(1), old) << "not asked for without all";
    EXPECT_TRUE(table.Fingerprint(2).empty());
    EXPECT_TRUE(table.Fingerprint(3).empty());
    EXPECT_TRUE(table.Fingerprint(4).empty());

    // With all, the one that had a fingerprint is read again.
    CRecordPrints::SCounts again;
    CRecordPrints::Apply(
        table, CRecordPrints::ReadRecords(table, CRecordPrints::RecordsToFill(table, true), true,
                                          {}, again));
    EXPECT_EQ(table.Fingerprint(1), CFingerprint::OfBytes("content of had"));
}

// A cancel stops the run: what was read before it is returned, marked cancelled.
TEST(RecordPrintsTest, CancelledRunStopsAndSaysSo) {
    CTempDir dir;
    CFileInfo table;
    for (int i = 0; i < 3; ++i) {
        WriteFile(dir / std::to_string(i), "x");
        Capture(dir / std::to_string(i), table);
    }
    std::atomic<bool> cancel{true};
    CRecordPrints::SCounts counts;
    const auto found = CRecordPrints::ReadRecords(table, CRecordPrints::RecordsToFill(table, false),
                                                  true, {}, counts, &cancel);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(counts.cancelled);
    EXPECT_FALSE(CRecordPrints::FillAll(table, {}, &cancel));
    EXPECT_FALSE(table.HasFingerprints());
}

// Two readers share the work: every job runs once, whatever thread takes it,
// and a content check and a fill-in over many cached files give every file
// the fingerprint one reader gives (run under ThreadSanitizer too).
TEST(RecordPrintsTest, TwoReadersGiveWhatOneGives) {
    std::vector<std::atomic<int>> runs(1000);
    CParallelReads::Run(runs.size(), 2, [&](std::size_t k) { runs[k].fetch_add(1); });
    for (const auto& r : runs) {
        EXPECT_EQ(r.load(), 1);
    }

    CTempDir dir;
    CVelmoraDoc doc;
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i) {
        // Pairs of equal files, 10,000 bytes each.
        paths.push_back(dir / std::to_string(i));
        WriteFile(paths.back(), std::string(10000, static_cast<char>('a' + i / 2)));
        Capture(paths.back(), i % 2 == 0 ? doc.m_fileInfo : doc.m_pending);
    }
    const CParallelReads::SPlan plan = CParallelReads::Plan(paths);
    ASSERT_EQ(plan.Groups(), 1U);
    EXPECT_EQ(plan.readers[0], CParallelReads::kMaxReaders) << "files just written are cached";
    // A file that is gone, where a sample is taken, says nothing of the others.
    std::vector<std::string> withGone = paths;
    withGone.front() = dir / "gone";
    const CParallelReads::SPlan gone = CParallelReads::Plan(withGone);
    ASSERT_EQ(gone.Groups(), 1U);
    EXPECT_EQ(gone.readers[0], CParallelReads::kMaxReaders);
    CContentPrints::SStats stats;
    CContentPrints::Apply(doc.m_fileInfo,
                          CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats));
    EXPECT_EQ(stats.pendingRead, 32U);
    EXPECT_EQ(stats.registeredRead, 32U);
    for (std::size_t i = 0; i < 32; ++i) {
        const std::string expected =
            CFingerprint::OfBytes(std::string(10000, static_cast<char>('a' + i)));
        EXPECT_EQ(doc.m_pending.Fingerprint(i), expected);
        EXPECT_EQ(doc.m_fileInfo.Fingerprint(i), expected);
    }

    CFileInfo table;
    table.AppendAll(doc.m_pending);
    table.m_aFingerprint = CStringColumn();
    CRecordPrints::SCounts counts;
    CRecordPrints::SProgress progress;
    CRecordPrints::Apply(
        table, CRecordPrints::ReadRecords(table, CRecordPrints::RecordsToFill(table, false), true,
                                          {}, counts, nullptr, &progress));
    EXPECT_EQ(counts.read, 32U);
    EXPECT_EQ(progress.filesDone.load(), 32U);
    EXPECT_EQ(progress.bytesRead.load(), 320000U);
    for (std::size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(table.Fingerprint(i), doc.m_pending.Fingerprint(i));
    }
}

}  // namespace

// Data that must come from the disks is read one group per device, in inode
// order within each: every file is read once, and the prints are those one
// reader gives. Files on two devices where the machine has a second one that
// can be written (/dev/shm), and a path that cannot be looked at.
TEST(RecordPrintsTest, ReadsGroupedByDeviceGiveWhatOneReaderGives) {
    std::vector<std::unique_ptr<CTempDir>> dirs;
    dirs.push_back(std::make_unique<CTempDir>());
    struct stat shm {};
    struct stat tmp {};
    if (::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::access("/dev/shm", W_OK) == 0 &&
        ::stat(dirs[0]->path().c_str(), &tmp) == 0 && shm.st_dev != tmp.st_dev) {
        dirs.push_back(std::make_unique<CTempDir>("/dev/shm"));
    }
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        const CTempDir& dir = *dirs[static_cast<std::size_t>(i) % dirs.size()];
        paths.push_back(dir / std::to_string(i));
        WriteFile(paths.back(),
                  std::string(5000 + static_cast<std::size_t>(i), static_cast<char>('a' + i % 7)));
    }
    paths.insert(paths.begin() + 17, *dirs[0] / "gone");

    const CParallelReads::SPlan plan = CParallelReads::ByDevice(paths);
    ASSERT_EQ(plan.Groups(), dirs.size() + 1) << "one group per device, and the path not there";
    ASSERT_EQ(plan.begin.size(), plan.Groups() + 1);
    EXPECT_EQ(plan.begin.front(), 0U);
    EXPECT_EQ(plan.begin.back(), paths.size());
    std::vector<int> planned(paths.size(), 0);
    for (const std::size_t k : plan.order) {
        ASSERT_LT(k, paths.size());
        ++planned[k];
    }
    EXPECT_EQ(std::count(planned.begin(), planned.end(), 1), static_cast<long>(paths.size()));
    for (std::size_t g = 0; g + 1 < plan.Groups(); ++g) {
        struct stat first {};
        ASSERT_EQ(::stat(paths[plan.order[plan.begin[g]]].c_str(), &first), 0);
        ino_t last = 0;
        for (std::size_t at = plan.begin[g]; at < plan.begin[g + 1]; ++at) {
            struct stat st {};
            ASSERT_EQ(::stat(paths[plan.order[at]].c_str(), &st), 0);
            EXPECT_EQ(st.st_dev, first.st_dev);
            EXPECT_GT(st.st_ino, last) << "inode order within a device";
            last = st.st_ino;
        }
    }
    EXPECT_EQ(plan.order.back(), 17U) << "the path not there comes last";
    EXPECT_EQ(plan.readers.back(), 1U);

    std::vector<std::string> grouped(paths.size());
    std::vector<std::atomic<int>> runs(paths.size());
    CParallelReads::Run(plan, [&](std::size_t k) {
        runs[k].fetch_add(1);
        (void)CFingerprint::OfFile(paths[k], grouped[k]);
    });
    for (std::size_t k = 0; k < paths.size(); ++k) {
        EXPECT_EQ(runs[k].load(), 1);
        std::string alone;
        EXPECT_EQ(CFingerprint::OfFile(paths[k], alone), k != 17);
        EXPECT_EQ(grouped[k], alone);
    }
}
