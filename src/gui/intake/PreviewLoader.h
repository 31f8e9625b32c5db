#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QObject>

// Small previews of pictures, decoded at reduced size (CPicturePreview) on a
// worker thread of the loader's own, never on the user-interface thread. Each
// of a few slots shows one picture at a time: a request makes every earlier
// one of its slot stale; a stale request is not decoded if it has not begun,
// and a stale result is dropped. Destroying the loader waits for the picture
// being decoded, if any (a fraction of a second), and drops the rest.
class CPreviewLoader final : public QObject {
    Q_OBJECT

public:
    static constexpr int kSlots = 2;

    explicit CPreviewLoader(QObject* parent = nullptr);
    ~CPreviewLoader() override;

    // Decodes the picture at `path` for `slot`; Loaded follows, with a null
    // image when it is no picture that can be read, and `missing` set when
    // there is no file at `path` at all (a drive not connected, say).
    void Request(int slot, const std::string& path, int side);
    // Drops what `slot` has asked for and not yet received.
    void Forget(int slot);
    // Requests made and neither answered nor dropped yet (for tests).
    [[nodiscard]] int Pending() const;

signals:
    void Loaded(int slot, const QImage& image, bool missing);

protected:
    bool event(QEvent* event) override;

private:
    struct SJob {
        std::uint64_t generation = 0;
        std::string path;
        int side = 0;
    };
    struct SResult {
        int slot = 0;
        std::uint64_t generation = 0;
        QImage image;
        bool missing = false;
    };
    void run();
    // On the user-interface thread: hands the finished results on.
    void takeResults();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::array<std::uint64_t, kSlots> m_generation{};  // guarded by m_mutex
    std::array<std::optional<SJob>, kSlots> m_jobs;     // guarded by m_mutex
    std::vector<SResult> m_results;                     // guarded by m_mutex
    int m_nPending = 0;                                 // guarded by m_mutex
    bool m_bStopping = false;                           // guarded by m_mutex
    std::thread m_thread;
};
