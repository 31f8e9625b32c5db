#pragma once

#include <cstdint>

class CSettingsFile;

// What the settings file keeps about taking files in and looking through the
// check result, besides the criteria (CMatchCriteria):
//   [VLM]    FolderFiles=0|1      a dropped folder gives one record per file
//                                 below it (1) or one record of its own (0)
//            RecordContent=0|1    files taken in get their content fingerprints
//                                 (1), or only those a check needs (0)
//            MatchedOnly=0|1      the check result lists only the new files
//                                 that match a registered one (or another
//                                 new file)
//            SkipDropCopies=0|1   "重複なしのファイルを追加" leaves out the new
//                                 files that match a new file before them
//            Thumbnails=0|1       a picture whose fingerprint is recorded gets
//                                 a thumbnail in the desktop's thumbnail cache
//                                 (1, the default when missing)
//   [Window] CheckResultWidth=N   the check result dialog's last size in
//            CheckResultHeight=N  pixels; missing until it has been shown
//            CheckResultSplit=N   the height of its overview above the page
// Missing keys read as 0 (the size as unknown; Thumbnails as 1); any value
// other than 0 reads as 1.
struct CIntakeOptions {
    std::int32_t m_bFolderFiles = 0;
    std::int32_t m_bMatchedOnly = 0;
    std::int32_t m_bRecordContent = 0;
    std::int32_t m_bSkipDropCopies = 0;
    std::int32_t m_bThumbnails = 1;
    int m_nCheckResultWidth = 0;  // 0: unknown
    int m_nCheckResultHeight = 0;
    int m_nCheckResultSplit = 0;  // 0: unknown

    static constexpr const char* kSection = "VLM";
    static constexpr const char* kFolderFilesKey = "FolderFiles";
    static constexpr const char* kMatchedOnlyKey = "MatchedOnly";
    static constexpr const char* kRecordContentKey = "RecordContent";
    static constexpr const char* kSkipDropCopiesKey = "SkipDropCopies";
    static constexpr const char* kThumbnailsKey = "Thumbnails";
    static constexpr const char* kSizeSection = "Window";
    static constexpr const char* kWidthKey = "CheckResultWidth";
    static constexpr const char* kHeightKey = "CheckResultHeight";
    static constexpr const char* kSplitKey = "CheckResultSplit";

    void Load(const CSettingsFile& file);
    // Writes the four switches, and the size when it is known. False when a
    // write failed; the file is then left as it was.
    bool Save(CSettingsFile& file) const;
};
