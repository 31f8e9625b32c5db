#include "prints/PicturePrints.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <thread>

#include "capture/RecordCapture.h"
#include "format/FileInfo.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"
#include "prints/ContentPrints.h"

namespace {

// One file to fingerprint, and what came of it.
struct STask {
    std::size_t record = 0;
    std::string path;
    std::uint64_t size = 0;       // registered: the size the record says
    bool checkUnchanged = false;  // registered: the file must still be the record's
    std::string written;          // registered: the write time the record says
    std::string print;            // the result; empty: none
    std::string lookup;           // with it, what it is looked up with (SPictureLookup)
    std::string detail;           // and its detail (PictureDetail.h)
    std::string trouble;          // why a picture gave none; empty: no picture, or it did
};

// Fingerprints the tasks on `threads` threads, each taking the next task
// not yet taken, until all are done or `cancel` is set.
void run(std::vector<STask>& tasks, const std::atomic<bool>* cancel,
         CPicturePrints::SProgress& progress, unsigned threads) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        while (cancel == nullptr || !cancel->load(std::memory_order_relaxed)) {
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= tasks.size()) {
                return;
            }
            STask& task = tasks[k];
            struct stat status {};
            SPictureTrouble trouble;
            SPictureLookup lookup;
            const auto print = CPictureFingerprint::OfFile(
                task.path, &status, SPictureControl{cancel, &trouble}, &lookup);
            task.trouble = std::move(trouble.reason);
            if (print &&
                (!task.checkUnchanged ||
                 (static_cast<std::uint64_t>(status.st_size) == task.size &&
                  CRecordCapture::FormatLocalTime(status.st_mtime) == task.written))) {
                task.print = print->ToBytes();
                task.lookup = lookup.ToBytes();
                task.detail = lookup.detail.ToBytes();
            }
            progress.filesDone.fetch_add(1, std::memory_order_relaxed);
        }
    };
    const auto n = static_cast<unsigned>(
        std::min<std::size_t>(threads, std::max<std::size_t>(tasks.size(), 1)));
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < n; ++t) {
        pool.emplace_back(work);
    }
    work();
}

}  // namespace

std::vector<std::pair<std::size_t, std::string>> CPicturePrints::Compute(
    CFileInfo& pending, const CFileInfo& registered, const std::atomic<bool>* cancel,
    SStats* stats, SProgress* progress, unsigned threads) {
    SStats local;
    SStats& st = stats != nullptr ? *stats : local;
    SProgress localProgress;
    SProgress& pr = progress != nullptr ? *progress : localProgress;
    if (threads == 0) {
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    }
    auto stopped = [&] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
    // A file may be both new and registered: it is named once.
    std::set<std::string> named;
    auto noteTrouble = [&](STask& task) {
        if (!task.trouble.empty() && named.insert(task.path).second) {
            st.unreadable.emplace_back(task.path, std::move(task.trouble));
        }
    };

    std::vector<STask> tasks;
    std::uint64_t size = 0;
    // A new picture read before (by the check against another catalog, or
    // when it was taken in) asks for the registered ones as much as one read now.
    bool anyPicture = false;
    for (std::size_t i = 0; i < pending.GetCount(); ++i) {
        if (!pending.Picture(i).empty()) {
            anyPicture = true;
        } else if (CContentPrints::FileSize(pending, i, size)) {
            tasks.push_back({i, pending.m_aPath.str(i), 0, false, {}, {}, {}, {}, {}});
        }
    }
    pr.filesToDo.fetch_add(tasks.size(), std::memory_order_relaxed);
    run(tasks, cancel, pr, threads);
    for (STask& task : tasks) {
        noteTrouble(task);
        if (!task.print.empty()) {
            pending.SetPicture(task.record, task.print);
            pending.SetPictureDetail(task.record, task.detail);
            pending.SetPictureLookup(task.record, task.lookup);
            ++st.pendingRead;
            anyPicture = true;
        } else if (!stopped()) {
            ++st.failed;
        }
    }

    std::vector<std::pair<std::size_t, std::string>> found;
    if (!anyPicture || stopped()) {
        return found;
    }
    tasks.clear();
    for (std::size_t j = 0; j < registered.GetCount(); ++j) {
        if (registered.Picture(j).empty() && CPictureFingerprint::IsPictureExtension(registered.m_aExt[j]) &&
            CContentPrints::FileSize(registered, j, size)) {
            tasks.push_back(
                {j, registered.PlaceOf(j), size, true, registered.m_aWritten.str(j), {}, {}, {}, {}});
        }
    }
    pr.filesToDo.fetch_add(tasks.size(), std::memory_order_relaxed);
    run(tasks, cancel, pr, threads);
    for (STask& task : tasks) {
        noteTrouble(task);
        if (!task.print.empty()) {
            found.emplace_back(task.record, task.print + task.detail);
            ++st.registeredRead;
        } else if (!stopped()) {
            ++st.failed;
        }
    }
    return found;
}

void CPicturePrints::Apply(CFileInfo& registered,
                           const std::vector<std::pair<std::size_t, std::string>>& found) {
    for (const auto& [j, print] : found) {
        if (j < registered.GetCount()) {
            const std::string_view bytes = print;
            registered.SetPicture(j, bytes.substr(0, SPictureHash::kBytes));
            registered.SetPictureDetail(j, bytes.substr(SPictureHash::kBytes));
        }
    }
}
