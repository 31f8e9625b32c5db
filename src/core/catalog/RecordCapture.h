#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

class CFileInfo;

// Turns file-system paths into the display texts of records.
//
// Folder-ness comes from the file system: a directory (or a link to one) is a
// folder record whose size is the total of the regular files below it; anything
// else that exists is a file record; a path that does not exist is refused.
class CRecordCapture {
public:
    // `abort`, when given, is polled during folder walks: once it is set the walk
    // stops at once and the total so far is used. May be null.
    explicit CRecordCapture(const std::atomic<bool>* abort = nullptr) : m_pAbort(abort) {}

    // The attribute text of a folder record.
    static constexpr const char* kWordFolder = "フォルダ";

    // Running total of the folder walk; set to 0 before each walk.
    std::uint64_t m_nFolderSize = 0;

    // Appends the size, attribute and three time texts of `path` to those five
    // columns of `pending` and returns true; appends nothing and returns false
    // when the path cannot be read. `checkExists` asks for an existence test first.
    bool CaptureFileRecord(std::string path, bool checkExists, CFileInfo& pending);

    // CaptureFileRecord, then completes the record with its name, the path, the
    // extension and check state 0, as the intake does for each dropped path.
    bool CapturePath(const std::string& path, CFileInfo& pending);

    // Adds the sizes of all regular files below `folder` to m_nFolderSize. Does not
    // follow symbolic links, skips folders whose name starts with "." and never
    // enters a folder twice. A folder that cannot be read adds nothing.
    void AccumulateFolderSize(const std::string& folder);

    // Inserts "," between each group of three digits, counted from the right.
    static void InsertDigitGrouping(std::string& text);
    // "%04d/%02d/%02d %02d:%02d:%02d" in local time, with the UTC offset in force
    // at that moment.
    [[nodiscard]] static std::string FormatLocalTime(std::time_t seconds);

private:
    const std::atomic<bool>* m_pAbort;
};
