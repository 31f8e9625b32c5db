#pragma once

#include <vector>

#include "commands/FileActions.h"
#include "commands/UserPrompts.h"

class CVelmoraDoc;

// Delete with options: removes the records of the selected rows from the
// catalog, moves their files to the trash, or deletes their files, as the user
// chooses; every file action is asked for file by file.
class CDeleteCommand {
public:
    enum class EResult {
        NothingSelected,  // told so; nothing changed
        Cancelled,        // the options were cancelled; nothing changed
        Done,             // the catalog is marked modified: rebuild the rows
    };

    // `rowNumbers`: the numbers (1-based record indices) the selected rows show,
    // from the top of the list down, whatever order the rows stand in. Numbers
    // that name no record are passed over.
    static EResult Run(CVelmoraDoc& doc, const std::vector<int>& rowNumbers,
                       CUserPrompts& prompts, CFileActions& files);
};
