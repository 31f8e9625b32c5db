/*
 * Carries out the check-box, open and show commands on rows, which refer to their records by
 * number. Opening and showing first narrow the selection to one record, take its path from the
 * table and hand that to a path-based method, which tests that something is there before calling
 * the file actions. Failures of those two reach the user through the prompts; setting checks shows
 * no message.
 */
#include "commands/ItemCommands.h"

#include <cstddef>
#include <optional>
#include <string>

#include "document/VelmoraDoc.h"
#include "texts/Messages.h"

void CItemCommands::SetChecks(CVelmoraDoc& doc, const std::vector<int>& rowNumbers,
                              std::int32_t value) {
    // Has to come before the loop: the snapshot stores the table as it stands, so a later one
    // would hold the new check values.
    doc.SaveUndoSnapshot();
    for (const int number : rowNumbers) {
        if (const auto record = doc.m_fileInfo.RecordOfNumber(number)) {
            doc.m_fileInfo.m_aChecked[*record] = value;
        }
    }
    doc.SetModifiedFlag(true);
}

namespace {

// The record of the one selected row; nothing, after telling the user why,
// when no row or more than one is selected.
std::optional<std::size_t> singleRecord(const CFileInfo& table, const std::vector<int>& rowNumbers,
                                        CUserPrompts& prompts) {
    if (rowNumbers.empty()) {
        prompts.Message(Msg::Tr(Msg::kSelectItem));
        return std::nullopt;
    }
    if (rowNumbers.size() > 1) {
        prompts.Message(Msg::Tr(Msg::kSelectOnlyOne));
        return std::nullopt;
    }
    // This can be empty too, without a message, when the number names no record.
    return table.RecordOfNumber(rowNumbers.front());
}

}  // namespace

void CItemCommands::Open(const CFileInfo& table, const std::vector<int>& rowNumbers,
                         CUserPrompts& prompts, CFileActions& files) {
    const auto record = singleRecord(table, rowNumbers, prompts);
    if (!record) {
        return;
    }
    // Judged by the attribute text stored in the record, not by looking at the disk.
    if (table.m_aAttr[*record] == Msg::kFolder) {
        prompts.Message(Msg::Tr(Msg::kSelectFile));
        return;
    }
    OpenPlace(table.PlaceOf(*record), prompts, files);
}

void CItemCommands::OpenPlace(const std::string& path, CUserPrompts& prompts,
                              CFileActions& files) {
    if (!files.Exists(path)) {
        prompts.Message(Msg::Tr(Msg::kFileMissing));
        return;
    }
    if (!files.Open(path)) {
        prompts.Message(Msg::Tr(Msg::kError));
    }
}

void CItemCommands::ShowInFolder(const CFileInfo& table, const std::vector<int>& rowNumbers,
                                 CUserPrompts& prompts, CFileActions& files) {
    const auto record = singleRecord(table, rowNumbers, prompts);
    if (!record) {
        return;
    }
    // A folder record is shown too: selected in the folder above it.
    ShowPlace(table.PlaceOf(*record), prompts, files);
}

void CItemCommands::ShowPlace(const std::string& path, CUserPrompts& prompts,
                              CFileActions& files) {
    if (!files.Exists(path)) {
        prompts.Message(Msg::Tr(Msg::kFileMissing));
        return;
    }
    // The result may arrive after this method has returned, and capturing by reference does not
    // keep the prompts alive.
    files.ShowInFolder(path, [&prompts](bool shown) {
        if (!shown) {
            prompts.Message(Msg::Tr(Msg::kError));
        }
    });
}
