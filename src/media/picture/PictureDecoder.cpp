#include "picture/PictureDecoder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>
// Not among the headers vips.h brings: the switch for run-time generated code.
#include <vips/vector.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "picture/PictureHeader.h"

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
    X(g_signal_connect_data)           \
    X(g_object_unref)                  \
    X(vips_area_unref)                 \
    X(vips_array_double_newv)          \
    X(vips_block_untrusted_set)        \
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
    X(vips_image_get_int)              \
    X(vips_image_get_typeof)           \
    X(vips_image_get_width)            \
    X(vips_image_hasalpha)             \
    X(vips_image_new_from_buffer)      \
    X(vips_image_new_from_source)      \
    X(vips_image_write_to_memory)      \
    X(vips_init)                       \
    X(vips_operation_block_set)        \
    X(vips_source_custom_new)          \
    X(vips_thumbnail_buffer)           \
    X(vips_thumbnail_source)           \
    X(vips_vector_set_enabled)         \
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
        // No run-time generated code (liborc): its code generation was seen
        // to crash when pictures were reduced on several threads at once, and
        // on pictures brought down to a few dozen pixels it saves little.
        lib().vips_vector_set_enabled(FALSE);
        // The files come from anywhere: none of the readers that vips marks
        // as not fit for untrusted input, save ImageMagick's from memory,
        // which reads BMP (the only reader vips has for it), and only ever
        // gets bytes whose header was checked to be a BMP's.
        lib().vips_block_untrusted_set(TRUE);
        lib().vips_operation_block_set("VipsForeignLoadMagickBuffer", FALSE);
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

// ---- decodes in progress ----------------------------------------------------

// Set by StopAll(): every decode stops, and none begins.
std::atomic<bool> g_stopAll{false};

// The decodes in progress and the memory they were granted (kMemoryBudget in
// all), guarded by g_decodesMutex. The mutex and the condition are never
// destroyed: a preview's decode runs on a thread nobody waits for, which may
// still be ending its decode while the program exits.
std::mutex& g_decodesMutex = *new std::mutex;
std::condition_variable& g_decodesChanged = *new std::condition_variable;
int g_decodes = 0;
std::uint64_t g_memoryGranted = 0;
// Decodes ended by a stop flag, ever.
std::atomic<std::uint64_t> g_decodesStopped{0};

bool stopAsked(const std::atomic<bool>* stop) {
    return g_stopAll.load(std::memory_order_relaxed) ||
           (stop != nullptr && stop->load(std::memory_order_relaxed));
}

// One decode, from its start to its end: counted, and holding its grant of
// memory until the end.
class CDecodeScope {
public:
    CDecodeScope() {
        const std::lock_guard<std::mutex> lock(g_decodesMutex);
        ++g_decodes;
    }
    ~CDecodeScope() {
        // Told under the lock: once StopAll() has seen no decode left, no
        // ending decode touches the condition any more.
        const std::lock_guard<std::mutex> lock(g_decodesMutex);
        g_memoryGranted -= m_granted;
        --g_decodes;
        g_decodesChanged.notify_all();
    }
    CDecodeScope(const CDecodeScope&) = delete;
    CDecodeScope& operator=(const CDecodeScope&) = delete;

    // Waits until `bytes` fit in what other decodes leave of the budget (a
    // decode alone always gets its share); false when stopped meanwhile.
    bool Grant(std::uint64_t bytes, const std::atomic<bool>* stop) {
        std::unique_lock<std::mutex> lock(g_decodesMutex);
        while (g_memoryGranted != 0 && g_memoryGranted + bytes > kMemoryBudget) {
            if (stopAsked(stop)) {
                return false;
            }
            // Woken by every decode that ends; the flag is looked at now and then.
            g_decodesChanged.wait_for(lock, std::chrono::milliseconds(20));
        }
        g_memoryGranted += bytes;
        m_granted += bytes;
        return true;
    }

private:
    std::uint64_t m_granted = 0;
};

// Memory any decode needs besides what its header tells (vips' pipeline, the
// decoder's rows).
constexpr std::uint64_t kDecodeOverhead = std::uint64_t{8} << 20;

std::int64_t threadCpuNanoseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The file as vips reads it: every read of the decoder passes through here,
// which is where a decode is stopped, from a stop flag or when it has taken
// more than its processor time. A stopped decode reads the end of the file,
// and fails as on a truncated picture. Owned by the source's signal handlers,
// so that it lives as long as vips may read.
class CGuardedFile {
public:
    CGuardedFile(int fd, std::uint64_t size, const std::atomic<bool>* stop)
        : m_fd(::dup(fd)), m_size(size), m_stop(stop) {}
    ~CGuardedFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CGuardedFile(const CGuardedFile&) = delete;
    CGuardedFile& operator=(const CGuardedFile&) = delete;

    [[nodiscard]] bool Usable() const { return m_fd >= 0; }
    [[nodiscard]] bool Stopped() const { return m_stopped.load(std::memory_order_relaxed); }
    [[nodiscard]] bool OverTime() const { return m_overTime.load(std::memory_order_relaxed); }

    std::int64_t Read(void* buffer, std::int64_t length) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (halted() || length <= 0) {
            return 0;
        }
        ssize_t got = 0;
        do {
            got = ::pread(m_fd, buffer, static_cast<std::size_t>(length),
                          static_cast<off_t>(m_position));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            return -1;
        }
        m_position += static_cast<std::uint64_t>(got);
        return got;
    }

    std::int64_t Seek(std::int64_t offset, int whence) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::int64_t base = 0;
        if (whence == SEEK_CUR) {
            base = static_cast<std::int64_t>(m_position);
        } else if (whence == SEEK_END) {
            base = static_cast<std::int64_t>(m_size);
        } else if (whence != SEEK_SET) {
            return -1;
        }
        if (offset < -base) {
            return -1;
        }
        m_position = static_cast<std::uint64_t>(base + offset);
        return static_cast<std::int64_t>(m_position);
    }

    // Returns once no read or seek is under way: what vips' threads did
    // through the guard is over, and seen to be, before a holder of it goes.
    void Settle() { const std::lock_guard<std::mutex> lock(m_mutex); }

private:
    // The processor time is that of the threads that read, counted between
    // two reads on the same thread: the decoding is done by whoever reads.
    bool halted() {
        if (m_stopped.load(std::memory_order_relaxed) || m_overTime.load(std::memory_order_relaxed)) {
            return true;
        }
        if (stopAsked(m_stop)) {
            m_stopped.store(true, std::memory_order_relaxed);
            return true;
        }
        const pthread_t self = ::pthread_self();
        const std::int64_t now = threadCpuNanoseconds();
        if (m_reading && ::pthread_equal(self, m_reader) != 0) {
            m_used += now - m_lastCpu;
        }
        m_reader = self;
        m_reading = true;
        m_lastCpu = now;
        if (m_used > std::int64_t{kMaxSeconds} * 1'000'000'000) {
            m_overTime.store(true, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    int m_fd;
    std::uint64_t m_size;
    const std::atomic<bool>* m_stop;
    std::mutex m_mutex;
    std::uint64_t m_position = 0;     // guarded by m_mutex
    pthread_t m_reader{};             // guarded by m_mutex
    bool m_reading = false;           // guarded by m_mutex
    std::int64_t m_lastCpu = 0;       // guarded by m_mutex
    std::int64_t m_used = 0;          // guarded by m_mutex
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_overTime{false};
};

using GuardRef = std::shared_ptr<CGuardedFile>;

// A guard is made on the decoding thread and read through on vips' worker
// threads, which GLib hands the work to through locks of its own, unseen by
// ThreadSanitizer. Each source made publishes its guard through this counter,
// and each callback looks at it first, so that the hand-off is one the
// sanitizer sees as well (it costs an uncontended atomic load per read).
std::atomic<std::uint64_t> g_guardsMade{0};

const GuardRef& guardOf(gpointer data) {
    (void)g_guardsMade.load(std::memory_order_acquire);
    return *static_cast<GuardRef*>(data);
}

gint64 onRead(VipsSourceCustom* /*source*/, void* buffer, gint64 length, gpointer data) {
    return guardOf(data)->Read(buffer, length);
}

gint64 onSeek(VipsSourceCustom* /*source*/, gint64 offset, int whence, gpointer data) {
    return guardOf(data)->Seek(offset, whence);
}

// Called when the source lets go of its callbacks, on whichever thread drops
// the source's last reference. vips' worker threads read through the same
// holder; their last read is ordered before its deletion through the guard's
// mutex, which GLib's own locks between them do not make visible.
void dropGuard(gpointer data, GClosure* /*closure*/) {
    auto* holder = static_cast<GuardRef*>(data);
    (*holder)->Settle();
    delete holder;
}

// A vips source that reads through `guard`.
SourcePtr guardedSource(const GuardRef& guard) {
    // A custom source is a source (its first member); no run-time type check,
    // which would need vips linked in.
    SourcePtr source(reinterpret_cast<VipsSource*>(lib().vips_source_custom_new()));
    if (!source) {
        return nullptr;
    }
    lib().g_signal_connect_data(source.get(), "read", G_CALLBACK(onRead), new GuardRef(guard),
                                dropGuard, static_cast<GConnectFlags>(0));
    lib().g_signal_connect_data(source.get(), "seek", G_CALLBACK(onSeek), new GuardRef(guard),
                                dropGuard, static_cast<GConnectFlags>(0));
    g_guardsMade.fetch_add(1, std::memory_order_release);
    return source;
}

// What one decode was given and what it found out.
struct SDecode {
    const SPictureControl* control = nullptr;
    CDecodeScope* scope = nullptr;
    PictureHeader::SCost cost;    // what the header told (JPEG, TIFF, BMP)
    std::uint64_t fileSize = 0;
    std::uint64_t width = 0;      // the picture's own size, as its reader tells it
    std::uint64_t height = 0;
    GuardRef guard;               // null for bytes in memory
    bool stopped = false;

    [[nodiscard]] const std::atomic<bool>* stop() const {
        return control != nullptr ? control->stop : nullptr;
    }
    // Says why there is no picture (the first reason given counts).
    void Refuse(const std::string& reason) const {
        if (control != nullptr && control->trouble != nullptr &&
            control->trouble->reason.empty() && !control->trouble->stopped) {
            control->trouble->reason = reason;
        }
    }
    void Stopped() {
        if (!stopped) {
            stopped = true;
            g_decodesStopped.fetch_add(1, std::memory_order_relaxed);
        }
        if (control != nullptr && control->trouble != nullptr) {
            control->trouble->stopped = true;
            control->trouble->reason.clear();
        }
    }
    // After vips failed: why.
    void Failed() {
        if ((guard && guard->Stopped()) || stopAsked(stop())) {
            Stopped();
        } else if (guard && guard->OverTime()) {
            Refuse("more than " + std::to_string(kMaxSeconds) + " s of processor time to decode");
        } else {
            Refuse("damaged or truncated");
        }
    }
};

std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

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

std::uint64_t bytesPerBand(VipsBandFormat format) {
    switch (format) {
        case VIPS_FORMAT_UCHAR:
        case VIPS_FORMAT_CHAR:
            return 1;
        case VIPS_FORMAT_USHORT:
        case VIPS_FORMAT_SHORT:
            return 2;
        case VIPS_FORMAT_COMPLEX:
        case VIPS_FORMAT_DOUBLE:
            return 8;
        case VIPS_FORMAT_DPCOMPLEX:
            return 16;
        default:
            return 4;
    }
}

// Whether the picture whose header vips read stays within the bounds; when
// it does, the memory its decode needs, granted before it begins.
bool withinBounds(VipsImage* header, EFormat format, std::uint64_t maxPixels, SDecode& d) {
    const auto w = static_cast<std::uint64_t>(lib().vips_image_get_width(header));
    const auto h = static_cast<std::uint64_t>(lib().vips_image_get_height(header));
    if (w == 0 || h == 0) {
        d.Refuse("damaged or truncated");
        return false;
    }
    d.width = w;
    d.height = h;
    if (w > maxPixels / h) {
        d.Refuse(std::to_string(w) + " x " + std::to_string(h) + " pixels, more than " +
                 std::to_string(maxPixels));
        return false;
    }
    const std::uint64_t samples = w * h *
                                  static_cast<std::uint64_t>(lib().vips_image_get_bands(header)) *
                                  bytesPerBand(lib().vips_image_get_format(header));
    // JPEG alone is decoded at reduced size whatever it holds.
    if (format != EFormat::Jpeg && samples > kMaxSamples) {
        d.Refuse(megabytes(samples) + " of pixels to decode, more than " +
                 megabytes(kMaxSamples));
        return false;
    }
    std::uint64_t memory = 0;
    switch (format) {
        case EFormat::Jpeg:
        case EFormat::Tiff:
        case EFormat::Bmp:
            memory = d.cost.memory;
            break;
        case EFormat::Png: {
            // An interlaced PNG is decoded whole before its first row is had.
            int interlaced = 0;
            if (lib().vips_image_get_typeof(header, "interlaced") != 0 &&
                lib().vips_image_get_int(header, "interlaced", &interlaced) == 0 &&
                interlaced != 0) {
                memory = samples;
            }
            break;
        }
        case EFormat::Gif:
        case EFormat::WebP:
            // The file whole, and the picture at full size, four bytes a pixel.
            memory = d.fileSize + w * h * 4;
            break;
        case EFormat::Heif:
            // The picture decoded whole, and its conversion.
            memory = d.fileSize + 2 * samples;
            break;
        case EFormat::None:
            break;
    }
    if (memory > kMaxMemory) {
        d.Refuse("needs " + megabytes(memory) + " to decode, more than " + megabytes(kMaxMemory));
        return false;
    }
    if (d.scope != nullptr && !d.scope->Grant(memory + kDecodeOverhead, d.stop())) {
        d.Stopped();
        return false;
    }
    return true;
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
// reads it, is over a bound or cannot be read (`d` tells which).
ImagePtr thumbnailOfSource(VipsSource* source, EFormat format, std::uint64_t maxPixels, int side,
                           SDecode& d) {
    const char* loader = lib().vips_foreign_find_load_source(source);
    if (loader == nullptr || std::strcmp(loader, loaderFor(format, true)) != 0) {
        d.Failed();
        return noImage();
    }
    {
        // The header alone: the pixels are read only by the thumbnail below.
        VipsImage* raw = lib().vips_image_new_from_source(source, kLoadOptions, "access",
                                                          VIPS_ACCESS_SEQUENTIAL, nullptr);
        if (raw == nullptr) {
            d.Failed();
            return noImage();
        }
        const ImagePtr header(raw);
        if (!withinBounds(header.get(), format, maxPixels, d)) {
            return noImage();
        }
    }
    VipsImage* raw = nullptr;
    const int rc =
        side == 0
            ? lib().vips_thumbnail_source(source, &raw, kGrid, PICTURE_GRID_OPTIONS, nullptr)
            : lib().vips_thumbnail_source(source, &raw, side, PICTURE_PREVIEW_OPTIONS, nullptr);
    if (rc != 0) {
        d.Failed();
        return noImage();
    }
    return ImagePtr(raw);
}

// The same from bytes in memory.
ImagePtr thumbnailOfBuffer(std::string_view bytes, EFormat format, std::uint64_t maxPixels,
                           int side, SDecode& d) {
    const char* loader = lib().vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    if (loader == nullptr || std::strcmp(loader, loaderFor(format, false)) != 0) {
        d.Failed();
        return noImage();
    }
    {
        VipsImage* raw = lib().vips_image_new_from_buffer(
            bytes.data(), bytes.size(), kLoadOptions, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
        if (raw == nullptr) {
            d.Failed();
            return noImage();
        }
        const ImagePtr header(raw);
        if (!withinBounds(header.get(), format, maxPixels, d)) {
            return noImage();
        }
    }
    if (stopAsked(d.stop())) {
        d.Stopped();
        return nullptr;
    }
    VipsImage* raw = nullptr;
    void* data = const_cast<char*>(bytes.data());
    const int rc = side == 0 ? lib().vips_thumbnail_buffer(data, bytes.size(), &raw, kGrid,
                                                           PICTURE_GRID_OPTIONS, nullptr)
                             : lib().vips_thumbnail_buffer(data, bytes.size(), &raw, side,
                                                           PICTURE_PREVIEW_OPTIONS, nullptr);
    if (rc != 0) {
        d.Failed();
        return noImage();
    }
    return ImagePtr(raw);
}

// What the header of a JPEG, TIFF or BMP tells, before vips sees the file;
// false, with the reason given to `d`, when it is refused.
bool headerAllows(EFormat format, const PictureHeader::SBytes& in, std::uint64_t maxPixels,
                  SDecode& d) {
    switch (format) {
        case EFormat::Jpeg:
            d.cost = PictureHeader::Jpeg(in);
            break;
        case EFormat::Tiff:
            d.cost = PictureHeader::Tiff(in);
            break;
        case EFormat::Bmp:
            d.cost = PictureHeader::Bmp(in);
            break;
        default:
            return true;
    }
    if (!d.cost.refusal.empty()) {
        d.Refuse(d.cost.refusal);
        return false;
    }
    if (d.cost.width != 0 && d.cost.height != 0 && d.cost.width > maxPixels / d.cost.height) {
        d.Refuse(std::to_string(d.cost.width) + " x " + std::to_string(d.cost.height) +
                 " pixels, more than " + std::to_string(maxPixels));
        return false;
    }
    if (d.cost.memory > kMaxMemory) {
        d.Refuse("needs " + megabytes(d.cost.memory) + " to decode, more than " +
                 megabytes(kMaxMemory));
        return false;
    }
    return true;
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
    return PictureHeader::ReadAt(PictureHeader::SBytes{fd, {}, size}, 0, bytes.data(), size);
}

}  // namespace

namespace {

// Only a regular file is ever opened: a catalog from someone else may name a
// device or a pipe. The check before opening keeps devices closed; the one
// after it makes sure the file opened is the file checked. -1 for anything
// else; the open file's status in `st`.
int openRegularFile(const std::string& path, struct stat& st) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != before.st_dev ||
        st.st_ino != before.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The format the file's first bytes announce.
EFormat sniffFile(int fd) {
    char headBytes[64];
    ssize_t got = 0;
    do {
        got = ::pread(fd, headBytes, sizeof headBytes, 0);
    } while (got < 0 && errno == EINTR);
    return got <= 0 ? EFormat::None
                    : sniff(std::string_view(headBytes, static_cast<std::size_t>(got)));
}

// The thumbnail copied into memory of its own, so that it outlives the file
// and the bytes it was computed from.
ImagePtr inMemory(const ImagePtr& thumb, SDecode& d) {
    if (!thumb) {
        return nullptr;
    }
    VipsImage* copy = lib().vips_image_copy_memory(thumb.get());
    if (copy == nullptr) {
        d.Failed();
        return noImage();
    }
    return ImagePtr(copy);
}

// A format whose only reader takes no stream (BMP) is read into memory: only
// the bytes its header says the picture has.
ImagePtr thumbnailOfBytesRead(int fd, EFormat format, std::uint64_t maxPixels, int side,
                              SDecode& d) {
    std::string bytes;
    if (!readAll(fd, bytes, static_cast<std::size_t>(d.cost.bytes))) {
        d.Refuse("damaged or truncated");
        return nullptr;
    }
    return inMemory(thumbnailOfBuffer(bytes, format, maxPixels, side, d), d);
}

// vips reads through the guard, on its own duplicate of the descriptor, so
// that every read can be stopped.
ImagePtr thumbnailThroughGuard(int fd, EFormat format, std::uint64_t maxPixels, int side,
                               SDecode& d) {
    d.guard = std::make_shared<CGuardedFile>(fd, d.fileSize, d.control->stop);
    if (!d.guard->Usable()) {
        return nullptr;
    }
    const SourcePtr source = guardedSource(d.guard);
    if (!source) {
        return noImage();
    }
    return inMemory(thumbnailOfSource(source.get(), format, maxPixels, side, d), d);
}

// Opens the picture file at `path` and reduces it (see thumbnailOfSource),
// once its header is within the bounds. The thumbnail is computed while the
// file is open.
ImagePtr thumbnailOfFile(const std::string& path, struct stat* status, std::uint64_t maxPixels,
                         int side, const SPictureControl& control,
                         std::array<std::uint64_t, 2>* pixels = nullptr) {
    SDecode d;
    d.control = &control;
    if (stopAsked(control.stop)) {
        d.Stopped();
        return nullptr;
    }
    struct stat st {};
    const SFd file{openRegularFile(path, st)};
    if (file.fd < 0) {
        return nullptr;
    }
    if (status != nullptr) {
        *status = st;
    }
    const EFormat format = sniffFile(file.fd);
    if (format == EFormat::None) {
        return nullptr;
    }
    CDecodeScope scope;
    d.scope = &scope;
    d.fileSize = static_cast<std::uint64_t>(st.st_size);
    if (!headerAllows(format, PictureHeader::SBytes{file.fd, {}, d.fileSize}, maxPixels, d) ||
        !vipsReady()) {
        return nullptr;
    }
    ImagePtr thumb = loaderFor(format, true) == nullptr
                         ? thumbnailOfBytesRead(file.fd, format, maxPixels, side, d)
                         : thumbnailThroughGuard(file.fd, format, maxPixels, side, d);
    if (pixels != nullptr) {
        *pixels = {d.width, d.height};
    }
    return thumb;
}

}  // namespace

std::optional<Grid> DecodeFile(const std::string& path, struct stat* status,
                               std::uint64_t maxPixels, const SPictureControl& control) {
    return gridOf(thumbnailOfFile(path, status, maxPixels, 0, control));
}

std::optional<SPicturePreview> DecodePreviewFile(const std::string& path, int side,
                                                 std::uint64_t maxPixels,
                                                 const SPictureControl& control) {
    if (side < 1 || side > 4096) {
        return std::nullopt;
    }
    std::array<std::uint64_t, 2> pixels{};
    auto preview = toPreview(thumbnailOfFile(path, nullptr, maxPixels, side, control, &pixels));
    if (preview && pixels[0] > 0 && pixels[1] > 0) {
        // The reader's size is before the EXIF orientation is applied: a
        // picture turned a quarter shows it the other way round.
        const bool across = pixels[0] > pixels[1];
        const bool shownAcross = preview->width > preview->height;
        const bool swap = across != shownAcross && pixels[0] != pixels[1] &&
                          preview->width != preview->height;
        preview->sourceWidth = static_cast<int>(swap ? pixels[1] : pixels[0]);
        preview->sourceHeight = static_cast<int>(swap ? pixels[0] : pixels[1]);
    }
    return preview;
}

std::optional<Grid> DecodeBytes(std::string_view bytes, std::uint64_t maxPixels) {
    const EFormat format = sniff(bytes.substr(0, 64));
    if (format == EFormat::None || stopAsked(nullptr)) {
        return std::nullopt;
    }
    CDecodeScope scope;
    SDecode d;
    d.scope = &scope;
    d.fileSize = bytes.size();
    if (!headerAllows(format, PictureHeader::SBytes{-1, bytes, bytes.size()}, maxPixels, d) ||
        !vipsReady()) {
        return std::nullopt;
    }
    return gridOf(thumbnailOfBuffer(bytes, format, maxPixels, 0, d));
}

int DecodesInProgress() {
    const std::lock_guard<std::mutex> lock(g_decodesMutex);
    return g_decodes;
}

std::uint64_t DecodesStopped() {
    return g_decodesStopped.load(std::memory_order_relaxed);
}

void StopAll() {
    g_stopAll.store(true, std::memory_order_relaxed);
    // Every read of a decode sees the flag: those in progress end within a
    // fraction of a second. The wait is bounded all the same, for a decoder
    // that reads nothing for a long while (one that holds its whole input).
    std::unique_lock<std::mutex> lock(g_decodesMutex);
    g_decodesChanged.wait_for(lock, std::chrono::seconds(2), [] { return g_decodes == 0; });
}

}  // namespace PictureDecoder
