#pragma once

#include "picture/PictureDecoder.h"
#include "picture/PictureFingerprint.h"

// The hash of a decoded picture's luminance grid. Internal to velmora_media,
// seen by the tests.
[[nodiscard]] SPictureHash PerceptualHash(const PictureDecoder::Grid& grid);
