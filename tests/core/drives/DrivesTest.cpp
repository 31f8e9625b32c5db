// The mount table, drive identities and where a catalog's drives are now:
// with fakes of mountinfo and udev's links everywhere, and with a real
// loop-mounted file system image where the tests run as root.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FakeMounts.h"
#include "TestUtil.h"
#include "UnprivilegedFiles.h"
#include "drives/DriveLocator.h"
#include "drives/MountTable.h"
#include "format/CatalogFile.h"
#include "format/FileInfo.h"

namespace {

// What blkid says of an image ("UUID" or "LABEL"); empty when it cannot say.
std::string blkid(const std::string& image, const char* tag) {
    const std::string command =
        std::string("blkid -p -o value -s ") + tag + " '" + image + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    std::string value(buffer, n);
    while (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Whatever ends a test, the folders it mounted are unmounted.
struct SUnmountAtEnd {
    std::vector<std::string> points;
    ~SUnmountAtEnd() {
        for (const std::string& point : points) {
            ::umount2(point.c_str(), MNT_DETACH);
        }
    }
};

}  // namespace

TEST(MountTableTest, DrivesAreKnownByUdevLinksNetworkSourcesOrNotAtAll) {
    SFakeSystem fake;
    fake.Device("sdb1", "1234-ABCD", "PHOTOS\\x20DISK");
    fake.Device("sdc1", "0a1b2c3d-0000-4000-8000-000000000001", "");
    const std::string mountinfo =
        MountLine(20, "8:1", "/", "/", "ext4", "/dev/vda1") +
        MountLine(21, "8:17", "/", "/media/a/PHOTOS\\040DISK", "vfat", fake.Dev("sdb1")) +
        MountLine(22, "8:33", "/", "/mnt/backup", "ext4", fake.Dev("sdc1")) +
        MountLine(23, "8:33", "/@home", "/mnt/home", "btrfs", fake.Dev("sdc1")) +
        MountLine(24, "0:50", "/", "/mnt/nas", "nfs4", "nas.local:/export/photos") +
        MountLine(25, "0:51", "/", "/tmp", "tmpfs", "tmpfs") + "not a mount line\n";
    WriteFile(fake.sources.mountinfo, mountinfo);
    const CMountTable table = CMountTable::Read(fake.sources);
    ASSERT_EQ(table.Mounts().size(), 6u);
    struct SCase {
        const char* path;
        const char* id;
        const char* label;
        const char* mountPoint;
    };
    const SCase cases[] = {
        {"/media/a/PHOTOS DISK/2019/a.jpg", "1234-ABCD", "PHOTOS DISK", "/media/a/PHOTOS DISK"},
        {"/media/a/PHOTOS DISK", "1234-ABCD", "PHOTOS DISK", "/media/a/PHOTOS DISK"},
        {"/mnt/backup/x", "0a1b2c3d-0000-4000-8000-000000000001", "", "/mnt/backup"},
        // A folder of the file system mounted on its own is a drive of its own.
        {"/mnt/home/x", "0a1b2c3d-0000-4000-8000-000000000001/@home", "", "/mnt/home"},
        {"/mnt/nas/2020/b.png", "nas.local:/export/photos", "", "/mnt/nas"},
        // A mount point is a whole step of the path.
        {"/mnt/backup2/x", "", "", "/"},
        {"/tmp/y", "", "", "/tmp"},
        {"/", "", "", "/"},  // no udev link and no probing: unknown, never a guess
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        const CMountTable::SMount* mount = table.MountOf(c.path);
        ASSERT_NE(mount, nullptr);
        EXPECT_EQ(mount->mountPoint, c.mountPoint);
        EXPECT_EQ(mount->drive.id, c.id);
        EXPECT_EQ(mount->drive.label, c.label);
    }
    EXPECT_EQ(table.Find("1234-ABCD", "")->mountPoint, "/media/a/PHOTOS DISK");
    EXPECT_EQ(table.Find("no-such-drive", ""), nullptr);
}

TEST(MountTableTest, AMountHiddenUnderALaterOneIsNotWhereTheDriveIs) {
    SFakeSystem fake;
    fake.Device("sdb1", "1111-2222", "");
    fake.Device("sdc1", "3333-4444", "");
    WriteFile(fake.sources.mountinfo,
              MountLine(20, "8:1", "/", "/", "ext4", "/dev/vda1") +
                  MountLine(21, "8:17", "/", "/media/d", "vfat", fake.Dev("sdb1")) +
                  MountLine(22, "8:33", "/", "/media/d", "vfat", fake.Dev("sdc1")) +
                  MountLine(23, "8:17", "/", "/run/media/d", "vfat", fake.Dev("sdb1")));
    const CMountTable table = CMountTable::Read(fake.sources);
    EXPECT_EQ(table.MountOf("/media/d/x")->drive.id, "3333-4444");
    // 1111-2222 is still mounted at /media/d, but hidden: it is reached at /run/media/d.
    EXPECT_EQ(table.Find("1111-2222", "/media/d")->mountPoint, "/run/media/d");
}

TEST(MountTableTest, MissingOrDamagedMountInfoGivesNoDrive) {
    SFakeSystem fake;
    EXPECT_TRUE(CMountTable::Read(fake.sources).Mounts().empty());
    WriteFile(fake.sources.mountinfo, "20 1 8:1\n21 1 x:y / /a rw - ext4 /dev/a rw\n- - -\n");
    EXPECT_TRUE(CMountTable::Read(fake.sources).Mounts().empty());
}

// Records taken in from a drive keep it across save and reopen; the drive
// mounted at another place is reached there without the stored path
// changing; unplugged, the records are away, not gone.
TEST(DriveLocatorTest, RecordsKeepTheirDriveAndAreReachedWhereItIsNow) {
    SFakeSystem fake;
    fake.Device("sdb1", "1234-ABCD", "PHOTOS");
    const std::string root = MountLine(20, "8:1", "/", "/", "ext4", "/dev/vda1");
    const std::string plugged = MountLine(21, "8:17", "/", "/media/a/PHOTOS", "vfat", fake.Dev("sdb1"));
    WriteFile(fake.sources.mountinfo, root + plugged);
    CFileInfo table;
    for (const char* path : {"/media/a/PHOTOS/2019/a.jpg", "/media/a/PHOTOS/2019/b.jpg",
                             "/home/u/c.txt", "/media/a/PHOTOS"}) {
        SFileRecord r = MakeRecord(path);
        r.path = path;
        table.AppendRecord(r);
    }
    CDriveLocator::Note(table, 0, table.GetCount(), CMountTable::Read(fake.sources));
    const CTempDir dir;
    ASSERT_EQ(CCatalogFile::Save(dir / "c.vlm", table), ECatalogError::None);
    CFileInfo reopened;
    ASSERT_EQ(CCatalogFile::Load(dir / "c.vlm", reopened), ECatalogError::None);
    ASSERT_EQ(reopened.m_drives.size(), 1u);
    EXPECT_EQ(reopened.m_drives[0],
              (SDrive{"1234-ABCD", "PHOTOS", "vfat", "/media/a/PHOTOS"}));
    EXPECT_EQ(reopened.DriveNumber(0), 1u);
    EXPECT_EQ(reopened.DriveNumber(2), 0u);  // the root file system has no known drive here
    EXPECT_EQ(reopened.DriveNumber(3), 1u);
    EXPECT_TRUE(reopened == table);

    struct SCase {
        const char* name;
        std::string mountinfo;
        bool away;
        std::vector<std::string> places;
    };
    const std::vector<SCase> cases = {
        {"at its place", root + plugged, false,
         {"/media/a/PHOTOS/2019/a.jpg", "/media/a/PHOTOS/2019/b.jpg", "/home/u/c.txt",
          "/media/a/PHOTOS"}},
        {"at another place",
         root + MountLine(30, "8:17", "/", "/run/media/a/PHOTOS", "vfat", fake.Dev("sdb1")), false,
         {"/run/media/a/PHOTOS/2019/a.jpg", "/run/media/a/PHOTOS/2019/b.jpg", "/home/u/c.txt",
          "/run/media/a/PHOTOS"}},
        {"unplugged", root, true,
         {"/media/a/PHOTOS/2019/a.jpg", "/media/a/PHOTOS/2019/b.jpg", "/home/u/c.txt",
          "/media/a/PHOTOS"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(fake.sources.mountinfo, c.mountinfo);
        CDriveLocator::Locate(reopened, CMountTable::Read(fake.sources));
        for (std::size_t i = 0; i < reopened.GetCount(); ++i) {
            EXPECT_EQ(reopened.PlaceOf(i), c.places[i]);
            EXPECT_EQ(reopened.m_aPath.str(i), table.m_aPath.str(i));  // the stored path stays
        }
        EXPECT_EQ(reopened.DriveAway(0), c.away);
        EXPECT_FALSE(reopened.DriveAway(2));  // no known drive: never said to be away
        const auto summary = CDriveLocator::Summarize(reopened);
        ASSERT_EQ(summary.size(), 1u);
        EXPECT_EQ(summary[0].records, 3u);
        EXPECT_EQ(summary[0].connected, !c.away);
    }
}

// Records appended from another table (a drop added to the catalog) keep
// their drives though the two tables number them differently.
TEST(DriveLocatorTest, AppendedRecordsKeepTheirDrives) {
    CFileInfo registered;
    CFileInfo pending;
    const SDrive a{"AAAA-0001", "A", "vfat", "/media/a"};
    const SDrive b{"BBBB-0002", "B", "exfat", "/media/b"};
    registered.AppendRecord(MakeRecord("r"));
    registered.SetDrive(0, registered.AddDrive(a));
    for (int k = 0; k < 3; ++k) {
        pending.AppendRecord(MakeRecord("p" + std::to_string(k)));
    }
    pending.SetDrive(0, pending.AddDrive(b));
    pending.SetDrive(2, pending.AddDrive(a));
    registered.AppendAll(pending);
    ASSERT_EQ(registered.GetCount(), 4u);
    EXPECT_EQ(*registered.DriveOf(0), a);
    EXPECT_EQ(*registered.DriveOf(1), b);
    EXPECT_EQ(registered.DriveOf(2), nullptr);
    EXPECT_EQ(*registered.DriveOf(3), a);
    EXPECT_EQ(registered.m_drives.size(), 2u);
}

// A drive block from a stranger that does not hold together is ignored as
// a whole; the nine columns still read. A catalog without one saves back
// byte for byte.
TEST(DriveLocatorTest, DamagedDriveBlocksAreIgnoredAndOldCatalogsStayTheSame) {
    CFileInfo table;
    table.AppendRecord(MakeRecord("a"));
    table.AppendRecord(MakeRecord("b"));
    const std::string old = CCatalogFile::ToBytes(table);
    CFileInfo read;
    ASSERT_EQ(CCatalogFile::FromBytes(old, read), ECatalogError::None);
    EXPECT_EQ(CCatalogFile::ToBytes(read), old);

    table.SetDrive(1, table.AddDrive(SDrive{"AAAA-0001", "A", "vfat", "/media/a"}));
    const std::string good = CCatalogFile::ToBytes(table);
    ASSERT_GT(good.size(), old.size());
    ASSERT_EQ(CCatalogFile::FromBytes(good, read), ECatalogError::None);
    EXPECT_EQ(read.DriveNumber(1), 1u);
    EXPECT_EQ(CCatalogFile::ToBytes(read), good);
    const std::size_t block = old.size();
    struct SCase {
        const char* name;
        std::size_t at;
        char byte;
    };
    const SCase cases[] = {
        {"a drive number naming no drive", good.size() - 4, 7},
        {"a drive count past the block", block + 10 + 3, 0x7F},
        {"an id longer than ever written", block + 14 + 1, 0x7F},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        bad[c.at] = c.byte;
        CFileInfo damaged;
        ASSERT_EQ(CCatalogFile::FromBytes(bad, damaged), ECatalogError::None);
        EXPECT_EQ(damaged.GetCount(), 2u);
        EXPECT_TRUE(damaged.m_drives.empty());
        EXPECT_EQ(damaged.DriveNumber(1), 0u);
    }
    // Cut anywhere in the block: the records are there, without drives.
    for (std::size_t cut = block; cut < good.size(); cut += 7) {
        CFileInfo damaged;
        ASSERT_EQ(CCatalogFile::FromBytes(good.substr(0, cut), damaged), ECatalogError::None);
        EXPECT_EQ(damaged.GetCount(), 2u);
        EXPECT_EQ(damaged.DriveNumber(1), 0u);
    }
}

// The superblock reader gives what blkid gives, for every kind of file
// system whose maker this machine has.
TEST(MountTableTest, SuperblocksGiveTheUuidAndLabelBlkidGives) {
    const CTempDir dir;
    struct SKind {
        const char* name;
        const char* make;  // %s: the image
        std::size_t megabytes;
    };
    const SKind kinds[] = {
        {"ext4", "mkfs.ext4 -q -F -L Photos-2019 '%s'", 8},
        {"ext2", "mkfs.ext2 -q -F -L OLD '%s'", 8},
        {"vfat", "mkfs.vfat -n BACKUP '%s'", 8},
        {"fat32", "mkfs.vfat -F 32 -n STICK '%s'", 40},
        {"xfs", "mkfs.xfs -q -L xdisk '%s'", 300},
        {"btrfs", "mkfs.btrfs -q -L bdisk '%s'", 120},
        {"exfat", "mkfs.exfat '%s'", 8},
        {"ntfs", "mkfs.ntfs -q -F -f '%s'", 8},
    };
    int tried = 0;
    for (const SKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string image = dir / kind.name;
        char command[512];
        std::snprintf(command, sizeof command, kind.make, image.c_str());
        if (!run("truncate -s " + std::to_string(kind.megabytes) + "M '" + image + "'") ||
            !run(command) || blkid(image, "UUID").empty()) {
            continue;  // no maker here
        }
        ++tried;
        const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string uuid;
        std::string label;
        EXPECT_TRUE(CMountTable::ProbeSuperblock(fd, uuid, label));
        ::close(fd);
        EXPECT_EQ(uuid, blkid(image, "UUID"));
        if (std::string(kind.name) != "ntfs" && std::string(kind.name) != "exfat") {
            EXPECT_EQ(label, blkid(image, "LABEL"));
        }
    }
    if (tried == 0) {
        GTEST_SKIP() << "no mkfs here";
    }
    // Not a file system: no drive.
    WriteFile(dir / "zeros", std::string(70000, '\0'));
    const int fd = ::open((dir / "zeros").c_str(), O_RDONLY | O_CLOEXEC);
    std::string uuid;
    std::string label;
    EXPECT_FALSE(CMountTable::ProbeSuperblock(fd, uuid, label));
    ::close(fd);
}

// A real loop-mounted ext4 image, where the tests run as root: found with
// the UUID blkid gives, by root and by an ordinary user (who cannot read the
// loop device, and reads the image it is backed by, or says "unknown", never
// a wrong drive); files registered on it are reached when it is mounted at
// another place, and away when it is unmounted.
TEST(DriveLocatorTest, ALoopMountedImageIsFoundWhereverItIsMounted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    const CTempDir dir;
    const std::string image = dir / "disk.img";
    const std::string first = dir / "first";
    const std::string second = dir / "second";
    const SUnmountAtEnd unmount{{first, second}};
    ::mkdir(first.c_str(), 0755);
    ::mkdir(second.c_str(), 0755);
    if (!run("truncate -s 8M '" + image + "'") || !run("mkfs.ext4 -q -F -L LOOPDISK '" + image + "'") ||
        !run("mount -o loop '" + image + "' '" + first + "'")) {
        GTEST_SKIP() << "no loop mount here";
    }
    const std::string uuid = blkid(image, "UUID");
    WriteFile(first + "/photo.jpg", "jpeg bytes");
    CFileInfo table;
    SFileRecord r = MakeRecord("photo.jpg");
    r.path = first + "/photo.jpg";
    table.AppendRecord(r);
    CDriveLocator::Note(table, 0, 1, CMountTable::Read());
    {
        const CUnprivilegedFiles ordinaryUser;
        const CMountTable mounts = CMountTable::Read();
        const CMountTable::SMount* mount = mounts.MountOf(first + "/photo.jpg");
        ASSERT_NE(mount, nullptr);
        EXPECT_TRUE(mount->drive.id.empty() || mount->drive.id == uuid) << mount->drive.id;
    }
    run("umount '" + first + "'");
    ASSERT_NE(table.DriveOf(0), nullptr);
    EXPECT_EQ(table.DriveOf(0)->id, uuid);
    EXPECT_EQ(table.DriveOf(0)->label, "LOOPDISK");
    EXPECT_EQ(table.DriveOf(0)->type, "ext4");

    CDriveLocator::Locate(table, CMountTable::Read());
    EXPECT_TRUE(table.DriveAway(0));
    ASSERT_TRUE(run("mount -o loop,ro '" + image + "' '" + second + "'"));
    CDriveLocator::Locate(table, CMountTable::Read());
    EXPECT_FALSE(table.DriveAway(0));
    EXPECT_EQ(table.PlaceOf(0), second + "/photo.jpg");
    EXPECT_EQ(ReadFile(table.PlaceOf(0)), "jpeg bytes");
    run("umount '" + second + "'");
}
