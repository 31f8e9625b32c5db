#pragma once

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <memory>
#include <string>

// Pictures made with vips as the picture tests run.

struct SUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, SUnref>;

// The image encoded as JPEG (quality `quality`) or PNG.
inline std::string Encode(VipsImage* image, bool jpeg, int quality = 90) {
    void* buffer = nullptr;
    size_t size = 0;
    const int rc = jpeg ? vips_jpegsave_buffer(image, &buffer, &size, "Q", quality, nullptr)
                        : vips_pngsave_buffer(image, &buffer, &size, nullptr);
    EXPECT_EQ(rc, 0) << vips_error_buffer();
    std::string bytes(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return bytes;
}
