#include "picture/PictureDecoder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace PictureDecoder {
namespace {

// ---- the library, set up once --------------------------------------------

// libvips and the hundred libraries below it are loaded on the first picture,
// not when the program starts: loading them costs every run of the command
// line tool some 60 ms, and most runs never decode a picture. The functions
// used are looked up once, by the names and types the headers give them.
#define PICTURE_VIPS_FUNCTIONS         \
    X(g_free)                          \
    X(g_log_set_handler)               \
    X(g_object_unref)                  \
    X(vips_area_unref)                 \
    X(vips_array_double_newv)          \
    X(vips_cache_set_max)              \
    X(vips_cache_set_max_files)        \
    X(vips_cache_set_max_mem)          \
    X(vips_cast_uchar)                 \
    X(vips_colourspace)                \
    X(vips_concurrency_set)            \
    X(vips_error_clear)                \
    X(vips_extract_band)               \
    X(vips_flatten)                    \
    X(vips_foreign_find_load_buffer)   \
    X(vips_foreign_find_load_source)   \
    X(vips_image_copy_memory)          \
    X(vips_image_get_bands)            \
    X(vips_image_get_format)           \
    X(vips_image_get_height)           \
    X(vips_image_get_width)            \
    X(vips_image_hasalpha)             \
    X(vips_image_new_from_buffer)      \
    X(vips_image_new_from_source)      \
    X(vips_image_write_to_memory)      \
    X(vips_init)                       \
    X(vips_source_new_from_descriptor) \
    X(vips_thumbnail_buffer)           \
    X(vips_thumbnail_source)           \
    X(vips_version)

struct SVips {
#define X(name) decltype(&::name) name = nullptr;
    PICTURE_VIPS_FUNCTIONS
#undef X
};

SVips g_vips;

// The functions, once vipsReady() has said they are there.
const SVips& lib() {
    return g_vips;
}

// Loads the library this was built against (by its ABI number, as
// VIPS_INIT checks it) and looks up every function; false, with the reason in
// `why`, when it cannot be loaded or a function is missing.
bool loadVips(std::string& why) {
    const std::string name =
        "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE);
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        why = error != nullptr ? error : name;
        return false;
    }
    bool all = true;
#define X(fn)                                                            \
    g_vips.fn = reinterpret_cast<decltype(&::fn)>(::dlsym(handle, #fn)); \
    all = all && g_vips.fn != nullptr;
    PICTURE_VIPS_FUNCTIONS
#undef X
    if (!all) {
        why = name + " lacks functions this program uses";
    }
    return all;
}

void dropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool vipsReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        // VIPS_INIT, through the looked-up functions: the ABI must be the one
        // of the headers.
        std::string why = "libvips could not be started";
        if (!loadVips(why) ||
            lib().vips_version(3) - lib().vips_version(5) !=
                VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE ||
            lib().vips_init("velmora") != 0) {
            if (lib().vips_error_clear != nullptr) {
                lib().vips_error_clear();
            }
            // Said once, whatever kept vips from starting, so that a check by
            // look that finds nothing is not taken for one that found no
            // similar picture.
            std::fprintf(stderr, "velmora: pictures cannot be read: %s\n", why.c_str());
            return;
        }
        // Our own threads fingerprint many files side by side: one vips
        // worker per picture, and nothing kept between pictures.
        lib().vips_concurrency_set(1);
        lib().vips_cache_set_max(0);
        lib().vips_cache_set_max_mem(0);
        lib().vips_cache_set_max_files(0);
        // A broken picture simply has no fingerprint; the decoders' complaints
        // about it must not reach the user's terminal.
        lib().g_log_set_handler("VIPS",
                                static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING |
                                                            G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                                dropMessage, nullptr);
        ready = true;
    });
    return ready;
}

// ---- ownership -----------------------------------------------------------

struct SUnref {
    void operator()(gpointer object) const { lib().g_object_unref(object); }
};
using ImagePtr = std::unique_ptr<VipsImage, SUnref>;
using SourcePtr = std::unique_ptr<VipsSource, SUnref>;

struct SFd {
    int fd = -1;
    ~SFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The error buffer is shared by every thread and holds nothing we report.
template <typename T>
std::optional<T> failed() {
    lib().vips_error_clear();
    return std::nullopt;
}

// ---- formats ---------------------------------------------------------------

enum class EFormat { None, Jpeg, Png, Gif, WebP, Tiff, Bmp, Heif };

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

bool isHeifBrand(std::string_view brand) {
    static constexpr std::string_view kBrands[] = {"heic", "heix", "hevc", "hevx", "heim",
                                                   "heis", "mif1", "msf1", "avif", "avis"};
    for (const std::string_view b : kBrands) {
        if (brand == b) {
            return true;
        }
    }
    return false;
}

// The format the first bytes of a file announce (`head` holds up to 64 of them).
EFormat sniff(std::string_view head) {
    using namespace std::string_view_literals;
    if (startsWith(head, "\xFF\xD8\xFF"sv)) {
        return EFormat::Jpeg;
    }
    if (startsWith(head, "\x89PNG\r\n\x1A\n"sv)) {
        return EFormat::Png;
    }
    if (startsWith(head, "GIF87a"sv) || startsWith(head, "GIF89a"sv)) {
        return EFormat::Gif;
    }
    if (startsWith(head, "RIFF"sv) && head.size() >= 12 && head.substr(8, 4) == "WEBP"sv) {
        return EFormat::WebP;
    }
    if (startsWith(head, "II*\0"sv) || startsWith(head, "MM\0*"sv) || startsWith(head, "II+\0"sv) ||
        startsWith(head, "MM\0+"sv)) {
        return EFormat::Tiff;
    }
    if (startsWith(head, "BM"sv)) {
        return EFormat::Bmp;
    }
    // ISO base media: a box `ftyp` with a major brand, a version and
    // compatible brands; HEIF and AVIF name themselves in one of them.
    if (head.size() >= 16 && head.substr(4, 4) == "ftyp"sv) {
        const std::size_t boxSize = (std::size_t{static_cast<unsigned char>(head[0])} << 24) |
                                    (std::size_t{static_cast<unsigned char>(head[1])} << 16) |
                                    (std::size_t{static_cast<unsigned char>(head[2])} << 8) |
                                    std::size_t{static_cast<unsigned char>(head[3])};
        const std::size_t end = std::min(boxSize, head.size());
        if (isHeifBrand(head.substr(8, 4))) {
            return EFormat::Heif;
        }
        for (std::size_t at = 16; at + 4 <= end; at += 4) {
            if (isHeifBrand(head.substr(at, 4))) {
                return EFormat::Heif;
            }
        }
    }
    return EFormat::None;
}

// The vips loader that must take a file of `format`: vips tries every loader
// it has (PDF, SVG, FITS, ImageMagick for hundreds of formats, ...), and a file
// that begins like a picture must not end up in any other.
const char* loaderFor(EFormat format, bool fromSource) {
    switch (format) {
        case EFormat::Jpeg:
            return fromSource ? "VipsForeignLoadJpegSource" : "VipsForeignLoadJpegBuffer";
        case EFormat::Png:
            return fromSource ? "VipsForeignLoadPngSource" : "VipsForeignLoadPngBuffer";
        case EFormat::Gif:
            return fromSource ? "VipsForeignLoadNsgifSource" : "VipsForeignLoadNsgifBuffer";
        case EFormat::WebP:
            return fromSource ? "VipsForeignLoadWebpSource" : "VipsForeignLoadWebpBuffer";
        case EFormat::Tiff:
            return fromSource ? "VipsForeignLoadTiffSource" : "VipsForeignLoadTiffBuffer";
        case EFormat::Heif:
            return fromSource ? "VipsForeignLoadHeifSource" : "VipsForeignLoadHeifBuffer";
        case EFormat::Bmp:
            // Only ImageMagick reads BMP, and only from memory.
            return fromSource ? nullptr : "VipsForeignLoadMagickBuffer";
        case EFormat::None:
            break;
    }
    return nullptr;
}

// Loader options: a picture cut short or damaged is refused rather than
// completed with grey.
constexpr const char* kLoadOptions = "fail_on=truncated";

// ---- from a reduced picture to the grid -----------------------------------

bool tooLarge(VipsImage* header, std::uint64_t maxPixels) {
    const auto w = static_cast<std::uint64_t>(lib().vips_image_get_width(header));
    const auto h = static_cast<std::uint64_t>(lib().vips_image_get_height(header));
    return w == 0 || h == 0 || w * h > maxPixels;
}

// `image` in the colour space `space`, transparent parts shown on white;
// nothing when vips fails.
ImagePtr inColours(VipsImage* image, VipsInterpretation space) {
    VipsImage* raw = nullptr;
    if (lib().vips_colourspace(image, &raw, space, nullptr) != 0) {
        return nullptr;
    }
    ImagePtr out(raw);
    if (lib().vips_image_hasalpha(out.get())) {
        VipsArrayDouble* white = lib().vips_array_double_newv(1, 255.0);
        const int rc = lib().vips_flatten(out.get(), &raw, "background", white, nullptr);
        lib().vips_area_unref(VIPS_AREA(white));
        if (rc != 0) {
            return nullptr;
        }
        out.reset(raw);
    }
    return out;
}

// `thumb` is the picture at kGrid x kGrid in whatever colour space and depth it
// came in; the grid is its luminance, transparent parts shown on white.
std::optional<Grid> toGrid(VipsImage* thumb) {
    ImagePtr grey = inColours(thumb, VIPS_INTERPRETATION_B_W);
    if (!grey) {
        return failed<Grid>();
    }
    VipsImage* raw = nullptr;
    if (lib().vips_image_get_bands(grey.get()) > 1) {
        if (lib().vips_extract_band(grey.get(), &raw, 0, nullptr) != 0) {
            return failed<Grid>();
        }
        grey.reset(raw);
    }
    if (lib().vips_image_get_format(grey.get()) != VIPS_FORMAT_UCHAR) {
        if (lib().vips_cast_uchar(grey.get(), &raw, nullptr) != 0) {
            return failed<Grid>();
        }
        grey.reset(raw);
    }
    if (lib().vips_image_get_width(grey.get()) != kGrid ||
        lib().vips_image_get_height(grey.get()) != kGrid) {
        return failed<Grid>();
    }
    // The pixels are computed here, and a damaged picture fails here.
    size_t size = 0;
    void* pixels = lib().vips_image_write_to_memory(grey.get(), &size);
    if (pixels == nullptr) {
        return failed<Grid>();
    }
    std::optional<Grid> grid;
    if (size == std::tuple_size_v<Grid>) {
        grid.emplace();
        std::memcpy(grid->data(), pixels, size);
    }
    lib().g_free(pixels);
    if (!grid) {
        return failed<Grid>();
    }
    return grid;
}

// vips_thumbnail's choices for the grid: exactly kGrid x kGrid (the aspect
// ratio is no part of how a picture looks for us), turned by its EXIF
// orientation, reduced while decoding where the format can. For a preview:
// within `side` x `side`, the aspect ratio kept, never enlarged.
#define PICTURE_GRID_OPTIONS \
    "height", kGrid, "size", VIPS_SIZE_FORCE, "no_rotate", FALSE, "option_string", kLoadOptions
#define PICTURE_PREVIEW_OPTIONS \
    "height", side, "size", VIPS_SIZE_DOWN, "no_rotate", FALSE, "option_string", kLoadOptions

// No picture, after a failure of vips (whose error buffer, shared by every
// thread, holds nothing we report).
ImagePtr noImage() {
    lib().vips_error_clear();
    return nullptr;
}

// The picture reduced to the grid (`side` 0) or to a preview within `side`
// pixels, from a stream; null when it is not of `format` as its own reader
// reads it, has more than `maxPixels` pixels or cannot be read.
ImagePtr thumbnailOfSource(VipsSource* source, EFormat format, std::uint64_t maxPixels, int side) {
    const char* loader = lib().vips_foreign_find_load_source(source);
    if (loader == nullptr || std::strcmp(loader, loaderFor(format, true)) != 0) {
        return noImage();
    }
    {
        // The header alone: the pixels are read only by the thumbnail below.
        VipsImage* raw = lib().vips_image_new_from_source(source, kLoadOptions, "access",
                                                          VIPS_ACCESS_SEQUENTIAL, nullptr);
        if (raw == nullptr) {
            return noImage();
        }
        const ImagePtr header(raw);
        if (tooLarge(header.get(), maxPixels)) {
            return noImage();
        }
    }
    VipsImage* raw = nullptr;
    const int rc =
        side == 0
            ? lib().vips_thumbnail_source(source, &raw, kGrid, PICTURE_GRID_OPTIONS, nullptr)
            : lib().vips_thumbnail_source(source, &raw, side, PICTURE_PREVIEW_OPTIONS, nullptr);
    return rc == 0 ? ImagePtr(raw) : noImage();
}

// The same from bytes in memory.
ImagePtr thumbnailOfBuffer(std::string_view bytes, EFormat format, std::uint64_t maxPixels,
                           int side) {
    const char* loader = lib().vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    if (loader == nullptr || std::strcmp(loader, loaderFor(format, false)) != 0) {
        return noImage();
    }
    {
        VipsImage* raw = lib().vips_image_new_from_buffer(
            bytes.data(), bytes.size(), kLoadOptions, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
        if (raw == nullptr) {
            return noImage();
        }
        const ImagePtr header(raw);
        if (tooLarge(header.get(), maxPixels)) {
            return noImage();
        }
    }
    VipsImage* raw = nullptr;
    void* data = const_cast<char*>(bytes.data());
    const int rc = side == 0 ? lib().vips_thumbnail_buffer(data, bytes.size(), &raw, kGrid,
                                                           PICTURE_GRID_OPTIONS, nullptr)
                             : lib().vips_thumbnail_buffer(data, bytes.size(), &raw, side,
                                                           PICTURE_PREVIEW_OPTIONS, nullptr);
    return rc == 0 ? ImagePtr(raw) : noImage();
}

std::optional<Grid> gridOf(ImagePtr thumb) {
    return thumb ? toGrid(thumb.get()) : std::nullopt;
}

// A reduced picture as 8-bit RGB, transparent parts shown on white.
std::optional<SPicturePreview> toPreview(ImagePtr thumb) {
    if (!thumb) {
        return std::nullopt;
    }
    ImagePtr rgb = inColours(thumb.get(), VIPS_INTERPRETATION_sRGB);
    if (!rgb) {
        return failed<SPicturePreview>();
    }
    VipsImage* raw = nullptr;
    if (lib().vips_image_get_format(rgb.get()) != VIPS_FORMAT_UCHAR) {
        if (lib().vips_cast_uchar(rgb.get(), &raw, nullptr) != 0) {
            return failed<SPicturePreview>();
        }
        rgb.reset(raw);
    }
    if (lib().vips_image_get_bands(rgb.get()) != 3) {
        if (lib().vips_image_get_bands(rgb.get()) < 3 ||
            lib().vips_extract_band(rgb.get(), &raw, 0, "n", 3, nullptr) != 0) {
            return failed<SPicturePreview>();
        }
        rgb.reset(raw);
    }
    size_t size = 0;
    void* pixels = lib().vips_image_write_to_memory(rgb.get(), &size);
    if (pixels == nullptr) {
        return failed<SPicturePreview>();
    }
    SPicturePreview preview;
    preview.width = lib().vips_image_get_width(rgb.get());
    preview.height = lib().vips_image_get_height(rgb.get());
    const bool whole =
        size == static_cast<size_t>(preview.width) * static_cast<size_t>(preview.height) * 3;
    if (whole) {
        const auto* bytes = static_cast<const std::uint8_t*>(pixels);
        preview.rgb.assign(bytes, bytes + size);
    }
    lib().g_free(pixels);
    if (!whole) {
        return failed<SPicturePreview>();
    }
    return preview;
}

#undef PICTURE_GRID_OPTIONS
#undef PICTURE_PREVIEW_OPTIONS

bool readAll(int fd, std::string& bytes, std::size_t size) {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

namespace {

// Opens the picture file at `path` and reduces it (see thumbnailOfSource).
ImagePtr thumbnailOfFile(const std::string& path, struct stat* status, std::uint64_t maxPixels,
                         int side) {
    // Only a regular file is ever opened: a catalog from someone else may
    // name a device or a pipe. The check before opening keeps devices closed;
    // the one after it makes sure the file opened is the file checked.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
        return nullptr;
    }
    const SFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) {
        return nullptr;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev ||
        st.st_ino != before.st_ino) {
        return nullptr;
    }
    if (status != nullptr) {
        *status = st;
    }
    char headBytes[64];
    ssize_t got = 0;
    do {
        got = ::pread(file.fd, headBytes, sizeof headBytes, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return nullptr;
    }
    const EFormat format = sniff(std::string_view(headBytes, static_cast<std::size_t>(got)));
    if (format == EFormat::None || !vipsReady()) {
        return nullptr;
    }
    if (loaderFor(format, true) == nullptr) {
        // Read into memory: BMP's only reader takes no stream. A BMP is at most
        // about 4 bytes a pixel.
        if (static_cast<std::uint64_t>(st.st_size) > 4 * maxPixels + (1 << 20)) {
            return nullptr;
        }
        std::string bytes;
        if (!readAll(file.fd, bytes, static_cast<std::size_t>(st.st_size))) {
            return nullptr;
        }
        // The thumbnail is computed from the bytes while they are here.
        const ImagePtr thumb = thumbnailOfBuffer(bytes, format, maxPixels, side);
        if (!thumb) {
            return nullptr;
        }
        VipsImage* copy = lib().vips_image_copy_memory(thumb.get());
        return copy != nullptr ? ImagePtr(copy) : noImage();
    }
    // vips reads through its own duplicate of our descriptor. The thumbnail
    // is computed here, while the file is open.
    const SourcePtr source(lib().vips_source_new_from_descriptor(file.fd));
    if (!source) {
        return noImage();
    }
    const ImagePtr thumb = thumbnailOfSource(source.get(), format, maxPixels, side);
    if (!thumb) {
        return nullptr;
    }
    VipsImage* copy = lib().vips_image_copy_memory(thumb.get());
    return copy != nullptr ? ImagePtr(copy) : noImage();
}

}  // namespace

std::optional<Grid> DecodeFile(const std::string& path, struct stat* status,
                               std::uint64_t maxPixels) {
    return gridOf(thumbnailOfFile(path, status, maxPixels, 0));
}

std::optional<SPicturePreview> DecodePreviewFile(const std::string& path, int side,
                                                 std::uint64_t maxPixels) {
    if (side < 1 || side > 4096) {
        return std::nullopt;
    }
    return toPreview(thumbnailOfFile(path, nullptr, maxPixels, side));
}

std::optional<Grid> DecodeBytes(std::string_view bytes, std::uint64_t maxPixels) {
    const EFormat format = sniff(bytes.substr(0, 64));
    if (format == EFormat::None || !vipsReady()) {
        return std::nullopt;
    }
    return gridOf(thumbnailOfBuffer(bytes, format, maxPixels, 0));
}

}  // namespace PictureDecoder
