#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QSize>

// Small previews of pictures, decoded at reduced size (CPicturePreview) on a
// worker thread of the loader's own, never on the user-interface thread. Each
// of a few slots shows one picture at a time: a request makes every earlier
// one of its slot stale; a stale request is not decoded if it has not begun, a
// stale decode in progress is stopped, and a stale result is dropped.
// Destroying the loader waits for nothing: the decode in progress, if any, is
// stopped, and the thread ends on its own a moment later (it shares with the
// loader only state that it owns too).
class CPreviewLoader final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSlots = 2;

    // Where a stored thumbnail of a file that is not there may be found: the
    // paths it was known by, and the write time text of its record; the
    // thumbnail must name one of the paths and that write time
    // (Thumbnails::Find).
    struct SStored {
        std::vector<std::string> paths;
        std::string written;
    };

    explicit CPreviewLoader(QObject* parent = nullptr);
    ~CPreviewLoader() override;

    // Decodes the picture at `path` for `slot`; Loaded follows, with a null
    // image when it is no picture that can be read, and `missing` set when
    // there is no file at `path` at all (a drive not connected, say).
    // With `stored` given, a file that is missing is shown by its stored
    // thumbnail when there is one.
    void Request(int slot, const std::string& path, int side, SStored stored = {});
    // Drops what `slot` has asked for and not yet received.
    void Forget(int slot);
    // Requests made and neither answered nor dropped yet (for tests).
    [[nodiscard]] int Pending() const;

signals:
    // `pixels`: the picture's own size, from the file or else from the stored
    // thumbnail's keys (invalid when unknown); `stored`: the image is a
    // stored thumbnail, the file being missing.
    void Loaded(int slot, const QImage& image, bool missing, QSize pixels, bool stored);

protected:
    bool event(QEvent* event) override;

private:
    struct SJob {
        std::uint64_t generation = 0;
        std::string path;
        int side = 0;
        SStored stored;
    };
    struct SResult {
        int slot = 0;
        std::uint64_t generation = 0;
        QImage image;
        bool missing = false;
        QSize pixels;
        bool stored = false;
    };
    // What the loader and its thread share; the thread keeps it alive after
    // the loader is gone.
    struct SShared {
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::array<std::uint64_t, kSlots> generation{};  // guarded by mutex
        std::array<std::optional<SJob>, kSlots> jobs;     // guarded by mutex
        std::vector<SResult> results;                     // guarded by mutex
        int pending = 0;                                  // guarded by mutex
        int decoding = -1;  // the slot being decoded, -1 none; guarded by mutex
        // The loader, told of results; null once it is being destroyed.
        QObject* receiver = nullptr;                      // guarded by mutex
        // Stops the decode in progress (a stale one, or the loader going away).
        std::atomic<bool> stopDecode{false};
    };
    static void run(std::shared_ptr<SShared> shared);
    // With the lock held: a request or a drop for `slot` makes its decode in
    // progress, if any, stale.
    void staleDecode(int slot);
    // On the user-interface thread: hands the finished results on.
    void takeResults();

    std::shared_ptr<SShared> m_shared;
};
