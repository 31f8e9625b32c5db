/*
 * Ties a table's records to numbered drive entries, and those entries to the mounts present now.
 * Note and NoteUnknown store a drive number in records, a 1-based index into m_drives where 0
 * means none. Locate rebuilds m_drivesNow, parallel to m_drives, and Summarize reads it through
 * DriveNow, so Locate has to run first for the summaries to show what is connected.
 */
#include "drives/DriveLocator.h"

#include <string_view>
#include <unordered_set>

#include "format/FileInfo.h"

namespace {

// The folder part of a path ("/a/b" of "/a/b/c"), for remembering the last
// mount looked up: the records of a folder lie next to each other.
std::string_view folderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace

void CDriveLocator::Note(CFileInfo& table, std::size_t from, std::size_t to,
                         const CMountTable& mounts) {
    // A path that is no mount point itself lies on the mount of its folder,
    // which the records before it in the same folder have looked up.
    std::unordered_set<std::string_view> points;
    for (const CMountTable::SMount& mount : mounts.Mounts()) {
        points.insert(mount.mountPoint);
    }
    const auto numberOf = [&](std::string_view path) {
        const CMountTable::SMount* mount = mounts.MountOf(path);
        return mount != nullptr ? table.AddDrive(mount->drive) : 0U;
    };
    std::string lastFolder;
    std::uint32_t lastNumber = 0;
    bool haveLast = false;
    // The second bound lets `to` lie past the last record.
    for (std::size_t i = from; i < to && i < table.GetCount(); ++i) {
        const std::string_view path = table.m_aPath[i];
        std::uint32_t number = 0;
        // A mount point must be looked up itself: "/mnt/usb" lies in folder "/mnt" but on another
        // file system, so the folder's remembered number would be wrong. Its own number is not
        // remembered for its neighbours either.
        if (points.contains(path)) {
            number = numberOf(path);
        } else if (haveLast && folderOf(path) == lastFolder) {
            // haveLast is needed because the folder of "/a" is empty, just like lastFolder before
            // the first lookup.
            number = lastNumber;
        } else {
            number = numberOf(path);
            lastFolder.assign(folderOf(path));
            lastNumber = number;
            haveLast = true;
        }
        // Zero leaves the record's earlier drive in place.
        if (number != 0) {
            table.SetDrive(i, number);
        }
    }
}

void CDriveLocator::NoteUnknown(CFileInfo& table, const std::vector<std::size_t>& reached,
                                const CMountTable& mounts) {
    for (const std::size_t i : reached) {
        if (i < table.GetCount() && table.DriveNumber(i) == 0) {
            Note(table, i, i + 1, mounts);
        }
    }
}

void CDriveLocator::Locate(CFileInfo& table, const CMountTable& mounts) {
    // Starting afresh drops the state of an earlier call, so a drive unmounted since then shows as
    // not connected.
    table.m_drivesNow.assign(table.m_drives.size(), SDriveNow{});
    for (std::size_t k = 0; k < table.m_drives.size(); ++k) {
        const SDrive& drive = table.m_drives[k];
        SDriveNow& now = table.m_drivesNow[k];
        now.looked = true;
        if (const CMountTable::SMount* mount = mounts.Find(drive.id, drive.mountPoint)) {
            now.connected = true;
            now.mountPoint = mount->mountPoint;
        }
    }
}

std::string CDriveLocator::Name(const SDrive& drive) {
    return drive.label.empty() ? drive.id : drive.label;
}

std::vector<CDriveLocator::SSummary> CDriveLocator::Summarize(const CFileInfo& table) {
    std::vector<SSummary> summaries;
    std::vector<std::size_t> summaryOf(table.m_drives.size());
    for (std::size_t k = 0; k < table.m_drives.size(); ++k) {
        const SDrive& drive = table.m_drives[k];
        std::size_t s = 0;
        while (s < summaries.size() && summaries[s].drive.id != drive.id) {
            ++s;
        }
        if (s == summaries.size()) {
            summaries.push_back(SSummary{drive, 0, false, false, {}});
        }
        summaryOf[k] = s;
        if (const SDriveNow* now = table.DriveNow(static_cast<std::uint32_t>(k + 1))) {
            SSummary& summary = summaries[s];
            summary.looked = summary.looked || now->looked;
            // The first connected entry of an id gives the mount point; later ones do not replace
            // it.
            if (now->connected && !summary.connected) {
                summary.connected = true;
                summary.mountPoint = now->mountPoint;
            }
        }
    }
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        if (const std::uint32_t d = table.DriveNumber(i); d != 0) {
            // Drive number d belongs to entry d - 1, and summaryOf leads from there to the merged
            // summary.
            ++summaries[summaryOf[d - 1]].records;
        }
    }
    return summaries;
}
