#include "settings/SettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "io/AtomicFileWriter.h"
#include "io/RegularFile.h"

namespace {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One line of the file, with its end-of-line bytes kept apart so that lines the
// program does not change are written back exactly.
struct Line {
    std::string text;
    std::string eol;
};

std::vector<Line> splitLines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t nl = content.find('\n', start);
        Line line;
        if (nl == std::string::npos) {
            line.text = content.substr(start);
            start = content.size();
        } else {
            std::size_t end = nl;
            if (end > start && content[end - 1] == '\r') {
                --end;
            }
            line.text = content.substr(start, end - start);
            line.eol = content.substr(end, nl + 1 - end);
            start = nl + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The section name of a header line "[name]", or nullopt for any other line.
std::optional<std::string_view> sectionOf(std::string_view line) {
    line = trim(line);
    if (line.size() >= 2 && line.front() == '[') {
        const auto close = line.find(']');
        if (close != std::string_view::npos) {
            return trim(line.substr(1, close - 1));
        }
    }
    return std::nullopt;
}

// The key of a "key=value" line, and the value; false for other lines.
bool keyValueOf(std::string_view line, std::string_view& key, std::string_view& value) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || sectionOf(line)) {
        return false;
    }
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    return !key.empty() && key.front() != ';';
}

// Quotation marks around a value are not part of it: a value that starts or
// ends with a blank, which reading would remove, is written between them.
bool isQuote(char c) {
    return c == '"' || c == '\'';
}

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string keyLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line += '=';
    if (trim(value).size() != value.size() || unquoted(value).size() != value.size()) {
        line += '"';
        line += value;
        line += '"';
    } else {
        line += value;
    }
    return line;
}

// The most a settings file may hold; a larger one is not this program's.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// False with errno set when the file cannot be read. Only a regular file is
// read, never waiting on a named pipe and never more than kMaxSettingsBytes.
bool readFile(const std::string& path, std::string& content) {
    struct stat st {};
    const int fd = CRegularFile::OpenForReading(path, st);
    if (fd < 0) {
        return false;
    }
    content.clear();
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        if (n == 0) {
            break;
        }
        if (content.size() + static_cast<std::size_t>(n) > kMaxSettingsBytes) {
            ::close(fd);
            errno = EFBIG;
            return false;
        }
        content.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

std::optional<std::string> CSettingsFile::GetProfileString(std::string_view section,
                                                           std::string_view key) const {
    std::string content;
    if (!readFile(m_path, content)) {
        return std::nullopt;
    }
    // Only the first section of a name counts, as for writing: a key in a later
    // section of the same name is not seen (and not changed or removed).
    bool inSection = false;
    for (const Line& line : splitLines(content)) {
        if (const auto name = sectionOf(line.text)) {
            if (inSection) {
                break;
            }
            inSection = sameName(*name, section);
            continue;
        }
        std::string_view k, v;
        if (inSection && keyValueOf(line.text, k, v) && sameName(k, key)) {
            return std::string(unquoted(v));
        }
    }
    return std::nullopt;
}

int CSettingsFile::GetProfileInt(std::string_view section, std::string_view key, int def) const {
    const auto value = GetProfileString(section, key);
    if (!value) {
        return def;
    }
    std::string_view v = *value;
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    // Out of range: the largest value, or the smallest for a negative number.
    const long long limit = negative ? 0x80000000LL : 0x7FFFFFFFLL;
    long long n = 0;
    std::size_t digits = 0;
    for (; digits < v.size() && v[digits] >= '0' && v[digits] <= '9'; ++digits) {
        n = std::min(n * 10 + (v[digits] - '0'), limit);
    }
    if (digits == 0) {
        return 0;
    }
    return static_cast<int>(negative ? -n : n);
}

bool CSettingsFile::WriteSection(std::string_view section, const std::vector<Change>& changes) {
    std::string content;
    if (!readFile(m_path, content) && errno != ENOENT) {
        return false;  // a file we cannot read must not be replaced by our part of it
    }
    std::vector<Line> lines = splitLines(content);
    // A last line without an end must get one before anything follows it.
    if (!lines.empty() && lines.back().eol.empty()) {
        lines.back().eol = "\r\n";
    }

    std::vector<bool> done(changes.size(), false);
    std::vector<Line> out;
    out.reserve(lines.size() + changes.size() + 1);
    bool inSection = false;
    bool sectionSeen = false;
    // Adds the keys not yet written at the end of the section being left.
    auto flushMissing = [&] {
        for (std::size_t c = 0; c < changes.size(); ++c) {
            if (!done[c] && changes[c].second) {
                out.push_back({keyLine(changes[c].first, *changes[c].second), "\r\n"});
            }
            done[c] = true;
        }
    };
    std::size_t lastKeyLine = 0;  // where missing keys go: after the section's last key
    for (Line& line : lines) {
        if (const auto name = sectionOf(line.text)) {
            if (inSection) {
                // Insert before the blank lines that end the section.
                std::vector<Line> tail(out.begin() + static_cast<std::ptrdiff_t>(lastKeyLine),
                                       out.end());
                out.resize(lastKeyLine);
                flushMissing();
                out.insert(out.end(), tail.begin(), tail.end());
            }
            inSection = !sectionSeen && sameName(*name, section);
            sectionSeen = sectionSeen || inSection;
            out.push_back(std::move(line));
            lastKeyLine = out.size();
            continue;
        }
        std::string_view k, v;
        if (inSection && keyValueOf(line.text, k, v)) {
            bool dropped = false;
            for (std::size_t c = 0; c < changes.size(); ++c) {
                if (sameName(k, changes[c].first)) {
                    if (done[c] || !changes[c].second) {
                        dropped = true;  // removed, or a repeated key already written
                    } else {
                        line.text = keyLine(k, *changes[c].second);
                        line.eol = "\r\n";
                        done[c] = true;
                    }
                    break;
                }
            }
            if (!dropped) {
                out.push_back(std::move(line));
                lastKeyLine = out.size();
            }
            continue;
        }
        out.push_back(std::move(line));
        if (inSection && !trim(out.back().text).empty()) {
            lastKeyLine = out.size();
        }
    }
    if (inSection) {
        std::vector<Line> tail(out.begin() + static_cast<std::ptrdiff_t>(lastKeyLine), out.end());
        out.resize(lastKeyLine);
        flushMissing();
        out.insert(out.end(), tail.begin(), tail.end());
    } else if (!sectionSeen) {
        bool anyValue = false;
        for (const auto& change : changes) {
            anyValue = anyValue || change.second.has_value();
        }
        if (!anyValue) {
            return true;  // nothing to add and nothing to remove
        }
        out.push_back({"[" + std::string(section) + "]", "\r\n"});
        flushMissing();
    }

    std::string text;
    for (const Line& line : out) {
        text += line.text;
        text += line.eol;
    }
    // A link is written through when it is the user's own and ends at a file
    // of the user's (what a dotfile manager makes); any other link is left as
    // it is, and so are the settings.
    std::string target = m_path;
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const std::optional<std::string> own = CAtomicFileWriter::OwnLinkTarget(m_path);
        if (!own) {
            return false;
        }
        target = *own;
    }
    return CAtomicFileWriter::WriteWhole(target, text, false) == 0;
}

bool CSettingsFile::WriteProfileInt(std::string_view section, std::string_view key, int value) {
    return WriteSection(section, {{std::string(key), std::to_string(value)}});
}
