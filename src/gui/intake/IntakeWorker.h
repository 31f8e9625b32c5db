#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QEvent>

#include "capture/RecordCapture.h"
#include "matching/OtherCatalogs.h"
#include "settings/MatchCriteria.h"
#include "prints/ContentPrints.h"
#include "prints/PicturePrints.h"
#include "prints/RecordPrints.h"

class CVelmoraDoc;
class QObject;

// Events the intake posts to the main view, handled in the order they were posted.
inline constexpr auto WM_INTAKE_DONE = static_cast<QEvent::Type>(QEvent::User + 10);
inline constexpr auto WM_INTAKE_CANCEL = static_cast<QEvent::Type>(QEvent::User + 11);
// The worker asks for "エラーが発生しました。" and waits until the view has shown it
// and called CIntakeWorker::MessageShown().
inline constexpr auto WM_INTAKE_MESSAGE = static_cast<QEvent::Type>(QEvent::User + 12);

// Set by the view's OnIntakeCancel, read by the worker between paths (and by the
// folder walk, which stops at once) and by OnIntakeDone. Cleared at every drop.
extern std::atomic<bool> g_bIntakeCancel;
// The paths of the intake in progress, in drop order. The worker's from the drop
// until OnIntakeDone.
extern std::vector<std::string> g_hIntakeDrop;
// The catalog document whose pending table the worker fills.
extern CVelmoraDoc* g_pDoc;

// The one worker thread of an intake: turns each path of g_hIntakeDrop into a
// pending record of g_pDoc, then posts WM_INTAKE_DONE to the view. Between the
// start and OnIntakeDone the pending table is the worker's alone.
class CIntakeWorker {
public:
    // How far the intake has come: written by the worker, read by the status
    // bar on the user-interface thread ten times a second. Nothing is posted
    // or locked per file: counters are atomic, and only the path of the folder
    // being totalled is behind a lock, set as each folder total starts and ends.
    struct SProgress {
        std::size_t pathsDropped = 0;             // set before the worker starts
        std::atomic<std::size_t> pathsTaken{0};   // paths done (refused ones too)
        std::atomic<bool> readingContent{false};  // the paths are done; fingerprints are read
        // Fingerprints are being recorded: those of the files taken in
        // ("登録時に内容を記録"), or those of registered records ("内容を記録").
        std::atomic<bool> recordingContent{false};
        CRecordCapture::SProgress capture;        // the folder being totalled
        CContentPrints::SProgress content;        // the fingerprints of a content check
        std::atomic<bool> readingPictures{false};  // then picture fingerprints are read
        CPicturePrints::SProgress pictures;        // the picture fingerprints of 似た画像
    };

    CIntakeWorker() = default;
    CIntakeWorker(const CIntakeWorker&) = delete;
    CIntakeWorker& operator=(const CIntakeWorker&) = delete;
    // Stops and waits for a worker still running.
    ~CIntakeWorker();

    // Starts the worker; `view` receives the events above. Only when no worker
    // runs (after Join()).
    void Start(QObject* view);
    // Waits for the worker to end; it ends soon after posting WM_INTAKE_DONE.
    // Joining is also what hands the pending table back to this thread.
    void Join();
    // Closing the window: cancels the intake, lets a worker that waits for a
    // message go on without it, and waits for the worker.
    void Stop();
    // True from Start() until Join() or Stop().
    [[nodiscard]] bool IsRunning() const { return m_thread.joinable(); }
    // True once the worker has posted WM_INTAKE_DONE (it may not be handled yet).
    [[nodiscard]] bool HasEnded() const { return m_bEnded; }
    // The progress of the intake running or last run; made afresh by Start().
    [[nodiscard]] const SProgress& Progress() const { return *m_pProgress; }

    // Called on the user-interface thread after WM_INTAKE_MESSAGE was shown.
    void MessageShown();

    // Set before Start(): the check compares content, so the worker also reads
    // the fingerprints the check needs (CContentPrints). Those of registered
    // records come back through TakeRegisteredPrints() after Join(): the
    // registered table is only read by the worker.
    bool m_bContent = false;
    // Set before Start(): a folder gives one pending record per regular file
    // below it (CRecordCapture::m_bFolderFiles) instead of one of its own.
    bool m_bFolderFiles = false;
    // Set before Start(): every file taken in gets its fingerprints
    // (CRecordPrints::FillAll) before any check reads those it needs.
    bool m_bRecordContent = false;
    // Set before Start(): pictures whose fingerprints are recorded (with
    // m_bRecordContent, or by a record job) get their thumbnails written.
    bool m_bThumbnails = false;
    [[nodiscard]] std::vector<std::pair<std::size_t, std::string>> TakeRegisteredPrints() {
        return std::move(m_registeredPrints);
    }
    // Set before Start(): the check compares pictures (似た画像), so the worker
    // also reads the picture fingerprints it needs (CPicturePrints), on threads
    // of its own; those of registered records come back through
    // TakeRegisteredPictures() after Join().
    bool m_bPicture = false;
    [[nodiscard]] std::vector<std::pair<std::size_t, std::string>> TakeRegisteredPictures() {
        return std::move(m_registeredPictures);
    }
    // What the reading of picture fingerprints came to (the pictures that
    // could not be read among it), after Join().
    [[nodiscard]] const CPicturePrints::SStats& PictureStats() const { return m_pictureStats; }

    // Set before Start(): further catalogs to match the new files against
    // with these criteria, after the fingerprints above (read, never
    // written); what came of each comes back through TakeOthers() after Join().
    std::vector<std::string> m_otherPaths;
    CMatchCriteria m_otherCriteria;
    [[nodiscard]] std::vector<SOtherCatalog> TakeOthers() { return std::move(m_others); }

    // Set before Start() for "内容を記録" instead of an intake: the worker
    // takes no paths in but reads the fingerprints of these registered
    // records whose files are unchanged; what it read comes back through
    // TakeRecordedPrints() after Join(), with its counts.
    bool m_bRecordJob = false;
    std::vector<std::size_t> m_recordsToFill;
    [[nodiscard]] std::vector<CRecordPrints::SFound> TakeRecordedPrints() {
        return std::move(m_recordedPrints);
    }
    [[nodiscard]] const CRecordPrints::SCounts& RecordedCounts() const { return m_recordedCounts; }

private:
    // The worker function (on the worker thread).
    static void IntakeThreadProc(CIntakeWorker* self, QObject* view);
    // Posts WM_INTAKE_MESSAGE and waits for the answer or for Stop().
    void ShowErrorAndWait(QObject* view);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_bWaiting = false;   // a message is being shown for the worker
    bool m_bStopping = false;  // Stop(): no more waiting for messages
    std::atomic<bool> m_bEnded{false};
    std::unique_ptr<SProgress> m_pProgress = std::make_unique<SProgress>();
    std::vector<std::pair<std::size_t, std::string>> m_registeredPrints;
    std::vector<CRecordPrints::SFound> m_recordedPrints;
    CRecordPrints::SCounts m_recordedCounts;
    std::vector<std::pair<std::size_t, std::string>> m_registeredPictures;
    CPicturePrints::SStats m_pictureStats;
    std::vector<SOtherCatalog> m_others;
};
