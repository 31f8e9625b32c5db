#include "commands/UpdateCommand.h"

#include <cstddef>
#include <string>

#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "drives/DriveLocator.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"
#include "prints/Fingerprint.h"
#include "texts/Messages.h"

std::string CUpdateCommand::AwayMessage(const CFileInfo& table,
                                        const std::vector<std::size_t>& away) {
    if (away.empty()) {
        return {};
    }
    // One line per drive (by id), with the records of it left as they were.
    std::vector<std::pair<std::string, std::size_t>> lines;
    std::vector<std::string> ids;
    for (const std::size_t i : away) {
        const SDrive* drive = table.DriveOf(i);
        std::size_t k = 0;
        while (k < ids.size() && ids[k] != drive->id) {
            ++k;
        }
        if (k == ids.size()) {
            ids.push_back(drive->id);
            lines.emplace_back(CDriveLocator::Name(*drive), 0);
        }
        ++lines[k].second;
    }
    std::string list;
    for (const auto& [name, count] : lines) {
        list += Msg::Format(Msg::Tr(Msg::kDriveRecords), name, std::to_string(count));
        list += '\n';
    }
    list.pop_back();
    return Msg::Format(Msg::Tr(Msg::kDrivesNotConnected), list);
}

CUpdateCommand::SResult CUpdateCommand::Run(CVelmoraDoc& doc, const std::vector<int>& rowNumbers,
                                            CUserPrompts& prompts, const CMountTable* mounts) {
    doc.SaveUndoSnapshot();
    CFileInfo& table = doc.m_fileInfo;
    // Where the catalog's drives are now: a record of a drive that is not
    // connected is left as it is (its file is not gone, its drive is in a
    // drawer), and one of a drive mounted elsewhere is read there.
    const CMountTable now = mounts != nullptr ? *mounts : CMountTable::Read();
    CDriveLocator::Locate(table, now);
    CRecordCapture capture;
    SResult result;
    // Removals wait for the end, so every number keeps naming its record.
    std::vector<std::size_t> removed;
    std::vector<std::size_t> reached;
    for (const int number : rowNumbers) {
        const auto record = table.RecordOfNumber(number);
        if (!record) {
            continue;
        }
        if (table.DriveAway(*record)) {
            result.away.push_back(*record);
            continue;
        }
        const std::string place = table.PlaceOf(*record);
        doc.m_pending.EmptyComputedColumns();
        if (capture.CaptureFileRecord(place, true, doc.m_pending)) {
            reached.push_back(*record);
            if (!table.m_aSize[*record].empty() &&
                (table.m_aSize[*record] != doc.m_pending.m_aSize[0] ||
                 table.m_aWritten[*record] != doc.m_pending.m_aWritten[0])) {
                result.changed.push_back(*record);
            }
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
                SPictureLookup lookup;
                const auto print = CPictureFingerprint::OfFile(place, nullptr, {}, &lookup);
                table.SetPicture(*record, print ? print->ToBytes() : std::string());
                if (print) {
                    table.SetPictureDetail(*record, lookup.detail.ToBytes());
                }
            }
        } else if (capture.m_bTotalIncomplete) {
            // The folder is there, but part of it cannot be read: it keeps
            // its old texts rather than a total that is too small, and it is
            // not offered for removal as if it had gone.
            prompts.Message(Msg::Tr(Msg::kError));
        } else {
            result.missing.push_back(*record);
            if (prompts.YesNo(Msg::Format(Msg::Tr(Msg::kAskRemoveGone), table.m_aName[*record]))) {
                removed.push_back(*record);
            }
        }
    }
    // A catalog from before drives were noted learns them as its files are reached.
    CDriveLocator::NoteUnknown(table, reached, now);
    if (!result.away.empty()) {
        prompts.Message(AwayMessage(table, result.away));
    }
    result.removed = removed.size();
    table.RemoveRecords(std::move(removed));
    doc.SetModifiedFlag(true);
    return result;
}
