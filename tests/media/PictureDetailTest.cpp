#include <gtest/gtest.h>
#include <vips/vips.h>

#include <string>

#include "VipsImages.h"
#include "picture/PictureDetail.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"

namespace {

const std::string kData = VELMORA_MEDIA_TEST_DATA;
const char* const kPhotos[] = {"astronaut.jpg", "chelsea.jpg", "rocket.jpg", "coffee.png"};

Image Load(const std::string& path) {
    if (VIPS_INIT("media_tests") != 0) {
        return nullptr;
    }
    return Image(vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_RANDOM, nullptr));
}

Image Crop(VipsImage* in, int left, int top, int width, int height) {
    VipsImage* out = nullptr;
    EXPECT_EQ(vips_crop(in, &out, left, top, width, height, nullptr), 0) << vips_error_buffer();
    return Image(out);
}

struct SPrint {
    SPictureHash hash;
    SPictureLookup lookup;
};

SPrint PrintOf(const std::string& bytes) {
    SPrint print;
    const auto hash = CPictureFingerprint::OfBytes(bytes, &print.lookup);
    EXPECT_TRUE(hash.has_value());
    print.hash = hash.value_or(SPictureHash{});
    return print;
}

// One scene seen from two places a step apart: the far background moves by
// 2 % of the width between them, an object in front (the middle of the
// picture) by 5 % more. Both are cut to the same size. (An object that moved
// by 3 % more, 7 pixels of these 240, is within what the detail lets pass.)
std::pair<Image, Image> TwoViewpoints(VipsImage* photo) {
    const int w = vips_image_get_width(photo);
    const int h = vips_image_get_height(photo);
    const int far = w * 2 / 100;
    const int near = w * 5 / 100;
    Image first = Crop(photo, 0, 0, w - far, h);
    Image moved = Crop(photo, far, 0, w - far, h);
    const int fw = w * 2 / 5;
    const int fh = h * 2 / 5;
    const int fx = (w - fw) / 2;
    const int fy = (h - fh) / 2;
    const Image object = Crop(photo, fx, fy, fw, fh);
    VipsImage* second = nullptr;
    EXPECT_EQ(vips_insert(moved.get(), object.get(), &second, fx - far - near, fy, nullptr), 0)
        << vips_error_buffer();
    return {std::move(first), Image(second)};
}

}  // namespace

// Copies of a photo (re-compressed, scaled, mirrored, turned, cut) keep its
// detail: the second look never loses what the fingerprints find.
TEST(PictureDetailTest, CopiesKeepTheirDetail) {
    for (const char* name : kPhotos) {
        const Image photo = Load(kData + "/" + name);
        ASSERT_TRUE(photo) << name;
        const SPrint original = PrintOf(Encode(photo.get(), false));
        const int w = vips_image_get_width(photo.get());
        const int h = vips_image_get_height(photo.get());
        VipsImage* half = nullptr;
        ASSERT_EQ(vips_resize(photo.get(), &half, 0.5, nullptr), 0);
        const Image small(half);
        VipsImage* flipped = nullptr;
        ASSERT_EQ(vips_flip(photo.get(), &flipped, VIPS_DIRECTION_HORIZONTAL, nullptr), 0);
        const Image mirrored(flipped);
        VipsImage* rotated = nullptr;
        ASSERT_EQ(vips_rot(photo.get(), &rotated, VIPS_ANGLE_D90, nullptr), 0);
        const Image turned(rotated);
        const Image cut = Crop(photo.get(), w / 10, h / 10, w - w / 10, h - h / 10);
        const Image shaved = Crop(photo.get(), w / 20, h / 20, w - w / 10, h - h / 10);
        const std::pair<const char*, std::string> copies[] = {
            {"quality 40", Encode(photo.get(), true, 40)},
            {"half size", Encode(small.get(), true)},
            {"mirrored", Encode(mirrored.get(), true)},
            {"turned", Encode(turned.get(), true)},
            {"10 % cut from the left and top", Encode(cut.get(), true)},
            {"5 % cut from each edge", Encode(shaved.get(), true)},
        };
        for (const auto& [what, bytes] : copies) {
            const SPrint copy = PrintOf(bytes);
            ASSERT_TRUE(copy.lookup.grid.has_value());
            const int alone = CPictureLookup::Match(copy.lookup, original.hash);
            EXPECT_GE(alone, 0) << name << ", " << what;
            EXPECT_EQ(CPictureLookup::Match(copy.lookup, original.hash, &original.lookup.detail),
                      alone)
                << name << ", " << what;
        }
    }
}

// One scene from two viewpoints: the fingerprints are near, as the coarse
// shapes hardly move, but the object in front moved against the background,
// and the detail tells the two apart. Without the registered picture's
// detail (a catalog from before it was kept) the two still match.
TEST(PictureDetailTest, TwoViewpointsOfOneSceneAreTwoPictures) {
    int near = 0;
    for (const char* name : kPhotos) {
        const Image photo = Load(kData + "/" + name);
        ASSERT_TRUE(photo) << name;
        const auto [first, second] = TwoViewpoints(photo.get());
        const SPrint a = PrintOf(Encode(first.get(), true));
        const SPrint b = PrintOf(Encode(second.get(), true));
        if (CPictureLookup::Match(b.lookup, a.hash) < 0) {
            continue;  // told apart by the fingerprints already
        }
        ++near;
        EXPECT_EQ(CPictureLookup::Match(b.lookup, a.hash, &a.lookup.detail), -1) << name;
        EXPECT_EQ(CPictureLookup::Match(a.lookup, b.hash, &b.lookup.detail), -1) << name;
    }
    EXPECT_GE(near, 2) << "the fingerprints tell the viewpoints apart: the test shows nothing";
}

// A lookup made from a fingerprint alone has no grid: the detail cannot be
// looked at, and the fingerprints decide as before.
TEST(PictureDetailTest, LookupsWithoutTheirGridMatchAsBefore) {
    const Image photo = Load(kData + "/chelsea.jpg");
    ASSERT_TRUE(photo);
    const SPrint a = PrintOf(Encode(photo.get(), true, 50));
    const SPictureHash wrongDetail{~a.lookup.detail.high, ~a.lookup.detail.low};
    const SPictureLookup alone = CPictureLookup::OfHash(a.hash);
    EXPECT_EQ(CPictureLookup::Match(alone, a.hash, &wrongDetail), 0);
    EXPECT_EQ(CPictureLookup::Match(a.lookup, a.hash, &wrongDetail), -1);
    // The grid goes with the lookup's bytes.
    const auto back = SPictureLookup::FromBytes(a.lookup.ToBytes());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, a.lookup);
    EXPECT_EQ(a.lookup.ToBytes().size(), SPictureLookup::kBytes + SPictureLookup::kGridBytes);
}
