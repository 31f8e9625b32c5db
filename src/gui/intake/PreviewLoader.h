#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <QImage>
#include <QObject>

// Small previews of pictures, decoded at reduced size on the shared thread
// pool (CPicturePreview), never on the user-interface thread. Each of a few
// slots shows one picture at a time: a request makes every earlier one of its
// slot stale, and a stale result, or one that arrives after the loader is
// gone, is dropped.
class CPreviewLoader final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSlots = 2;

    explicit CPreviewLoader(QObject* parent = nullptr) : QObject(parent) {}

    // Decodes the picture at `path` for `slot`; Loaded follows, with a null
    // image when it is no picture that can be read.
    void Request(int slot, const std::string& path, int side);
    // Drops what `slot` has asked for and not yet received.
    void Forget(int slot);
    // Requests made and not yet answered (for tests).
    [[nodiscard]] int Pending() const { return m_nPending; }

signals:
    void Loaded(int slot, const QImage& image);

private:
    void deliver(int slot, std::uint64_t generation, const QImage& image);

    std::array<std::uint64_t, kSlots> m_generation{};
    int m_nPending = 0;
};
