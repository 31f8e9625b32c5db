#include "settings/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// An environment variable that names an absolute path; empty otherwise. The
// base directory rules have a relative path ignored like an unset variable.
std::string absoluteVariable(const char* name) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start, before other threads
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

// `base` + "/" + `name`, or empty when `base` is.
std::string below(const std::string& base, const char* name) {
    if (base.empty()) {
        return {};
    }
    return base.back() == '/' ? base + name : base + "/" + name;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string CUserFolders::Home() {
    if (std::string home = absoluteVariable("HOME"); !home.empty()) {
        return home;
    }
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called at start
    if (const passwd* pw = ::getpwuid(::getuid());
        pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        return pw->pw_dir;
    }
    return {};
}

std::string CUserFolders::ConfigHome() {
    if (std::string dir = absoluteVariable("XDG_CONFIG_HOME"); !dir.empty()) {
        return dir;
    }
    return below(Home(), ".config");
}

std::string CUserFolders::StateHome() {
    if (std::string dir = absoluteVariable("XDG_STATE_HOME"); !dir.empty()) {
        return dir;
    }
    return below(Home(), ".local/state");
}

CUserFolders::SPlace CUserFolders::Resolve(const std::string& startupFolder) {
    SPlace place;
    const std::string portableFile = below(startupFolder, kSettingsFileName);
    // Only a regular file counts (a link to one too): a folder, a named pipe or
    // a device of that name is nobody's settings. stat never opens it, so a
    // pipe cannot make the start wait.
    struct stat st {};
    const bool portable = ::stat(portableFile.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::string config = ConfigHome();
    const std::string state = StateHome();
    if (portable || config.empty() || state.empty()) {
        place.settingsFolder = startupFolder;
        place.settingsFile = portableFile;
        place.undoFolder = startupFolder;
        place.portable = true;
        return place;
    }
    place.settingsFolder = below(config, kProgramFolder);
    place.settingsFile = below(place.settingsFolder, kSettingsFileName);
    place.undoFolder = below(state, kProgramFolder);
    return place;
}

bool CUserFolders::MakeFolders(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    // From the top down: each missing folder is made in turn.
    std::size_t end = 0;
    while (end != std::string::npos) {
        end = path.find('/', end + 1);
        const std::string part = path.substr(0, end);
        if (part.empty() || part.back() == '/') {
            continue;  // a repeated "/"
        }
        if (::mkdir(part.c_str(), 0700) == 0) {
            // The mode asked for, whatever the umask took away.
            (void)::chmod(part.c_str(), 0700);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return isFolder(path);
}
