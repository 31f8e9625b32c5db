#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class CFileInfo;
struct SFileStamp;

// Why reading or writing a catalog file failed.
enum class ECatalogError {
    None,
    NotFound,          // the file or a folder on its path does not exist
    AccessDenied,      // permissions, a read-only file system
    SharingViolation,  // the file is busy
    BadFormat,         // the bytes are not a catalog
    CannotOpen,        // not opened: no regular file (a device, a named pipe), or another
                       // failure before anything was read
    OpenFailed,        // any other failure while reading
    SaveFailed,        // any other failure while writing
    OutOfMemory,       // the records do not fit in memory
};

// Reading and writing whole catalog files.
class CCatalogFile {
public:
    // Reads the catalog at `path` into `table`. The table is replaced only when the
    // whole file was read; on failure it is left untouched. A file of length 0 is
    // an empty catalog. Bytes after the ninth column are ignored.
    // `stamp`, when given, receives the stamp of the file as it was opened, to
    // tell later whether another program has written it since.
    [[nodiscard]] static ECatalogError Load(const std::string& path, CFileInfo& table,
                                            SFileStamp* stamp = nullptr);

    // Writes `table` to `path`: the bytes go to a new file beside the target,
    // which is synced and then renamed over the target, so a failed save leaves
    // the old file as it was. A symbolic link at `path` is followed: the file it
    // names is replaced. An existing file's permissions are kept.
    [[nodiscard]] static ECatalogError Save(const std::string& path, const CFileInfo& table);

    // Whether Save could replace the catalog at `path` now, asked before long
    // work whose end is to save: the file, if there is one (links followed),
    // may be written by this user, and its folder may take a new file. The
    // failure Save would meet (AccessDenied for a read-only file or folder), or
    // None.
    [[nodiscard]] static ECatalogError CheckWritable(const std::string& path);

    // Same as Save but with no link following and no sync, and the file made
    // readable by its owner only, mode 0600 (the undo file).
    [[nodiscard]] static ECatalogError SaveScratch(const std::string& path, const CFileInfo& table);

    // The number of records a catalog file says it holds (its first count),
    // read without reading the records; nullopt when the file cannot be read or
    // the count cannot be right for its size. A hint only: reading may still fail.
    [[nodiscard]] static std::optional<std::size_t> PeekRecordCount(const std::string& path);

    // The catalog layout in memory, for tests and tools.
    [[nodiscard]] static std::string ToBytes(const CFileInfo& table);
    [[nodiscard]] static ECatalogError FromBytes(std::string_view bytes, CFileInfo& table);

    // The message the user sees for a failure, with the file name put in.
    // `saving` chooses the generic text of the save side.
    [[nodiscard]] static std::string Message(ECatalogError error, std::string_view fileName,
                                             bool saving);

    // Maps an errno from opening a file to the error shown for it.
    [[nodiscard]] static ECatalogError FromErrno(int err, bool saving);
};
