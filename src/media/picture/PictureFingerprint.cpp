/*
 * Fingerprints a picture in two stages: PictureDecoder brings the file or bytes to a grey grid,
 * and hashOf turns that grid into 128 bits. A failed decode yields no value, and for a file the
 * name is then consulted to see whether the failure deserves a reason. The hash converts to 16
 * bytes and back for storing, and to hex through those same bytes. The remaining calls pass
 * straight on to the decoder.
 */
#include "picture/PictureFingerprint.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "picture/BigEndian.h"
#include "picture/PerceptualHash.h"
#include "picture/PictureDecoder.h"

// The order here is the stored format: FromBytes splits at byte 8 and ToHex prints these bytes, so
// a change would misread hashes stored earlier.
std::string SPictureHash::ToBytes() const {
    std::string bytes;
    bytes.reserve(kBytes);
    BigEndian::Put(bytes, high);
    BigEndian::Put(bytes, low);
    return bytes;
}

// The length check comes first so that both 8-byte slices are in range. No bit pattern is
// rejected, as all 128 bits carry data.
std::optional<SPictureHash> SPictureHash::FromBytes(std::string_view bytes) {
    if (bytes.size() != kBytes) {
        return std::nullopt;
    }
    SPictureHash hash;
    hash.high = BigEndian::Get(bytes.substr(0, 8));
    hash.low = BigEndian::Get(bytes.substr(8, 8));
    return hash;
}

std::string SPictureHash::ToHex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * kBytes);
    for (const char c : ToBytes()) {
        // Where char is signed, a byte such as 0xa7 is negative and its shifted value would index
        // before kDigits; unsigned, it gives 'a' and then '7'.
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

namespace {

// A regular file whose name says it is a picture and whose bytes announce no
// format read (empty, text, another format) is worth telling about as a
// damaged picture is: the user expects a picture there.
void noteNamedAsPicture(const std::string& path, const SPictureControl& control) {
    // The first reason stays: one the decoder has set is not overwritten, and a stopped decode
    // says nothing about the file.
    SPictureTrouble* trouble = control.trouble;
    if (trouble == nullptr || trouble->stopped || !trouble->reason.empty()) {
        return;
    }
    // A dot before the last slash belongs to a directory: "a.png/scan" has its dot at 1 and its
    // slash at 5, so the file has no extension.
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        !CPictureFingerprint::IsPictureExtension(std::string_view(path).substr(dot + 1))) {
        return;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;  // gone, or no file: nothing to decode
    }
    trouble->reason = st.st_size == 0 ? "empty file"
                                      : "no JPEG, PNG, WebP, GIF, TIFF, BMP, HEIF or AVIF picture";
}

// Both branches must give the same bits for a grid, or a fingerprint would depend on whether the
// caller asked for a lookup.
SPictureHash hashOf(const PictureDecoder::Grid& grid, SPictureLookup* lookup) {
    if (lookup != nullptr) {
        *lookup = PerceptualLookup(grid);
        return lookup->views[0].bits;
    }
    return HashOfCoefficients(PerceptualCoefficients(grid));
}

}  // namespace

std::optional<SPictureHash> CPictureFingerprint::OfFile(const std::string& path,
                                                        struct stat* status,
                                                        const SPictureControl& control,
                                                        SPictureLookup* lookup) {
    const auto grid = PictureDecoder::DecodeFile(path, status, PictureDecoder::kMaxPixels, control);
    // `lookup` is left untouched when there is no grid, so the caller may read it only after
    // getting a fingerprint.
    if (!grid) {
        noteNamedAsPicture(path, control);
        return std::nullopt;
    }
    return hashOf(*grid, lookup);
}

std::optional<SPictureHash> CPictureFingerprint::OfBytes(std::string_view bytes,
                                                         SPictureLookup* lookup) {
    const auto grid = PictureDecoder::DecodeBytes(bytes);
    if (!grid) {
        return std::nullopt;
    }
    return hashOf(*grid, lookup);
}

std::optional<SPicturePreview> CPicturePreview::OfFile(const std::string& path, int side,
                                                       const SPictureControl& control) {
    return PictureDecoder::DecodePreviewFile(path, side, PictureDecoder::kMaxPixels, control);
}

void CPictureFingerprint::StopAllDecodes() {
    PictureDecoder::StopAll();
}

int CPictureFingerprint::DecodesInProgress() {
    return PictureDecoder::DecodesInProgress();
}

std::uint64_t CPictureFingerprint::DecodesStopped() {
    return PictureDecoder::DecodesStopped();
}

// Takes the extension without its dot. Only A to Z are folded, which keeps the answer independent
// of the locale; an empty extension matches nothing.
bool CPictureFingerprint::IsPictureExtension(std::string_view ext) {
    static constexpr std::string_view kExtensions[] = {
        "jpg", "jpeg", "jpe", "jfif", "png", "gif",  "webp", "tif",
        "tiff", "bmp", "dib", "heic", "heif", "avif"};
    // Four is the longest entry's length; a longer entry added to the list needs this bound raised
    // too.
    if (ext.size() > 4) {
        return false;
    }
    std::string lower(ext);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return std::find(std::begin(kExtensions), std::end(kExtensions), lower) !=
           std::end(kExtensions);
}
