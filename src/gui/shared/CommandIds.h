#pragma once

// Command numbers of the menus, the toolbar, the accelerators and the status-bar
// panes. Every QAction carries its number as data, so the frame, the view and the
// tests find the same command by the same number.
namespace Cmd {
enum : int {
    // File menu
    FileNew = 57600,
    FileOpen = 57601,
    FileSave = 57603,
    FileSaveAs = 57604,
    FileExport = 32791,
    FileMru1 = 57616,  // recent files: FileMru1 .. FileMru1 + 3
    AppExit = 57665,

    // Edit menu and accelerators
    EditUndo = 57643,
    EditCopy = 57634,
    EditCut = 57635,
    EditPaste = 57637,
    NextPane = 57680,
    PrevPane = 57681,
    EditDelete = 145,
    EditUpdate = 148,
    EditOpen = 149,
    EditSelectAll = 144,
    EditSearch = 146,
    EditDefaultOrder = 138,
    EditRecordContent = 158,  // "内容を記録"

    // View and Help menus
    ViewToolbar = 59392,
    ViewStatusBar = 59393,
    ViewFolderFiles = 32792,  // "フォルダの中身を登録"
    ViewRecordContent = 32793,  // "登録時に内容を記録"
    ViewOtherCatalogs = 32795,  // "照合する他のカタログ..."
    ViewThumbnails = 32796,     // "内容の記録時にサムネイルを保存"
    AppAbout = 57664,

    // Status-bar indicators
    IndicatorCaps = 59137,
    IndicatorNum = 59138,
    IndicatorScrl = 59139,

    // Toolbar: check mode, the ten criteria, delete and search
    CheckMode = 32775,
    ByName = 32778,
    BySize = 32779,
    ByExt = 32780,
    ByAttr = 32784,
    ByCreated = 32785,
    ByAccessed = 32782,
    ByWritten = 32783,
    ByPath = 32789,
    ByContent = 32790,
    ByPicture = 32794,  // "似た画像"
    ToolDelete = 32788,
    ToolSearch = 32774,

    // The list's right-click menu
    ListUpdate = 136,
    ListDelete = 134,
    ListOpen = 135,
    ListCheck = 152,
    ListUncheck = 153,
    ListSelectAll = 137,
    ListShowInFolder = 156,
    ListRecordContent = 159,  // "内容を記録"

    // The check result dialog's right-click menu
    CheckDelete = 141,
    CheckSelectAll = 142,
    CheckOpen = 143,
    CheckCheck = 154,
    CheckUncheck = 155,
    CheckShowInFolder = 157,

    // The right-click menu of its list of new files
    NewFileOpen = 160,
    NewFileShowInFolder = 161,
    NewFileTrash = 162,
};

// The eleven toggle commands in the order of the criteria flags (CMatchCriteria::Flag).
inline constexpr int kCriteriaCommands[11] = {CheckMode, ByName,    BySize,     ByExt,
                                              ByAttr,    ByCreated, ByAccessed, ByWritten,
                                              ByPath,    ByContent, ByPicture};
}  // namespace Cmd
