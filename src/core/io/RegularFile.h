#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct stat;

// Opens regular files for reading, and nothing else. Opening can act on what
// a path names (a serial port raises its lines, a tape rewinds, a named pipe
// waits for a writer), and a path may come from a catalog someone else made;
// so what the path names is looked at first, and only a regular file (links
// followed) is opened: without waiting, never as a controlling terminal, and
// checked to be the very file that was looked at, so that anything put in its
// place meanwhile is refused.
class CRegularFile {
public:
    // The descriptor (close-on-exec, non-blocking), with the open file's
    // status in `status`; -1 with errno set when the path cannot be looked at
    // or opened (errno as the system gave it), names a folder (EISDIR) or
    // anything else that is no regular file (EINVAL), or was replaced while
    // it was being opened (EAGAIN).
    static int OpenForReading(const std::string& path, struct stat& status);
    // Reads up to `size` bytes at `offset`, fewer only where the file ends
    // first (interrupted reads are taken up again); the count read, or -1
    // with errno set when the system fails.
    static ssize_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset);
    // The folder that holds `path`, as a path: "." for a bare name, "/" for
    // a name at the root.
    [[nodiscard]] static std::string FolderOf(const std::string& path);
    // `path` with its "." and ".." steps and repeated slashes resolved in the
    // text alone (".." at the root stays there), as a full path: "/a/b" for
    // "a/./c/../b". Empty for a path of no steps at all.
    [[nodiscard]] static std::string LexicalSteps(std::string_view path);
};
