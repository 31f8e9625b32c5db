#include "commands/ItemCommands.h"

#include <cstddef>
#include <string>

#include "catalog/Messages.h"
#include "catalog/VelmoraDoc.h"

void CItemCommands::SetChecks(CVelmoraDoc& doc, const std::vector<int>& rowNumbers,
                              std::int32_t value) {
    doc.SaveUndoSnapshot();
    std::vector<std::int32_t>& checks = doc.m_fileInfo.m_aChecked;
    for (const int number : rowNumbers) {
        if (number >= 1 && static_cast<std::size_t>(number) <= checks.size()) {
            checks[static_cast<std::size_t>(number - 1)] = value;
        }
    }
    doc.SetModifiedFlag(true);
}

void CItemCommands::Open(const CVelmoraDoc& doc, const std::vector<int>& rowNumbers,
                         CUserPrompts& prompts, CFileActions& files) {
    if (rowNumbers.empty()) {
        prompts.Message(Msg::kSelectItem);
        return;
    }
    if (rowNumbers.size() > 1) {
        prompts.Message(Msg::kSelectOnlyOne);
        return;
    }
    const CFileInfo& table = doc.m_fileInfo;
    const int number = rowNumbers.front();
    if (number < 1 || static_cast<std::size_t>(number) > table.GetCount()) {
        return;
    }
    const auto record = static_cast<std::size_t>(number - 1);
    if (table.m_aAttr[record] == Msg::kFolder) {
        prompts.Message(Msg::kSelectFile);
        return;
    }
    const std::string path(table.m_aPath[record]);
    if (!files.Exists(path)) {
        prompts.Message(Msg::kFileMissing);
        return;
    }
    files.Open(path);
}
