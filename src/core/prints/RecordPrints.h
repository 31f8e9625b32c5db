#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CFileInfo;

// The fingerprints a record keeps of its own file, so that checks by content
// work once the file's drive is gone. Every place that gives records their
// fingerprints (registration with "登録時に内容を記録", `velmora-cli add
// --fingerprints`, `velmora-cli fingerprint`, "内容を記録") goes through
// ReadRecord(), the one place that knows which fingerprints a record gets:
// the content fingerprint of every file record, none for folders, and when
// SKinds asks for it the picture fingerprint of a file that is a picture.
class CRecordPrints {
public:
    // Which fingerprints to read. Content is always read; `pictures` asks for
    // the picture fingerprint as well.
    struct SKinds {
        bool pictures = false;
        // With `pictures`: a picture that gets its fingerprint also gets its
        // thumbnail in the desktop's thumbnail cache (Thumbnails::Record), so
        // that it can be shown once its drive is gone.
        bool thumbnails = false;
    };

    // Counters for a progress display, updated as a run goes (any thread may
    // read them).
    struct SProgress {
        std::atomic<std::size_t> filesDone{0};
        std::atomic<std::size_t> filesToDo{0};
        std::atomic<std::uint64_t> bytesRead{0};
    };

    // What became of one record's file.
    enum class EOutcome {
        Read,        // fingerprints read
        Missing,     // no regular file at the path any more
        Changed,     // its size or write time is no longer the recorded one
        Unreadable,  // there, unchanged, but it could not be read
        Cancelled,   // stopped before the end
    };

    // What a run came to, per outcome.
    struct SCounts {
        std::size_t read = 0;
        std::size_t missing = 0;
        std::size_t changed = 0;
        std::size_t unreadable = 0;
        bool cancelled = false;
        // Files that announce a picture format and gave no picture
        // fingerprint (damaged, or over a bound of the decoder): path and why.
        std::vector<std::pair<std::string, std::string>> unreadablePictures;
    };

    // Fingerprints read for one record, to be set with Apply().
    struct SFound {
        std::size_t record = 0;
        std::string content;
        std::string picture;  // the picture fingerprint's 16 bytes; empty: none
        std::string pictureLookup;  // with it, what it is looked up with (SPictureLookup)
        std::string pictureDetail;  // and its detail (PictureDetail.h)
        std::string pictureTrouble;   // why a picture gave none; empty: nothing to say
        bool pictureStopped = false;  // the cancel stopped its picture's decode
    };

    // Record i's file size from its size text ("1,234"); false for a folder
    // or a text that is no size.
    static bool RecordedSize(const CFileInfo& table, std::size_t i, std::uint64_t& size);

    // Reads the fingerprints of record i's file into `found`. With
    // `mustBeUnchanged`, the file must still have the recorded size and write
    // time (to the second), before and after it is read; without, it is taken
    // as it is (a file captured a moment ago). Folders give Missing.
    static EOutcome ReadRecord(const CFileInfo& table, std::size_t i, bool mustBeUnchanged,
                               const SKinds& kinds, SFound& found,
                               const std::atomic<bool>* cancel = nullptr,
                               std::atomic<std::uint64_t>* bytesRead = nullptr);

    // Reads the fingerprints of the given records (file records only; others
    // are passed over uncounted), in order of their place on disk, and returns
    // those read. Stops at `cancel`, with SCounts::cancelled set; what was
    // read so far is returned all the same. `table` is only read: it may be
    // one another thread shows meanwhile.
    static std::vector<SFound> ReadRecords(const CFileInfo& table,
                                           const std::vector<std::size_t>& records,
                                           bool mustBeUnchanged, const SKinds& kinds,
                                           SCounts& counts,
                                           const std::atomic<bool>* cancel = nullptr,
                                           SProgress* progress = nullptr);

    // Sets what ReadRecords found.
    static void Apply(CFileInfo& table, const std::vector<SFound>& found);

    // Registration: reads and sets the fingerprints of every file record of
    // `table` (a pending table just captured). False when cancelled.
    static bool FillAll(CFileInfo& table, const SKinds& kinds,
                        const std::atomic<bool>* cancel = nullptr, SProgress* progress = nullptr,
                        SCounts* counts = nullptr);

    // The file records of `table` to fingerprint later: those without a
    // content fingerprint, with `pictures` also those named as a picture
    // (CPictureFingerprint::IsPictureExtension) without a picture fingerprint
    // or without its detail,
    // or all of them with `all`.
    static std::vector<std::size_t> RecordsToFill(const CFileInfo& table, bool all,
                                                  bool pictures = false);
};
