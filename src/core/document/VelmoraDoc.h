#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/CatalogFile.h"
#include "format/FileInfo.h"
#include "io/CatalogLock.h"

// The catalog document: the registered table (the catalog proper), the pending
// table of the last drop, the flag lists of the duplicate check and the search,
// and the one-level undo state. Toolkit-free; the desktop program's document
// and the command-line tool both work through it. Used on one thread at a time.
class CVelmoraDoc {
public:
    CFileInfo m_fileInfo;                  // registered table, saved in catalog files
    CFileInfo m_pending;                   // records of the last drop, never saved
    std::vector<std::int32_t> m_hitFlags;  // 1 per registered record hit by the last search
    std::vector<std::int32_t> m_dupFlags;  // scratch of the duplicate matching
    std::int32_t m_bUndoAvailable = 0;     // nonzero while the undo file can be restored
    std::string m_strWorkDir;              // folder of the undo file

    // The undo file's name inside m_strWorkDir.
    static constexpr std::string_view kUndoFileName = "VLMTmpFile.dat";

    // How an undo ended.
    enum class EUndoResult {
        Restored,    // the registered table is the snapshot's
        Missing,     // no undo file: table unchanged, undo now unavailable
        Damaged,     // the file is no catalog: table unchanged, undo now unavailable
        CannotOpen,  // the file exists but cannot be read: nothing changed
    };

    // New catalog: clears the path and the modified flag and empties the
    // registered table. Leaves the pending table, the flags and the undo state.
    bool OnNewDocument();

    // Opens the catalog at `path`. The file is read whole into a table of its
    // own first: on success that table becomes the registered table (swapped
    // in, not copied), the path name is `path` and the modified flag is clear.
    // On any failure (a file that cannot be opened, a folder, a device or a
    // named pipe, a file that is no catalog or fails while being read) nothing
    // changes. Returns the failure.
    [[nodiscard]] ECatalogError OnOpenDocument(const std::string& path);
    // The second half of OnOpenDocument, for a file read elsewhere (on another
    // thread, or before the user was asked to save the catalog shown): `loaded`
    // is how reading `path` into `table` ended, `stamp` the file's stamp as it
    // was read; on success the table's records move into the document, on
    // failure nothing changes.
    [[nodiscard]] ECatalogError FinishOpen(const std::string& path, ECatalogError loaded,
                                           CFileInfo& table, const SFileStamp& stamp);

    // Saves the registered table to `path`; on success it becomes the path name
    // and the modified flag is cleared. On failure nothing changes.
    [[nodiscard]] ECatalogError OnSaveDocument(const std::string& path);
    // Whether another program has written or replaced the catalog's file since
    // it was opened or last saved here (its stamp differs). False for an
    // untitled catalog and for a file that is no longer there: saving then
    // loses nothing.
    [[nodiscard]] bool ChangedOnDisk() const;

    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    [[nodiscard]] bool IsModified() const { return m_bModified; }
    // The catalog's file path; empty for an untitled catalog.
    [[nodiscard]] const std::string& GetPathName() const { return m_strPathName; }
    // The catalog's title: the file name of its path, empty when untitled.
    [[nodiscard]] std::string GetTitle() const;

    void RemoveRecord(std::size_t i) { m_fileInfo.RemoveRecord(i); }

    // The undo file's full path.
    [[nodiscard]] std::string GetUndoFilePath() const;
    // Writes the registered table to the undo file; m_bUndoAvailable tells
    // whether that worked. Never reports anything.
    void SaveUndoSnapshot();
    // The same for a table that holds the registered records as they were
    // (a command that has moved them aside). Touches nothing but the undo file
    // and m_bUndoAvailable, so it may run on another thread meanwhile.
    void SaveUndoSnapshotOf(const CFileInfo& table);
    // Restores the registered table from the undo file (Edit > Undo). The
    // modified flag and the path name stay as they are.
    EUndoResult RestoreUndoSnapshot();

    // The last component of a path: the text after the last "/", or the whole path.
    [[nodiscard]] static std::string GetPathFileName(std::string_view path);
    // The text after the last "." of the last component; empty when it has none.
    [[nodiscard]] static std::string GetPathExtension(std::string_view path);

private:
    bool m_bModified = false;
    std::string m_strPathName;
    SFileStamp m_diskStamp;  // the catalog's file as it was opened or last saved
};
