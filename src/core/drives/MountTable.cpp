/*
 * Turns mountinfo text into a list of mounts with drive identities, then answers which mount holds
 * a path and where a drive is mounted. Read fetches the text for Parse, which takes an id from a
 * network source, else from udev's links, else from the superblock. MountOf and Find depend on the
 * list keeping mountinfo's order, because a later mount covers an earlier one at the same place.
 * The pointers they return lead into m_mounts and are valid no longer than the table's list.
 */
#include "drives/MountTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "io/RegularFile.h"

namespace {

// File systems reached over a network: their source names them.
bool isNetworkType(std::string_view type) {
    static constexpr std::array<std::string_view, 12> kTypes = {
        "nfs",  "nfs4", "cifs",      "smb3",          "smbfs",       "ncpfs",
        "afs",  "ceph", "glusterfs", "fuse.sshfs", "fuse.glusterfs", "fuse.rclone"};
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// The whole of a small file (a link's target, a sysfs attribute); empty when
// it cannot be read.
std::string readSmallFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting, for instance on a named pipe without a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    // Read until the end rather than by file size, since files in /proc report a size of 0. The
    // cap of 4 MiB is tested before each block, so the text can pass it by less than one block.
    while (text.size() < (std::size_t{1} << 22)) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// udev writes a byte that may not stand in a link's name as "\xNN".
std::string unescapeUdev(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned value = 0;
        // In "My\x20Disk" the backslash is at 2 and the digits "20" at 4 and 5, giving byte 32, a
        // space. Adding 3 here and 1 in the loop steps over the four characters.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::sscanf(std::string(name.substr(i + 2, 2)).c_str(), "%2x", &value) == 1) {
            out += static_cast<char>(value);
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The links of a udev folder (by-uuid, by-label): for each, the device it
// names (by device numbers when it is a device node, and by path) and the
// link's name.
struct SLinks {
    std::map<dev_t, std::string> byDevice;
    std::map<std::string, std::string> byPath;

    const std::string* Find(dev_t device, const std::string& source) const {
        // Device numbers come first because one device can have several path names. The path still
        // matters for Btrfs, whose mounts show an anonymous device number that no device node has.
        if (const auto it = byDevice.find(device); it != byDevice.end()) {
            return &it->second;
        }
        if (const auto it = byPath.find(source); it != byPath.end()) {
            return &it->second;
        }
        return nullptr;
    }
};

SLinks readLinks(const std::string& folder, bool unescape) {
    SLinks links;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return links;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        char target[4096];
        const std::string link = folder + "/" + name;
        // readlink writes no terminating zero, so one byte is held back for it.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            continue;
        }
        target[n] = '\0';
        // A relative target starts from the link's folder: "../../sda1" in /dev/disk/by-uuid means
        // /dev/sda1, the form in which a mount's source names it.
        const std::string device =
            CRegularFile::LexicalSteps(target[0] == '/' ? std::string(target) : folder + "/" + target);
        const std::string value = unescape ? unescapeUdev(name) : name;
        struct stat st {};
        if (::stat(device.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
            // emplace keeps the first link met when several lead to the same device.
            links.byDevice.emplace(st.st_rdev, value);
        }
        // Noted even when the target is no block device or cannot be examined, so the lookup by
        // path still works then.
        links.byPath.emplace(device, value);
    }
    ::closedir(dir);
    return links;
}

// Reads a little-endian number of at most 4 bytes: 53 EF gives 0x53 | 0xEF << 8 = 0xEF53.
std::uint32_t little(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int k = 0; k < bytes; ++k) {
        value |= static_cast<std::uint32_t>(p[k]) << (8 * k);
    }
    return value;
}

std::string uuidText(const unsigned char* b) {
    // 32 digits, 4 hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// A serial as FAT and exFAT show it: "ABCD-1234".
std::string serialText(std::uint32_t serial) {
    char text[10];
    std::snprintf(text, sizeof text, "%04X-%04X", serial >> 16, serial & 0xFFFF);
    return text;
}

// A label field: up to `n` bytes, ending at the first zero, spaces at its
// end dropped.
std::string labelText(const unsigned char* p, std::size_t n) {
    std::string label(reinterpret_cast<const char*>(p), n);
    // c_str() ends in a zero even when the field is full, so strlen stops at n at the latest.
    label.resize(std::strlen(label.c_str()));
    while (!label.empty() && label.back() == ' ') {
        label.pop_back();
    }
    return label;
}

bool allZero(const unsigned char* p, std::size_t n) {
    return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

}  // namespace

// Tests one signature after another and fills both strings just before returning true; on false
// they are as the caller passed them. The file position plays no part, as each read names its
// offset.
bool CMountTable::ProbeSuperblock(int fd, std::string& uuid, std::string& label) {
    unsigned char head[4096] = {};
    unsigned char far[4096] = {};
    const ssize_t got = CRegularFile::ReadAt(fd, reinterpret_cast<char*>(head), sizeof head, 0);
    // The tests on `head` reach furthest in the ext label, which ends at 1024 + 0x78 + 16 = 1160,
    // so 2048 bytes cover them all.
    if (got < 2048) {
        return false;
    }
    // ext2, ext3, ext4: the superblock at 1024.
    const unsigned char* ext = head + 1024;
    // An all-zero UUID tells no volume from another; taking it as an id would merge unrelated
    // drives.
    if (little(ext + 0x38, 2) == 0xEF53 && !allZero(ext + 0x68, 16)) {
        uuid = uuidText(ext + 0x68);
        label = labelText(ext + 0x78, 16);
        return true;
    }
    if (std::memcmp(head, "XFSB", 4) == 0 && !allZero(head + 32, 16)) {
        uuid = uuidText(head + 32);
        label = labelText(head + 108, 12);
        return true;
    }
    if (std::memcmp(head + 3, "NTFS    ", 8) == 0) {
        char text[17];
        // The serial is a 64-bit little-endian number, so its upper half is printed first: bytes
        // 01 to 08 from 0x48 on give "0807060504030201".
        std::snprintf(text, sizeof text, "%08X%08X", little(head + 0x4C, 4),
                      little(head + 0x48, 4));
        uuid = text;
        label.clear();  // kept in a file of the volume, not in its boot sector
        return true;
    }
    if (std::memcmp(head + 3, "EXFAT   ", 8) == 0) {
        uuid = serialText(little(head + 100, 4));
        label.clear();  // kept in the root folder
        return true;
    }
    // The FAT type names are plain text inside the boot sector, so they count only together with
    // the sector's end signature.
    const bool bootSector = head[510] == 0x55 && head[511] == 0xAA;
    if (bootSector && std::memcmp(head + 0x52, "FAT32   ", 8) == 0) {
        uuid = serialText(little(head + 0x43, 4));
        label = labelText(head + 0x47, 11);
        // "NO NAME" is the filler of a volume without a label; labelText has already cut the
        // spaces padding it to 11 bytes.
        label = label == "NO NAME" ? std::string() : label;
        return true;
    }
    // Four characters match both "FAT12" and "FAT16", which keep serial and label at the same
    // offsets.
    if (bootSector && std::memcmp(head + 0x36, "FAT1", 4) == 0) {
        uuid = serialText(little(head + 0x27, 4));
        label = labelText(head + 0x2B, 11);
        label = label == "NO NAME" ? std::string() : label;
        return true;
    }
    // The Btrfs superblock lies at 64 KiB, beyond `head`, so this second read is made after the
    // other kinds are ruled out. The label field ends at 0x12b + 256 = 555, the least that must
    // have been read.
    if (CRegularFile::ReadAt(fd, reinterpret_cast<char*>(far), sizeof far, 65536) >= 0x12b + 256 &&
        std::memcmp(far + 0x40, "_BHRfS_M", 8) == 0) {
        uuid = uuidText(far + 0x20);
        label = labelText(far + 0x12b, 256);
        return true;
    }
    return false;
}

std::string CMountTable::Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A first digit of at most 3 keeps the value within a byte: "\377" is 255. "\040" gives 0
        // * 64 + 4 * 8 + 0 = 32, a space. Anything else is copied unchanged, backslash included.
        if (field[i] == '\\' && i + 3 < field.size() + 0 && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

namespace {

// One mountinfo line as a mount; false for a line that is not one.
bool parseLine(std::string_view line, CMountTable::SMount& mount) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t space = line.find(' ');
        // Spaces in a row give no empty field, so the positions used below hold.
        if (space != 0) {
            fields.push_back(line.substr(0, space));
        }
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    // The number of optional fields before "-" varies, so type and source are counted from the
    // dash. In "36 35 8:1 / /mnt rw - ext4 /dev/sda1 rw" the dash is field 6, followed by the type
    // and the source. Without a dash, fields.end() - dash is 0 and the line is refused.
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 7 || dash - fields.begin() < 6 || fields.end() - dash < 3) {
        return false;
    }
    unsigned major = 0;
    unsigned minor = 0;
    if (std::sscanf(std::string(fields[2]).c_str(), "%u:%u", &major, &minor) != 2) {
        return false;
    }
    mount.major = major;
    mount.minor = minor;
    // Decoded after the split: an escaped space in a folder name would otherwise cut the field in
    // two.
    mount.root = CMountTable::Unescape(fields[3]);
    mount.mountPoint = CMountTable::Unescape(fields[4]);
    mount.type = CMountTable::Unescape(dash[1]);
    mount.source = CMountTable::Unescape(dash[2]);
    return true;
}

// The UUID and label of block device maj:min read from its superblock: from
// the device node, or from a loop device's backing file when the node may
// not be read. False when neither could be read or is a known file system.
bool probeDevice(const CMountTable::SMount& mount, const CMountTable::SSources& sources,
                 std::string& uuid, std::string& label) {
    const dev_t device = makedev(mount.major, mount.minor);
    const std::string numbers = std::to_string(mount.major) + ":" + std::to_string(mount.minor);
    std::vector<std::string> places;
    struct stat st {};
    // The node must have the mount's own device numbers; a name that now belongs to another device
    // would give that device's UUID.
    if (mount.source.starts_with("/dev/") && ::stat(mount.source.c_str(), &st) == 0 &&
        S_ISBLK(st.st_mode) && st.st_rdev == device) {
        places.push_back(mount.source);
    }
    // Finds the device by number when the source's name leads to no matching node, as with
    // "/dev/root".
    if (const std::string node = "/dev/block/" + numbers;
        ::stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device) {
        places.push_back(node);
    }
    std::string backing = readSmallFile(sources.sysBlock + "/" + numbers + "/loop/backing_file");
    // sysfs ends the attribute with a newline, which is not part of the path.
    while (!backing.empty() && (backing.back() == '\n' || backing.back() == '\0')) {
        backing.pop_back();
    }
    // A backing file deleted since it was attached is no longer that path.
    if (!backing.empty() && !backing.ends_with(" (deleted)")) {
        places.push_back(backing);
    }
    for (const std::string& place : places) {
        const int fd = ::open(place.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            // A place that cannot be opened or is not recognised does not end the search: the
            // backing file may be readable where the device node is not.
            continue;
        }
        const bool known = CMountTable::ProbeSuperblock(fd, uuid, label);
        ::close(fd);
        if (known) {
            return true;
        }
    }
    return false;
}

}  // namespace

CMountTable CMountTable::Read(const SSources& sources) {
    // An unreadable mountinfo arrives as empty text, for which Parse returns an empty table.
    return Parse(readSmallFile(sources.mountinfo), sources);
}

CMountTable CMountTable::Parse(std::string_view mountinfo, const SSources& sources) {
    CMountTable table;
    bool linksRead = false;
    SLinks uuids;
    SLinks labels;
    // Holds failures too, as a pair of empty strings, so a device with many mounts is probed once.
    std::map<dev_t, std::pair<std::string, std::string>> probed;  // per device: UUID, label
    while (!mountinfo.empty()) {
        const std::size_t end = mountinfo.find('\n');
        const std::string_view line = mountinfo.substr(0, end);
        mountinfo = end == std::string_view::npos ? std::string_view() : mountinfo.substr(end + 1);
        SMount mount;
        if (!parseLine(line, mount)) {
            continue;
        }
        mount.drive.type = mount.type;
        mount.drive.mountPoint = mount.mountPoint;
        if (isNetworkType(mount.type)) {
            // The source, such as "server:/export", is the whole identity; no local device is
            // asked.
            mount.drive.id = mount.source;
        } else if (mount.source.starts_with("/dev/") || mount.source.starts_with("/")) {
            // The link folders are read when the first mount with a path as its source needs them,
            // and then serve the rest.
            if (!linksRead) {
                uuids = readLinks(sources.byUuid, false);
                labels = readLinks(sources.byLabel, true);
                linksRead = true;
            }
            const dev_t device = makedev(mount.major, mount.minor);
            if (const std::string* uuid = uuids.Find(device, mount.source)) {
                mount.drive.id = *uuid;
                const std::string* label = labels.Find(device, mount.source);
                // A file system may have a UUID link and no label link; its label is then empty.
                mount.drive.label = label != nullptr ? *label : std::string();
            } else if (sources.probe) {
                auto it = probed.find(device);
                if (it == probed.end()) {
                    std::pair<std::string, std::string> found;
                    if (!probeDevice(mount, sources, found.first, found.second)) {
                        found = {};
                    }
                    it = probed.emplace(device, std::move(found)).first;
                }
                mount.drive.id = it->second.first;
                mount.drive.label = it->second.second;
            }
        }
        // A mount of a folder inside the file system is a drive of its own.
        if (!mount.drive.id.empty() && mount.root != "/" && !isNetworkType(mount.type)) {
            mount.drive.id += mount.root;
        }
        // Clears the type and mount point set above, so an unknown drive is empty throughout
        // rather than half filled.
        if (mount.drive.id.empty()) {
            mount.drive = SDrive{};
        }
        // Mounts of unknown drive are kept as well. Without them MountOf would give a path on a
        // tmpfs to the mount beneath it, and so to the wrong drive.
        table.m_mounts.push_back(std::move(mount));
    }
    return table;
}

const CMountTable::SMount* CMountTable::MountOf(std::string_view path) const {
    const SMount* best = nullptr;
    for (const SMount& mount : m_mounts) {
        const std::string& point = mount.mountPoint;
        // "/" needs its own case, since in "/home" the character after it is no slash. Elsewhere
        // the slash test keeps "/mnt/a" from holding "/mnt/ab".
        const bool holds = point == "/" ||
                           (path.starts_with(point) &&
                            (path.size() == point.size() || path[point.size()] == '/'));
        // With >= a later mount at the same point replaces an earlier one, as it does on the
        // system.
        if (holds && (best == nullptr || point.size() >= best->mountPoint.size())) {
            best = &mount;
        }
    }
    return best;
}

const CMountTable::SMount* CMountTable::Find(std::string_view id,
                                             std::string_view preferred) const {
    const SMount* found = nullptr;
    for (const SMount& mount : m_mounts) {
        if (mount.drive.id != id) {
            continue;
        }
        // A mount hidden under a later one at the same place shows nothing.
        if (MountOf(mount.mountPoint) != &mount) {
            continue;
        }
        if (mount.mountPoint == preferred) {
            return &mount;
        }
        // Keeps the first visible mount, but goes on looking because the preferred place may come
        // later.
        found = found != nullptr ? found : &mount;
    }
    return found;
}
