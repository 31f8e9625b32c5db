/*
 * Moves the intake switches and the check result's size between memory and two sections of the
 * settings file. Load() brings each switch to 0 or 1, and Save() writes the switches first and a
 * known size in a second write.
 */
#include "settings/IntakeOptions.h"

#include <string>
#include <vector>

#include "settings/SettingsFile.h"

void CIntakeOptions::Load(const CSettingsFile& file) {
    m_bFolderFiles = file.GetProfileInt(kSection, kFolderFilesKey, 0) != 0 ? 1 : 0;
    m_bMatchedOnly = file.GetProfileInt(kSection, kMatchedOnlyKey, 0) != 0 ? 1 : 0;
    m_bRecordContent = file.GetProfileInt(kSection, kRecordContentKey, 0) != 0 ? 1 : 0;
    m_bSkipDropCopies = file.GetProfileInt(kSection, kSkipDropCopiesKey, 0) != 0 ? 1 : 0;
    m_bThumbnails = file.GetProfileInt(kSection, kThumbnailsKey, 1) != 0 ? 1 : 0;
    const int width = file.GetProfileInt(kSizeSection, kWidthKey, 0);
    const int height = file.GetProfileInt(kSizeSection, kHeightKey, 0);
    // A size counts only as a whole: a width of 800 with no height loads as 0 and 0, and the split
    // is dropped with them.
    const bool known = width > 0 && height > 0;
    m_nCheckResultWidth = known ? width : 0;
    m_nCheckResultHeight = known ? height : 0;
    const int split = file.GetProfileInt(kSizeSection, kSplitKey, 0);
    m_nCheckResultSplit = known && split > 0 ? split : 0;
}

bool CIntakeOptions::Save(CSettingsFile& file) const {
    const std::vector<CSettingsFile::Change> switches = {
        {kFolderFilesKey, std::to_string(m_bFolderFiles != 0 ? 1 : 0)},
        {kMatchedOnlyKey, std::to_string(m_bMatchedOnly != 0 ? 1 : 0)},
        {kRecordContentKey, std::to_string(m_bRecordContent != 0 ? 1 : 0)},
        {kSkipDropCopiesKey, std::to_string(m_bSkipDropCopies != 0 ? 1 : 0)},
        {kThumbnailsKey, std::to_string(m_bThumbnails != 0 ? 1 : 0)},
    };
    bool ok = file.WriteSection(kSection, switches);
    if (m_nCheckResultWidth > 0 && m_nCheckResultHeight > 0) {
        std::vector<CSettingsFile::Change> size = {
            {kWidthKey, std::to_string(m_nCheckResultWidth)},
            {kHeightKey, std::to_string(m_nCheckResultHeight)}};
        // An unknown split is left out of the changes, so a value already in the file stays there.
        if (m_nCheckResultSplit > 0) {
            size.emplace_back(kSplitKey, std::to_string(m_nCheckResultSplit));
        }
        // The write stands left of &&, so it is tried even after the switches failed, and that
        // failure is still returned.
        ok = file.WriteSection(kSizeSection, size) && ok;
    }
    return ok;
}
