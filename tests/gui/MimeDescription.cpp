// Tells what a file manager shows of a file's type, as GIO (which most Linux
// file managers use) tells it from the MIME database of the data folders and
// the language of the environment: one line, the type, a tab, its description.
// Usage: gui_mime_description FILE
#include <gio/gio.h>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    GFile* file = g_file_new_for_commandline_arg(argv[1]);
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NONE, nullptr, &error);
    g_object_unref(file);
    if (info == nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error->message);
        g_error_free(error);
        return 1;
    }
    const char* type = g_file_info_get_content_type(info);
    gchar* description = g_content_type_get_description(type);
    std::printf("%s\t%s\n", type, description);
    g_free(description);
    g_object_unref(info);
    return 0;
}
