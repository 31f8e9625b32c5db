#include "commands/UpdateCommand.h"

#include <cstddef>
#include <string>

#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "picture/PictureFingerprint.h"
#include "prints/Fingerprint.h"
#include "texts/Messages.h"

void CUpdateCommand::Run(CVelmoraDoc& doc, const std::vector<int>& rowNumbers,
                         CUserPrompts& prompts) {
    doc.SaveUndoSnapshot();
    CFileInfo& table = doc.m_fileInfo;
    CRecordCapture capture;
    // Removals wait for the end, so every number keeps naming its record.
    std::vector<std::size_t> removed;
    for (const int number : rowNumbers) {
        const auto record = table.RecordOfNumber(number);
        if (!record) {
            continue;
        }
        doc.m_pending.EmptyComputedColumns();
        if (capture.CaptureFileRecord(std::string(table.m_aPath[*record]), true, doc.m_pending)) {
            table.SetComputedValues(*record, doc.m_pending, 0);
            // A same-file key named the file as it was.
            table.SetSameFile(*record, {});
            // The user asks for a fresh look: a file may have changed without
            // its size or its write time (to the second) showing it, so a
            // fingerprint is always read again, and lost if it cannot be.
            if (!table.Fingerprint(*record).empty()) {
                CFingerprint::Refresh(table, *record);
            }
            // The same for the picture fingerprint (a picture edited in place).
            if (!table.Picture(*record).empty()) {
                const auto print = CPictureFingerprint::OfFile(table.m_aPath.str(*record));
                table.SetPicture(*record, print ? print->ToBytes() : std::string());
            }
        } else if (capture.m_bTotalIncomplete) {
            // The folder is there, but part of it cannot be read: it keeps
            // its old texts rather than a total that is too small, and it is
            // not offered for removal as if it had gone.
            prompts.Message(Msg::kError);
        } else if (prompts.YesNo(Msg::Format(Msg::kAskRemoveGone, table.m_aName[*record]))) {
            removed.push_back(*record);
        }
    }
    table.RemoveRecords(std::move(removed));
    doc.SetModifiedFlag(true);
}
