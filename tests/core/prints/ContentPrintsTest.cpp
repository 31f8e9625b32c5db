#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

#include <string>

#include "TestUtil.h"
#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "matching/DuplicateMatcher.h"
#include "prints/ContentPrints.h"
#include "prints/Fingerprint.h"
#include "settings/MatchCriteria.h"

namespace {

CMatchCriteria ByContent() {
    CMatchCriteria c;
    c.m_bByContent = 1;
    return c;
}

void SetTimes(const std::string& path, long seconds) {
    const struct utimbuf times {seconds, seconds};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

bool Capture(const std::string& path, CFileInfo& table) {
    CRecordCapture capture;
    return capture.CapturePath(path, table);
}

TEST(ContentPrintsTest, FingerprintIsXxh3Of128BitsInCanonicalOrder) {
    CTempDir dir;
    WriteFile(dir / "abc", "abc");
    std::string print;
    ASSERT_TRUE(CFingerprint::OfFile(dir / "abc", print));
    EXPECT_EQ(print, CFingerprint::OfBytes("abc"));
    // What `xxhsum -H2` prints for "abc".
    EXPECT_EQ(CFingerprint::ToHex(print), "06b05ab6733a618578af5f94892f3950");
    EXPECT_FALSE(CFingerprint::OfFile(dir.path(), print)) << "a folder has none";
    EXPECT_TRUE(print.empty());
    EXPECT_FALSE(CFingerprint::OfFile(dir / "gone", print));
}

// Only a regular file is opened for a fingerprint. A catalog may name
// anything: a named pipe nobody writes to, a device (opening one can act on
// it: a serial port, a tape). They are looked at, never opened, and have none.
// Opens are seen through inotify; the alarm ends the test should an open wait.
TEST(ContentPrintsTest, FingerprintOpensNothingButRegularFiles) {
    CTempDir dir;
    WriteFile(dir / "file", "abc");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A twin of /dev/null, where the system lets us make one.
    const bool device = ::mknod((dir / "null").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    struct SCase {
        const char* name;
        bool printed;
    };
    const SCase cases[] = {{"file", true}, {"pipe", false}, {"null", false}};
    struct SAlarm {
        SAlarm() { ::alarm(60); }
        ~SAlarm() { ::alarm(0); }
    } const hangGuard;
    for (const SCase& c : cases) {
        if (std::string(c.name) == "null" && !device) {
            continue;
        }
        const int wd = ::inotify_add_watch(watch, (dir / c.name).c_str(), IN_OPEN);
        ASSERT_GE(wd, 0) << c.name;
        std::string print = "left over";
        EXPECT_EQ(CFingerprint::OfFile(dir / c.name, print), c.printed) << c.name;
        EXPECT_EQ(print.empty(), !c.printed) << c.name;
        alignas(struct inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        // The regular file shows that the watch sees opens.
        EXPECT_EQ(got > 0, c.printed) << c.name << " opened";
        ::inotify_rm_watch(watch, wd);
        while (::read(watch, events, sizeof events) > 0) {
        }
    }
    std::string print;
    EXPECT_FALSE(CFingerprint::OfFile("/dev/null", print));
    EXPECT_TRUE(print.empty());
    ::close(watch);
}

// New files against registered ones, with content on: twins under other names
// and dates are found, files of one size but other content are not, folders
// never match, and a registered file that has gone stays without one.
TEST(ContentPrintsTest, ContentFindsRenamedCopiesOnly) {
    CTempDir dir;
    ::mkdir((dir / "old").c_str(), 0755);
    ::mkdir((dir / "new").c_str(), 0755);
    ::mkdir((dir / "old/folder").c_str(), 0755);
    ::mkdir((dir / "new/folder2").c_str(), 0755);
    WriteFile(dir / "old/photo.jpg", "PHOTO-BYTES");
    WriteFile(dir / "old/same-size.txt", "ABCDEFGHIJK");  // 11 bytes, like the photo
    WriteFile(dir / "old/gone.txt", "GONE-BYTES!");       // 11 bytes too, removed below
    WriteFile(dir / "old/folder/f", "x");
    WriteFile(dir / "new/folder2/f", "x");
    CVelmoraDoc doc;
    for (const char* name : {"old/photo.jpg", "old/same-size.txt", "old/gone.txt", "old/folder"}) {
        ASSERT_TRUE(Capture(dir / name, doc.m_fileInfo)) << name;
    }
    ASSERT_EQ(::unlink((dir / "old/gone.txt").c_str()), 0);

    WriteFile(dir / "new/コピー.jpg", "PHOTO-BYTES");  // renamed copy, new date
    SetTimes(dir / "new/コピー.jpg", 1000000000);
    WriteFile(dir / "new/other.txt", "ZZZZZZZZZZZ");  // same size, other content
    WriteFile(dir / "new/lonely.bin", "a size nobody else has");
    for (const char* name : {"new/コピー.jpg", "new/other.txt", "new/lonely.bin", "new/folder2"}) {
        ASSERT_TRUE(Capture(dir / name, doc.m_pending)) << name;
    }

    CContentPrints::SStats stats;
    const auto found = CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats);
    CContentPrints::Apply(doc.m_fileInfo, found);
    EXPECT_EQ(stats.pendingRead, 2u);
    EXPECT_EQ(stats.registeredRead, 2u);
    EXPECT_EQ(stats.skipped, 1u) << "the lonely size is not read";
    EXPECT_EQ(stats.failed, 1u) << "the registered file that has gone";
    EXPECT_TRUE(doc.m_pending.Fingerprint(2).empty());
    EXPECT_TRUE(doc.m_pending.Fingerprint(3).empty()) << "folders have none";
    EXPECT_TRUE(doc.m_fileInfo.Fingerprint(2).empty()) << "gone: none";
    EXPECT_TRUE(doc.m_fileInfo.Fingerprint(3).empty());

    CDuplicateMatcher::FindPendingDuplicates(doc, ByContent());
    EXPECT_EQ(doc.m_dupFlags, (std::vector<std::int32_t>{1, 0, 0, 0}));
    CDuplicateMatcher::FindRegisteredDuplicates(doc, ByContent());
    EXPECT_EQ(doc.m_dupFlags, (std::vector<std::int32_t>{1, 0, 0, 0}));
    // With the name on as well, the renamed copy no longer matches.
    CMatchCriteria both = ByContent();
    both.m_bByName = 1;
    CDuplicateMatcher::FindPendingDuplicates(doc, both);
    EXPECT_EQ(doc.m_dupFlags, (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(CDuplicateMatcher::EqualColumns(doc.m_pending, 0, doc.m_fileInfo, 0) >> 8, 1u);
    EXPECT_EQ(CDuplicateMatcher::EqualColumns(doc.m_pending, 3, doc.m_fileInfo, 3) >> 8, 0u)
        << "two folders: no fingerprints, no content mark";
}

// A registered file changed on disk since it was registered is not read: its
// fingerprint would not describe the record.
TEST(ContentPrintsTest, RegisteredRecordOutOfDateIsNotFingerprinted) {
    CTempDir dir;
    WriteFile(dir / "a.txt", "same bytes!");
    SetTimes(dir / "a.txt", 1000000000);
    WriteFile(dir / "b.txt", "same bytes!");
    CFileInfo registered, pending;
    ASSERT_TRUE(Capture(dir / "a.txt", registered));
    ASSERT_TRUE(Capture(dir / "b.txt", pending));
    SetTimes(dir / "a.txt", 1100000000);
    CContentPrints::SStats stats;
    EXPECT_TRUE(CContentPrints::Compute(pending, registered, nullptr, &stats).empty());
    EXPECT_EQ(stats.failed, 1u);
    EXPECT_FALSE(pending.Fingerprint(0).empty());
}

// The trailer: nine-column readers see the same records; our reader keeps the
// fingerprints and saves them back; a catalog gains a trailer when a record
// gets a fingerprint, and loses none of its other bytes.
TEST(ContentPrintsTest, TrailerIsKeptAndInvisibleToNineColumnReaders) {
    CFileInfo table;
    table.AppendRecord(MakeRecord("one"));
    table.AppendRecord(MakeRecord("two", 1));
    const std::string plain = CCatalogFile::ToBytes(table);
    table.SetFingerprint(1, CFingerprint::OfBytes("two"));
    const std::string withTrailer = CCatalogFile::ToBytes(table);
    ASSERT_EQ(withTrailer.size(), plain.size() + 10 + 2 * 17);
    EXPECT_EQ(withTrailer.substr(0, plain.size()), plain) << "the nine columns are unchanged";
    EXPECT_EQ(Hex(withTrailer.substr(plain.size(), 10)), "56 4C 46 43 01 00 02 00 00 00");

    CFileInfo back;
    ASSERT_EQ(CCatalogFile::FromBytes(withTrailer, back), ECatalogError::None);
    EXPECT_TRUE(back.Fingerprint(0).empty());
    EXPECT_EQ(back.Fingerprint(1), CFingerprint::OfBytes("two"));
    EXPECT_EQ(CCatalogFile::ToBytes(back), withTrailer);
    // Removing the record with the fingerprint keeps a trailer of nones.
    back.RemoveRecord(1);
    CFileInfo none;
    ASSERT_EQ(CCatalogFile::FromBytes(CCatalogFile::ToBytes(back), none), ECatalogError::None);
    EXPECT_FALSE(none.HasFingerprints());
    EXPECT_EQ(CCatalogFile::ToBytes(none), CCatalogFile::ToBytes(back));

    // A trailer for another number of records, of another version, or damaged,
    // is ignored: the records load without fingerprints.
    for (const auto& [at, value] : {std::pair{plain.size() + 4, '\x02'},
                                    std::pair{plain.size() + 6, '\x03'},
                                    std::pair{plain.size() + 10, '\x07'}}) {
        std::string bytes = withTrailer;
        bytes[at] = value;
        CFileInfo odd;
        ASSERT_EQ(CCatalogFile::FromBytes(bytes, odd), ECatalogError::None);
        EXPECT_FALSE(odd.HasFingerprints());
        EXPECT_EQ(CCatalogFile::ToBytes(odd), plain);
    }
}

// The look at the edges before whole files are read never misses a pair of
// equal files and never matches different ones. Large files that differ in
// their first or last byte are ruled out by it; one that differs only in the
// middle is read whole and told apart there; equal files and empty files
// match; a file no other of its size shares edges with is not read whole.
TEST(ContentPrintsTest, EdgesNeverMissNorMatchWrongly) {
    const std::string base(20000, 'a');
    auto changedAt = [&](std::size_t at) {
        std::string bytes = base;
        bytes[at] = 'b';
        return bytes;
    };
    const struct {
        const char* name;
        std::string registered;
        std::string pending;
        bool match;
        std::size_t ruledOut;
    } cases[] = {
        {"equal", base, base, true, 0},
        {"first byte", base, changedAt(0), false, 2},
        {"middle byte", base, changedAt(10000), false, 0},
        {"last byte", base, changedAt(19999), false, 2},
        {"empty", "", "", true, 0},
        {"small, last byte", "abc", "abd", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        WriteFile(dir / "old", c.registered);
        WriteFile(dir / "new", c.pending);
        SetTimes(dir / "old", 1700000000);
        CVelmoraDoc doc;
        ASSERT_TRUE(Capture(dir / "old", doc.m_fileInfo));
        ASSERT_TRUE(Capture(dir / "new", doc.m_pending));
        CContentPrints::SStats stats;
        CContentPrints::Apply(doc.m_fileInfo,
                              CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr,
                                                      &stats));
        EXPECT_EQ(stats.ruledOut, c.ruledOut);
        EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(doc.m_pending, 0, doc.m_fileInfo, ByContent())
                      .size(),
                  c.match ? 1U : 0U);
        if (c.ruledOut == 0) {
            EXPECT_EQ(doc.m_pending.Fingerprint(0), CFingerprint::OfBytes(c.pending));
            EXPECT_EQ(doc.m_fileInfo.Fingerprint(0), CFingerprint::OfBytes(c.registered));
        } else {
            EXPECT_TRUE(doc.m_pending.Fingerprint(0).empty()) << "not read whole";
            EXPECT_LT(stats.bytes, 2 * 2 * CFingerprint::kEdgeBytes + 1);
        }
    }
}

// Three new files of one size, two of them equal and one differing in its
// last byte, against nothing registered: the pair keeps its fingerprints, the
// odd one is ruled out. With a registered record of that size whose
// fingerprint is known, nothing is ruled out (its edges are not known).
TEST(ContentPrintsTest, EdgesWithinTheNewFilesAndBesideKnownPrints) {
    const std::string base(9000, 'x');
    std::string odd = base;
    odd.back() = 'y';
    CTempDir dir;
    WriteFile(dir / "a", base);
    WriteFile(dir / "b", base);
    WriteFile(dir / "c", odd);
    CVelmoraDoc doc;
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_TRUE(Capture(dir / name, doc.m_pending));
    }
    CContentPrints::SStats stats;
    (void)CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats);
    EXPECT_EQ(stats.ruledOut, 1U);
    EXPECT_EQ(doc.m_pending.Fingerprint(0), CFingerprint::OfBytes(base));
    EXPECT_EQ(doc.m_pending.Fingerprint(1), CFingerprint::OfBytes(base));
    EXPECT_TRUE(doc.m_pending.Fingerprint(2).empty());

    CVelmoraDoc known;
    known.m_fileInfo.AppendRecord(doc.m_pending, 2);  // odd's record, fingerprint set
    known.m_fileInfo.SetFingerprint(0, CFingerprint::OfBytes(odd));
    for (const char* name : {"a", "c"}) {
        ASSERT_TRUE(Capture(dir / name, known.m_pending));
    }
    CContentPrints::SStats again;
    CContentPrints::Apply(known.m_fileInfo, CContentPrints::Compute(known.m_pending,
                                                                    known.m_fileInfo, nullptr,
                                                                    &again));
    EXPECT_EQ(again.ruledOut, 0U);
    EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(known.m_pending, 1, known.m_fileInfo, ByContent()),
              std::vector<std::size_t>{0});
}

// A new path that is a registered record's own file (the same path, or a
// hard link to it) is read once for both, and both get the fingerprint;
// when the record already has one, the new path takes it without a read.
TEST(ContentPrintsTest, OwnFileIsReadOnceForBoth) {
    CTempDir dir;
    const std::string bytes(30000, 'q');
    WriteFile(dir / "f", bytes);
    ASSERT_EQ(::link((dir / "f").c_str(), (dir / "hard").c_str()), 0);
    // A file of the same size and other content, registered too, so that the
    // size is not the own file's alone.
    std::string other = bytes;
    other[15000] = 'r';
    WriteFile(dir / "other", other);
    for (const char* again : {"f", "hard"}) {
        SCOPED_TRACE(again);
        CVelmoraDoc doc;
        ASSERT_TRUE(Capture(dir / "f", doc.m_fileInfo));
        ASSERT_TRUE(Capture(dir / "other", doc.m_fileInfo));
        ASSERT_TRUE(Capture(dir / again, doc.m_pending));
        CContentPrints::SStats stats;
        CContentPrints::Apply(doc.m_fileInfo,
                              CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr,
                                                      &stats));
        EXPECT_EQ(stats.bytes, 2 * bytes.size() + 4 * CFingerprint::kEdgeBytes);
        EXPECT_EQ(stats.pendingRead, 1U);
        EXPECT_EQ(stats.registeredRead, 2U);
        EXPECT_EQ(doc.m_fileInfo.Fingerprint(0), CFingerprint::OfBytes(bytes));
        EXPECT_EQ(doc.m_fileInfo.Fingerprint(1), CFingerprint::OfBytes(other));
        EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(doc.m_pending, 0, doc.m_fileInfo, ByContent()),
                  std::vector<std::size_t>{0});

        // Now the record has its fingerprint: nothing is read.
        doc.m_pending.RemoveAllRecords();
        ASSERT_TRUE(Capture(dir / again, doc.m_pending));
        CContentPrints::SStats known;
        EXPECT_TRUE(CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &known)
                        .empty());
        EXPECT_EQ(known.bytes, 0U);
        EXPECT_EQ(known.shared, 1U);
        EXPECT_EQ(doc.m_pending.Fingerprint(0), CFingerprint::OfBytes(bytes));
    }
    // Another file with the same size and write time is no own file: both read.
    WriteFile(dir / "g", bytes);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
    SetTimes(dir / "g", st.st_mtime);
    CVelmoraDoc doc;
    ASSERT_TRUE(Capture(dir / "f", doc.m_fileInfo));
    ASSERT_TRUE(Capture(dir / "g", doc.m_pending));
    CContentPrints::SStats stats;
    (void)CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats);
    EXPECT_EQ(stats.bytes, 2 * bytes.size() + 4 * CFingerprint::kEdgeBytes);
}

// A new path whose own registered record is the only other file of its size
// needs no reading at all: both get one same-file key, which matches by
// content and is never saved; a copy elsewhere of another size stays
// unmatched, and a later change of the file (another write time) is another
// key. Files registered with their fingerprints give theirs to their records.
TEST(ContentPrintsTest, OwnFileAloneInItsSizeIsNotRead) {
    CTempDir dir;
    WriteFile(dir / "f", std::string(30000, 'q'));
    WriteFile(dir / "g", std::string(20000, 'q'));
    SetTimes(dir / "f", 1700000000);
    CVelmoraDoc doc;
    ASSERT_TRUE(Capture(dir / "f", doc.m_fileInfo));
    ASSERT_TRUE(Capture(dir / "g", doc.m_fileInfo));
    ASSERT_TRUE(Capture(dir / "f", doc.m_pending));
    CContentPrints::SStats stats;
    CContentPrints::Apply(doc.m_fileInfo,
                          CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats));
    EXPECT_EQ(stats.bytes, 0U);
    EXPECT_EQ(stats.sameFile, 1U);
    EXPECT_TRUE(doc.m_pending.Fingerprint(0).empty());
    EXPECT_TRUE(doc.m_fileInfo.Fingerprint(0).empty());
    EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(doc.m_pending, 0, doc.m_fileInfo, ByContent()),
              std::vector<std::size_t>{0});
    // Not saved: the catalog keeps no fingerprint it has not read.
    CFileInfo back;
    ASSERT_EQ(CCatalogFile::FromBytes(CCatalogFile::ToBytes(doc.m_fileInfo), back),
              ECatalogError::None);
    EXPECT_FALSE(back.HasFingerprints());
    EXPECT_TRUE(back.ContentKey(0).empty());

    // The file is changed: its key is another, and it no longer matches its
    // old record's.
    WriteFile(dir / "f", std::string(30000, 'z'));
    SetTimes(dir / "f", 1700000500);
    CVelmoraDoc later;
    later.m_fileInfo.AppendAll(doc.m_fileInfo);
    ASSERT_TRUE(Capture(dir / "f", later.m_pending));
    (void)CContentPrints::Compute(later.m_pending, later.m_fileInfo, nullptr);
    EXPECT_TRUE(
        CDuplicateMatcher::FindMatchesOf(later.m_pending, 0, later.m_fileInfo, ByContent()).empty());

    // Registered with its fingerprint taken in: the own record gets it.
    CVelmoraDoc recorded;
    ASSERT_TRUE(Capture(dir / "g", recorded.m_fileInfo));
    ASSERT_TRUE(Capture(dir / "g", recorded.m_pending));
    recorded.m_pending.SetFingerprint(0, CFingerprint::OfBytes(std::string(20000, 'q')));
    CContentPrints::SStats given;
    CContentPrints::Apply(recorded.m_fileInfo, CContentPrints::Compute(recorded.m_pending,
                                                                       recorded.m_fileInfo,
                                                                       nullptr, &given));
    EXPECT_EQ(given.bytes, 0U);
    EXPECT_EQ(recorded.m_fileInfo.Fingerprint(0), CFingerprint::OfBytes(std::string(20000, 'q')));
}

// A new path and its own record in a size group with other files: when
// their edges are the group's only ones, they are not read whole either and
// match through the same-file key; the other files are ruled out by their
// edges; a real copy among them is read and matched.
TEST(ContentPrintsTest, OwnFileWithUniqueEdgesIsNotReadWhole) {
    CTempDir dir;
    const std::string bytes(30000, 'q');
    std::string other = bytes;
    other[0] = 'r';
    WriteFile(dir / "f", bytes);
    WriteFile(dir / "other", other);
    CVelmoraDoc doc;
    ASSERT_TRUE(Capture(dir / "f", doc.m_fileInfo));
    ASSERT_TRUE(Capture(dir / "other", doc.m_fileInfo));
    ASSERT_TRUE(Capture(dir / "f", doc.m_pending));
    CContentPrints::SStats stats;
    CContentPrints::Apply(doc.m_fileInfo,
                          CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats));
    EXPECT_EQ(stats.bytes, 4 * CFingerprint::kEdgeBytes);
    EXPECT_EQ(stats.sameFile, 1U);
    EXPECT_EQ(stats.ruledOut, 1U);
    EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(doc.m_pending, 0, doc.m_fileInfo, ByContent()),
              std::vector<std::size_t>{0});

    WriteFile(dir / "copy", bytes);
    CVelmoraDoc withCopy;
    ASSERT_TRUE(Capture(dir / "f", withCopy.m_fileInfo));
    ASSERT_TRUE(Capture(dir / "other", withCopy.m_fileInfo));
    ASSERT_TRUE(Capture(dir / "f", withCopy.m_pending));
    ASSERT_TRUE(Capture(dir / "copy", withCopy.m_pending));
    CContentPrints::SStats again;
    CContentPrints::Apply(withCopy.m_fileInfo, CContentPrints::Compute(withCopy.m_pending,
                                                                       withCopy.m_fileInfo,
                                                                       nullptr, &again));
    EXPECT_EQ(again.sameFile, 0U);
    EXPECT_EQ(again.ruledOut, 1U);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(
            CDuplicateMatcher::FindMatchesOf(withCopy.m_pending, i, withCopy.m_fileInfo, ByContent()),
            std::vector<std::size_t>{0});
    }
}

}  // namespace

// Copies among the new files are looked for only when asked: without that,
// new files of one size with nothing registered are not even opened, and
// with it they are read and the copies found.
TEST(ContentPrintsTest, NewFilesAreReadForEachOtherOnlyWhenAsked) {
    CTempDir dir;
    WriteFile(dir / "a.zip", "same bytes");
    WriteFile(dir / "a (1).zip", "same bytes");
    WriteFile(dir / "b.zip", "other byte");  // of their size too
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_OPEN), 0);
    const CFileInfo registered;
    for (const bool within : {false, true}) {
        CFileInfo pending;
        for (const char* name : {"a.zip", "a (1).zip", "b.zip"}) {
            ASSERT_TRUE(Capture(dir / name, pending)) << name;
        }
        alignas(struct inotify_event) char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
        CContentPrints::SStats stats;
        EXPECT_TRUE(
            CContentPrints::Compute(pending, registered, nullptr, &stats, nullptr, within).empty());
        EXPECT_EQ(::read(watch, events, sizeof events) > 0, within) << "opened, within " << within;
        EXPECT_EQ(stats.pendingRead, within ? 3U : 0U);
        EXPECT_EQ(stats.skipped, within ? 0U : 3U);
        EXPECT_EQ(pending.Fingerprint(0).empty(), !within);
        EXPECT_EQ(pending.Fingerprint(0) == pending.Fingerprint(1), true);
        EXPECT_EQ(pending.Fingerprint(0) == pending.Fingerprint(2), !within);
    }
    ::close(watch);
}
