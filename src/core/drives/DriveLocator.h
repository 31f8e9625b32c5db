#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "drives/MountTable.h"

class CFileInfo;

// Between a table's records and the drives mounted now.
class CDriveLocator {
public:
    // Notes the drive of records [from, to) of `table` from where their paths
    // lie in `mounts`; a record on a file system of no known drive keeps what
    // it had.
    static void Note(CFileInfo& table, std::size_t from, std::size_t to, const CMountTable& mounts);
    // The same for the records whose drive is not known yet and whose files
    // were reached (`reached`, record indices): an older catalog learns the
    // drives of its records as they are updated or fingerprinted.
    static void NoteUnknown(CFileInfo& table, const std::vector<std::size_t>& reached,
                            const CMountTable& mounts);
    // Fills table.m_drivesNow: for each of its drives, whether it is mounted
    // now and where (at its old place when it is mounted there too).
    static void Locate(CFileInfo& table, const CMountTable& mounts);

    // One drive of a table as a user reads it: its label, or its id when it
    // has none.
    [[nodiscard]] static std::string Name(const SDrive& drive);

    // What a table's drives hold, merged by id (a drive met at two mount
    // points is one drive), in the order the table first names them.
    struct SSummary {
        SDrive drive;            // the first entry's
        std::size_t records = 0;
        bool looked = false;
        bool connected = false;
        std::string mountPoint;  // where it is mounted now, when connected
    };
    [[nodiscard]] static std::vector<SSummary> Summarize(const CFileInfo& table);
};
