/*
 * Builds a small imitation of the system's device and mount information in a temporary folder, for
 * tests of the mount table. The constructor lays out the folders and points the sources at them; a
 * test then adds devices and writes lines from MountLine to the mountinfo path, which is set here
 * but not created.
 */
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "drives/MountTable.h"

// A fake /dev/disk with by-uuid and by-label links to fake device files,
// which the fake mountinfo names as sources.
struct SFakeSystem {
    CTempDir dir;
    CMountTable::SSources sources;

    SFakeSystem() {
        // Parents come before their children, as mkdir makes one level only.
        for (const char* sub : {"/dev", "/dev/disk", "/dev/disk/by-uuid", "/dev/disk/by-label",
                                "/sys"}) {
            ::mkdir((dir.path() + sub).c_str(), 0755);
        }
        sources.mountinfo = dir / "mountinfo";
        sources.byUuid = dir / "dev/disk/by-uuid";
        sources.byLabel = dir / "dev/disk/by-label";
        sources.sysBlock = dir / "sys";
        sources.probe = false;
    }
    void Device(const std::string& name, const std::string& uuid, const std::string& label) {
        WriteFile(dir / ("dev/" + name), "");
        // The target is relative to the link's folder: from dev/disk/by-uuid, "../../sda1" is
        // dev/sda1.
        EXPECT_EQ(::symlink(("../../" + name).c_str(), (sources.byUuid + "/" + uuid).c_str()), 0);
        if (!label.empty()) {
            EXPECT_EQ(::symlink(("../../" + name).c_str(), (sources.byLabel + "/" + label).c_str()),
                      0);
        }
    }
    std::string Dev(const std::string& name) const { return dir / ("dev/" + name); }
};

// One line in the format of /proc/self/mountinfo. Values go in as they are, so a space in one must
// already be written as \040.
inline std::string MountLine(int id, const std::string& numbers, const std::string& root,
                 const std::string& point, const std::string& type, const std::string& source) {
    return std::to_string(id) + " 1 " + numbers + " " + root + " " + point +
           " rw,relatime shared:1 - " + type + " " + source + " rw\n";
}

