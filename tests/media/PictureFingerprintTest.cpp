/*
 * Fingerprints sample pictures and altered copies of them, and checks that copies of one picture
 * stay within kThreshold of each other while different pictures stay beyond it. Load decodes a
 * photo to sRGB, an entry of kAlterations turns it into the bytes of a new file, and
 * CPictureFingerprint::OfBytes prints those for Distance to compare with the print of the file on
 * disk. Further tests feed it broken input, special files and several threads, and count the vips
 * objects that remain. The last ones leave files aside and test the pixel limit, the hash of a
 * computed grid and the byte form of SPictureHash.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "VipsImages.h"
#include "picture/PerceptualHash.h"
#include "picture/PictureFingerprint.h"

namespace {

const std::string kData = VELMORA_MEDIA_TEST_DATA;

std::string Data(const std::string& name) {
    return kData + "/" + name;
}

// Fails softly: a missing fingerprint is recorded with its path and a zero hash is returned, so
// the calling test goes on and reports its other pictures too.
SPictureHash PrintOf(const std::string& path) {
    const auto print = CPictureFingerprint::OfFile(path);
    EXPECT_TRUE(print.has_value()) << path;
    return print.value_or(SPictureHash{});
}

// ---- altered copies, made with vips as the tests run -------------------------

// The picture as 8-bit sRGB, which the alterations below take for granted
// (brightness is added in steps of 8 bits).
Image Load(const std::string& path) {
    // Has to come before any other vips call. Calling it again for each picture is harmless, so no
    // test depends on another having run first.
    if (VIPS_INIT("media_tests") != 0) {
        return nullptr;
    }
    // Random access lets one image be read by several alterations in turn; sequential access would
    // allow a single pass from top to bottom.
    const Image file(vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_RANDOM, nullptr));
    VipsImage* rgb = nullptr;
    // A null file ends the condition early, so vips_colourspace is never called on it. Callers get
    // null for either failure and stop with ASSERT_TRUE.
    if (!file || vips_colourspace(file.get(), &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
        return nullptr;
    }
    // The conversion is computed when its pixels are asked for. vips keeps the images an output is
    // made from alive, so file may go out of scope here.
    return Image(rgb);
}

// The flag handed to make lets an alteration keep the photo's own format, so that the change under
// test is not mixed with a change of format.
struct SAlteration {
    const char* name;
    // The altered copy's file bytes, from the photo and whether it is a JPEG.
    std::function<std::string(VipsImage*, bool)> make;
};

// Scales both sides by the same factor, so a photo of 240 x 160 becomes 120 x 80 at 0.5, and
// encodes it in the format the photo came in.
std::string Resized(VipsImage* in, bool jpeg, double scale) {
    VipsImage* out = nullptr;
    EXPECT_EQ(vips_resize(in, &out, scale, nullptr), 0);
    const Image small(out);
    return Encode(small.get(), jpeg);
}

// Each entry starts from the untouched photo, so the changes do not add up. Two tests run through
// this table: a new entry must stay near its own original and also far from every copy of the
// other pictures.
const SAlteration kAlterations[] = {
    {"50 % size", [](VipsImage* in, bool jpeg) { return Resized(in, jpeg, 0.5); }},
    {"25 % size", [](VipsImage* in, bool jpeg) { return Resized(in, jpeg, 0.25); }},
    {"JPEG quality 60", [](VipsImage* in, bool) { return Encode(in, true, 60); }},
    {"PNG <-> JPEG", [](VipsImage* in, bool jpeg) { return Encode(in, !jpeg); }},
    {"3 % cut from each side",
     [](VipsImage* in, bool jpeg) {
         const int w = vips_image_get_width(in);
         const int h = vips_image_get_height(in);
         // Whole-number division rounds the margins down: 240 x 160 gives dx = 7 and dy = 4, and
         // the crop is 226 x 152. Taking twice the margin off the size keeps the cut even on both
         // sides.
         const int dx = w * 3 / 100;
         const int dy = h * 3 / 100;
         VipsImage* out = nullptr;
         EXPECT_EQ(vips_crop(in, &out, dx, dy, w - 2 * dx, h - 2 * dy, nullptr), 0);
         const Image cut(out);
         return Encode(cut.get(), jpeg);
     }},
    {"brightness +10 %",
     [](VipsImage* in, bool jpeg) {
         // As `convert -brightness-contrast 10x0`: a tenth of the range added.
         VipsImage* lifted = nullptr;
         // 25.5 is a tenth of 255. With "uchar" the result stays 8-bit and is clipped, so a level
         // of 240 becomes 255 rather than 265.5: bright areas lose some detail, which the
         // fingerprint has to bear.
         EXPECT_EQ(vips_linear1(in, &lifted, 1.0, 25.5, "uchar", TRUE, nullptr), 0);
         const Image out(lifted);
         return Encode(out.get(), jpeg);
     }},
};

const char* const kPhotos[] = {"astronaut.jpg", "chelsea.jpg", "rocket.jpg", "coffee.png"};

TEST(PictureFingerprintTest, EveryAlterationOfAPhotoIsFound) {
    for (const char* photo : kPhotos) {
        const std::string path = Data(photo);
        const bool jpeg = path.ends_with(".jpg");
        const Image image = Load(path);
        ASSERT_TRUE(image) << path;
        // Taken from the file on disk, while the copies below come from memory, so the comparison
        // spans OfFile and OfBytes.
        const SPictureHash original = PrintOf(path);
        for (const SAlteration& alteration : kAlterations) {
            const auto altered = CPictureFingerprint::OfBytes(alteration.make(image.get(), jpeg));
            ASSERT_TRUE(altered.has_value()) << photo << ", " << alteration.name;
            const int d = CPictureFingerprint::Distance(original, *altered);
            EXPECT_LE(d, CPictureFingerprint::kThreshold) << photo << ", " << alteration.name;
            // Asked separately from the distance, so that Alike and kThreshold cannot come to
            // disagree about what counts as a copy.
            EXPECT_TRUE(CPictureFingerprint::Alike(original, *altered));
        }
    }
}

// Photos and drawn pictures, each with its altered copies: no copy of one
// matches any copy of another.
TEST(PictureFingerprintTest, DifferentPicturesDoNotMatch) {
    // The prints of one picture: first that of its file, then one for each entry of kAlterations.
    // The name is there for the failure message.
    struct SVersions {
        std::string name;
        std::vector<SPictureHash> prints;
    };
    std::vector<SVersions> pictures;
    for (const char* name : {"astronaut.jpg", "chelsea.jpg", "rocket.jpg", "coffee.png",
                             "plasma.jpg", "drawn.png"}) {
        const std::string path = Data(name);
        const Image image = Load(path);
        ASSERT_TRUE(image) << path;
        SVersions v{name, {PrintOf(path)}};
        for (const SAlteration& alteration : kAlterations) {
            const auto altered =
                CPictureFingerprint::OfBytes(alteration.make(image.get(), path.ends_with(".jpg")));
            ASSERT_TRUE(altered.has_value());
            v.prints.push_back(*altered);
        }
        pictures.push_back(std::move(v));
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Starting at i + 1 takes each pair of pictures once and never sets a picture against its
        // own copies. Six pictures with seven prints each make 15 pairs of 49 comparisons, 735 in
        // all.
        for (std::size_t j = i + 1; j < pictures.size(); ++j) {
            for (const SPictureHash& a : pictures[i].prints) {
                for (const SPictureHash& b : pictures[j].prints) {
                    EXPECT_GT(CPictureFingerprint::Distance(a, b), CPictureFingerprint::kThreshold)
                        << pictures[i].name << " against " << pictures[j].name;
                }
            }
        }
    }
}

// One photo in every format read, and in forms a camera or an editor gives:
// turned by its EXIF orientation, CMYK, grey, 16 bits with an alpha channel.
TEST(PictureFingerprintTest, EveryFormatOfOnePictureMatches) {
    // The print of file must lie within the threshold of that of sameAs. Equality would ask too
    // much, since lossy formats and colour conversions change pixel values.
    struct SCase {
        const char* file;
        const char* sameAs;
    };
    const SCase cases[] = {
        {"coffee.jpg", "coffee.png"},          {"coffee.webp", "coffee.png"},
        {"coffee.gif", "coffee.png"},          {"coffee.tif", "coffee.png"},
        {"coffee.bmp", "coffee.png"},          {"coffee.heic", "coffee.png"},
        {"coffee.avif", "coffee.png"},         {"coffee-16bit-alpha.png", "coffee.png"},
        {"chelsea-turned.jpg", "chelsea.jpg"}, {"chelsea-cmyk.jpg", "chelsea.jpg"},
        {"chelsea-grey.jpg", "chelsea.jpg"},
    };
    for (const SCase& c : cases) {
        const auto print = CPictureFingerprint::OfFile(Data(c.file));
        ASSERT_TRUE(print.has_value()) << c.file;
        EXPECT_LE(CPictureFingerprint::Distance(*print, PrintOf(Data(c.sameAs))),
                  CPictureFingerprint::kThreshold)
            << c.file;
    }
    // Turned the other way by hand, the picture is another one.
    const Image turned = Load(Data("chelsea.jpg"));
    ASSERT_TRUE(turned);
    VipsImage* raw = nullptr;
    // Turns the pixels themselves, so 240 x 160 becomes 160 x 240, unlike chelsea-turned.jpg
    // above, whose orientation is given in its EXIF data.
    ASSERT_EQ(vips_rot(turned.get(), &raw, VIPS_ANGLE_D90, nullptr), 0);
    const Image sideways(raw);
    const auto print = CPictureFingerprint::OfBytes(Encode(sideways.get(), true));
    ASSERT_TRUE(print.has_value());
    EXPECT_GT(CPictureFingerprint::Distance(*print, PrintOf(Data("chelsea.jpg"))),
              CPictureFingerprint::kThreshold);
}

TEST(PictureFingerprintTest, FileAndBytesGiveTheSameFingerprint) {
    for (const char* name : {"coffee.jpg", "coffee.png", "coffee.bmp", "coffee.heic"}) {
        const auto fromBytes = CPictureFingerprint::OfBytes(ReadFile(Data(name)));
        ASSERT_TRUE(fromBytes.has_value()) << name;
        // Exact equality, not a distance: both ways read the same bytes, and a tolerance would
        // hide a difference between them.
        EXPECT_EQ(*fromBytes, PrintOf(Data(name))) << name;
    }
}

// A PNG of `width` x `height` pixels whose data is one row of zeros: enough
// for a decoder to believe the size its header gives.
std::string PngClaiming(std::uint32_t width, std::uint32_t height) {
    // The CRC-32 that PNG puts at the end of each chunk. It has to be right, or a decoder could
    // refuse the file for a bad checksum and the claimed size would never be put to the test.
    auto crc = [](std::string_view bytes) {
        std::uint32_t c = 0xFFFFFFFF;
        for (const char ch : bytes) {
            // Without the cast a byte such as 0x89 could be sign-extended to 0xFFFFFF89 and spoil
            // the upper 24 bits of c.
            c ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k) {
                // 0 - (c & 1) is all ones when the lowest bit is set and zero otherwise, so the
                // polynomial is applied exactly when a one is shifted out.
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
            }
        }
        return ~c;
    };
    // PNG stores its numbers with the highest byte first: 30000, which is 0x7530, becomes 00 00 75
    // 30.
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    // The length counts the data alone, while the checksum covers the type and the data. Mixing up
    // the two makes the chunk invalid.
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data +
               be32(crc(type + data));
    };
    // Grey, 8 bits; a zlib stream of one stored empty block.
    const std::string header = be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    // The length 11 is passed because the literal contains zero bytes; read as a plain C string it
    // would end after three characters.
    const std::string idat("\x78\x01\x01\x00\x00\xFF\xFF\x00\x00\x00\x01", 11);
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) +
           chunk("IEND", "");
}

TEST(PictureFingerprintTest, WhatIsNoReadablePictureHasNoFingerprint) {
    CTempDir dir;
    const std::string jpeg = ReadFile(Data("chelsea.jpg"));
    const std::string png = ReadFile(Data("coffee.png"));
    const std::string heic = ReadFile(Data("coffee.heic"));
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::string noise(20000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(rng());
    }
    // Each entry is tried both as a file and as bytes. huge.png is 68 bytes long but claims 900
    // million pixels, so it has to be turned down by the size in its header.
    const std::pair<const char*, std::string> files[] = {
        {"empty.jpg", ""},
        {"noise.jpg", noise},
        {"noise-with-jpeg-start.jpg", "\xFF\xD8\xFF\xE0" + noise},
        {"noise-with-png-start.png", std::string("\x89PNG\r\n\x1A\n", 8) + noise},
        {"truncated.jpg", jpeg.substr(0, jpeg.size() / 2)},
        {"jpeg-header-only.jpg", jpeg.substr(0, 200)},
        {"truncated.png", png.substr(0, png.size() / 2)},
        {"truncated.heic", heic.substr(0, heic.size() / 2)},
        {"text.txt", "just some words\n"},
        {"svg.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"},
        {"huge.png", PngClaiming(30000, 30000)},
    };
    // Captures at the level of the file descriptor, so what C libraries print is caught as well.
    // GetCapturedStderr below ends the capture and must be reached before another one starts.
    testing::internal::CaptureStderr();
    for (const auto& [name, bytes] : files) {
        WriteFile(dir / name, bytes);
        EXPECT_FALSE(CPictureFingerprint::OfFile(dir / name).has_value()) << name;
        EXPECT_FALSE(CPictureFingerprint::OfBytes(bytes).has_value()) << name;
    }
    // The decoders' complaints about these files stay out of the terminal.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PictureFingerprintTest, OnlyRegularFilesAreOpened) {
    CTempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "folder.jpg").c_str(), 0700), 0);
    // A link's target is resolved from the folder the link is in, so this relies on kData being an
    // absolute path.
    ASSERT_EQ(::symlink(Data("chelsea.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "folder.jpg").c_str(), (dir / "link-to-folder.jpg").c_str()), 0);
    // A pipe nobody writes to would keep a reader waiting for ever.
    for (const std::string& path : {dir / "pipe.jpg", dir / "folder.jpg", dir / "link-to-folder.jpg",
                                    dir / "missing.jpg", std::string("/dev/null"),
                                    std::string("/dev/zero")}) {
        struct stat st {};
        // A mark to recognise later: filling st for /dev/null, for instance, would put 0 here.
        st.st_size = 12345;
        EXPECT_FALSE(CPictureFingerprint::OfFile(path, &st).has_value()) << path;
        EXPECT_EQ(st.st_size, 12345) << path;  // untouched: nothing was opened
    }
    struct stat st {};
    const auto linked = CPictureFingerprint::OfFile(dir / "link.jpg", &st);
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(*linked, PrintOf(Data("chelsea.jpg")));
    // The link is followed: st describes the photo it leads to, with that file's type and size,
    // and not the link itself.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, static_cast<off_t>(ReadFile(Data("chelsea.jpg")).size()));
}

// Counts the vips objects alive in the whole process, not just those of the calling test, so it is
// of use only as a difference between two moments. Returning null from the callback makes
// vips_object_map go on; any other value would end the walk early.
int LiveVipsObjects() {
    int count = 0;
    vips_object_map(
        [](void*, void* a, void*) -> void* {
            ++*static_cast<int*>(a);
            return nullptr;
        },
        &count, nullptr);
    return count;
}

TEST(PictureFingerprintTest, NothingOfVipsIsLeftBehind) {
    CTempDir dir;
    const std::string jpeg = ReadFile(Data("chelsea.jpg"));
    WriteFile(dir / "truncated.jpg", jpeg.substr(0, jpeg.size() / 2));
    WriteFile(dir / "noise.png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(500, 'x'));
    WriteFile(dir / "huge.png", PngClaiming(30000, 30000));
    // Broken files come first in the list, as a decode that fails half-way has to release its
    // objects just as a finished one does.
    std::vector<std::string> paths = {dir / "truncated.jpg", dir / "noise.png", dir / "huge.png"};
    for (const char* name : {"coffee.jpg", "coffee.png", "coffee.webp", "coffee.gif", "coffee.tif",
                             "coffee.bmp", "coffee.heic", "coffee.avif",
                             "coffee-16bit-alpha.png", "chelsea-turned.jpg", "chelsea-cmyk.jpg"}) {
        paths.push_back(Data(name));
    }
    auto all = [&] {
        for (const std::string& path : paths) {
            (void)CPictureFingerprint::OfFile(path);
            (void)CPictureFingerprint::OfBytes(ReadFile(path));
        }
    };
    all();  // whatever vips keeps for good is made now
    // Taken after a full round, so that lasting objects are part of the count. The two rounds that
    // follow make 56 more calls over 14 paths, and an object lost in any of them raises the
    // number.
    const int before = LiveVipsObjects();
    all();
    all();
    EXPECT_EQ(LiveVipsObjects(), before);
}

TEST(PictureFingerprintTest, ThreadsGetWhatOneThreadGets) {
    const std::vector<std::string> names = {"astronaut.jpg", "chelsea.jpg", "rocket.jpg",
                                            "coffee.png",    "coffee.webp", "coffee.heic",
                                            "coffee.bmp",    "plasma.jpg"};
    // The expected prints, made before any thread starts and in the order of names, which the
    // modulo below relies on.
    std::vector<SPictureHash> alone;
    for (const std::string& name : names) {
        alone.push_back(PrintOf(Data(name)));
    }
    // Sized before the threads start and not resized afterwards. Each thread appends to its own
    // inner vector, so no lock is needed.
    std::vector<std::vector<std::optional<SPictureHash>>> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // t is captured by value; by reference, a thread could see the loop's later values and
        // write into another thread's vector.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (const std::string& name : names) {
                    seen[t].push_back(CPictureFingerprint::OfFile(Data(name)));
                }
            }
        });
    }
    // Joining comes before seen is read, as the threads are still writing until then, and before
    // the vector is destroyed, as destroying a joinable std::thread ends the program.
    for (std::thread& t : threads) {
        t.join();
    }
    for (const auto& prints : seen) {
        ASSERT_EQ(prints.size(), 5 * names.size());
        for (std::size_t i = 0; i < prints.size(); ++i) {
            ASSERT_TRUE(prints[i].has_value());
            // The prints lie round after round, so the remainder finds the name: with 8 names,
            // entry 11 is from the second round and belongs to names[3], coffee.png.
            EXPECT_EQ(*prints[i], alone[i % names.size()]) << names[i % names.size()];
        }
    }
}

TEST(PictureDecoderTest, PicturesAboveThePixelLimitAreNotDecoded) {
    const std::string path = Data("chelsea.jpg");  // 240 x 160
    // The limit itself is allowed: 240 x 160 is 38400 pixels, which passes at 38400 and is refused
    // at 38399. The BMP checks the same edge for DecodeBytes, at 17120.
    EXPECT_TRUE(PictureDecoder::DecodeFile(path, nullptr, 240 * 160).has_value());
    EXPECT_FALSE(PictureDecoder::DecodeFile(path, nullptr, 240 * 160 - 1).has_value());
    const std::string bmp = ReadFile(Data("coffee.bmp"));  // 160 x 107, read from memory
    EXPECT_TRUE(PictureDecoder::DecodeBytes(bmp, 160 * 107).has_value());
    EXPECT_FALSE(PictureDecoder::DecodeBytes(bmp, 160 * 107 - 1).has_value());
}

// ---- the hash of a grid ------------------------------------------------------

PictureDecoder::Grid Scene() {
    PictureDecoder::Grid grid{};
    for (int y = 0; y < PictureDecoder::kGrid; ++y) {
        for (int x = 0; x < PictureDecoder::kGrid; ++x) {
            // Adds up a smooth wave, a step along the diagonal and a darker disc around (40, 20).
            // The sum cannot leave 100 - 40 - 50 = 10 to 100 + 40 + 30 = 170, so the cast to 8
            // bits is always in range.
            const double v = 100 + 40 * std::sin(x * 0.21) * std::cos(y * 0.13) + (x > y ? 30 : 0) +
                             ((x - 40) * (x - 40) + (y - 20) * (y - 20) < 100 ? -50 : 0);
            grid[static_cast<std::size_t>(y * PictureDecoder::kGrid + x)] =
                static_cast<std::uint8_t>(v);
        }
    }
    return grid;
}

TEST(PerceptualHashTest, HalfTheBitsAreSet) {
    const SPictureHash h = PerceptualHash(Scene());
    // Counted over both words together: 64 of 128 bits, however they are shared between high and
    // low.
    EXPECT_EQ(std::popcount(h.high) + std::popcount(h.low), 64);
}

TEST(PerceptualHashTest, BrightnessAndContrastChangeNothing) {
    const PictureDecoder::Grid scene = Scene();
    // The scene's levels run from 10 to 170; none of these leaves 0..255.
    for (const auto& [gain, offset] : {std::pair{1.0, 40.0}, std::pair{1.0, -10.0},
                                       std::pair{1.4, -10.0}, std::pair{0.5, 60.0}}) {
        PictureDecoder::Grid changed{};
        for (std::size_t i = 0; i < scene.size(); ++i) {
            // The strongest gain takes 10 to 4 and 170 to 228. The cast cuts off fractions, so at
            // gain 0.5 and offset 60 the levels 100 and 101 both become 110; such merged levels
            // are why a small distance is allowed. A new pair must keep 10 to 170 within 0..255.
            changed[i] = static_cast<std::uint8_t>(scene[i] * gain + offset);
        }
        // Only rounding to whole levels may move a bit or two.
        EXPECT_LE(CPictureFingerprint::Distance(PerceptualHash(changed), PerceptualHash(scene)), 2)
            << gain << " " << offset;
    }
}

TEST(PerceptualHashTest, FlatPicturesOfAnyLevelAreAlike) {
    PictureDecoder::Grid dark{};
    PictureDecoder::Grid light{};
    dark.fill(20);
    light.fill(230);
    // Equality holds without a tolerance here, as every cell of a grid has the same level and
    // rounding cannot set them apart.
    EXPECT_EQ(PerceptualHash(dark), PerceptualHash(light));
}

TEST(SPictureHashTest, BytesAndHexKeepEveryBit) {
    const SPictureHash h{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
    // Pins the byte order: high before low, each with its highest byte first, whatever the
    // machine's own order. Changing it would make bytes written earlier read back as other hashes.
    EXPECT_EQ(h.ToBytes(), std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF"
                                       "\xFE\xDC\xBA\x98\x76\x54\x32\x10",
                                       16));
    EXPECT_EQ(h.ToHex(), "0123456789abcdeffedcba9876543210");
    EXPECT_EQ(SPictureHash::FromBytes(h.ToBytes()), h);
    // One byte short and one byte over are both refused; exactly 16 are taken.
    EXPECT_FALSE(SPictureHash::FromBytes(h.ToBytes().substr(1)).has_value());
    EXPECT_FALSE(SPictureHash::FromBytes(h.ToBytes() + "x").has_value());
    // 5 is binary 101 and flips two bits of high, and the shift flips the top bit of low, so the
    // distance is 3 only if both words are counted in full.
    EXPECT_EQ(CPictureFingerprint::Distance(h, SPictureHash{h.high ^ 5, h.low ^ (1ull << 63)}), 3);
}

}  // namespace
