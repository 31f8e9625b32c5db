/*
 * Helpers shared by the tests: temporary folders that clean up after themselves, removal of very
 * deep trees, whole-file reading and writing, hex text and sample records. Cleanup is best effort
 * and reports no errors, while failing to create a temporary folder throws.
 */
#include "TestUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

CTempDir::CTempDir() : CTempDir(std::filesystem::temp_directory_path().string()) {}

CTempDir::CTempDir(const std::string& under) {
    std::string pattern = under + "/velmora-test.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // null byte.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = buf.data();
}

CTempDir::~CTempDir() {
    // Errors go to ec, so that a failed cleanup does not throw out of the destructor.
    std::error_code ec;
    // Give back write permission that a test may have taken away, then remove.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links; without the second test, a link to a folder would change
        // permissions outside this tree. The permission is added before the iterator advances,
        // which is when it enters the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
    }
    // The walk visits only what lies below m_path, so the folder itself is done separately.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

// Each round handles one entry of the folder at fd. With "d/f" inside, it enters d, unlinks f,
// finds d empty, goes up and removes d, then finds `folder` empty and removes that. An error ends
// the loop and leaves the rest in place.
void RemoveDeepTree(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::vector<std::string> names;  // from `folder` down to where fd stands
    while (fd >= 0) {
        ::fchmod(fd, 0700);
        // The first entry: a folder is entered, anything else removed; an
        // empty folder is left upwards and removed from its parent.
        std::string entry;
        bool isFolder = false;
        // closedir closes the descriptor it was given, so it gets a duplicate and fd stays usable.
        if (DIR* d = ::fdopendir(::dup(fd))) {
            ::rewinddir(d);  // the duplicate shares the position of the last listing
            while (const dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name == "." || name == "..") {
                    continue;
                }
                // The link itself is examined, so a link to a folder is unlinked and not entered.
                struct stat st {};
                isFolder =
                    ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
                entry = name;
                break;
            }
            ::closedir(d);
        }
        if (!entry.empty() && isFolder) {
            const int down =
                ::openat(fd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (down < 0) {
                break;
            }
            ::close(fd);
            fd = down;
            names.push_back(entry);
        } else if (!entry.empty()) {
            // Stopping here matters: the next round would find the same entry again and never end.
            if (::unlinkat(fd, entry.c_str(), 0) != 0) {
                break;
            }
        } else if (names.empty()) {
            ::close(fd);
            fd = -1;
            ::rmdir(folder.c_str());
        } else {
            // The way back is "..", so only one folder stays open between rounds, whatever the
            // depth.
            const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = up;
            // The last name is the folder just left, now an entry of the one fd stands in.
            if (fd >= 0 && ::unlinkat(fd, names.back().c_str(), AT_REMOVEDIR) != 0) {
                break;
            }
            names.pop_back();
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Two capital digits per byte with a space between bytes: the bytes 10 and 255 give "0A FF".
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up do not turn into negative indexes.
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reverses Hex, in either case. Characters that are not hex digits are skipped, even between the
// two digits of a byte, and an odd digit at the end is dropped.
std::string Unhex(std::string_view hex) {
    std::string out;
    int nibble = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out += static_cast<char>(nibble << 4 | v);
            nibble = -1;
        }
    }
    return out;
}

// The size is the length of the tag: "ab" gives "ab.txt" with size "2". The dates are the same for
// all records.
SFileRecord MakeRecord(const std::string& tag, std::int32_t checked) {
    SFileRecord r;
    r.name = tag + ".txt";
    r.path = "/data/" + tag + ".txt";
    r.size = std::to_string(tag.size());
    r.ext = "txt";
    r.attr = "アーカイブ";
    r.created = "2004/01/02 03:04:05";
    r.accessed = "2004/01/02 00:00:00";
    r.written = "2004/01/02 03:04:05";
    r.checked = checked;
    return r;
}
