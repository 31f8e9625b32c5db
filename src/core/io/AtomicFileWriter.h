#pragma once

#include <optional>
#include <string>
#include <string_view>

// Writes a file so that readers see either the old content or the whole new
// content: the bytes go to a new temporary file in the target's folder, which is
// renamed over the target on Commit(). Nothing is truncated in place and no link
// planted at the temporary name is ever followed. Only a regular file or a
// symbolic link is replaced: a folder, device, named pipe or socket at the
// target makes Open() and Commit() fail (EISDIR, EINVAL). Destroying an
// uncommitted writer removes the temporary file.
class CAtomicFileWriter {
public:
    // followLink: when the target is a symbolic link, replace the file it names
    // instead of the link itself.
    explicit CAtomicFileWriter(std::string target, bool followLink = false);
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    // Creates the temporary file. Returns 0 or an errno.
    [[nodiscard]] int Open();
    // The temporary file's descriptor, valid between Open() and Commit().
    [[nodiscard]] int fd() const { return m_fd; }
    // Gives the new file the old one's permissions, owner and group (as far
    // as the system allows; the usual permissions for a new file; 0600 for a
    // private one), optionally syncs it, and renames it over the target. Returns 0 or an errno.
    [[nodiscard]] int Commit(bool sync);
    // The file is the user's alone: read and write for its owner only, whatever
    // the old file's permissions were. Call before Commit().
    void MakePrivate() { m_bPrivate = true; }

    // Open, write all of `bytes`, Commit. Returns 0 or an errno.
    [[nodiscard]] static int WriteWhole(const std::string& target, std::string_view bytes,
                                        bool sync);

    // The file a chain of symbolic links starting at `path` ends at (`path`
    // itself when it is no link).
    [[nodiscard]] static std::string ResolveLinks(const std::string& path);
    // The regular file that `path` names when `path` and every link on the way
    // to that file are this user's own, as are the links a dotfile manager
    // makes; nullopt for anything else (a link someone else made or points
    // with, a missing target, no regular file at the end).
    [[nodiscard]] static std::optional<std::string> OwnLinkTarget(const std::string& path);

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_bPrivate = false;
};
