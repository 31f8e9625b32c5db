// GIO stays out of the Qt files: its headers use words Qt defines as macros.

#include "GioLaunch.h"

#include <sys/wait.h>

#include <cerrno>

#include <gio/gdesktopappinfo.h>

namespace {

void keepPid(GDesktopAppInfo* /*info*/, GPid pid, gpointer data) {
    *static_cast<GPid*>(data) = pid;
}

}  // namespace

SGioLaunch GioLaunchEntry(const std::string& entryPath, const std::string& file) {
    SGioLaunch result;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entryPath.c_str());
    if (info == nullptr) {
        result.error = "GIO does not load " + entryPath;
        return result;
    }
    result.loaded = true;
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    GList* uris = g_list_append(nullptr, uri);
    GPid pid = 0;
    GError* error = nullptr;
    // The child is left for us to wait for, so that its work is done when we return.
    result.started =
        g_desktop_app_info_launch_uris_as_manager(info, uris, nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                                  nullptr, nullptr, keepPid, &pid, &error) != FALSE;
    g_list_free_full(uris, g_free);
    g_object_unref(info);
    if (!result.started) {
        result.error = error != nullptr ? error->message : "GIO did not start the program";
        g_clear_error(&error);
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return result;
}
