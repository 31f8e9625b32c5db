#include "commands/DeleteCommand.h"

#include <cstddef>

#include "document/VelmoraDoc.h"
#include "texts/Messages.h"

CDeleteCommand::EResult CDeleteCommand::Run(CVelmoraDoc& doc, const std::vector<int>& rowNumbers,
                                            CUserPrompts& prompts, CFileActions& files) {
    if (rowNumbers.empty()) {
        prompts.Message(Msg::Tr(Msg::kSelectToDelete));
        return EResult::NothingSelected;
    }
    CUserPrompts::SDeleteOptions options;
    if (!prompts.AskDeleteOptions(options)) {
        return EResult::Cancelled;
    }
    doc.SaveUndoSnapshot();

    // Each row acts on the record whose number it shows. The records leave the
    // table together at the end, in one pass, which leaves the same table as
    // removing each in turn and keeps every number meaning its record meanwhile.
    CFileInfo& table = doc.m_fileInfo;
    std::vector<std::size_t> removed;
    for (const int number : rowNumbers) {
        const auto record = table.RecordOfNumber(number);
        if (!record) {
            continue;
        }
        const std::string path = table.PlaceOf(*record);
        if (options.m_bMoveToRecycleBin != 0 &&
            prompts.YesNo(Msg::Format(Msg::Tr(Msg::kAskMoveToTrash), path)) && !files.MoveToTrash(path)) {
            prompts.Message(Msg::Tr(Msg::kError));
        }
        if (options.m_bDeleteCompletely != 0 &&
            prompts.YesNo(Msg::Format(Msg::Tr(Msg::kAskDeleteCompletely), path)) && !files.Delete(path)) {
            prompts.Message(Msg::Tr(Msg::kError));
        }
        if (options.m_bRemoveFromList != 0) {
            removed.push_back(*record);
        }
    }
    table.RemoveRecords(std::move(removed));
    doc.SetModifiedFlag(true);
    return EResult::Done;
}
