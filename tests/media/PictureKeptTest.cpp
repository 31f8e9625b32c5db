// What catalogs keep keeps its meaning: the picture fingerprints a catalog
// stored long ago, of files that may never be read again (a drive given away,
// unplugged for good), are compared with those made now, so the same picture
// must give the same 128 bits with every build. `stored-v1.vlm` was written
// by a build of the first picture block (velmora-cli add --fingerprints over
// the pictures of this folder), and the hashes below computed by that build,
// before fingerprints learnt of orientations and weak bits.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "format/CatalogFile.h"
#include "format/FileInfo.h"
#include "picture/PerceptualHash.h"
#include "picture/PictureFingerprint.h"

namespace {

const std::string kData = VELMORA_MEDIA_TEST_DATA;

// Every picture of the stored catalog, read again now, has the bits stored.
TEST(PictureKeptTest, FilesGiveTheFingerprintsStoredBefore) {
    CFileInfo table;
    ASSERT_EQ(CCatalogFile::Load(kData + "/stored-v1.vlm", table), ECatalogError::None);
    ASSERT_EQ(table.GetCount(), 17u);
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        const std::string name(table.m_aName[i]);
        const auto stored = SPictureHash::FromBytes(table.Picture(i));
        ASSERT_TRUE(stored.has_value()) << name;
        const auto now = CPictureFingerprint::OfFile(kData + "/" + name);
        ASSERT_TRUE(now.has_value()) << name;
        EXPECT_EQ(now->ToHex(), stored->ToHex()) << name;
    }
}

// The hash of a grid, without any decoder: synthetic grids and their hashes
// as that build computed them.
PictureDecoder::Grid Pattern(int kind) {
    PictureDecoder::Grid grid{};
    for (int y = 0; y < PictureDecoder::kGrid; ++y) {
        for (int x = 0; x < PictureDecoder::kGrid; ++x) {
            double v = 0;
            switch (kind) {
                case 0:  // a scene: waves, a diagonal edge, a dark disc
                    v = 100 + 40 * std::sin(x * 0.21) * std::cos(y * 0.13) + (x > y ? 30 : 0) +
                        ((x - 40) * (x - 40) + (y - 20) * (y - 20) < 100 ? -50 : 0);
                    break;
                case 1:  // a gradient with a bright square off centre
                    v = 2 * x + y + (x > 10 && x < 30 && y > 35 && y < 55 ? 60 : 0);
                    break;
                default:  // rings around a point left of centre
                    v = 128 + 100 * std::cos(std::hypot(x - 25, y - 30) * 0.4);
                    break;
            }
            grid[static_cast<std::size_t>(y * PictureDecoder::kGrid + x)] =
                static_cast<std::uint8_t>(v);
        }
    }
    return grid;
}

TEST(PictureKeptTest, GridsGiveTheHashesStoredBefore) {
    const char* const kHashes[] = {
        "d2c312bbbbd0985baec5c2966c3c2b8a",
        "69ba6cb84c6e678520a7b726b12ab1c7",
        "ca5063c1883ab63792af0c5617f176b7",
    };
    for (int kind = 0; kind < 3; ++kind) {
        EXPECT_EQ(PerceptualHash(Pattern(kind)).ToHex(), kHashes[kind]) << kind;
    }
}

}  // namespace
