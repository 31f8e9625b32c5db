// Build tool: draws an SVG picture as a square PNG of the given size, as the
// desktop's own icon loaders draw the scalable icons (librsvg).
// Usage: velmora_svg_to_png SVG SIZE PNG (its folders are made)
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SVG SIZE PNG\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const long size = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || size < 1 || size > 4096) {
        std::fprintf(stderr, "%s: %s is no size in pixels\n", argv[0], argv[2]);
        return 2;
    }
    GError* error = nullptr;
    RsvgHandle* svg = rsvg_handle_new_from_file(argv[1], &error);
    if (svg == nullptr) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error->message);
        g_error_free(error);
        return 1;
    }
    gchar* folder = g_path_get_dirname(argv[3]);
    const bool madeFolder = g_mkdir_with_parents(folder, 0755) == 0;
    g_free(folder);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size), static_cast<int>(size));
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport = {0, 0, static_cast<double>(size), static_cast<double>(size)};
    const bool drawn = rsvg_handle_render_document(svg, cr, &viewport, &error) != FALSE;
    cairo_destroy(cr);
    int status = 0;
    if (!drawn) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error->message);
        g_error_free(error);
        status = 1;
    } else if (!madeFolder ||
               cairo_surface_write_to_png(surface, argv[3]) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        status = 1;
    }
    cairo_surface_destroy(surface);
    g_object_unref(svg);
    return status;
}
