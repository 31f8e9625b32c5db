#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "TestUtil.h"
#include "picture/PictureFingerprint.h"

namespace {

const std::string kData = VELMORA_MEDIA_TEST_DATA;
const std::string kScript = VELMORA_HOSTILE_PICTURES;

// Writes a costly picture with the tests' script (see hostile_pictures.py).
std::string Make(const CTempDir& dir, const std::string& name, const std::string& args) {
    const std::string path = dir / name;
    const std::string command = "python3 '" + kScript + "' " + args.substr(0, args.find(' ')) +
                                " '" + path + "'" + args.substr(args.find(' '));
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// Pictures over a bound give no fingerprint, with the bound named; they are
// refused from their headers, before anything is decoded.
TEST(PictureBoundsTest, PicturesOverABoundAreRefusedWithTheReason) {
    const CTempDir dir;
    struct SCase {
        const char* name;
        const char* args;
        const char* reason;
    };
    const SCase cases[] = {
        {"progressive.jpg", "jpeg 16000 16000", "needs 1465 MB to decode, more than 192 MB"},
        {"tiles.tif", "tiff 16000 16000 4 16", "1954 MB of pixels to decode, more than 1024 MB"},
        {"sparse.bmp", "bmp 1073741824", "not a BMP header"},
        // Within the bounds, the same kinds of file are pictures.
        {"small.jpg", "jpeg 640 480", ""},
        {"small.tif", "tiff 640 480 4 16", ""},
    };
    for (const SCase& c : cases) {
        const std::string path = Make(dir, c.name, c.args);
        SPictureTrouble trouble;
        const auto print = CPictureFingerprint::OfFile(path, nullptr, SPictureControl{nullptr, &trouble});
        EXPECT_EQ(print.has_value(), std::string(c.reason).empty()) << c.name;
        EXPECT_EQ(trouble.reason, c.reason) << c.name;
        EXPECT_FALSE(trouble.stopped) << c.name;
    }
    // A damaged picture is named too; a file that is no picture is not.
    SPictureTrouble trouble;
    EXPECT_FALSE(CPictureFingerprint::OfFile(kData + "/README.md", nullptr,
                                             SPictureControl{nullptr, &trouble}));
    EXPECT_EQ(trouble.reason, "");
    const std::string cut = dir / "cut.jpg";
    ASSERT_EQ(std::system(("head -c 3000 '" + kData + "/coffee.jpg' > '" + cut + "'").c_str()), 0);
    EXPECT_FALSE(CPictureFingerprint::OfFile(cut, nullptr, SPictureControl{nullptr, &trouble}));
    EXPECT_EQ(trouble.reason, "damaged or truncated");
}

// A stop flag ends a decode in progress: a TIFF of 16000 x 16000 16-bit
// samples (seconds of work) is stopped once it has begun, and gives nothing.
TEST(PictureBoundsTest, AStopEndsADecodeInProgress) {
    const CTempDir dir;
    const std::string path = Make(dir, "slow.tif", "tiff 16000 16000 1 16");
    std::atomic<bool> stop{false};
    const std::uint64_t stoppedBefore = CPictureFingerprint::DecodesStopped();
    std::thread stopper([&stop] {
        while (CPictureFingerprint::DecodesInProgress() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    SPictureTrouble trouble;
    const auto print = CPictureFingerprint::OfFile(path, nullptr, SPictureControl{&stop, &trouble});
    stopper.join();
    EXPECT_FALSE(print.has_value());
    EXPECT_TRUE(trouble.stopped);
    EXPECT_EQ(trouble.reason, "");
    EXPECT_EQ(CPictureFingerprint::DecodesStopped(), stoppedBefore + 1);
}

}  // namespace
