// Looking up a new picture in its eight orientations, with its weak bits
// left out and pictures without structure matching nothing (PictureLookup.h),
// and the index finding what comparing every pair finds.

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RandomHashes.h"
#include "TestUtil.h"
#include "VipsImages.h"
#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "format/FileInfo.h"
#include "matching/DuplicateMatcher.h"
#include "matching/PictureMatch.h"
#include "prints/PicturePrints.h"
#include "settings/MatchCriteria.h"
#include "picture/PerceptualHash.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureIndex.h"
#include "picture/PictureLookup.h"

namespace {

const std::string kData = VELMORA_MEDIA_TEST_DATA;
constexpr int kSide = PictureDecoder::kGrid;

Image Load(const std::string& path) {
    if (VIPS_INIT("media_tests") != 0) {
        return nullptr;
    }
    return Image(vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_RANDOM, nullptr));
}

// The picture mirrored left to right when `mirror`, then turned clockwise by
// `quarters` quarter turns: orientation 4 * mirror + quarters.
Image Oriented(VipsImage* in, bool mirror, int quarters) {
    VipsImage* out = nullptr;
    g_object_ref(in);
    Image image(in);
    if (mirror) {
        EXPECT_EQ(vips_flip(image.get(), &out, VIPS_DIRECTION_HORIZONTAL, nullptr), 0);
        image.reset(out);
    }
    static const VipsAngle kAngles[] = {VIPS_ANGLE_D0, VIPS_ANGLE_D90, VIPS_ANGLE_D180,
                                        VIPS_ANGLE_D270};
    if (quarters != 0) {
        EXPECT_EQ(vips_rot(image.get(), &out, kAngles[quarters], nullptr), 0);
        image.reset(out);
    }
    return image;
}

SPictureLookup LookupOf(const std::string& bytes) {
    SPictureLookup lookup;
    const auto print = CPictureFingerprint::OfBytes(bytes, &lookup);
    EXPECT_TRUE(print.has_value());
    if (print) {
        EXPECT_EQ(lookup.views[0].bits, *print);
    }
    return lookup;
}

// The same transformation on a grid: g' = R^quarters(M^mirror(g)).
PictureDecoder::Grid Oriented(const PictureDecoder::Grid& grid, bool mirror, int quarters) {
    PictureDecoder::Grid out = grid;
    if (mirror) {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                out[static_cast<std::size_t>(y * kSide + x)] =
                    grid[static_cast<std::size_t>(y * kSide + (kSide - 1 - x))];
            }
        }
    }
    for (int q = 0; q < quarters; ++q) {
        const PictureDecoder::Grid before = out;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                // Clockwise: what was at (y, 63 - x) comes to (x, y).
                out[static_cast<std::size_t>(y * kSide + x)] =
                    before[static_cast<std::size_t>((kSide - 1 - x) * kSide + y)];
            }
        }
    }
    return out;
}

PictureDecoder::Grid Scene() {
    PictureDecoder::Grid grid{};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double v = 100 + 40 * std::sin(x * 0.21) * std::cos(y * 0.13) + (x > y ? 30 : 0) +
                             ((x - 40) * (x - 40) + (y - 20) * (y - 20) < 100 ? -50 : 0);
            grid[static_cast<std::size_t>(y * kSide + x)] = static_cast<std::uint8_t>(v);
        }
    }
    return grid;
}

// Turning and mirroring a grid and taking the view back gives the bits of
// the grid itself: the views are computed from the coefficients, not guessed.
TEST(PictureLookupTest, EachViewIsTheHashOfThePictureTurnedBack) {
    const PictureDecoder::Grid scene = Scene();
    const SPictureHash upright = PerceptualHash(scene);
    for (int o = 0; o < SPictureLookup::kOrientations; ++o) {
        const PictureDecoder::Grid turned = Oriented(scene, o >= 4, o % 4);
        const SPictureLookup lookup = PerceptualLookup(PerceptualCoefficients(turned));
        EXPECT_EQ(lookup.views[static_cast<std::size_t>(o)].bits, upright) << o;
        EXPECT_EQ(CPictureLookup::Match(lookup, upright), o) << o;
    }
}

// Photos mirrored and turned every way (and re-encoded as JPEG on the way):
// each is found, in the orientation it was given, and the upright
// fingerprint of a turned copy alone (what today's catalogs compare) is far.
TEST(PictureLookupTest, MirroredAndTurnedCopiesAreFoundInTheirOrientation) {
    for (const char* name : {"astronaut.jpg", "chelsea.jpg", "rocket.jpg", "coffee.png"}) {
        const Image image = Load(kData + "/" + name);
        ASSERT_TRUE(image) << name;
        const auto original = CPictureFingerprint::OfFile(kData + "/" + name);
        ASSERT_TRUE(original.has_value());
        for (int o = 0; o < SPictureLookup::kOrientations; ++o) {
            const Image copy = Oriented(image.get(), o >= 4, o % 4);
            const SPictureLookup lookup = LookupOf(Encode(copy.get(), true, 80));
            EXPECT_EQ(CPictureLookup::Match(lookup, *original), o) << name << ", " << o;
            if (o != 0) {
                EXPECT_GT(CPictureFingerprint::Distance(lookup.views[0].bits, *original),
                          CPictureFingerprint::kThreshold)
                    << name << ", " << o;
            }
        }
    }
}

// Photos that lost a tenth of their width and height, from one side or
// shared between both, or less, and re-encoded: each is found, and where a
// tenth is cut from one side of both axes, as a cut copy (its upright view
// alone is too far). Cuts between the guesses (3 % and 7 %) are found in
// about 97 % of the calibration photos (bench_picture lookup), not always.
TEST(PictureLookupTest, CutCopiesAreFound) {
    struct SCut {
        double left, right, top, bottom;  // shares of the side cut off
        bool oneSided;
    };
    const SCut cuts[] = {
        {0.10, 0, 0.10, 0, true},   {0, 0.10, 0, 0.10, true},  {0.10, 0, 0, 0.10, true},
        {0.10, 0, 0, 0, false},     {0, 0, 0, 0.10, false},    {0.05, 0.05, 0.05, 0.05, false},
        {0.05, 0, 0, 0.05, false},
    };
    for (const char* name : {"astronaut.jpg", "chelsea.jpg", "rocket.jpg", "coffee.png"}) {
        const Image image = Load(kData + "/" + name);
        ASSERT_TRUE(image) << name;
        const auto original = CPictureFingerprint::OfFile(kData + "/" + name);
        ASSERT_TRUE(original.has_value());
        const int w = vips_image_get_width(image.get());
        const int h = vips_image_get_height(image.get());
        for (const SCut& cut : cuts) {
            const int left = static_cast<int>(cut.left * w);
            const int top = static_cast<int>(cut.top * h);
            VipsImage* out = nullptr;
            ASSERT_EQ(vips_crop(image.get(), &out, left, top,
                                w - left - static_cast<int>(cut.right * w),
                                h - top - static_cast<int>(cut.bottom * h), nullptr),
                      0);
            const Image copy(out);
            const SPictureLookup lookup = LookupOf(Encode(copy.get(), true, 80));
            const std::string what = std::string(name) + " cut " + std::to_string(cut.left) +
                                     "," + std::to_string(cut.right) + "," +
                                     std::to_string(cut.top) + "," + std::to_string(cut.bottom);
            const int view = CPictureLookup::Match(lookup, *original);
            EXPECT_GE(view, 0) << what;
            if (cut.oneSided) {
                EXPECT_TRUE(SPictureLookup::IsCut(view)) << what << ": view " << view;
                EXPECT_GT(CPictureLookup::Distance(lookup.views[0], *original),
                          lookup.views[0].threshold)
                    << what;
            }
        }
    }
}

// Different photos stay apart in every orientation.
TEST(PictureLookupTest, DifferentPhotosMatchInNoOrientation) {
    const char* const names[] = {"astronaut.jpg", "chelsea.jpg", "rocket.jpg",
                                 "coffee.png",    "plasma.jpg",  "drawn.png"};
    for (const char* a : names) {
        SPictureLookup lookup;
        ASSERT_TRUE(CPictureFingerprint::OfFile(kData + "/" + a, nullptr, {}, &lookup));
        for (const char* b : names) {
            const auto other = CPictureFingerprint::OfFile(kData + "/" + b);
            ASSERT_TRUE(other.has_value());
            if (std::string(a) != b) {
                EXPECT_EQ(CPictureLookup::Match(lookup, *other), -1) << a << " against " << b;
            }
        }
    }
}

// Flat pictures of any colour and format, and nearly flat ones (a faint
// gradient, noise of a grey level or two), have nothing to compare: their
// lookups match nothing, not even themselves, and the fingerprint of a flat
// picture (all bits zero) is matched by no lookup.
TEST(PictureLookupTest, PicturesWithoutStructureMatchNothing) {
    ASSERT_EQ(VIPS_INIT("media_tests"), 0);
    auto flat = [](double r, double g, double b) {
        VipsImage* black = nullptr;
        EXPECT_EQ(vips_black(&black, 300, 200, "bands", 3, nullptr), 0);
        const Image base(black);
        const double add[3] = {r, g, b};
        const double one[3] = {1, 1, 1};
        VipsImage* out = nullptr;
        EXPECT_EQ(vips_linear(base.get(), &out, one, add, 3, "uchar", TRUE, nullptr), 0);
        return Image(out);
    };
    auto save = [](VipsImage* image, const char* format) {
        void* buffer = nullptr;
        size_t size = 0;
        EXPECT_EQ(vips_image_write_to_buffer(image, format, &buffer, &size, nullptr), 0)
            << vips_error_buffer();
        std::string bytes(static_cast<const char*>(buffer), size);
        g_free(buffer);
        return bytes;
    };
    std::vector<std::pair<std::string, std::string>> files = {
        {"black GIF", save(flat(0, 0, 0).get(), ".gif")},
        {"white JPEG", save(flat(255, 255, 255).get(), ".jpg")},
        {"red PNG", save(flat(255, 0, 0).get(), ".png")},
        {"grey WebP", save(flat(128, 128, 128).get(), ".webp")},
    };
    // Nearly flat, as grids: a gradient of two grey levels, and noise.
    PictureDecoder::Grid gradient{};
    PictureDecoder::Grid noise{};
    std::mt19937 rng(5);
    for (int i = 0; i < kSide * kSide; ++i) {
        gradient[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(100 + (i % kSide) / 32);
        noise[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(120 + rng() % 3);
    }
    std::vector<std::pair<std::string, SPictureLookup>> lookups;
    std::vector<std::pair<std::string, SPictureHash>> stored;
    for (const auto& [name, bytes] : files) {
        SPictureLookup lookup;
        const auto print = CPictureFingerprint::OfBytes(bytes, &lookup);
        ASSERT_TRUE(print.has_value()) << name;
        EXPECT_EQ(*print, SPictureHash{}) << name << ": a flat picture's fingerprint";
        EXPECT_FALSE(CPictureLookup::HasStructure(*print)) << name;
        lookups.emplace_back(name, lookup);
        stored.emplace_back(name, *print);
    }
    for (const auto& [name, grid] : {std::pair{"gradient", gradient}, std::pair{"noise", noise}}) {
        lookups.emplace_back(name, PerceptualLookup(PerceptualCoefficients(grid)));
        stored.emplace_back(name, PerceptualHash(grid));
    }
    for (const auto& [name, lookup] : lookups) {
        for (const SPictureView& view : lookup.views) {
            EXPECT_EQ(view.threshold, -1) << name;
        }
        for (const auto& [other, print] : stored) {
            EXPECT_EQ(CPictureLookup::Match(lookup, print), -1) << name << " against " << other;
        }
    }
    // Whatever looks up a flat picture's fingerprint finds nothing in it.
    SPictureLookup anything = CPictureLookup::OfHash(SPictureHash{});
    EXPECT_EQ(CPictureLookup::Match(anything, SPictureHash{}), -1);
}

// The fixture `name` beside its mirror image: a mirror-symmetric picture;
// empty when it cannot be made.
Image Symmetric(const char* name) {
    const Image image = Load(kData + "/" + name);
    if (!image) {
        return {};
    }
    const Image mirror = Oriented(image.get(), true, 0);
    VipsImage* joined = nullptr;
    if (vips_join(image.get(), mirror.get(), &joined, VIPS_DIRECTION_HORIZONTAL, nullptr) != 0) {
        return {};
    }
    return Image(joined);
}

// A picture that is mirror-symmetric (a photo beside its mirror image) has
// half its coefficients near zero: their bits are noise, and a re-encoded
// copy differs in many of them (28 to 50 of 128 here). Left out as weak, the
// copy is found.
TEST(PictureLookupTest, SymmetricPicturesAreFoundAfterReencoding) {
    int beforeFound = 0;
    for (const char* name : {"astronaut.jpg", "chelsea.jpg", "rocket.jpg", "coffee.png"}) {
        const Image symmetric = Symmetric(name);
        ASSERT_TRUE(symmetric) << name;
        const auto original = CPictureFingerprint::OfBytes(Encode(symmetric.get(), false));
        ASSERT_TRUE(original.has_value()) << name;
        VipsImage* small = nullptr;
        ASSERT_EQ(vips_resize(symmetric.get(), &small, 0.5, nullptr), 0);
        const Image half(small);
        for (const auto& [kind, bytes] :
             {std::pair{"JPEG quality 50", Encode(symmetric.get(), true, 50)},
              std::pair{"half size", Encode(half.get(), true, 85)}}) {
            const SPictureLookup lookup = LookupOf(bytes);
            // Upright, or mirrored, which for this picture is the same.
            const int o = CPictureLookup::Match(lookup, *original);
            EXPECT_TRUE(o == 0 || o == 4) << name << ", " << kind << ": " << o;
            beforeFound += CPictureFingerprint::Alike(lookup.views[0].bits, *original) ? 1 : 0;
        }
    }
    EXPECT_LT(beforeFound, 8) << "all eight found by the fingerprints alone: no test of weak bits";
}

// What the check result shows of a pair is what the rule compared: the strong
// bits of the orientation that matched, how many differ and the most that may.
// A symmetric picture's copy differs in more than 18 of all 128 bits and is
// still alike: shown as 128 bits it would contradict the limit it is told by.
TEST(PictureLookupTest, LikenessCountsTheBitsTheRuleCompares) {
    int beyondAllBits = 0;
    for (const char* name : {"astronaut.jpg", "chelsea.jpg", "rocket.jpg"}) {
        const Image symmetric = Symmetric(name);
        ASSERT_TRUE(symmetric) << name;
        const auto original = CPictureFingerprint::OfBytes(Encode(symmetric.get(), false));
        ASSERT_TRUE(original.has_value()) << name;
        const SPictureLookup lookup = LookupOf(Encode(symmetric.get(), true, 50));
        CFileInfo pending;
        CFileInfo registered;
        SFileRecord r;
        r.name = name;
        r.picture = lookup.views[0].bits.ToBytes();
        r.pictureLookup = lookup.ToBytes();
        pending.AppendRecord(r);
        r.picture = original->ToBytes();
        r.pictureLookup.clear();
        registered.AppendRecord(r);
        const int o = PictureMatch::Orientation(pending, 0, registered, 0);
        ASSERT_GE(o, 0) << name;
        const SPictureView& view = lookup.views[static_cast<std::size_t>(o)];
        const PictureMatch::SLikeness likeness = PictureMatch::Likeness(pending, 0, registered, 0);
        EXPECT_EQ(likeness.compared, std::popcount(view.strong.high) + std::popcount(view.strong.low));
        EXPECT_LT(likeness.compared, SPictureHash::kBits) << name;
        EXPECT_EQ(likeness.limit, view.threshold) << name;
        EXPECT_LE(likeness.differing, likeness.limit) << name;
        const int allBits = CPictureFingerprint::Distance(view.bits, *original);
        EXPECT_LE(likeness.differing, allBits) << name;
        beyondAllBits += allBits > CPictureFingerprint::kThreshold ? 1 : 0;
    }
    EXPECT_GT(beyondAllBits, 0) << "no copy beyond 18 of all bits: the test shows nothing";
}

TEST(PictureLookupTest, BytesKeepEveryView) {
    const SPictureLookup lookup = PerceptualLookup(PerceptualCoefficients(Scene()));
    EXPECT_EQ(lookup.ToBytes().size(), SPictureLookup::kBytes);
    EXPECT_EQ(SPictureLookup::FromBytes(lookup.ToBytes()), lookup);
    EXPECT_FALSE(SPictureLookup::FromBytes(lookup.ToBytes().substr(1)).has_value());
    const SPictureLookup alone = CPictureLookup::OfHash(PerceptualHash(Scene()));
    EXPECT_EQ(SPictureLookup::FromBytes(alone.ToBytes()), alone);
}

// The index with lookups (weak bits, eight orientations, the cut copies'
// views) answers as
// comparing the lookup with every fingerprint does.
TEST(PictureLookupTest, IndexFindsWhatEveryPairFinds) {
    std::mt19937_64 rng(31);
    std::vector<SPictureHash> hashes;
    for (int n = 0; n < 20000; ++n) {
        hashes.push_back(RandomHash(rng));
    }
    // Some fingerprints near the queries' views, in other orientations.
    std::vector<SPictureLookup> lookups;
    for (int q = 0; q < 40; ++q) {
        SPictureLookup lookup;
        for (int o = 0; o < SPictureLookup::kViews; ++o) {
            SPictureView& view = lookup.views[static_cast<std::size_t>(o)];
            view.bits = RandomHash(rng);
            // Every bit strong, or a quarter, an eighth or half of them weak.
            view.strong = {~std::uint64_t{0}, ~std::uint64_t{0}};
            for (int k = 0; k < (q % 4 == 3 ? 1 : q % 4); ++k) {
                const SPictureHash some = RandomHash(rng);
                view.strong = k == 0 ? some : SPictureHash{view.strong.high | some.high,
                                                           view.strong.low | some.low};
            }
            if (q % 4 == 1) {
                const SPictureHash more = RandomHash(rng);
                view.strong = {view.strong.high | more.high, view.strong.low | more.low};
            }
            const int strong = std::popcount(view.strong.high) + std::popcount(view.strong.low);
            view.threshold = (q + o) % 5 == 0 ? -1 : 18 * strong / 128;
        }
        const SPictureView& planted = lookup.views[static_cast<std::size_t>(q % SPictureLookup::kViews)];
        for (int copy = 0; copy < 3; ++copy) {
            SPictureHash near = planted.bits;
            near.high ^= rng() & ~planted.strong.high;  // weak bits: anything
            near.low ^= rng() & ~planted.strong.low;
            for (int flip = 0; flip < planted.threshold - copy; ++flip) {
                const int bit = static_cast<int>(rng() % 128);
                (bit < 64 ? near.high : near.low) ^= std::uint64_t{1} << (bit & 63);
            }
            hashes.push_back(near);
        }
        lookups.push_back(lookup);
    }
    hashes.push_back({});  // a flat picture's: matches nothing
    const CPictureIndex index(hashes);
    std::vector<std::pair<std::uint32_t, int>> found;
    std::vector<std::vector<std::pair<std::uint32_t, int>>> all;
    std::size_t matched = 0;
    for (const SPictureLookup& lookup : lookups) {
        index.Find(lookup, found);
        std::vector<std::pair<std::uint32_t, int>> expected;
        for (std::size_t n = 0; n < hashes.size(); ++n) {
            const int o = CPictureLookup::Match(lookup, hashes[n]);
            if (o >= 0) {
                expected.emplace_back(static_cast<std::uint32_t>(n), o);
            }
        }
        EXPECT_EQ(found, expected);
        matched += found.size();
        all.push_back(expected);
    }
    EXPECT_GT(matched, 40u);
    // All the lookups at once (their probes sorted together) find the same,
    // each into its own list; four times over, more views than the index
    // sorts together (2,720 of 2,048), so that they go in two passes.
    std::vector<SPictureLookup> repeated;
    std::vector<std::vector<std::pair<std::uint32_t, int>>> expected;
    for (int round = 0; round < 4; ++round) {
        repeated.insert(repeated.end(), lookups.begin(), lookups.end());
        expected.insert(expected.end(), all.begin(), all.end());
    }
    ASSERT_GT(repeated.size() * SPictureLookup::kViews, CPictureIndex::kViewsAtOnce);
    std::vector<std::vector<std::pair<std::uint32_t, int>>> many(repeated.size(), {{7, 7}});
    index.FindMany(repeated.data(), repeated.size(), many.data());
    EXPECT_EQ(many, expected);
}

// A catalog stored before lookups existed (PictureKeptTest) and new files
// that are its pictures turned and mirrored: the check by 似た画像 finds each
// in the catalog, as comparing every pair does; the same fingerprints
// without their lookups (upright, every bit counted) find none of them.
TEST(PictureLookupTest, ChecksFindTurnedCopiesInAnOldCatalog) {
    CVelmoraDoc doc;
    ASSERT_EQ(CCatalogFile::Load(kData + "/stored-v1.vlm", doc.m_fileInfo), ECatalogError::None);
    std::size_t chelsea = doc.m_fileInfo.GetCount();
    std::size_t rocket = chelsea;
    for (std::size_t j = 0; j < doc.m_fileInfo.GetCount(); ++j) {
        chelsea = doc.m_fileInfo.m_aName[j] == "chelsea.jpg" ? j : chelsea;
        rocket = doc.m_fileInfo.m_aName[j] == "rocket.jpg" ? j : rocket;
    }
    ASSERT_LT(chelsea, doc.m_fileInfo.GetCount());
    ASSERT_LT(rocket, doc.m_fileInfo.GetCount());
    CTempDir dir;
    const Image cat = Load(kData + "/chelsea.jpg");
    const Image ship = Load(kData + "/rocket.jpg");
    ASSERT_TRUE(cat && ship);
    WriteFile(dir / "mirrored.jpg", Encode(Oriented(cat.get(), true, 0).get(), true));
    WriteFile(dir / "turned.png", Encode(Oriented(ship.get(), false, 1).get(), false));
    WriteFile(dir / "both.jpg", Encode(Oriented(ship.get(), true, 3).get(), true, 70));
    CRecordCapture capture;
    for (const char* name : {"mirrored.jpg", "turned.png", "both.jpg"}) {
        ASSERT_TRUE(capture.CapturePath(dir / name, doc.m_pending)) << name;
    }
    CPicturePrints::Apply(doc.m_fileInfo,
                          CPicturePrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr));
    CMatchCriteria pictures;
    pictures.m_bByPicture = 1;
    const auto matches = CDuplicateMatcher::FindAllMatches(doc.m_pending, doc.m_fileInfo, pictures);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_NE(std::find(matches[0].begin(), matches[0].end(), chelsea), matches[0].end());
    EXPECT_EQ(matches[1], std::vector<std::size_t>{rocket});
    EXPECT_EQ(matches[2], std::vector<std::size_t>{rocket});
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(CDuplicateMatcher::FindMatchesOf(doc.m_pending, i, doc.m_fileInfo, pictures),
                  matches[i]);
    }
    EXPECT_EQ(CDuplicateMatcher::NestedScanFlags(doc.m_pending, doc.m_fileInfo, pictures, true),
              (std::vector<std::int32_t>{1, 1, 1}));

    for (std::size_t i = 0; i < 3; ++i) {
        doc.m_pending.SetPictureLookup(i, {});
    }
    for (const auto& list : CDuplicateMatcher::FindAllMatches(doc.m_pending, doc.m_fileInfo,
                                                              pictures)) {
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
