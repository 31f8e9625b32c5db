// The settings-file reader and writer on arbitrary file contents. Each input is
// written to one file (under $TMPDIR when set, else /dev/shm or /tmp) and
// then read with a few section and key names, the program's own and some taken
// from the input; one section is then rewritten with a value set and a key
// removed. Checks:
//  - GetProfileInt gives the default exactly when the key is missing, and the
//    leading number of the value when it has one;
//  - after the rewrite the new value reads back exactly, the removed key reads
//    as missing, and every key of the other sections reads as before.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsFile.h"

namespace {

std::string g_folder;

void removeFolder() {
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

constexpr std::string_view kFolderPrefix = "velmora-fuzz-settings.";

// Folders left by runs of this fuzzer that ended in a crash (each is named after
// its process, which no longer exists), as when a finding is minimised.
void removeStaleFolders(const std::string& base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kFolderPrefix)) {
            continue;
        }
        const long pid = std::strtol(name.c_str() + kFolderPrefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entry.path(), ec);
        }
    }
}

// The settings file of this process, in a folder of its own made on first use
// and removed at exit, or by the next run after a crash.
const std::string& settingsPath() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/dev/shm";
        if (::access(base.c_str(), W_OK) != 0) {
            base = "/tmp";
        }
        removeStaleFolders(base);
        g_folder = base + "/" + std::string(kFolderPrefix) + std::to_string(::getpid());
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
        if (::mkdir(g_folder.c_str(), 0700) != 0) {
            std::perror("fuzz_settings: mkdir");
            std::abort();
        }
        std::atexit(removeFolder);
        return g_folder + "/Velmora.ini";
    }();
    return path;
}

void writeInput(std::string_view bytes) {
    const int fd = ::open(settingsPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        ok = n > 0;
        if (ok) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    if (fd < 0 || ::close(fd) != 0 || !ok) {
        std::perror("fuzz_settings: writing the input");
        std::abort();
    }
}

[[noreturn]] void fail(const char* what, std::string_view section, std::string_view key) {
    std::fprintf(stderr, "fuzz_settings: %s: [%.*s] %.*s\n", what, static_cast<int>(section.size()),
                 section.data(), static_cast<int>(key.size()), key.data());
    std::abort();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// What a settings file can hold: a section name on a header line, a key before
// "=", a value after it. A value is anything without a line end: the program
// stores file paths there.
bool holdsSection(std::string_view s) {
    return s.find_first_of("\r\n]") == std::string_view::npos &&
           (s.empty() || (!isBlank(s.front()) && !isBlank(s.back())));
}
bool holdsKey(std::string_view k) {
    return !k.empty() && k.find_first_of("\r\n=") == std::string_view::npos &&
           !isBlank(k.front()) && !isBlank(k.back()) && k.front() != ';' && k.front() != '[';
}
bool holdsValue(std::string_view v) {
    return v.find_first_of("\r\n") == std::string_view::npos;
}

// Section names and keys as the input seems to spell them, to ask for.
void namesIn(std::string_view input, std::vector<std::string>& sections,
             std::vector<std::string>& keys, std::string& lastLine) {
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t nl = input.find('\n', start);
        std::string_view line = input.substr(start, nl == std::string_view::npos ? nl : nl - start);
        start = nl == std::string_view::npos ? input.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lastLine = line;
        while (!line.empty() && isBlank(line.front())) {
            line.remove_prefix(1);
        }
        if (line.starts_with('[')) {
            std::string_view name = line.substr(1, line.find(']') - 1);
            while (!name.empty() && isBlank(name.front())) {
                name.remove_prefix(1);
            }
            while (!name.empty() && isBlank(name.back())) {
                name.remove_suffix(1);
            }
            if (sections.size() < 3 && holdsSection(name)) {
                sections.emplace_back(name);
            }
        } else if (const auto eq = line.find('='); eq != std::string_view::npos) {
            std::string_view key = line.substr(0, eq);
            while (!key.empty() && isBlank(key.back())) {
                key.remove_suffix(1);
            }
            if (keys.size() < 4 && holdsKey(key)) {
                keys.emplace_back(key);
            }
        }
    }
}

// Reads one key both ways and checks that the two agree.
std::optional<std::string> readKey(const CSettingsFile& file, std::string_view section,
                                   std::string_view key) {
    auto value = file.GetProfileString(section, key);
    const int a = file.GetProfileInt(section, key, 7);
    const int b = file.GetProfileInt(section, key, -8);
    if (!value) {
        if (a != 7 || b != -8) {
            fail("a missing key reads as a number", section, key);
        }
        return value;
    }
    if (a != b) {
        fail("the default changes the number of a key that is there", section, key);
    }
    int n = 0;
    const char* end = value->data() + value->size();
    if (const auto [ptr, ec] = std::from_chars(value->data(), end, n); ec == std::errc()) {
        if (a != n) {
            fail("GetProfileInt is not the value's leading number", section, key);
        }
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    writeInput(input);
    CSettingsFile file(settingsPath());

    std::vector<std::string> sections = {"VLM", "Recent File List"};
    std::vector<std::string> keys = {"CM", "File1"};
    std::string lastLine;
    namesIn(input, sections, keys, lastLine);

    std::vector<std::optional<std::string>> before;
    for (const auto& section : sections) {
        for (const auto& key : keys) {
            before.push_back(readKey(file, section, key));
        }
    }

    // Rewrite the last section named in the input (or VLM): set its last key,
    // remove the one before, when they differ.
    const std::string& section = sections.back();
    const std::string& key = keys.back();
    const std::string& removed = keys[keys.size() - 2];
    const std::string value = holdsValue(lastLine) ? lastLine : std::to_string(size);
    std::vector<CSettingsFile::Change> changes = {{key, value}};
    if (!sameName(removed, key)) {
        changes.emplace_back(removed, std::nullopt);
    }
    if (!file.WriteSection(section, changes)) {
        fail("the file could not be rewritten", section, key);
    }

    if (readKey(file, section, key) != value) {
        fail("the value written does not read back", section, key);
    }
    if (!sameName(removed, key) && readKey(file, section, removed)) {
        fail("a removed key is still there", section, removed);
    }
    std::size_t i = 0;
    for (const auto& other : sections) {
        for (const auto& otherKey : keys) {
            if (!sameName(other, section) && readKey(file, other, otherKey) != before[i]) {
                fail("a key of another section changed", other, otherKey);
            }
            ++i;
        }
    }
    return 0;
}
