/*
 * Turns requested picture paths into small images on one detached worker thread per loader.
 * Request puts a job into its slot under the mutex and wakes run, which decodes without the lock,
 * queues a result and posts an event; event then has takeResults emit Loaded on the loader's own
 * thread. A generation number per slot ties the steps together: Request and Forget raise it, and a
 * result carrying an older number is dropped. The pending count covers a job from its request
 * until it is replaced, forgotten or collected as a result.
 */
#include "intake/PreviewLoader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QEvent>

#include "picture/PictureFingerprint.h"
#include "picture/PicturePreview.h"
#include "picture/Thumbnails.h"

#include "capture/RecordCapture.h"

namespace {

// Posted by the worker when results wait; a plain event, as the intake's.
const auto kResultsReady = static_cast<QEvent::Type>(QEvent::User + 20);

// Copies line by line because QImage pads each line to a multiple of 4 bytes while the preview's
// rows are packed: at width 5 a row has 15 bytes, but the image's lines are 16 apart.
QImage toImage(const SPicturePreview& preview) {
    QImage image(preview.width, preview.height, QImage::Format_RGB888);
    if (image.isNull()) {
        return {};
    }
    const auto row = static_cast<std::size_t>(preview.width) * 3;
    for (int y = 0; y < preview.height; ++y) {
        std::memcpy(image.scanLine(y), preview.rgb.data() + row * static_cast<std::size_t>(y),
                    row);
    }
    return image;
}

}  // namespace

// When the application goes, decodes still in progress on threads of
// loaders already destroyed are stopped before the libraries they use are.
static void stopDecodesAtExit() {
    CPictureFingerprint::StopAllDecodes();
}

CPreviewLoader::CPreviewLoader(QObject* parent)
    : QObject(parent), m_shared(std::make_shared<SShared>()) {
    // Post routines are registered per process, so a second loader must not add the same one
    // again.
    static std::once_flag once;
    std::call_once(once, [] { qAddPostRoutine(stopDecodesAtExit); });
    // Must be set before the thread starts, since run takes a null receiver as the order to quit.
    m_shared->receiver = this;
    std::thread(&CPreviewLoader::run, m_shared).detach();
}

CPreviewLoader::~CPreviewLoader() {
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        // A null receiver ends the worker's loop; the stop flag only cuts short a decode already
        // running.
        m_shared->receiver = nullptr;
        m_shared->stopDecode.store(true, std::memory_order_relaxed);
    }
    m_shared->wake.notify_all();
}

// The flag is shared by both slots, hence the comparison: a new request for slot 1 leaves a decode
// for slot 0 running.
void CPreviewLoader::staleDecode(int slot) {
    if (m_shared->decoding == slot) {
        m_shared->stopDecode.store(true, std::memory_order_relaxed);
    }
}

void CPreviewLoader::Request(int slot, const std::string& path, int side, SStored stored) {
    if (slot < 0 || slot >= kSlots) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        auto& job = m_shared->jobs[static_cast<std::size_t>(slot)];
        if (job) {
            --m_shared->pending;  // replaced before it began: never decoded
        }
        // If generation 4 of this slot is still decoding, the new job becomes 5 and the result of
        // 4 no longer matches in takeResults.
        job = SJob{++m_shared->generation[static_cast<std::size_t>(slot)], path, side,
                   std::move(stored)};
        ++m_shared->pending;
        staleDecode(slot);
    }
    m_shared->wake.notify_all();
}

void CPreviewLoader::Forget(int slot) {
    if (slot < 0 || slot >= kSlots) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    // Raised even when no job waits, so that a result still decoding or already queued is dropped
    // too. Such a request leaves the pending count only when takeResults collects it.
    ++m_shared->generation[static_cast<std::size_t>(slot)];
    if (m_shared->jobs[static_cast<std::size_t>(slot)]) {
        m_shared->jobs[static_cast<std::size_t>(slot)].reset();
        --m_shared->pending;
    }
    staleDecode(slot);
}

int CPreviewLoader::Pending() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->pending;
}

void CPreviewLoader::run(std::shared_ptr<SShared> shared) {
    SShared& s = *shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    while (true) {
        s.wake.wait(lock, [&s] {
            return s.receiver == nullptr || s.jobs[0].has_value() || s.jobs[1].has_value();
        });
        if (s.receiver == nullptr) {
            return;
        }
        // Slot 0 goes first when both slots have a job.
        const int slot = s.jobs[0] ? 0 : 1;
        const SJob job = std::move(*s.jobs[static_cast<std::size_t>(slot)]);
        s.jobs[static_cast<std::size_t>(slot)].reset();
        // Done under the same lock as taking the job: a later Request or Forget then sees this
        // slot as decoding, and its stop cannot be overwritten by the reset of the flag.
        s.decoding = slot;
        s.stopDecode.store(false, std::memory_order_relaxed);
        lock.unlock();
        const auto preview =
            CPicturePreview::OfFile(job.path, job.side, SPictureControl{&s.stopDecode, nullptr});
        QImage image = preview ? toImage(*preview) : QImage();
        QSize pixels = preview ? QSize(preview->sourceWidth, preview->sourceHeight) : QSize();
        struct stat status {};
        // Only a path that does not exist counts as missing; a file that is there but unreadable,
        // or a stat refused for lack of permission, does not.
        const bool missing = !preview && ::stat(job.path.c_str(), &status) != 0 &&
                             (errno == ENOENT || errno == ENOTDIR);
        // A file that is gone (its drive unplugged) is shown by the
        // thumbnail stored of it, made for the version the record names.
        bool stored = false;
        if (missing && !job.stored.written.empty()) {
            const auto matches = [&job](std::int64_t mtime) {
                return CRecordCapture::FormatLocalTime(static_cast<std::time_t>(mtime)) ==
                       job.stored.written;
            };
            for (const std::string& path : job.stored.paths) {
                if (const auto thumbnail = Thumbnails::Find(path, matches)) {
                    image = toImage(thumbnail->picture);
                    // Only ever shrinks: with side 128, a 256 x 128 thumbnail becomes 128 x 64,
                    // and a smaller one stays as it is.
                    if (image.width() > job.side || image.height() > job.side) {
                        image = image.scaled(job.side, job.side, Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation);
                    }
                    pixels = QSize(thumbnail->imageWidth, thumbnail->imageHeight);
                    stored = !image.isNull();
                    break;
                }
            }
        }
        // QSize(0, 0) would pass as valid, so an unknown size is turned into the default, invalid
        // one.
        if (pixels.width() <= 0 || pixels.height() <= 0) {
            pixels = QSize();
        }
        lock.lock();
        s.decoding = -1;
        if (s.receiver == nullptr) {
            return;  // the loader is gone; nobody wants the picture
        }
        // Stale results are queued as well, because takeResults is where their share of the
        // pending count is taken off.
        s.results.push_back({slot, job.generation, std::move(image), missing, pixels, stored});
        // The loader cannot be destroyed meanwhile: its destructor takes the
        // lock held here before it clears the receiver.
        QCoreApplication::postEvent(s.receiver, new QEvent(kResultsReady));
    }
}

bool CPreviewLoader::event(QEvent* event) {
    if (event->type() == kResultsReady) {
        takeResults();
        return true;
    }
    return QObject::event(event);
}

void CPreviewLoader::takeResults() {
    std::vector<SResult> results;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        results.swap(m_shared->results);
        // Counted before the stale ones are removed, as those were pending too. One call may
        // collect several results; the events left over then find an empty list.
        m_shared->pending -= static_cast<int>(results.size());
        for (auto it = results.begin(); it != results.end();) {
            it = it->generation == m_shared->generation[static_cast<std::size_t>(it->slot)]
                     ? it + 1
                     : results.erase(it);
        }
    }
    // Emitted after the lock is released: a handler that calls Request or Forget would otherwise
    // lock the same mutex again and hang.
    for (const SResult& result : results) {
        emit Loaded(result.slot, result.image, result.missing, result.pixels, result.stored);
    }
}
