/*
 * Runs an intake, or a recording job over registered records, on one background thread that
 * reports to the view by posted events. The caller sets the options, calls Start, and calls Join
 * before taking the results, because the result members are plain data that only the join hands
 * over. An intake captures the paths first, since the drive notes, fingerprint passes and catalog
 * matches that follow all work on the pending records. The mutex and condition variable serve the
 * wait for an error message, while cancelling goes through g_bIntakeCancel.
 */
#include "intake/IntakeWorker.h"

#include <QCoreApplication>
#include <QObject>

#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "drives/DriveLocator.h"
#include "drives/MountTable.h"
#include "prints/ContentPrints.h"

std::atomic<bool> g_bIntakeCancel{false};
std::vector<std::string> g_hIntakeDrop;
CVelmoraDoc* g_pDoc = nullptr;

CIntakeWorker::~CIntakeWorker() {
    Stop();
}

void CIntakeWorker::Start(QObject* view) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bWaiting = false;
        m_bStopping = false;
    }
    m_bEnded = false;
    // Fresh counters must be in place before the thread exists: pathsDropped is not atomic, and
    // the thread takes its reference to the progress once, at its start.
    m_pProgress = std::make_unique<SProgress>();
    m_pProgress->pathsDropped = g_hIntakeDrop.size();
    if (m_bRecordJob) {
        // The status bar tells what is being done from its first refresh on,
        // with every record asked for as the work to do until the files are
        // counted.
        m_pProgress->recordingContent.store(true, std::memory_order_relaxed);
        m_pProgress->content.filesToDo.store(m_recordsToFill.size(), std::memory_order_relaxed);
    }
    // Assigning over a thread that is still joinable would terminate the program, hence the Join()
    // required before another Start().
    m_thread = std::thread(&CIntakeWorker::IntakeThreadProc, this, view);
}

void CIntakeWorker::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// The cancel flag ends the work and m_bStopping ends a wait for the view; either alone could leave
// Join() blocked for long. The flag stays set afterwards, as Start() does not clear it.
void CIntakeWorker::Stop() {
    g_bIntakeCancel = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Changed under the mutex so that the worker cannot test its wait condition, miss this
        // change and then sleep through the notification.
        m_bStopping = true;
    }
    m_answered.notify_all();
    Join();
}

void CIntakeWorker::MessageShown() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bWaiting = false;
    }
    m_answered.notify_all();
}

void CIntakeWorker::ShowErrorAndWait(QObject* view) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bStopping) {
        return;
    }
    // Set before the event is posted, with the mutex held until the wait releases it, so even an
    // immediate MessageShown() is not lost.
    m_bWaiting = true;
    QCoreApplication::postEvent(view, new QEvent(WM_INTAKE_MESSAGE));
    // The predicate also covers spurious wakeups.
    m_answered.wait(lock, [this] { return !m_bWaiting || m_bStopping; });
}

void CIntakeWorker::IntakeThreadProc(CIntakeWorker* self, QObject* view) {
    SProgress& progress = *self->m_pProgress;
    if (self->m_bRecordJob) {
        // The registered table is only read here: the window keeps every
        // command that changes it disabled until the prints are applied.
        self->m_recordedCounts = CRecordPrints::SCounts();
        progress.recordingContent.store(true, std::memory_order_relaxed);
        self->m_recordedPrints = CRecordPrints::ReadRecords(
            g_pDoc->m_fileInfo, self->m_recordsToFill, true,
            CRecordPrints::SKinds{.pictures = true, .thumbnails = self->m_bThumbnails},
            self->m_recordedCounts, &g_bIntakeCancel, &progress.content);
        // The posted event belongs to Qt's event queue, which deletes it. It is posted after a
        // cancel as well, so the view hears of the end either way.
        QCoreApplication::postEvent(view, new QEvent(WM_INTAKE_DONE));
        self->m_bEnded = true;
        return;
    }
    // A cancel also ends a folder total at once: the intake is thrown away then.
    CRecordCapture capture(&g_bIntakeCancel, &progress.capture);
    capture.m_bFolderFiles = self->m_bFolderFiles;
    for (const std::string& path : g_hIntakeDrop) {
        if (g_bIntakeCancel) {
            break;
        }
        if (!capture.CapturePath(path, g_pDoc->m_pending)) {
            self->ShowErrorAndWait(view);
        }
        progress.pathsTaken.fetch_add(1, std::memory_order_relaxed);
    }
    // Each record taken in notes the drive it lives on.
    const CMountTable mounts = CMountTable::Read();
    CDriveLocator::Note(g_pDoc->m_pending, 0, g_pDoc->m_pending.GetCount(), mounts);
    // Results are cleared even when their pass is off or cancelled, so an intake never hands back
    // those of an earlier run.
    self->m_registeredPrints.clear();
    if (self->m_bRecordContent && !g_bIntakeCancel) {
        progress.recordingContent.store(true, std::memory_order_relaxed);
        (void)CRecordPrints::FillAll(g_pDoc->m_pending,
                                     CRecordPrints::SKinds{.pictures = true,
                                                           .thumbnails = self->m_bThumbnails},
                                     &g_bIntakeCancel,
                                     &progress.content);
        // The status text tests this flag first, so leaving it set would hide the content and
        // picture phases that follow.
        progress.recordingContent.store(false, std::memory_order_relaxed);
    }
    if (self->m_bContent && !g_bIntakeCancel) {
        progress.readingContent.store(true, std::memory_order_relaxed);
        self->m_registeredPrints = CContentPrints::Compute(
            g_pDoc->m_pending, g_pDoc->m_fileInfo, &g_bIntakeCancel, nullptr, &progress.content);
    }
    self->m_registeredPictures.clear();
    self->m_pictureStats = CPicturePrints::SStats();
    if (self->m_bPicture && !g_bIntakeCancel) {
        progress.readingPictures.store(true, std::memory_order_relaxed);
        // The window's Cancel stops the decodes in progress too.
        self->m_registeredPictures =
            CPicturePrints::Compute(g_pDoc->m_pending, g_pDoc->m_fileInfo, &g_bIntakeCancel,
                                    &self->m_pictureStats, &progress.pictures);
    }
    self->m_others.clear();
    for (const std::string& path : self->m_otherPaths) {
        if (g_bIntakeCancel) {
            break;
        }
        // Results are in the order of m_otherPaths; a cancel after two of five catalogs leaves two
        // entries, so the sizes may differ.
        self->m_others.push_back(COtherCatalogs::Match(path, g_pDoc->m_pending,
                                                       self->m_otherCriteria, mounts,
                                                       &g_bIntakeCancel));
    }
    QCoreApplication::postEvent(view, new QEvent(WM_INTAKE_DONE));
    self->m_bEnded = true;
}
