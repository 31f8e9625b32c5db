#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/FileActions.h"
#include "commands/UserPrompts.h"

class CFileInfo;
class CVelmoraDoc;

// The small commands on selected rows: ticking and clearing their check boxes,
// and opening a registered file with the desktop's default application.
// `rowNumbers` are the numbers the selected rows show (1-based record indices),
// from the top of the list down.
class CItemCommands {
public:
    // Takes the undo snapshot, sets m_aChecked of each row's record to `value`
    // (0 or 1) and marks the catalog modified, even when nothing changes.
    // Numbers that name no record are passed over.
    static void SetChecks(CVelmoraDoc& doc, const std::vector<int>& rowNumbers,
                          std::int32_t value);

    // Opens the one selected row's file (of the catalog, or of the new files
    // of a drop). Tells the user when no row or more than one is selected, when
    // the record is a folder, when its file is gone, or when nothing could be
    // started to open it.
    static void Open(const CFileInfo& table, const std::vector<int>& rowNumbers,
                     CUserPrompts& prompts, CFileActions& files);
    // Opens the file at `path`, telling the user when it is gone or when
    // nothing could be started to open it.
    static void OpenPlace(const std::string& path, CUserPrompts& prompts, CFileActions& files);

    // "フォルダを開く": shows the one selected row's file (or folder) selected in
    // the file manager, or opens the folder it is in. Tells the user when no row
    // or more than one is selected, when the file is gone, and, once it is
    // known, when neither the file manager nor the folder could be shown.
    // `prompts` must outlive the answer (the program's own prompts do).
    static void ShowInFolder(const CFileInfo& table, const std::vector<int>& rowNumbers,
                             CUserPrompts& prompts, CFileActions& files);
    // Shows the file or folder at `path` as ShowInFolder does a row's.
    static void ShowPlace(const std::string& path, CUserPrompts& prompts, CFileActions& files);
};
