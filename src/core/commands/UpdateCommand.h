#pragma once

#include <vector>

#include "commands/UserPrompts.h"

class CVelmoraDoc;

// Update from disk: re-reads the size, attribute and time texts of the
// selected rows' records, and the content and picture fingerprints of each
// that has them;
// a record whose file has gone is offered for removal. A folder whose total
// cannot be known (a folder below it cannot be read) stays as it was, and the
// error is shown.
class CUpdateCommand {
public:
    // `rowNumbers`: the numbers the selected rows show, from the top down.
    // Takes the undo snapshot first and marks the catalog modified at the end,
    // even when nothing changed; the caller rebuilds the rows. The pending
    // table's five computed columns are its scratch.
    static void Run(CVelmoraDoc& doc, const std::vector<int>& rowNumbers, CUserPrompts& prompts);
};
