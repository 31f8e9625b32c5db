#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/FileInfo.h"

// The file systems mounted now, each with the identity of its drive where it
// can be known without root and without a network:
//  - /proc/self/mountinfo gives every mount: its device numbers, the folder of
//    its file system it shows (its root), its mount point, type and source;
//  - a network share (NFS, SMB, SSHFS, ...) is known by its source;
//  - a block device by its file system's UUID and label: udev's
//    /dev/disk/by-uuid and by-label links where they exist, else the file
//    system's own superblock (ext2/3/4, XFS, Btrfs, FAT, exFAT, NTFS), read
//    from the device, or, for a loop device the user may not read, from its
//    backing file;
//  - anything else (tmpfs, overlay, proc, a device that cannot be read) has no
//    known drive: "unknown" rather than a guess.
// A mount of a folder inside a file system (a bind mount, a Btrfs subvolume)
// is a drive of its own: its id is the UUID followed by that folder
// ("UUID/@home"), so that a path under it is never taken for a path of the
// file system's top.
class CMountTable {
public:
    struct SMount {
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        std::string root;        // the folder of the file system the mount shows
        std::string mountPoint;  // where
        std::string type;
        std::string source;
        SDrive drive;  // id empty when the drive is not known
    };

    // Where the system's facts are read: the real places by default, fakes
    // in tests.
    struct SSources {
        std::string mountinfo = "/proc/self/mountinfo";
        std::string byUuid = "/dev/disk/by-uuid";
        std::string byLabel = "/dev/disk/by-label";
        std::string sysBlock = "/sys/dev/block";  // MAJ:MIN/loop/backing_file
        bool probe = true;  // read superblocks where udev has no link
    };

    // The mounts now; an empty table when mountinfo cannot be read.
    [[nodiscard]] static CMountTable Read(const SSources& sources);
    [[nodiscard]] static CMountTable Read() { return Read(SSources{}); }
    // The table of a mountinfo text, identified from `sources` (tests).
    [[nodiscard]] static CMountTable Parse(std::string_view mountinfo, const SSources& sources);

    [[nodiscard]] const std::vector<SMount>& Mounts() const { return m_mounts; }
    // The mount that holds `path` (a full path, as records hold them): the
    // one with the longest mount point that is a whole-step start of it, the
    // last mounted where several share it. Null when none does.
    [[nodiscard]] const SMount* MountOf(std::string_view path) const;
    // A mount of the drive `id`: the one at `preferred` when there is one,
    // else the first. Null when the drive is not mounted.
    [[nodiscard]] const SMount* Find(std::string_view id, std::string_view preferred) const;

    // The file system's UUID and label from its first 68 KiB as read from
    // `fd` (a device or an image); false when it is none of the kinds known.
    static bool ProbeSuperblock(int fd, std::string& uuid, std::string& label);
    // A mountinfo field with its octal escapes ("\040") turned back into bytes.
    [[nodiscard]] static std::string Unescape(std::string_view field);

private:
    std::vector<SMount> m_mounts;
};
