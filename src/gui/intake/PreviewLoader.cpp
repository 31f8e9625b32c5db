#include "intake/PreviewLoader.h"

#include <sys/stat.h>

#include <cerrno>

#include <cstring>

#include <QCoreApplication>
#include <QEvent>

#include "picture/PicturePreview.h"

namespace {

// Posted by the worker when results wait; a plain event, as the intake's.
const auto kResultsReady = static_cast<QEvent::Type>(QEvent::User + 20);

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

CPreviewLoader::CPreviewLoader(QObject* parent) : QObject(parent) {
    m_thread = std::thread(&CPreviewLoader::run, this);
}

CPreviewLoader::~CPreviewLoader() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CPreviewLoader::Request(int slot, const std::string& path, int side) {
    if (slot < 0 || slot >= kSlots) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto& job = m_jobs[static_cast<std::size_t>(slot)];
        if (job) {
            --m_nPending;  // replaced before it began: never decoded
        }
        job = SJob{++m_generation[static_cast<std::size_t>(slot)], path, side};
        ++m_nPending;
    }
    m_wake.notify_all();
}

void CPreviewLoader::Forget(int slot) {
    if (slot < 0 || slot >= kSlots) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_generation[static_cast<std::size_t>(slot)];
    if (m_jobs[static_cast<std::size_t>(slot)]) {
        m_jobs[static_cast<std::size_t>(slot)].reset();
        --m_nPending;
    }
}

int CPreviewLoader::Pending() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_nPending;
}

void CPreviewLoader::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] {
            return m_bStopping || m_jobs[0].has_value() || m_jobs[1].has_value();
        });
        if (m_bStopping) {
            return;
        }
        const int slot = m_jobs[0] ? 0 : 1;
        const SJob job = std::move(*m_jobs[static_cast<std::size_t>(slot)]);
        m_jobs[static_cast<std::size_t>(slot)].reset();
        lock.unlock();
        const auto preview = CPicturePreview::OfFile(job.path, job.side);
        QImage image = preview ? toImage(*preview) : QImage();
        struct stat status {};
        const bool missing = !preview && ::stat(job.path.c_str(), &status) != 0 &&
                             (errno == ENOENT || errno == ENOTDIR);
        lock.lock();
        m_results.push_back({slot, job.generation, std::move(image), missing});
        // The results are taken on the user-interface thread; the loader
        // outlives this call (its destructor joins this thread first).
        QCoreApplication::postEvent(this, new QEvent(kResultsReady));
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
        const std::lock_guard<std::mutex> lock(m_mutex);
        results.swap(m_results);
        m_nPending -= static_cast<int>(results.size());
        for (auto it = results.begin(); it != results.end();) {
            it = it->generation == m_generation[static_cast<std::size_t>(it->slot)]
                     ? it + 1
                     : results.erase(it);
        }
    }
    for (const SResult& result : results) {
        emit Loaded(result.slot, result.image, result.missing);
    }
}
