// Picture fingerprints in the catalog: the block that keeps them, the
// criterion 似た画像 (FI) in the matcher, and reading them from disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "FakeInterfaces.h"
#include "TestUtil.h"
#include "capture/RecordCapture.h"
#include "commands/UpdateCommand.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "format/FileInfo.h"
#include "matching/DuplicateMatcher.h"
#include "matching/MatchLists.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"
#include "picture/PicturePreview.h"
#include "prints/Fingerprint.h"
#include "prints/PicturePrints.h"
#include "prints/RecordPrints.h"
#include "settings/MatchCriteria.h"

namespace {

const std::string kData = VELMORA_MEDIA_TEST_DATA;

std::string Data(const std::string& name) {
    return kData + "/" + name;
}

std::string PrintBytes(const std::string& path) {
    const auto print = CPictureFingerprint::OfFile(path);
    EXPECT_TRUE(print.has_value()) << path;
    return print ? print->ToBytes() : std::string();
}

std::string Head(const char* tag, std::uint32_t count) {
    std::string head(tag, 4);
    head += std::string("\x01\x00", 2);
    for (int k = 0; k < 4; ++k) {
        head += static_cast<char>(count >> (8 * k));
    }
    return head;
}

// ---- the picture block -----------------------------------------------------

// Behind the nine columns and the content fingerprints' trailer: "VLPI",
// version 1, the record count, a state byte and 16 bytes per record. A
// catalog without picture fingerprints gets no block; one read with a block
// keeps it; nine-column readers and the trailer's readers see what they saw.
TEST(PictureCatalogTest, BlockRoundTripsBehindTheNineColumnsAndTheTrailer) {
    CFileInfo table;
    for (const char* tag : {"one", "two", "three"}) {
        table.AppendRecord(MakeRecord(tag));
    }
    const std::string plain = CCatalogFile::ToBytes(table);
    const std::string print = PrintBytes(Data("coffee.jpg"));
    table.SetPicture(2, print);
    const std::string withBlock = CCatalogFile::ToBytes(table);
    ASSERT_EQ(withBlock.size(), plain.size() + 10 + 3 * 17);
    EXPECT_EQ(withBlock.substr(0, plain.size()), plain) << "the nine columns are unchanged";
    EXPECT_EQ(withBlock.substr(plain.size(), 10), Head("VLPI", 3));
    EXPECT_EQ(withBlock.substr(plain.size() + 10, 34), std::string(34, '\0'));
    EXPECT_EQ(withBlock.substr(plain.size() + 44), '\x01' + print);

    CFileInfo back;
    ASSERT_EQ(CCatalogFile::FromBytes(withBlock, back), ECatalogError::None);
    EXPECT_EQ(back.Picture(2), print);
    EXPECT_TRUE(back.Picture(0).empty());
    EXPECT_FALSE(back.HasFingerprints());
    EXPECT_TRUE(back == table);
    EXPECT_EQ(CCatalogFile::ToBytes(back), withBlock);
    // The record with the picture removed: a block of nones stays.
    back.RemoveRecord(2);
    CFileInfo none;
    ASSERT_EQ(CCatalogFile::FromBytes(CCatalogFile::ToBytes(back), none), ECatalogError::None);
    EXPECT_FALSE(none.HasPictures());
    EXPECT_TRUE(none.m_bPictureTrailer);
    EXPECT_EQ(CCatalogFile::ToBytes(none), CCatalogFile::ToBytes(back));

    // With content fingerprints too: the trailer first, the block behind it.
    table.SetFingerprint(0, CFingerprint::OfBytes("one"));
    const std::string both = CCatalogFile::ToBytes(table);
    ASSERT_EQ(both.size(), plain.size() + 2 * (10 + 3 * 17));
    EXPECT_EQ(both.substr(plain.size(), 10), Head("VLFC", 3));
    EXPECT_EQ(both.substr(plain.size() + 61), withBlock.substr(plain.size()));
    ASSERT_EQ(CCatalogFile::FromBytes(both, back), ECatalogError::None);
    EXPECT_EQ(back.Fingerprint(0), CFingerprint::OfBytes("one"));
    EXPECT_EQ(back.Picture(2), print);
    EXPECT_EQ(CCatalogFile::ToBytes(back), both);
}

// The pictures' detail: "VLPD" behind the drive block, or behind the picture
// block when no record names a drive; round trips, travels with its record,
// is dropped when the fingerprint is set again without it, and a catalog
// with it is read by a reader that stops at the drive block as before (the
// bytes before it are what that reader wrote).
TEST(PictureCatalogTest, DetailBlockRoundTripsAndGoesWithItsPicture) {
    CFileInfo table;
    for (const char* tag : {"one", "two", "three"}) {
        table.AppendRecord(MakeRecord(tag));
    }
    const std::string print = PrintBytes(Data("coffee.jpg"));
    table.SetPicture(1, print);
    const std::string withoutDetail = CCatalogFile::ToBytes(table);
    const std::string detail(16, 'Z');
    table.SetPictureDetail(1, detail);
    const std::string withDetail = CCatalogFile::ToBytes(table);
    ASSERT_EQ(withDetail.size(), withoutDetail.size() + 10 + 3 * 17);
    EXPECT_EQ(withDetail.substr(0, withoutDetail.size()), withoutDetail);
    EXPECT_EQ(withDetail.substr(withoutDetail.size(), 10), Head("VLPD", 3));
    EXPECT_EQ(withDetail.substr(withoutDetail.size() + 10 + 17, 17), '' + detail);

    CFileInfo back;
    ASSERT_EQ(CCatalogFile::FromBytes(withDetail, back), ECatalogError::None);
    EXPECT_EQ(back.PictureDetail(1), detail);
    EXPECT_TRUE(back.PictureDetail(0).empty());
    EXPECT_TRUE(back == table);
    EXPECT_EQ(CCatalogFile::ToBytes(back), withDetail);
    // With a drive block: the detail comes behind it.
    back.SetDrive(0, back.AddDrive({"1234-ABCD", "写真", "ext4", "/media/u/photos"}));
    const std::string withDrive = CCatalogFile::ToBytes(back);
    EXPECT_EQ(withDrive.substr(withDrive.size() - (10 + 3 * 17)),
              withDetail.substr(withoutDetail.size()));
    CFileInfo again;
    ASSERT_EQ(CCatalogFile::FromBytes(withDrive, again), ECatalogError::None);
    EXPECT_EQ(again.PictureDetail(1), detail);
    EXPECT_EQ(again.DriveNumber(0), 1u);
    // Moved with its record, gone with it.
    again.RemoveRecord(0);
    EXPECT_EQ(again.PictureDetail(0), detail);
    // A fingerprint set again drops the detail of the picture it replaces.
    again.SetPicture(0, PrintBytes(Data("rocket.jpg")));
    EXPECT_TRUE(again.PictureDetail(0).empty());
    // A detail block for another number of records is ignored.
    std::string foreign = withDetail;
    foreign[withoutDetail.size() + 6] = '';
    ASSERT_EQ(CCatalogFile::FromBytes(foreign, back), ECatalogError::None);
    EXPECT_FALSE(back.HasPictureDetails());
    EXPECT_EQ(CCatalogFile::ToBytes(back), withoutDetail);
}

// Catalogs of the previous version (nine columns, or with the trailer) open
// as they did and save to the same bytes, without a picture block.
TEST(PictureCatalogTest, CatalogsWithoutTheBlockReadAndSaveAsBefore) {
    CFileInfo table;
    table.AppendRecord(MakeRecord("one"));
    table.AppendRecord(MakeRecord("two", 1));
    const std::string plain = CCatalogFile::ToBytes(table);
    table.SetFingerprint(1, CFingerprint::OfBytes("two"));
    const std::string trailer = CCatalogFile::ToBytes(table);
    // The trailer exactly as the previous version wrote it.
    ASSERT_EQ(trailer.substr(plain.size()),
              Head("VLFC", 2) + std::string(17, '\0') + '\x01' + CFingerprint::OfBytes("two"));
    for (const std::string& old : {plain, trailer, plain + "other bytes behind"}) {
        CFileInfo back;
        ASSERT_EQ(CCatalogFile::FromBytes(old, back), ECatalogError::None);
        EXPECT_FALSE(back.HasPictures());
        EXPECT_FALSE(back.m_bPictureTrailer);
        EXPECT_EQ(CCatalogFile::ToBytes(back), old.substr(0, old == trailer ? old.size()
                                                                             : plain.size()));
    }
}

// A block for another number of records, of another version, with another
// tag or a state that is not 0 or 1 is ignored as a whole (and not saved
// again), and so is everything behind a damaged trailer: what is saved stays
// the start of what was read.
TEST(PictureCatalogTest, ForeignBlocksAreIgnored) {
    CFileInfo table;
    table.AppendRecord(MakeRecord("one"));
    table.AppendRecord(MakeRecord("two"));
    const std::string plain = CCatalogFile::ToBytes(table);
    table.SetPicture(0, PrintBytes(Data("chelsea.jpg")));
    const std::string block = CCatalogFile::ToBytes(table);
    struct SCase {
        std::size_t at;
        char value;
    };
    for (const SCase c : {SCase{0, 'X'}, SCase{4, '\x02'}, SCase{6, '\x03'}, SCase{10, '\x02'},
                          SCase{27, '\x07'}, SCase{30, '\x01'}}) {
        std::string bytes = block;
        bytes[plain.size() + c.at] = c.value;
        CFileInfo odd;
        ASSERT_EQ(CCatalogFile::FromBytes(bytes, odd), ECatalogError::None) << c.at;
        EXPECT_FALSE(odd.HasPictures()) << c.at;
        EXPECT_EQ(CCatalogFile::ToBytes(odd), plain) << c.at;
    }
    // Cut short: no block.
    CFileInfo cut;
    ASSERT_EQ(CCatalogFile::FromBytes(block.substr(0, block.size() - 1), cut),
              ECatalogError::None);
    EXPECT_FALSE(cut.HasPictures());

    table.SetFingerprint(1, CFingerprint::OfBytes("two"));
    std::string both = CCatalogFile::ToBytes(table);
    both[plain.size() + 10] = '\x05';  // the trailer's first state
    CFileInfo back;
    ASSERT_EQ(CCatalogFile::FromBytes(both, back), ECatalogError::None);
    EXPECT_FALSE(back.HasFingerprints());
    EXPECT_FALSE(back.HasPictures());
    EXPECT_EQ(CCatalogFile::ToBytes(back), plain);
}

// ---- the criterion ---------------------------------------------------------

CMatchCriteria ByPicture() {
    CMatchCriteria c;
    c.m_bByPicture = 1;
    return c;
}

SFileRecord Record(const std::string& name, const std::string& size, const std::string& print) {
    SFileRecord r = MakeRecord(name);
    r.name = name;
    r.size = size;
    r.picture = print;
    return r;
}

// Registered: the coffee photo as PNG, the cat, the astronaut without a
// picture fingerprint, a second coffee of another size. New: the coffee as
// JPEG, the drawn picture, a file that is no picture.
TEST(PictureCatalogTest, SimilarPicturesMatchTogetherWithTheOtherCriteria) {
    CVelmoraDoc doc;
    CFileInfo& reg = doc.m_fileInfo;
    reg.AppendRecord(Record("coffee.png", "34,054", PrintBytes(Data("coffee.png"))));
    reg.AppendRecord(Record("chelsea.jpg", "14,218", PrintBytes(Data("chelsea.jpg"))));
    reg.AppendRecord(Record("astronaut.jpg", "9,778", ""));
    reg.AppendRecord(Record("coffee.webp", "9,778", PrintBytes(Data("coffee.webp"))));
    CFileInfo& pend = doc.m_pending;
    pend.AppendRecord(Record("coffee.jpg", "9,778", PrintBytes(Data("coffee.jpg"))));
    pend.AppendRecord(Record("drawn.png", "4,724", PrintBytes(Data("drawn.png"))));
    pend.AppendRecord(Record("notes.txt", "9,778", ""));

    struct SCase {
        const char* codes;
        std::vector<std::vector<std::size_t>> matches;
    };
    const SCase cases[] = {
        {"FI", {{0, 3}, {}, {}}},
        {"FI,FS", {{3}, {}, {}}},  // the same size as the webp copy only
        {"FS", {{2, 3}, {}, {2, 3}}},
        {"FI,FN", {{}, {}, {}}},
    };
    for (const SCase& c : cases) {
        CMatchCriteria criteria;
        std::string bad;
        ASSERT_TRUE(criteria.ParseCodes(c.codes, bad));
        EXPECT_EQ(CDuplicateMatcher::FindAllMatches(pend, reg, criteria), c.matches) << c.codes;
        for (std::size_t i = 0; i < pend.GetCount(); ++i) {
            EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(pend, i, reg, criteria), c.matches[i])
                << c.codes << " " << i;
        }
        CDuplicateMatcher::FindPendingDuplicates(doc, criteria);
        EXPECT_EQ(doc.m_dupFlags, CDuplicateMatcher::NestedScanFlags(pend, reg, criteria, true))
            << c.codes;
        CDuplicateMatcher::FindRegisteredDuplicates(doc, criteria);
        EXPECT_EQ(doc.m_dupFlags, CDuplicateMatcher::NestedScanFlags(pend, reg, criteria, false))
            << c.codes;
    }
    // The mark of the column FI (bit 9): alike, and not for a record without one.
    EXPECT_EQ(CDuplicateMatcher::EqualColumns(pend, 0, reg, 0) >> 9 & 1, 1u);
    EXPECT_EQ(CDuplicateMatcher::EqualColumns(pend, 0, reg, 1) >> 9 & 1, 0u);
    EXPECT_EQ(CDuplicateMatcher::EqualColumns(pend, 2, reg, 2) >> 9 & 1, 0u);
    // Only the new file with no alike registered one is added.
    EXPECT_EQ(CDuplicateMatcher::AddUnique(doc, ByPicture()), 2u);
}

// On many random fingerprints with planted near copies at every distance
// around the threshold, the join through the index finds exactly the pairs a
// comparison of every pair finds, alone and with another criterion, and so do
// the lists the check result keeps.
TEST(PictureCatalogTest, JoinFindsWhatComparingEveryPairFinds) {
    std::mt19937_64 random(17);
    auto randomHash = [&] { return SPictureHash{random(), random()}; };
    auto flipped = [&](SPictureHash h, int bits) {
        std::vector<int> all(128);
        for (int k = 0; k < 128; ++k)
            all[static_cast<std::size_t>(k)] = k;
        std::shuffle(all.begin(), all.end(), random);
        for (int k = 0; k < bits; ++k) {
            const int b = all[static_cast<std::size_t>(k)];
            (b < 64 ? h.high : h.low) ^= std::uint64_t{1} << (b % 64);
        }
        return h;
    };
    CFileInfo reg;
    CFileInfo pend;
    for (int j = 0; j < 3000; ++j) {
        reg.AppendRecord(Record("r", std::to_string(j % 3), j % 10 == 9 ? "" : randomHash().ToBytes()));
    }
    for (int i = 0; i < 300; ++i) {
        const std::size_t j = static_cast<std::size_t>(random() % reg.GetCount());
        const auto base = SPictureHash::FromBytes(reg.Picture(j));
        const SPictureHash h =
            base ? flipped(*base, 12 + i % 12) : randomHash();  // 12 .. 23 bits from one
        pend.AppendRecord(Record("p", std::to_string(i % 3), i % 7 == 6 ? "" : h.ToBytes()));
    }
    std::size_t pairs = 0;
    for (const char* codes : {"FI", "FI,FS"}) {
        CMatchCriteria criteria;
        std::string bad;
        ASSERT_TRUE(criteria.ParseCodes(codes, bad));
        const auto matches = CDuplicateMatcher::FindAllMatches(pend, reg, criteria);
        // The lists the check result keeps, from the same join.
        const CMatchLists lists = CMatchLists::Find(pend, reg, criteria);
        for (std::size_t i = 0; i < pend.GetCount(); ++i) {
            std::vector<std::size_t> scan;
            for (std::size_t j = 0; j < reg.GetCount(); ++j) {
                const auto a = SPictureHash::FromBytes(pend.Picture(i));
                const auto b = SPictureHash::FromBytes(reg.Picture(j));
                if (a && b && CPictureFingerprint::Distance(*a, *b) <= 18 &&
                    (criteria.m_bBySize == 0 || pend.m_aSize[i] == reg.m_aSize[j])) {
                    scan.push_back(j);
                }
            }
            ASSERT_EQ(matches[i], scan) << codes << " " << i;
            ASSERT_EQ(lists.Of(i), scan) << codes << " " << i;
            pairs += scan.size();
        }
    }
    EXPECT_GT(pairs, 100u) << "near copies were planted";
}

// ---- reading them from disk ------------------------------------------------

void SetTimes(const std::string& path, long seconds) {
    const struct utimbuf times {seconds, seconds};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

void Copy(const std::string& from, const std::string& to) {
    WriteFile(to, ReadFile(from));
}

// New files: every picture gets its fingerprint, a broken picture, a text and
// a folder none. Registered records without one are read when their
// extension names a picture format and the file is still as recorded.
TEST(PictureCatalogTest, ReadingFindsPicturesOnly) {
    CTempDir dir;
    ::mkdir((dir / "old").c_str(), 0755);
    ::mkdir((dir / "new").c_str(), 0755);
    ::mkdir((dir / "new/folder").c_str(), 0755);
    Copy(Data("coffee.png"), dir / "old/coffee.png");
    Copy(Data("chelsea.jpg"), dir / "old/changed.jpg");
    Copy(Data("rocket.jpg"), dir / "old/rocket.dat");  // no picture extension
    Copy(Data("astronaut.jpg"), dir / "old/gone.jpg");
    Copy(Data("coffee.jpg"), dir / "new/kaffee.jpg");
    Copy(Data("rocket.jpg"), dir / "new/rocket-copy");  // a picture by its bytes
    const std::string jpeg = ReadFile(Data("chelsea.jpg"));
    WriteFile(dir / "new/broken.jpg", jpeg.substr(0, jpeg.size() / 2));
    WriteFile(dir / "new/notes.txt", "no picture");
    CVelmoraDoc doc;
    CRecordCapture capture;
    for (const char* name : {"old/coffee.png", "old/changed.jpg", "old/rocket.dat", "old/gone.jpg"})
        ASSERT_TRUE(capture.CapturePath(dir / name, doc.m_fileInfo)) << name;
    SetTimes(dir / "old/changed.jpg", 1000000000);  // changed since it was recorded
    ASSERT_EQ(::unlink((dir / "old/gone.jpg").c_str()), 0);
    for (const char* name :
         {"new/kaffee.jpg", "new/rocket-copy", "new/broken.jpg", "new/notes.txt", "new/folder"})
        ASSERT_TRUE(capture.CapturePath(dir / name, doc.m_pending)) << name;

    CPicturePrints::SStats stats;
    CPicturePrints::SProgress progress;
    const auto found =
        CPicturePrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats, &progress, 2);
    CPicturePrints::Apply(doc.m_fileInfo, found);
    EXPECT_EQ(doc.m_pending.Picture(0), PrintBytes(Data("coffee.jpg")));
    EXPECT_EQ(doc.m_pending.Picture(1), PrintBytes(Data("rocket.jpg")));
    EXPECT_TRUE(doc.m_pending.Picture(2).empty()) << "a broken picture has none";
    EXPECT_TRUE(doc.m_pending.Picture(3).empty());
    EXPECT_TRUE(doc.m_pending.Picture(4).empty()) << "folders have none";
    EXPECT_EQ(doc.m_fileInfo.Picture(0), PrintBytes(Data("coffee.png")));
    EXPECT_TRUE(doc.m_fileInfo.Picture(1).empty()) << "out of date";
    EXPECT_TRUE(doc.m_fileInfo.Picture(2).empty()) << "not a picture's extension: not read";
    EXPECT_TRUE(doc.m_fileInfo.Picture(3).empty()) << "gone";
    EXPECT_EQ(stats.pendingRead, 2u);
    EXPECT_EQ(stats.registeredRead, 1u);
    EXPECT_EQ(stats.failed, 4u);  // broken, notes, changed, gone
    EXPECT_EQ(progress.filesToDo.load(), 7u);
    EXPECT_EQ(progress.filesDone.load(), 7u);

    CDuplicateMatcher::FindPendingDuplicates(doc, ByPicture());
    EXPECT_EQ(doc.m_dupFlags, (std::vector<std::int32_t>{1, 0, 0, 0, 0}));

    // A cancel before the start reads nothing.
    CVelmoraDoc again;
    ASSERT_TRUE(capture.CapturePath(dir / "new/kaffee.jpg", again.m_pending));
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(CPicturePrints::Compute(again.m_pending, again.m_fileInfo, &cancel).empty());
    EXPECT_TRUE(again.m_pending.Picture(0).empty());
}

// A file named as a picture that is none (empty, text, another format) is
// named with why, as a damaged picture is; a file whose name says nothing of
// pictures simply is none, whatever its bytes.
TEST(PictureCatalogTest, FilesNamedAsPicturesThatAreNoneAreNamed) {
    CTempDir dir;
    WriteFile(dir / "empty.jpg", "");
    WriteFile(dir / "text.PNG", "just some words\n");
    WriteFile(dir / "notes.txt", "no picture");
    WriteFile(dir / "empty", "");
    const std::string jpeg = ReadFile(Data("chelsea.jpg"));
    WriteFile(dir / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    Copy(Data("coffee.png"), dir / "coffee.png");
    CVelmoraDoc doc;
    CRecordCapture capture;
    for (const char* name : {"empty.jpg", "text.PNG", "notes.txt", "empty", "cut.jpg", "coffee.png"})
        ASSERT_TRUE(capture.CapturePath(dir / name, doc.m_pending)) << name;
    CPicturePrints::SStats stats;
    (void)CPicturePrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats);
    std::sort(stats.unreadable.begin(), stats.unreadable.end());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {dir / "cut.jpg", "damaged or truncated"},
        {dir / "empty.jpg", "empty file"},
        {dir / "text.PNG", "no JPEG, PNG, WebP, GIF, TIFF, BMP, HEIF or AVIF picture"},
    };
    EXPECT_EQ(stats.unreadable, expected);
    EXPECT_EQ(stats.pendingRead, 1u);
}

// 更新 reads the picture fingerprint of a record that has one again (a
// picture edited in place keeps neither size nor time to tell), and a file
// that is no picture any more loses it; a record without one stays without.
TEST(PictureCatalogTest, UpdateReadsPictureFingerprintsAgain) {
    CTempDir dir;
    CVelmoraDoc doc;
    doc.m_strWorkDir = dir.path();
    CRecordCapture capture;
    for (const char* name : {"photo.jpg", "was-photo.jpg", "never.jpg"}) {
        Copy(Data("coffee.jpg"), dir / name);
        ASSERT_TRUE(capture.CapturePath(dir / name, doc.m_fileInfo));
    }
    const std::string coffee = PrintBytes(Data("coffee.jpg"));
    const std::string coffeeDetail(16, '\x11');
    doc.m_fileInfo.SetPicture(0, coffee);
    doc.m_fileInfo.SetPictureDetail(0, coffeeDetail);
    doc.m_fileInfo.SetPicture(1, coffee);
    doc.m_fileInfo.SetPictureDetail(1, coffeeDetail);
    Copy(Data("chelsea.jpg"), dir / "photo.jpg");
    WriteFile(dir / "was-photo.jpg", "no picture now");
    CFakePrompts prompts;
    CUpdateCommand::Run(doc, {1, 2, 3}, prompts);
    // The new picture's fingerprint and detail; none for what is no picture.
    SPictureLookup chelsea;
    ASSERT_TRUE(CPictureFingerprint::OfFile(Data("chelsea.jpg"), nullptr, {}, &chelsea));
    EXPECT_EQ(doc.m_fileInfo.Picture(0), PrintBytes(Data("chelsea.jpg")));
    EXPECT_EQ(doc.m_fileInfo.PictureDetail(0), chelsea.detail.ToBytes());
    EXPECT_TRUE(doc.m_fileInfo.Picture(1).empty());
    EXPECT_TRUE(doc.m_fileInfo.PictureDetail(1).empty());
    EXPECT_TRUE(doc.m_fileInfo.Picture(2).empty()) << "none was asked for";
    EXPECT_TRUE(prompts.m_texts.empty());
}

TEST(PictureCatalogTest, PictureExtensions) {
    for (const char* ext : {"jpg", "JPG", "jpeg", "png", "webp", "Tiff", "heic", "avif", "bmp"})
        EXPECT_TRUE(CPictureFingerprint::IsPictureExtension(ext)) << ext;
    for (const char* ext : {"", "txt", "jp", "jpgx", "svg", "pdf", "jpeg2"})
        EXPECT_FALSE(CPictureFingerprint::IsPictureExtension(ext)) << ext;
}

// ---- previews ----------------------------------------------------------------

// A preview fits the side asked for, keeps the aspect ratio and the EXIF
// orientation, and is RGB; what is no picture, a broken one or no regular
// file gives none.
TEST(PictureCatalogTest, PreviewsAreReducedRgbOfPicturesOnly) {
    struct SCase {
        const char* file;
        int side;
        int width;
        int height;
    };
    for (const SCase c : {SCase{"coffee.png", 80, 80, 54}, SCase{"chelsea.jpg", 120, 120, 80},
                          SCase{"chelsea-turned.jpg", 120, 120, 80},
                          SCase{"coffee.webp", 500, 160, 107}, SCase{"coffee.bmp", 16, 16, 11},
                          SCase{"coffee-16bit-alpha.png", 48, 48, 32}}) {
        const auto preview = CPicturePreview::OfFile(Data(c.file), c.side);
        ASSERT_TRUE(preview.has_value()) << c.file;
        EXPECT_EQ(preview->width, c.width) << c.file;
        EXPECT_EQ(preview->height, c.height) << c.file;
        EXPECT_EQ(preview->rgb.size(), static_cast<std::size_t>(c.width * c.height * 3)) << c.file;
    }
    CTempDir dir;
    const std::string jpeg = ReadFile(Data("chelsea.jpg"));
    WriteFile(dir / "broken.jpg", jpeg.substr(0, jpeg.size() / 2));
    for (const std::string& path : {dir / "broken.jpg", Data("README.md"), dir.path(),
                                    std::string("/dev/zero"), dir / "gone.jpg"}) {
        EXPECT_FALSE(CPicturePreview::OfFile(path).has_value()) << path;
    }
    EXPECT_FALSE(CPicturePreview::OfFile(Data("coffee.png"), 0).has_value());
}

}  // namespace

// Registration with the fingerprints kept: a picture gets its picture
// fingerprint beside its content one, a file that is no picture (whatever its
// name) only the content one, and only when pictures are asked for. Once the
// drive is gone, a check by similar pictures still finds another version.
TEST(PictureCatalogTest, RegistrationKeepsPictureFingerprintsForChecksAfterUnplugging) {
    CTempDir dir;
    ASSERT_EQ(::mkdir((dir / "drive").c_str(), 0700), 0);
    WriteFile(dir / "drive/cat.jpg", ReadFile(Data("chelsea.jpg")));
    WriteFile(dir / "drive/notes.jpg", "no picture at all");

    CVelmoraDoc doc;
    CRecordCapture capture;
    ASSERT_TRUE(capture.CapturePath(dir / "drive/cat.jpg", doc.m_pending));
    ASSERT_TRUE(capture.CapturePath(dir / "drive/notes.jpg", doc.m_pending));
    CFileInfo contentOnly;
    ASSERT_TRUE(capture.CapturePath(dir / "drive/cat.jpg", contentOnly));
    ASSERT_TRUE(CRecordPrints::FillAll(contentOnly, {}));
    EXPECT_EQ(contentOnly.Fingerprint(0).size(), 16U);
    EXPECT_TRUE(contentOnly.Picture(0).empty()) << "pictures not asked for";
    // Filled in later with pictures asked for: the picture lacking its picture
    // fingerprint is read again, though it has its content one.
    EXPECT_TRUE(CRecordPrints::RecordsToFill(contentOnly, false).empty());
    EXPECT_EQ(CRecordPrints::RecordsToFill(contentOnly, false, true), std::vector<std::size_t>{0});
    // A picture fingerprinted before details were kept is read again for its
    // detail, which comes with the same fingerprint.
    const std::string print = CPictureFingerprint::OfFile(Data("chelsea.jpg"))->ToBytes();
    contentOnly.SetPicture(0, print);
    EXPECT_EQ(CRecordPrints::RecordsToFill(contentOnly, false, true), std::vector<std::size_t>{0});
    CRecordPrints::SCounts refill;
    CRecordPrints::Apply(contentOnly, CRecordPrints::ReadRecords(contentOnly, {0}, true,
                                                                 {.pictures = true}, refill));
    EXPECT_EQ(contentOnly.Picture(0), print);
    EXPECT_EQ(contentOnly.PictureDetail(0).size(), 16U);
    EXPECT_TRUE(CRecordPrints::RecordsToFill(contentOnly, false, true).empty());

    CRecordPrints::SCounts counts;
    ASSERT_TRUE(CRecordPrints::FillAll(doc.m_pending, {.pictures = true}, nullptr, nullptr,
                                       &counts));
    EXPECT_EQ(counts.read, 2U);
    EXPECT_EQ(doc.m_pending.Picture(0), CPictureFingerprint::OfFile(Data("chelsea.jpg"))->ToBytes());
    EXPECT_EQ(doc.m_pending.Fingerprint(1), CFingerprint::OfBytes("no picture at all"));
    EXPECT_TRUE(doc.m_pending.Picture(1).empty());
    CDuplicateMatcher::AddAll(doc);
    ASSERT_EQ(CCatalogFile::Save(dir / "c.vlm", doc.m_fileInfo), ECatalogError::None);

    ASSERT_EQ(std::rename((dir / "drive").c_str(), (dir / "away").c_str()), 0);
    CVelmoraDoc later;
    ASSERT_EQ(CCatalogFile::Load(dir / "c.vlm", later.m_fileInfo), ECatalogError::None);
    ASSERT_TRUE(capture.CapturePath(Data("chelsea-grey.jpg"), later.m_pending));
    CPicturePrints::SStats stats;
    CPicturePrints::Apply(later.m_fileInfo,
                          CPicturePrints::Compute(later.m_pending, later.m_fileInfo, nullptr,
                                                  &stats));
    EXPECT_EQ(stats.registeredRead, 0U);
    CMatchCriteria pictures;
    pictures.m_bByPicture = 1;
    EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(later.m_pending, 0, later.m_fileInfo, pictures),
              std::vector<std::size_t>{0});
}
