// The desktop's thumbnail cache: names, the thumbnail written when a
// picture's fingerprint is recorded, reading it back once the file is gone,
// and the rules that keep it from being written.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "capture/RecordCapture.h"
#include "format/FileInfo.h"
#include "picture/Thumbnails.h"
#include "prints/RecordPrints.h"

namespace {

const std::string kData = VELMORA_MEDIA_TEST_DATA;

void copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

int entries(const std::string& folder) {
    int count = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            count +=
                std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != ".."
                    ? 1
                    : 0;
        }
        ::closedir(dir);
    }
    return count;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A cache folder of the test's own ($XDG_CACHE_HOME) and a copy of a small
// photo (coffee.png, 160 x 107) beside it, with a known write time.
class ThumbnailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CACHE_HOME");
        m_hadCache = old != nullptr;
        m_oldCache = old != nullptr ? old : "";
        ::setenv("XDG_CACHE_HOME", (m_dir / "cache").c_str(), 1);
        m_photo = m_dir / "photo one#&.png";
        copyFile(kData + "/coffee.png", m_photo);
        const struct utimbuf times { 1600000000, 1600000000 };
        ASSERT_EQ(::utime(m_photo.c_str(), &times), 0);
    }
    void TearDown() override {
        if (m_hadCache) {
            ::setenv("XDG_CACHE_HOME", m_oldCache.c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }
    std::string NormalOf(const std::string& path) const {
        return Thumbnails::PathOf(Thumbnails::UriOf(path), "normal");
    }

    CTempDir m_dir;
    std::string m_photo;
    bool m_hadCache = false;
    std::string m_oldCache;
};

}  // namespace

// The names the file managers give: MD5 of the URI, the URI escaped as GLib
// escapes it.
TEST_F(ThumbnailsTest, NamesAsTheFileManagersGiveThem) {
    EXPECT_EQ(Thumbnails::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Thumbnails::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Thumbnails::Md5Hex(std::string(1000, 'a')), "cabe45dcc9ae5b66ba86600cca6b8ba8");
    // The standard's own example.
    EXPECT_EQ(Thumbnails::Md5Hex("file:///home/jens/photos/me.png"),
              "c6ee772d9e49320e97ec29a7eb5b1697");
    EXPECT_EQ(Thumbnails::UriOf("/home/u/a b#&(1)+é;x?.jpg"),
              "file:///home/u/a%20b%23&(1)+%C3%A9%3Bx%3F.jpg");
    EXPECT_EQ(Thumbnails::UriOf("/d/\xFE.jpg"), "file:///d/%FE.jpg");
    EXPECT_EQ(Thumbnails::Folder(), m_dir / "cache/thumbnails");
    EXPECT_EQ(NormalOf("/home/jens/photos/me.png"),
              m_dir / "cache/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
}

// A recorded picture gets its normal thumbnail: 128 pixels at most, the
// standard's keys, mode 0600 in folders of mode 0700, no temporary file left.
// Once the photo is gone, it is found again for the record's write time, and
// not for another one (stale).
TEST_F(ThumbnailsTest, WrittenWithTheKeysAndReadBackOnceTheFileIsGone) {
    const struct stat st = statOf(m_photo);
    EXPECT_EQ(Thumbnails::Record(m_photo, st), Thumbnails::ERecord::Written);
    const std::string written = NormalOf(m_photo);
    ASSERT_TRUE(exists(written)) << written;
    EXPECT_EQ(statOf(written).st_mode & 0777, 0600U);
    EXPECT_EQ(statOf(m_dir / "cache/thumbnails").st_mode & 0777, 0700U);
    EXPECT_EQ(statOf(m_dir / "cache/thumbnails/normal").st_mode & 0777, 0700U);
    const auto thumbnail = Thumbnails::ReadFile(written);
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->uri, Thumbnails::UriOf(m_photo));
    EXPECT_EQ(thumbnail->mtime, 1600000000);
    EXPECT_EQ(thumbnail->size, static_cast<std::int64_t>(st.st_size));
    EXPECT_EQ(thumbnail->imageWidth, 160);
    EXPECT_EQ(thumbnail->imageHeight, 107);
    EXPECT_EQ(thumbnail->software, "Velmora");
    EXPECT_EQ(thumbnail->picture.width, 128);
    EXPECT_LE(thumbnail->picture.height, 86);
    EXPECT_GE(thumbnail->picture.height, 85);
    // Nothing else in the folder: the temporary file was renamed.
    EXPECT_EQ(entries(m_dir / "cache/thumbnails/normal"), 1);

    // A second recording of the same version leaves it as it is.
    const ino_t inode = statOf(written).st_ino;
    EXPECT_EQ(Thumbnails::Record(m_photo, st), Thumbnails::ERecord::Fresh);
    EXPECT_EQ(statOf(written).st_ino, inode);

    ASSERT_EQ(::unlink(m_photo.c_str()), 0);
    const std::string recordTime = CRecordCapture::FormatLocalTime(1600000000);
    const auto byRecord = [&recordTime](std::int64_t mtime) {
        return CRecordCapture::FormatLocalTime(static_cast<std::time_t>(mtime)) == recordTime;
    };
    const auto found = Thumbnails::Find(m_photo, byRecord);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->picture.width, 128);
    EXPECT_EQ(found->imageWidth, 160);
    // A record of another version of the file: the thumbnail is stale.
    EXPECT_FALSE(Thumbnails::Find(m_photo, [](std::int64_t mtime) {
                     return mtime == 1600000001;
                 }).has_value());
    // Another file's thumbnail under this name (a URI that differs) is not it.
    EXPECT_FALSE(Thumbnails::Find(m_dir / "other.png", byRecord).has_value());
}

// The cache is written by every program of the desktop, and by strangers:
// what stands under a thumbnail's name may be text, a cut PNG, a PNG that
// claims 100,000 pixels a side, or a pipe. None is taken for a thumbnail,
// none hangs the reader, and recording the picture replaces it.
TEST_F(ThumbnailsTest, WhatIsNoThumbnailIsNotReadAndIsReplaced) {
    const struct stat st = statOf(m_photo);
    ASSERT_EQ(Thumbnails::Record(m_photo, st), Thumbnails::ERecord::Written);
    const std::string target = NormalOf(m_photo);
    std::string png;
    {
        std::ifstream in(target, std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(png.size(), 33U);
    std::string huge = png;  // IHDR's width and height, and its CRC made anew
    for (const std::size_t at : {16, 20}) {
        huge.replace(at, 4, std::string("\x00\x01\x86\xA0", 4));
    }
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17));
    for (int k = 0; k < 4; ++k) {
        huge[static_cast<std::size_t>(29 + k)] = static_cast<char>(crc >> (24 - 8 * k));
    }
    const auto any = [](std::int64_t) { return true; };
    const struct {
        const char* what;
        std::string bytes;  // empty: a named pipe
    } cases[] = {
        {"text", "not a picture at all"},
        {"cut", png.substr(0, png.size() / 2)},
        {"100,000 pixels a side", huge},
        {"pipe", ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::unlink(target.c_str()), 0) << c.what;
        if (c.bytes.empty()) {
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        } else {
            std::ofstream(target, std::ios::binary) << c.bytes;
        }
        EXPECT_FALSE(Thumbnails::ReadFile(target).has_value()) << c.what;
        EXPECT_FALSE(Thumbnails::Find(m_photo, any).has_value()) << c.what;
        EXPECT_EQ(Thumbnails::Record(m_photo, st), Thumbnails::ERecord::Written) << c.what;
        EXPECT_TRUE(Thumbnails::ReadFile(target).has_value()) << c.what;
    }
}

// Two programs recording the same picture at once leave one whole thumbnail
// and no temporary file.
TEST_F(ThumbnailsTest, WritersAtOnceLeaveOneWholeThumbnail) {
    const struct stat st = statOf(m_photo);
    std::vector<std::thread> writers;
    for (int k = 0; k < 4; ++k) {
        writers.emplace_back([&] { (void)Thumbnails::Record(m_photo, st); });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_TRUE(Thumbnails::ReadFile(NormalOf(m_photo)).has_value());
    EXPECT_EQ(entries(m_dir / "cache/thumbnails/normal"), 1);
}

// A thumbnail of an older version of the file is replaced.
TEST_F(ThumbnailsTest, StaleOneIsReplaced) {
    struct stat st = statOf(m_photo);
    ASSERT_EQ(Thumbnails::Record(m_photo, st), Thumbnails::ERecord::Written);
    const struct utimbuf later { 1700000000, 1700000000 };
    ASSERT_EQ(::utime(m_photo.c_str(), &later), 0);
    st = statOf(m_photo);
    EXPECT_EQ(Thumbnails::Record(m_photo, st), Thumbnails::ERecord::Written);
    const auto thumbnail = Thumbnails::ReadFile(NormalOf(m_photo));
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->mtime, 1700000000);
}

// The standard's rules: no thumbnail of a file inside the thumbnail folder,
// none where a thumbnailer's fail/ folder has an entry for the file; and none
// of a file that is no picture, or that changed since its status was taken.
TEST_F(ThumbnailsTest, RulesKeepItFromBeingWritten) {
    const struct stat st = statOf(m_photo);
    const std::string inside = m_dir / "cache/thumbnails/large/x.png";
    ASSERT_EQ(::system(("mkdir -p '" + m_dir.path() + "/cache/thumbnails/large'").c_str()), 0);
    copyFile(m_photo, inside);
    EXPECT_EQ(Thumbnails::Record(inside, statOf(inside)), Thumbnails::ERecord::NotWanted);
    EXPECT_FALSE(exists(NormalOf(inside)));

    const std::string name = NormalOf(m_photo).substr(NormalOf(m_photo).rfind('/') + 1);
    ASSERT_EQ(
        ::system(("mkdir -p '" + m_dir.path() + "/cache/thumbnails/fail/gnome-thumbnail-factory'")
                     .c_str()),
        0);
    std::ofstream(m_dir / ("cache/thumbnails/fail/gnome-thumbnail-factory/" + name)) << "x";
    EXPECT_EQ(Thumbnails::Record(m_photo, st), Thumbnails::ERecord::Failed);
    EXPECT_FALSE(exists(NormalOf(m_photo)));

    const std::string text = m_dir / "notes.png";
    std::ofstream(text) << "no picture";
    EXPECT_EQ(Thumbnails::Record(text, statOf(text)), Thumbnails::ERecord::Unreadable);
    EXPECT_FALSE(exists(NormalOf(text)));

    const std::string changed = m_dir / "changed.png";
    copyFile(m_photo, changed);
    struct stat before = statOf(changed);
    before.st_mtime -= 10;
    EXPECT_EQ(Thumbnails::Record(changed, before), Thumbnails::ERecord::Unreadable);
    EXPECT_FALSE(exists(NormalOf(changed)));
}

// Recording fingerprints writes the thumbnails only when asked to: the
// window's setting and the command line's --no-thumbnails turn it off.
TEST_F(ThumbnailsTest, RecordingFingerprintsWritesThemWhenAsked) {
    for (const bool thumbnails : {false, true}) {
        CFileInfo table;
        CRecordCapture capture;
        ASSERT_TRUE(capture.CapturePath(m_photo, table));
        ASSERT_TRUE(CRecordPrints::FillAll(
            table, CRecordPrints::SKinds{.pictures = true, .thumbnails = thumbnails}));
        EXPECT_EQ(table.Picture(0).size(), 16U);
        EXPECT_EQ(exists(NormalOf(m_photo)), thumbnails);
    }
}
