/*
 * Fills in the content and picture fingerprints of a table's records by reading the files they
 * name. RecordsToFill picks record indexes from the table alone, and ReadRecords reads them in
 * parallel, one ReadRecord call per file, without changing the table. Apply then writes the
 * results back by index, so records must keep their positions between the two. FillAll runs
 * reading and applying in one go for a whole table. One cancel flag is polled throughout, and what
 * was finished before a stop is kept.
 */
#include "prints/RecordPrints.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "capture/RecordCapture.h"
#include "format/FileInfo.h"
#include "io/ParallelReads.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"
#include "picture/Thumbnails.h"
#include "prints/Fingerprint.h"

namespace {

bool isFolder(const CFileInfo& table, std::size_t i) {
    return table.m_aAttr[i] == CRecordCapture::kWordFolder;
}

// The file still is the one the record describes: the recorded size and
// write time (the record keeps whole seconds, in local time).
bool matchesRecord(const CFileInfo& table, std::size_t i, const struct stat& status) {
    std::uint64_t size = 0;
    // The time is compared as text of whole seconds, so a file rewritten to the same size within
    // the recorded second still matches.
    return CRecordPrints::RecordedSize(table, i, size) &&
           static_cast<std::uint64_t>(status.st_size) == size &&
           CRecordCapture::FormatLocalTime(status.st_mtime) == table.m_aWritten[i];
}

// A null flag means the run cannot be stopped. Relaxed order is enough, as the flag guards no
// other data.
bool stopped(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

}  // namespace

// Commas are skipped wherever they stand, so "1,234" builds up 1, 12, 123, 1234. Use `size` only
// when the result is true: a folder or a bad character leaves it as it was, while a text without
// digits sets it to 0.
bool CRecordPrints::RecordedSize(const CFileInfo& table, std::size_t i, std::uint64_t& size) {
    if (isFolder(table, i)) {
        return false;
    }
    const std::string_view text = table.m_aSize[i];
    std::uint64_t value = 0;
    bool digits = false;
    for (const char c : text) {
        if (c == ',') {
            continue;
        }
        // Checked before multiplying, so the value cannot wrap: the largest that passes,
        // 1844674407370955160, becomes at most 18446744073709551609, which still fits.
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        digits = true;
    }
    size = value;
    // Tells an empty text, which is no size, from a recorded "0".
    return digits;
}

// Reads the content first, then the picture; once the content is accepted the outcome is Read,
// whatever becomes of the picture. `found` is emptied at the start, so a reused one carries
// nothing over. Without `mustBeUnchanged`, whatever regular file is at the path now is read, even
// if it differs from the record.
CRecordPrints::EOutcome CRecordPrints::ReadRecord(const CFileInfo& table, std::size_t i,
                                                  bool mustBeUnchanged, const SKinds& kinds,
                                                  SFound& found, const std::atomic<bool>* cancel,
                                                  std::atomic<std::uint64_t>* bytesRead) {
    found.record = i;
    found.content.clear();
    found.picture.clear();
    found.pictureLookup.clear();
    found.pictureDetail.clear();
    found.pictureTrouble.clear();
    found.pictureStopped = false;
    if (isFolder(table, i)) {
        return EOutcome::Missing;
    }
    const std::string path = table.PlaceOf(i);
    if (mustBeUnchanged) {
        // A changed file is not read at all.
        struct stat before {};
        if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
            return EOutcome::Missing;
        }
        if (!matchesRecord(table, i, before)) {
            return EOutcome::Changed;
        }
    }
    struct stat opened {};
    if (!CFingerprint::OfFile(path, found.content, cancel, bytesRead, &opened)) {
        // OfFile returns the same false for a stop, a vanished file and a failed read. The flag is
        // asked first, then a fresh look at the path separates Missing from Unreadable.
        if (stopped(cancel)) {
            return EOutcome::Cancelled;
        }
        struct stat now {};
        return ::stat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) ? EOutcome::Unreadable
                                                                       : EOutcome::Missing;
    }
    // The file that was read must be the recorded one too (it may have been
    // replaced between the look and the opening).
    if (mustBeUnchanged && !matchesRecord(table, i, opened)) {
        found.content.clear();
        return EOutcome::Changed;
    }
    // The picture fingerprint, when the file is a picture: its first bytes
    // decide, not its name. A file that is no picture simply has none.
    if (kinds.pictures && stopped(cancel)) {
        // The stop came after the content was read: that fingerprint stays valid, and this mark
        // lets ReadRecords report the run as cancelled.
        found.pictureStopped = true;
    } else if (kinds.pictures) {
        struct stat decoded {};
        SPictureTrouble trouble;
        SPictureLookup lookup;
        const auto picture = CPictureFingerprint::OfFile(
            path, &decoded, SPictureControl{cancel, &trouble}, &lookup);
        found.pictureTrouble = std::move(trouble.reason);
        found.pictureStopped = trouble.stopped;
        if (picture) {
            // The decoder opened the path a second time. Unless both openings saw the same file,
            // unmodified down to the nanosecond, the record would pair one file's content with
            // another's picture.
            if (decoded.st_dev == opened.st_dev && decoded.st_ino == opened.st_ino &&
                decoded.st_size == opened.st_size &&
                decoded.st_mtim.tv_sec == opened.st_mtim.tv_sec &&
                decoded.st_mtim.tv_nsec == opened.st_mtim.tv_nsec) {
                found.picture = picture->ToBytes();
                found.pictureLookup = lookup.ToBytes();
                found.pictureDetail = lookup.detail.ToBytes();
                if (kinds.thumbnails && !stopped(cancel)) {
                    (void)Thumbnails::Record(path, opened, SPictureControl{cancel, nullptr});
                }
            }
        }
    }
    return EOutcome::Read;
}

// Folders and indexes beyond the table are dropped without being counted. `counts` is added to,
// not reset, so several runs can share one.
std::vector<CRecordPrints::SFound> CRecordPrints::ReadRecords(
    const CFileInfo& table, const std::vector<std::size_t>& records, bool mustBeUnchanged,
    const SKinds& kinds, SCounts& counts, const std::atomic<bool>* cancel, SProgress* progress) {
    SProgress local;
    SProgress& pr = progress != nullptr ? *progress : local;
    // CParallelReads plans the order: the files' places on disk (device,
    // then inode) when they must come from there.
    std::vector<std::size_t> jobs;
    jobs.reserve(records.size());
    for (const std::size_t i : records) {
        if (i < table.GetCount() && !isFolder(table, i)) {
            jobs.push_back(i);
        }
    }
    pr.filesDone = 0;
    pr.filesToDo = jobs.size();

    // Each job fills its own slot; the counts are made afterwards, here.
    std::vector<SFound> results(jobs.size());
    // Jobs that return early because of a stop never write their slot, so this starting value is
    // what reports them as cancelled.
    std::vector<EOutcome> outcomes(jobs.size(), EOutcome::Cancelled);
    std::vector<std::string> paths;
    paths.reserve(jobs.size());
    for (const std::size_t i : jobs) {
        paths.push_back(table.PlaceOf(i));
    }
    // `k` is the same position in paths, jobs, outcomes and results. The vectors have their full
    // length by now and each job writes only its own elements, so no lock is needed.
    CParallelReads::Run(CParallelReads::Plan(paths), [&](std::size_t k) {
        if (stopped(cancel)) {
            return;
        }
        outcomes[k] =
            ReadRecord(table, jobs[k], mustBeUnchanged, kinds, results[k], cancel, &pr.bytesRead);
        pr.filesDone.fetch_add(1, std::memory_order_relaxed);
    });
    std::vector<SFound> found;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        switch (outcomes[k]) {
            case EOutcome::Read:
                ++counts.read;
                if (!results[k].pictureTrouble.empty()) {
                    // Copied here because the slot is moved from a few lines below.
                    counts.unreadablePictures.emplace_back(paths[k], results[k].pictureTrouble);
                }
                // A picture stopped half-way: the content fingerprint read
                // before it is kept, and the run counts as stopped.
                counts.cancelled = counts.cancelled || results[k].pictureStopped;
                found.push_back(std::move(results[k]));
                break;
            case EOutcome::Missing:
                ++counts.missing;
                break;
            case EOutcome::Changed:
                ++counts.changed;
                break;
            case EOutcome::Unreadable:
                ++counts.unreadable;
                break;
            case EOutcome::Cancelled:
                counts.cancelled = true;
                break;
        }
    }
    // The table's order again, for whoever applies them.
    std::sort(found.begin(), found.end(),
              [](const SFound& a, const SFound& b) { return a.record < b.record; });
    return found;
}

// An empty fingerprint changes nothing: the record keeps the one it had. Detail and lookup are set
// only along with their picture, so the three come from the same decode.
void CRecordPrints::Apply(CFileInfo& table, const std::vector<SFound>& found) {
    for (const SFound& f : found) {
        if (f.record < table.GetCount() && !f.content.empty()) {
            table.SetFingerprint(f.record, f.content);
        }
        if (f.record < table.GetCount() && !f.picture.empty()) {
            table.SetPicture(f.record, f.picture);
            table.SetPictureDetail(f.record, f.pictureDetail);
            table.SetPictureLookup(f.record, f.pictureLookup);
        }
    }
}

// Returns false after a stop, though what was read by then has been applied. The answer is the
// `cancelled` flag in `counts`, which a run sets but never clears, so pass a fresh object each
// time.
bool CRecordPrints::FillAll(CFileInfo& table, const SKinds& kinds, const std::atomic<bool>* cancel,
                            SProgress* progress, SCounts* counts) {
    std::vector<std::size_t> records;
    records.reserve(table.GetCount());
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        records.push_back(i);
    }
    SCounts local;
    SCounts& c = counts != nullptr ? *counts : local;
    Apply(table, ReadRecords(table, records, false, kinds, c, cancel, progress));
    return !c.cancelled;
}

// Nothing is read from disk here. Pictures are chosen by extension, while ReadRecord goes by
// content: a file with a picture's extension that yields no picture fingerprint is therefore
// listed again at each call with `pictures`.
std::vector<std::size_t> CRecordPrints::RecordsToFill(const CFileInfo& table, bool all,
                                                      bool pictures) {
    std::vector<std::size_t> records;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        // A picture fingerprinted before details were kept lacks its detail.
        const bool lacksPicture =
            pictures && (table.Picture(i).empty() || table.PictureDetail(i).empty()) &&
            CPictureFingerprint::IsPictureExtension(table.m_aExt[i]);
        if (!isFolder(table, i) && (all || table.Fingerprint(i).empty() || lacksPicture)) {
            records.push_back(i);
        }
    }
    return records;
}
