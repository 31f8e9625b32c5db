#include "intake/PreviewLoader.h"

#include <cstring>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "picture/PicturePreview.h"

namespace {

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

void CPreviewLoader::Request(int slot, const std::string& path, int side) {
    if (slot < 0 || slot >= kSlots) {
        return;
    }
    const std::uint64_t generation = ++m_generation[static_cast<std::size_t>(slot)];
    ++m_nPending;
    QPointer<CPreviewLoader> self(this);
    QThreadPool::globalInstance()->start([self, slot, generation, path, side] {
        const auto preview = CPicturePreview::OfFile(path, side);
        QImage image = preview ? toImage(*preview) : QImage();
        // Back on the user-interface thread, where `self` may be checked.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, slot, generation, image = std::move(image)] {
                if (self) {
                    self->deliver(slot, generation, image);
                }
            },
            Qt::QueuedConnection);
    });
}

void CPreviewLoader::Forget(int slot) {
    if (slot >= 0 && slot < kSlots) {
        ++m_generation[static_cast<std::size_t>(slot)];
    }
}

void CPreviewLoader::deliver(int slot, std::uint64_t generation, const QImage& image) {
    --m_nPending;
    if (generation == m_generation[static_cast<std::size_t>(slot)]) {
        emit Loaded(slot, image);
    }
}
