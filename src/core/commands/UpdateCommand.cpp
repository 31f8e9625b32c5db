#include "commands/UpdateCommand.h"

#include <cstddef>
#include <string>

#include "catalog/Fingerprint.h"
#include "catalog/Messages.h"
#include "catalog/RecordCapture.h"
#include "catalog/VelmoraDoc.h"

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
            // A fingerprint taken before the size or the write time changed no
            // longer describes the file: it is taken again.
            const bool stale = !table.Fingerprint(*record).empty() &&
                               (table.m_aSize[*record] != doc.m_pending.m_aSize[0] ||
                                table.m_aWritten[*record] != doc.m_pending.m_aWritten[0]);
            table.SetComputedValues(*record, doc.m_pending, 0);
            if (stale) {
                CFingerprint::Refresh(table, *record);
            }
        } else if (prompts.YesNo(Msg::Format(Msg::kAskRemoveGone, table.m_aName[*record]))) {
            removed.push_back(*record);
        }
    }
    table.RemoveRecords(std::move(removed));
    doc.SetModifiedFlag(true);
}
