#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/PictureTrouble.h"

// A picture reduced for showing: `width` x `height` pixels, 3 bytes (red,
// green, blue) each, row by row without padding.
struct SPicturePreview {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    // The picture's own size in pixels, as shown (its EXIF orientation
    // applied); 0 when not known.
    int sourceWidth = 0;
    int sourceHeight = 0;
};

class CPicturePreview {
public:
    // The usual side of a preview, in pixels.
    static constexpr int kSide = 160;

    // The picture in the regular file at `path` reduced to fit `side` x `side`
    // pixels, its aspect ratio kept and its EXIF orientation applied; decoded
    // at reduced size where the format allows, read under the same checks as
    // its fingerprint (a regular file only, one of the formats read, at most
    // 2^28 pixels). Nothing when the file is no such picture or cannot be
    // read. Safe to call from several threads at once; `control` can stop it.
    [[nodiscard]] static std::optional<SPicturePreview> OfFile(const std::string& path,
                                                               int side = kSide,
                                                               const SPictureControl& control = {});
};
