/*
 * Turns whole catalog files into tables and back, and reports each failure as an ECatalogError.
 * Writing goes through saveTo, which stores the table into a temporary file and commits it only
 * once all the bytes are flushed. Reading fills a fresh table and swaps it into the caller's after
 * success, from a file or from bytes in memory. Two checks give early answers without reading or
 * writing the records. System errors are mapped by FromErrno and archive errors by fromStatus,
 * both taking the direction as `saving`.
 */
#include "format/CatalogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "format/Archive.h"
#include "format/FileInfo.h"
#include "io/AtomicFileWriter.h"
#include "io/CatalogLock.h"
#include "io/RegularFile.h"
#include "texts/Messages.h"

namespace {

// A status other than Ok and BadFormat does not tell reading from writing, so `saving` picks the
// error.
ECatalogError fromStatus(EArchiveStatus status, bool saving) {
    switch (status) {
        case EArchiveStatus::Ok:
            return ECatalogError::None;
        case EArchiveStatus::BadFormat:
            return ECatalogError::BadFormat;
        default:
            return saving ? ECatalogError::SaveFailed : ECatalogError::OpenFailed;
    }
}

// The function try block also covers the writer's construction, and the writer is destroyed before
// the handler runs.
ECatalogError saveTo(const std::string& path, const CFileInfo& table, bool durable) try {
    CAtomicFileWriter writer(path, durable);
    if (!durable) {
        writer.MakePrivate();  // the undo file: the user's scratch, nobody else's
    }
    if (const int err = writer.Open(); err != 0) {
        return CCatalogFile::FromErrno(err, true);
    }
    CArchive ar = CArchive::ForStoring(writer.fd());
    table.Store(ar);
    // The archive may still hold bytes, so it is flushed before Commit; returning here leaves the
    // target untouched.
    if (!ar.Flush()) {
        return fromStatus(ar.Status(), true);
    }
    if (const int err = writer.Commit(durable); err != 0) {
        return CCatalogFile::FromErrno(err, true);
    }
    return ECatalogError::None;
} catch (const std::bad_alloc&) {
    return ECatalogError::OutOfMemory;  // the writer has removed its temporary file
}

}  // namespace

ECatalogError CCatalogFile::FromErrno(int err, bool saving) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return ECatalogError::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return ECatalogError::AccessDenied;
        case EBUSY:
        case ETXTBSY:
        case EWOULDBLOCK:
            return ECatalogError::SharingViolation;
        default:
            return saving ? ECatalogError::SaveFailed : ECatalogError::CannotOpen;
    }
}

// Every enumerator returns from the switch, so `saving` counts only for a value outside the enum.
std::string CCatalogFile::Message(ECatalogError error, std::string_view fileName, bool saving) {
    switch (error) {
        case ECatalogError::None:
            return {};
        case ECatalogError::NotFound:
            return Msg::Format(Msg::Tr(Msg::kNotFound), fileName);
        case ECatalogError::AccessDenied:
            return Msg::Format(Msg::Tr(Msg::kAccessDenied), fileName);
        case ECatalogError::SharingViolation:
            return Msg::Format(Msg::Tr(Msg::kSharingViolation), fileName);
        case ECatalogError::BadFormat:
            return Msg::Tr(Msg::kBadFormat);
        case ECatalogError::CannotOpen:
        case ECatalogError::OpenFailed:
            return Msg::Tr(Msg::kOpenFailed);
        case ECatalogError::SaveFailed:
            return Msg::Tr(Msg::kSaveFailed);
        case ECatalogError::OutOfMemory:
            return Msg::Tr(Msg::kOutOfMemory);
    }
    return saving ? Msg::Tr(Msg::kSaveFailed) : Msg::Tr(Msg::kOpenFailed);
}

ECatalogError CCatalogFile::Load(const std::string& path, CFileInfo& table, SFileStamp* stamp) {
    struct stat st {};
    const int fd = CRegularFile::OpenForReading(path, st);
    if (fd < 0) {
        // FromErrno would make EISDIR CannotOpen; a folder is reported as AccessDenied instead.
        return errno == EISDIR ? ECatalogError::AccessDenied : FromErrno(errno, false);
    }
    // Taken before the first read, so a write during loading shows as a difference later. It is
    // set even when the load then fails.
    if (stamp != nullptr) {
        *stamp = SFileStamp::OfDescriptor(fd);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ECatalogError result = ECatalogError::None;
    // Caught inside the function, so that the descriptor is closed after running out of memory
    // too.
    try {
        CFileInfo fresh;
        if (st.st_size > 0) {
            CArchive ar = CArchive::ForLoading(fd, static_cast<std::uint64_t>(st.st_size));
            fresh.Serialize(ar);
            result = fromStatus(ar.Status(), false);
        }
        // After the swap `fresh` holds the old records and frees them at the end of the block.
        if (result == ECatalogError::None) {
            table.swap(fresh);
        }
    } catch (const std::bad_alloc&) {
        result = ECatalogError::OutOfMemory;  // what was read so far is given back
    }
    ::close(fd);
    return result;
}

std::optional<std::size_t> CCatalogFile::PeekRecordCount(const std::string& path) {
    struct stat st {};
    const int fd = CRegularFile::OpenForReading(path, st);
    if (fd < 0) {
        return std::nullopt;
    }
    unsigned char head[6] = {};
    // A file under 6 bytes, an empty one included, gives nullopt, not 0.
    const bool ok = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    if (!ok) {
        return std::nullopt;
    }
    std::uint64_t count = static_cast<std::uint64_t>(head[0] | head[1] << 8);
    // 0xFFFF marks a longer count in the next four bytes, low byte first: FF FF 00 00 01 00 is
    // 65536. They are widened before shifting, since head[5] << 24 could reach an int's sign bit.
    if (count == 0xFFFF) {
        count = static_cast<std::uint64_t>(head[2]) | static_cast<std::uint64_t>(head[3]) << 8 |
                static_cast<std::uint64_t>(head[4]) << 16 |
                static_cast<std::uint64_t>(head[5]) << 24;
    }
    // A record takes at least 12 bytes: eight one-byte lengths and its check state.
    if (count > static_cast<std::uint64_t>(st.st_size) / 12) {
        // For example, 100 bytes have room for at most 8 records, so a count of 9 is refused.
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

ECatalogError CCatalogFile::CheckWritable(const std::string& path) {
    const std::string file = CAtomicFileWriter::ResolveLinks(path);
    // A missing file passes, as Save can create it; AT_EACCESS asks for the effective user, whose
    // rights opening a file uses.
    if (::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return FromErrno(errno, true);
    }
    // Taken from the resolved path, since the new file is made beside the link's target. Adding
    // and renaming entries needs both write and search permission there.
    const std::string folder = CRegularFile::FolderOf(file);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return FromErrno(errno, true);
    }
    return ECatalogError::None;
}

ECatalogError CCatalogFile::Save(const std::string& path, const CFileInfo& table) {
    return saveTo(path, table, true);
}

ECatalogError CCatalogFile::SaveScratch(const std::string& path, const CFileInfo& table) {
    return saveTo(path, table, false);
}

std::string CCatalogFile::ToBytes(const CFileInfo& table) {
    std::string out;
    CArchive ar = CArchive::ForStoring(&out);
    table.Store(ar);
    ar.Flush();
    return out;
}

// Follows Load's rules: no bytes make an empty table, and a failure returns before the swap,
// leaving `table` as it was.
ECatalogError CCatalogFile::FromBytes(std::string_view bytes, CFileInfo& table) {
    try {
        CFileInfo fresh;
        if (!bytes.empty()) {
            CArchive ar = CArchive::ForLoading(bytes);
            fresh.Serialize(ar);
            if (!ar.Ok()) {
                return fromStatus(ar.Status(), false);
            }
        }
        table.swap(fresh);
        return ECatalogError::None;
    } catch (const std::bad_alloc&) {
        return ECatalogError::OutOfMemory;
    }
}
