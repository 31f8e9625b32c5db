#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "commands/UserPrompts.h"

class CFileInfo;
class CMountTable;
class CVelmoraDoc;

// Update from disk: re-reads the size, attribute and time texts of the
// selected rows' records, and the content and picture fingerprints of each
// that has them; a record whose file has gone is offered for removal. A
// folder whose total cannot be known (a folder below it cannot be read) stays
// as it was, and the error is shown. A record whose drive is known and not
// connected is left as it is, with no question: one message at the end names
// those drives and how many records each holds. A record whose drive is
// mounted at another place is read there.
class CUpdateCommand {
public:
    // What an update did, as record indices before any removal.
    struct SResult {
        std::vector<std::size_t> changed;  // reached with another size or write time
        std::vector<std::size_t> missing;  // on a connected (or unknown) drive, and gone
        std::vector<std::size_t> away;     // on a drive that is not connected
        std::size_t removed = 0;
    };

    // `rowNumbers`: the numbers the selected rows show, from the top down.
    // Takes the undo snapshot first and marks the catalog modified at the end,
    // even when nothing changed; the caller rebuilds the rows. The pending
    // table's five computed columns are its scratch. `mounts`: the mount
    // table to go by; null reads the system's.
    static SResult Run(CVelmoraDoc& doc, const std::vector<int>& rowNumbers,
                       CUserPrompts& prompts, const CMountTable* mounts = nullptr);

    // The message naming the drives of records `away` and how many each
    // holds; empty when there are none.
    [[nodiscard]] static std::string AwayMessage(const CFileInfo& table,
                                                 const std::vector<std::size_t>& away);
};
