/*
 * Reads and writes the PNG files of the thumbnail cache. A path is turned into a URI, the URI into
 * an MD5 name and that into a place under the cache folder; looking up and recording both start
 * from this name. Looking up reads the PNG through libpng and accepts it only if the keys inside
 * it name the same URI and a matching write time. Recording first rules out files that need no
 * thumbnail, then decodes the picture, checks that the file is unchanged, and writes the PNG under
 * a temporary name that is renamed into place. Calls running at once meet only in the cache
 * folder's files, so the rename is what keeps a reader from seeing a half-written thumbnail.
 */
#include "picture/Thumbnails.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "picture/PictureDecoder.h"

namespace Thumbnails {

namespace {

// ---- MD5 (RFC 1321), for the thumbnails' names ----

class CMd5 {
public:
    // Collects bytes into 64-byte blocks and hashes each as soon as it is full, so between calls
    // m_nFill stays below 64. The input may come in pieces of any size, and Hex() uses this method
    // for its padding too.
    void Add(std::string_view bytes) {
        for (const char c : bytes) {
            m_block[m_nFill++] = static_cast<std::uint8_t>(c);
            if (m_nFill == 64) {
                Block();
                m_nFill = 0;
            }
        }
        m_nLength += bytes.size();
    }

    // Pads the message, hashes what is left and gives the digest. The padding goes into the
    // running state, so call it once per object, after the last Add().
    std::string Hex() {
        // Taken before the padding, because Add() counts the padding bytes in m_nLength as well.
        const std::uint64_t bits = m_nLength * 8;
        const std::uint8_t one = 0x80;
        Add(std::string_view(reinterpret_cast<const char*>(&one), 1));
        // Zeros up to byte 56 leave 8 bytes for the length. After a 3-byte message the 0x80 is
        // byte 3 and zeros fill 4 to 55. With 60 bytes in the block the 0x80 and three zeros
        // complete it, Add() hashes it and resets the fill to 0, and the zeros go on to 56 in a
        // new block.
        while (m_nFill != 56) {
            const char zero = 0;
            Add(std::string_view(&zero, 1));
        }
        // The length in bits, lowest byte first, written straight into the block: going through
        // Add() would hash the block at its last byte, and Block() below would then hash it again.
        for (int i = 0; i < 8; ++i) {
            m_block[56 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
        Block();
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        for (const std::uint32_t word : m_state) {
            // Lowest byte first within each word, so a word 0x67452301 comes out as "01234567".
            for (int i = 0; i < 4; ++i) {
                const auto byte = static_cast<std::uint8_t>(word >> (8 * i));
                hex += kDigits[byte >> 4];
                hex += kDigits[byte & 15];
            }
        }
        return hex;
    }

private:
    // `n` must be 1 to 31, since a shift by 32 would be undefined; the values in kShift run from 4
    // to 23.
    static std::uint32_t Rotate(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

    void Block() {
        static constexpr std::array<int, 64> kShift = {
            7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
        static constexpr std::array<std::uint32_t, 64> kSine = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
            0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
            0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
            0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
            0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
            0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
            0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
            0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
            0xeb86d391};
        std::array<std::uint32_t, 16> m{};
        // The words are put together from bytes, lowest first, so the result does not depend on
        // the machine's byte order.
        for (int i = 0; i < 16; ++i) {
            m[static_cast<std::size_t>(i)] =
                static_cast<std::uint32_t>(m_block[4 * i]) |
                (static_cast<std::uint32_t>(m_block[4 * i + 1]) << 8) |
                (static_cast<std::uint32_t>(m_block[4 * i + 2]) << 16) |
                (static_cast<std::uint32_t>(m_block[4 * i + 3]) << 24);
        }
        std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        // Four rounds of 16 steps, each round with its own mixing function `f` and its own order
        // `g` of reading the 16 words. Step 16 reads word (5 * 16 + 1) % 16 = 1, step 17 word 6,
        // step 32 word 5 and step 48 word 0.
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f = 0;
            int g = 0;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // The four values move round by one place. The old d is kept here because d is
            // overwritten before a takes it, and b must be computed while a still holds its old
            // value.
            const std::uint32_t next = d;
            d = c;
            c = b;
            b = b +
                Rotate(a + f + kSine[static_cast<std::size_t>(i)] + m[static_cast<std::size_t>(g)],
                       kShift[static_cast<std::size_t>(i)]);
            a = next;
        }
        // The block's result is added to the state from before it, which chains each block to all
        // those ahead of it.
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
    }

    std::array<std::uint32_t, 4> m_state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_nFill = 0;
    std::uint64_t m_nLength = 0;
};

// ---- PNG through libpng; its errors end a read or write through longjmp ----

void pngError(png_structp png, png_const_charp /*message*/) {
    // libpng requires that an error handler does not return. The jump lands at the setjmp of the
    // readPng() or writePng() call in progress, which then reports false.
    png_longjmp(png, 1);
}

// Warnings do not end a read or write; an empty handler keeps libpng from printing them to stderr.
void pngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// Closes the stream on every way out of a function. Whoever closes it earlier must set `f` to
// null, as Write() does, or it would be closed twice.
struct SFile {
    std::FILE* f = nullptr;
    ~SFile() {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
};

// What a read keeps outside the stack frame that longjmp leaves.
struct SReadState {
    // Both stay null until readPng() has made them, and the destructor copes with a read that
    // ended after the first.
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
    ~SReadState() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
    }
};

// A decimal number of 0 or more from a text key, or -1 when it is missing, empty, negative, out of
// range or followed by anything else: "123" gives 123, "12a" and "-5" give -1.
std::int64_t number(const char* text) {
    if (text == nullptr || *text == '\0') {
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    return errno == 0 && end != nullptr && *end == '\0' && value >= 0 ? value : -1;
}

// Reads the PNG in `f` into `state` (RGBA rows) and `out`'s keys; false on
// any error. Nothing with a destructor is made after the setjmp.
bool readPng(std::FILE* f, SReadState* state, SThumbnail* out) {
    // The libpng structures go straight into `state`, so a return after an error needs no clean-up
    // here: the caller's SReadState destroys them.
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (state->png == nullptr) {
        return false;
    }
    state->info = png_create_info_struct(state->png);
    if (state->info == nullptr) {
        return false;
    }
    // libpng errors from here on come back to this line with a nonzero value. It must stand before
    // the first call that can fail, as there would be no valid place to jump to otherwise.
    if (setjmp(png_jmpbuf(state->png)) != 0) {
        return false;
    }
    // Has to precede png_read_info(), which then rejects a larger picture from its header. This
    // bounds the pixel buffer below at 4096 * 4096 * 4 bytes, 64 MiB.
    png_set_user_limits(state->png, 4096, 4096);
    png_init_io(state->png, f);
    png_read_info(state->png, state->info);
    const png_uint_32 width = png_get_image_width(state->png, state->info);
    const png_uint_32 height = png_get_image_height(state->png, state->info);
    const int type = png_get_color_type(state->png, state->info);
    // These transformations bring every colour type to 8-bit RGBA: palettes, low bit depths and
    // transparency chunks are expanded, 16-bit samples cut to 8, gray spread over three channels,
    // and an opaque alpha added where there is none.
    png_set_expand(state->png);
    png_set_strip_16(state->png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(state->png);
    }
    png_set_add_alpha(state->png, 0xFF, PNG_FILLER_AFTER);
    (void)png_set_interlace_handling(state->png);
    png_read_update_info(state->png, state->info);
    // The buffer and the row pointers below are laid out for exactly 4 bytes a pixel, 400 for a
    // row of 100. Any other row size would make libpng write past the rows or leave gaps in them.
    if (png_get_rowbytes(state->png, state->info) != static_cast<png_size_t>(width) * 4) {
        return false;
    }
    state->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    state->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        // Every row pointer leads into the one `rgba` buffer, which therefore must not be resized
        // before the image has been read.
        state->rows[y] = state->rgba.data() + static_cast<std::size_t>(y) * width * 4;
    }
    png_read_image(state->png, state->rows.data());
    // Text chunks may also follow the pixels; reading to the end into the same `info` puts them
    // with those found before, so the keys are fetched only after this.
    png_read_end(state->png, state->info);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(state->png, state->info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        const char* key = texts[i].key;
        const char* value = texts[i].text;
        if (value == nullptr) {
            continue;
        }
        if (std::strcmp(key, "Thumb::URI") == 0) {
            out->uri.assign(value, texts[i].text_length);
        } else if (std::strcmp(key, "Thumb::MTime") == 0) {
            out->mtime = number(value);
        } else if (std::strcmp(key, "Thumb::Size") == 0) {
            out->size = number(value);
        } else if (std::strcmp(key, "Thumb::Image::Width") == 0) {
            // A value that is no valid number gives -1 from number(), raised here to 0, which
            // stands for an unknown size.
            out->imageWidth = static_cast<int>(std::max<std::int64_t>(0, number(value)));
        } else if (std::strcmp(key, "Thumb::Image::Height") == 0) {
            out->imageHeight = static_cast<int>(std::max<std::int64_t>(0, number(value)));
        } else if (std::strcmp(key, "Software") == 0) {
            out->software.assign(value, texts[i].text_length);
        }
    }
    out->picture.width = static_cast<int>(width);
    out->picture.height = static_cast<int>(height);
    return true;
}

// Writes `picture` and `texts` as a PNG to `f`; false on any error.
bool writePng(std::FILE* f, const SPicturePreview& picture, png_text* texts, int count) {
    // `png` and `info` are both set before the setjmp and not changed until the final clean-up, so
    // they still hold their values after a longjmp and can be destroyed there.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // The order matters: without an `info` the setjmp is skipped and only `png` is destroyed.
    // Otherwise this branch is entered again whenever a later libpng call fails.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_text(png, info, texts, count);
    png_write_info(png, info);
    const auto stride = static_cast<std::size_t>(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y) {
        // libpng only reads the row; the cast is there because its parameter is not const.
        png_write_row(
            png, const_cast<png_bytep>(picture.rgb.data() + stride * static_cast<std::size_t>(y)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Makes `folder` (mode 0700) and those above it that are missing.
bool makeFolders(const std::string& folder) {
    struct stat st {};
    // An existing path ends the recursion. It succeeds only for a folder, or a link to one, since
    // nothing could be made below a plain file.
    if (::stat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    const std::size_t slash = folder.rfind('/');
    // The parent comes first, as mkdir() makes one level only. For /a/b/c with only /a there, the
    // calls go down to /a and then make /a/b and /a/b/c. `slash > 0` stops at the root.
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) {
        return false;
    }
    // Another thread or program may make the folder between the stat() and here; EEXIST then
    // counts as success.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Whether a thumbnailer recorded a failure for `name` (MD5.png) under fail/.
bool failedBefore(const std::string& folder, const std::string& name) {
    // Each thumbnailing program has its own folder below fail/, so an entry is looked for as
    // fail/PROGRAM/MD5.png in each of them.
    const std::string fail = folder + "/fail";
    DIR* dir = ::opendir(fail.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view program = entry->d_name;
        if (program == "." || program == "..") {
            continue;
        }
        struct stat st {};
        // Only the entry's presence counts, not its contents; lstat() finds it even if it is a
        // link that leads nowhere.
        if (::lstat((fail + "/" + entry->d_name + "/" + name).c_str(), &st) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Compares whole seconds, the unit Thumb::MTime is kept in, and the size.
bool sameVersion(const struct stat& a, const struct stat& b) {
    return a.st_mtime == b.st_mtime && a.st_size == b.st_size;
}

}  // namespace

std::string Folder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // An empty value fails this test like a relative one, so HOME is tried next.
    if (cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/thumbnails";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache/thumbnails";
    }
    return {};
}

std::string UriOf(std::string_view absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') ||
                           std::strchr("-_.!~*'()/&=:@+$,", byte) != nullptr;
        if (plain && byte != 0) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri;
}

std::string Md5Hex(std::string_view bytes) {
    CMd5 md5;
    md5.Add(bytes);
    return md5.Hex();
}

std::string PathOf(std::string_view uri, std::string_view size) {
    const std::string folder = Folder();
    if (folder.empty()) {
        return {};
    }
    return folder + "/" + std::string(size) + "/" + Md5Hex(uri) + ".png";
}

bool InsideFolder(std::string_view path) {
    // The character after the folder must be a slash, so that a neighbour such as
    // thumbnails2/x.png is not taken for a file inside. The folder itself does not count as
    // inside.
    const std::string folder = Folder();
    return !folder.empty() && path.size() > folder.size() &&
           path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

std::optional<SThumbnail> ReadFile(const std::string& pngPath) {
    SFile file;
    // O_NONBLOCK keeps the open from waiting if the name belongs to a pipe, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The type is then checked on the open descriptor,
    // so the check and the read concern the same file.
    const int fd = ::open(pngPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    // A regular file of a sane size only: the cache is written by others.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (64 << 20)) {
        ::close(fd);
        return std::nullopt;
    }
    // From here the stream owns the descriptor and `file` closes it; before this, and if fdopen()
    // fails, it is closed by hand.
    file.f = ::fdopen(fd, "rb");
    if (file.f == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::array<unsigned char, 8> signature{};
    if (std::fread(signature.data(), 1, signature.size(), file.f) != signature.size() ||
        png_sig_cmp(signature.data(), 0, signature.size()) != 0) {
        return std::nullopt;
    }
    // readPng() expects the file from its first byte, signature included.
    std::rewind(file.f);
    // Kept on the heap because a longjmp out of libpng runs no destructors and may leave changed
    // local variables with undefined values; readPng() gets only pointers to these.
    auto state = std::make_unique<SReadState>();
    auto out = std::make_unique<SThumbnail>();
    if (!readPng(file.f, state.get(), out.get())) {
        return std::nullopt;
    }
    // Transparent parts on white, as the previews show them.
    const std::size_t pixels = static_cast<std::size_t>(out->picture.width) *
                               static_cast<std::size_t>(out->picture.height);
    out->picture.rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Each channel is mixed with white by its alpha, and 127 is added to round to the nearest
        // value. Black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127; at alpha 255 the
        // channel keeps its value.
        const unsigned alpha = state->rgba[4 * i + 3];
        for (int k = 0; k < 3; ++k) {
            const unsigned value = state->rgba[4 * i + static_cast<std::size_t>(k)];
            out->picture.rgb[3 * i + static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
        }
    }
    return std::move(*out);
}

std::optional<SThumbnail> Find(const std::string& path,
                               const std::function<bool(std::int64_t)>& mtimeMatches) {
    // A thumbnail is named after an absolute path, so for a relative one there is nothing to look
    // up.
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    const std::string uri = UriOf(path);
    for (const char* size : {"large", "normal", "x-large", "xx-large"}) {
        const std::string file = PathOf(uri, size);
        // No cache folder means none for the other sizes either, so the search ends here.
        if (file.empty()) {
            return std::nullopt;
        }
        auto thumbnail = ReadFile(file);
        // The URI inside must agree as well as the name. A missing or invalid time is -1 and is
        // dropped before `mtimeMatches` sees it. A thumbnail that fails any of these tests does
        // not end the search; the next size is tried.
        if (thumbnail && thumbnail->uri == uri && thumbnail->mtime >= 0 &&
            mtimeMatches(thumbnail->mtime)) {
            return thumbnail;
        }
    }
    return std::nullopt;
}

bool Write(const std::string& path, const struct stat& status, const SPicturePreview& picture) {
    const std::string uri = UriOf(path);
    const std::string target = PathOf(uri, "normal");
    // writePng() computes its row addresses from width and height, so the buffer must hold exactly
    // width * height * 3 bytes. The sides are tested first, which keeps negative values out of the
    // unsigned product.
    if (target.empty() || picture.width < 1 || picture.height < 1 ||
        picture.rgb.size() != static_cast<std::size_t>(picture.width) *
                                  static_cast<std::size_t>(picture.height) * 3) {
        return false;
    }
    const std::string folder = target.substr(0, target.rfind('/'));
    if (!makeFolders(folder)) {
        return false;
    }
    // In the target's own folder, because rename() works only within one file system. mkstemp()
    // replaces the X's with a unique ending, so writers of the same thumbnail do not share a
    // temporary file.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    (void)::fchmod(fd, 0600);
    SFile file;
    file.f = ::fdopen(fd, "wb");
    if (file.f == nullptr) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    // These strings must live until writePng() is done: `keys` and `texts` hold only pointers to
    // them.
    const std::string mtime = std::to_string(static_cast<long long>(status.st_mtime));
    const std::string size = std::to_string(static_cast<long long>(status.st_size));
    const std::string width = std::to_string(picture.sourceWidth);
    const std::string height = std::to_string(picture.sourceHeight);
    std::vector<std::pair<const char*, const std::string*>> keys = {
        {"Thumb::URI", &uri}, {"Thumb::MTime", &mtime}, {"Thumb::Size", &size}};
    if (picture.sourceWidth > 0 && picture.sourceHeight > 0) {
        keys.emplace_back("Thumb::Image::Width", &width);
        keys.emplace_back("Thumb::Image::Height", &height);
    }
    static const std::string software = "Velmora";
    keys.emplace_back("Software", &software);
    std::vector<png_text> texts(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(keys[i].first);
        texts[i].text = const_cast<char*>(keys[i].second->c_str());
        texts[i].text_length = keys[i].second->size();
    }
    bool written = writePng(file.f, picture, texts.data(), static_cast<int>(texts.size()));
    // The call stands before `&& written` so that it runs even after a failure. Flushing and
    // closing are checked because a full disk may show up only there.
    written = std::fflush(file.f) == 0 && written;
    written = std::fclose(file.f) == 0 && written;
    // Already closed, even if fclose() reported an error; the destructor must not close it again.
    file.f = nullptr;
    // The rename replaces an older thumbnail in one step, so readers find either the old file or
    // the complete new one.
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

ERecord Record(const std::string& path, const struct stat& status, const SPictureControl& control) {
    // The cheap tests come first and the decode last, so a file that needs no thumbnail costs
    // little.
    if (path.empty() || path.front() != '/' || InsideFolder(path)) {
        return ERecord::NotWanted;
    }
    const std::string uri = UriOf(path);
    const std::string target = PathOf(uri, "normal");
    if (target.empty()) {
        return ERecord::NotWanted;
    }
    const std::string folder = Folder();
    // The part after the last slash, MD5.png, is the name that entries under fail/ carry too.
    if (failedBefore(folder, target.substr(target.rfind('/') + 1))) {
        return ERecord::Failed;
    }
    // An existing thumbnail of another version or another URI does not count and is replaced
    // further down.
    if (const auto existing = ReadFile(target);
        existing && existing->uri == uri && existing->mtime == status.st_mtime) {
        return ERecord::Fresh;
    }
    auto picture =
        PictureDecoder::DecodePreviewFile(path, kNormal, PictureDecoder::kMaxPixels, control);
    struct stat after {};
    // The file is looked at again after the decode: had it changed meanwhile, the new pixels would
    // be stored under the old write time.
    if (!picture || ::stat(path.c_str(), &after) != 0 || !sameVersion(status, after)) {
        return ERecord::Unreadable;
    }
    return Write(path, status, *picture) ? ERecord::Written : ERecord::WriteError;
}

}  // namespace Thumbnails
