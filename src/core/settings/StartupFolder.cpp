/*
 * Tries several sources in turn for a base folder, and makes paths absolute by editing their text
 * alone, so the path need not exist.
 */
#include "settings/StartupFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace {

// The null test must precede path[0]; stat follows links, so a link to a folder passes.
bool isFolder(const char* path) {
    struct stat st {};
    return path != nullptr && path[0] == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string CStartupFolder::Resolve() {
    // Given a null buffer, getcwd allocates one, so the text is copied before free.
    if (char* dir = ::getcwd(nullptr, 0)) {
        std::string result(dir);
        std::free(dir);
        return result;
    }
    if (const char* home = std::getenv("HOME"); isFolder(home)) {
        return home;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called once, at start
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && isFolder(pw->pw_dir)) {
        return pw->pw_dir;
    }
    return "/";
}

std::string CStartupFolder::Absolute(const std::string& folder, const std::string& path) {
    if (path.empty()) {
        return path;
    }
    const std::string joined = path.front() == '/' ? path : folder + "/" + path;
    std::string result;
    result.reserve(joined.size());
    std::size_t i = 0;
    // Folder "/a" and path "./b//c/" join to "/a/./b//c/" and give "/a/b/c"; the final slash
    // leaves an empty part, which is skipped.
    while (i < joined.size()) {
        while (i < joined.size() && joined[i] == '/') {
            ++i;
        }
        std::size_t end = joined.find('/', i);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string_view part(joined.data() + i, end - i);
        if (!part.empty() && part != ".") {
            result += '/';
            result += part;
        }
        i = end;
    }
    return result.empty() ? "/" : result;
}
