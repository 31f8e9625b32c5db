#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>

class CFileInfo;

// Turns file-system paths into the display texts of records.
//
// Folder-ness comes from the file system: a directory (or a link to one) is a
// folder record whose size is the total of the regular files below it; anything
// else that exists is a file record; a path that does not exist is refused.
class CRecordCapture {
public:
    // How far a capture has come, for a display that reads it from another
    // thread while the capture runs.
    struct SProgress {
        // Regular files the folder walk has met so far; set to 0 when a folder
        // total starts. The walk adds one per file (relaxed: it orders nothing).
        std::atomic<std::uint64_t> folderFiles{0};

        // The path of the folder being totalled, empty when none is. The capture
        // sets it once per folder record, so the lock is never on the walk's way.
        void SetFolder(std::string path) {
            const std::lock_guard lock(m_mutex);
            m_strFolder = std::move(path);
        }
        // The folder being totalled and the files met in it; false, and
        // nothing changed, when no folder total runs.
        bool CurrentFolder(std::string& path, std::uint64_t& files) const {
            const std::lock_guard lock(m_mutex);
            if (m_strFolder.empty()) {
                return false;
            }
            path = m_strFolder;
            files = folderFiles.load(std::memory_order_relaxed);
            return true;
        }

    private:
        mutable std::mutex m_mutex;
        std::string m_strFolder;
    };

    // `abort`, when given, is polled during folder walks: once it is set the walk
    // stops at once and the total so far is used. `progress`, when given, is kept
    // up to date as folders are totalled. Either may be null.
    explicit CRecordCapture(const std::atomic<bool>* abort = nullptr, SProgress* progress = nullptr)
        : m_pAbort(abort), m_pProgress(progress) {}

    // The attribute text of a folder record.
    static constexpr const char* kWordFolder = "フォルダ";

    // Running total of the folder walk; set to 0 before each walk.
    std::uint64_t m_nFolderSize = 0;

    // Set by CaptureFileRecord when it refused a folder that exists because a
    // folder below it could not be read, so that its total would be too
    // small, and by CaptureFolderFiles when such a folder's files are missing
    // from its list; cleared by every other outcome.
    bool m_bTotalIncomplete = false;
    // Why the last refusal of CaptureFileRecord, CapturePath or
    // CaptureFolderFiles happened: the errno of the path itself (ENOENT, a
    // path that is not there) or of the first folder or file below it that
    // could not be read (EACCES, say); 0 when nothing was refused.
    int m_nError = 0;

    // CapturePath takes a folder in as one record per regular file below it
    // (CaptureFolderFiles) instead of one record of its own.
    bool m_bFolderFiles = false;

    // Appends the size, attribute and three time texts of `path` to those five
    // columns of `pending` and returns true; appends nothing and returns false
    // when the path cannot be read, or is a folder whose total cannot be
    // known because a folder below it cannot be read (m_bTotalIncomplete).
    // An aborted folder total is not refused. `checkExists` asks for an
    // existence test first.
    bool CaptureFileRecord(std::string path, bool checkExists, CFileInfo& pending);

    // CaptureFileRecord, then completes the record with its name, the path, the
    // extension and check state 0, as the intake does for each dropped path.
    // Trailing slashes are no part of the record ("photos/" is the folder
    // "photos"; "/" stays "/"): both programs hand paths in here. With
    // m_bFolderFiles a folder gives CaptureFolderFiles's records instead.
    bool CapturePath(const std::string& path, CFileInfo& pending);

    // Appends one complete record per regular file below `folder`: exactly the
    // files AccumulateFolderSize counts (folders whose name starts with "."
    // skipped, links not followed), each as CapturePath would make it from
    // its path, in byte order of the paths. Returns false, with
    // m_bTotalIncomplete set, when a folder below could not be read: the
    // files found are appended all the same. An aborted walk appends nothing.
    // The progress shows the folder and counts its files as a total does.
    bool CaptureFolderFiles(const std::string& folder, CFileInfo& pending);

    // Adds the sizes of all regular files below `folder` to m_nFolderSize. Does not
    // follow symbolic links, skips folders whose name starts with "." and never
    // enters a folder twice. Keeps a bounded number of folders open whatever
    // the depth. Each regular file counted also adds one to the progress's
    // folderFiles. Returns false when a folder could not be read (or had
    // been replaced when it was opened again): the total then lacks it.
    bool AccumulateFolderSize(const std::string& folder);

    // Inserts "," between each group of three digits, counted from the right.
    static void InsertDigitGrouping(std::string& text);
    // "%04d/%02d/%02d %02d:%02d:%02d" in local time, with the UTC offset in force
    // at that moment.
    [[nodiscard]] static std::string FormatLocalTime(std::time_t seconds);

private:
    const std::atomic<bool>* m_pAbort;
    SProgress* m_pProgress;
};
