#include "catalog/CatalogPieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "catalog/Archive.h"
#include "catalog/FileInfo.h"
#include "catalog/RegularFile.h"

namespace {

// Bytes read past a piece's texts in a column: the readers take short texts
// a block at a time.
constexpr std::size_t kPast = 16;

// Reads bytes [from, to) of the file into image + from; how many were read
// before the file ended or failed (errno then tells).
std::uint64_t readPart(int fd, unsigned char* image, std::uint64_t from, std::uint64_t to) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::uint64_t at = from;
    while (at < to) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, kBlock));
        const ssize_t got = CRegularFile::ReadAt(fd, reinterpret_cast<char*>(image + at), want, at);
        if (got <= 0) {
            if (got == 0) {
                errno = 0;
            }
            break;
        }
        at += static_cast<std::uint64_t>(got);
    }
    return at - from;
}

// A catalog of 0xFFFF records or more writes each column's count in six
// bytes, FF FF and the count, which is the first column's too: the first of
// these from the middle of the file on is most likely where a column starts,
// for a second walker to start from. Where it is, when there is one.
std::optional<std::uint64_t> columnAhead(std::string_view bytes) {
    constexpr std::size_t kFrom = std::size_t{1} << 20;  // smaller files are walked by one
    constexpr std::size_t kMark = 6;
    if (bytes.size() < kFrom || bytes[0] != '\xFF' || bytes[1] != '\xFF') {
        return std::nullopt;
    }
    const std::size_t found = bytes.find(bytes.substr(0, kMark), bytes.size() / 2);
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    return found;
}

}  // namespace

ECatalogError CCatalogPieces::Open(const std::string& path, std::size_t perPiece) {
    struct stat st {};
    const int fd = CRegularFile::OpenForReading(path, st);
    if (fd < 0) {
        return errno == EISDIR ? ECatalogError::AccessDenied
                               : CCatalogFile::FromErrno(errno, false);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_perPiece = std::max<std::size_t>(perPiece, 1);
    m_count = 0;
    if (m_size == 0) {
        ::close(fd);
        return ECatalogError::None;
    }
    ECatalogError result = ECatalogError::None;
    try {
        const auto bytes = static_cast<std::size_t>(m_size) + kPast;
        m_image = std::unique_ptr<unsigned char[], SArchiveBufferFree>(
            static_cast<unsigned char*>(LargePages::Allocate(bytes)), SArchiveBufferFree{bytes});
        // A large file is read in two halves at once.
        constexpr std::uint64_t kTwoFrom = std::uint64_t{8} << 20;
        const std::uint64_t half = m_size >= kTwoFrom ? m_size / 2 : m_size;
        std::uint64_t secondRead = 0;
        int secondErrno = 0;
        std::thread second;
        if (half < m_size) {
            try {
                second = std::thread([&] {
                    secondRead = readPart(fd, m_image.get(), half, m_size);
                    secondErrno = errno;
                });
            } catch (const std::system_error&) {
                secondRead = readPart(fd, m_image.get(), half, m_size);
                secondErrno = errno;
            }
        }
        const std::uint64_t firstRead = readPart(fd, m_image.get(), 0, half);
        const int firstErrno = errno;
        if (second.joinable()) {
            second.join();
        }
        // A file that became shorter reads as cut off there, as Load reads it.
        std::uint64_t have = firstRead;
        int err = firstRead < half ? firstErrno : 0;
        if (firstRead == half && half < m_size) {
            have += secondRead;
            err = secondRead < m_size - half ? secondErrno : 0;
        }
        if (err != 0) {
            result = ECatalogError::OpenFailed;
        } else {
            m_size = have;
            std::memset(m_image.get() + m_size, 0, kPast);
            const std::string_view image(reinterpret_cast<const char*>(m_image.get()),
                                         static_cast<std::size_t>(m_size));
            CArchive ar = CArchive::ForLoading(image);
            std::optional<CArchive> ahead;
            if (const std::optional<std::uint64_t> at = columnAhead(image)) {
                ahead = CArchive::ForLoading(image.substr(static_cast<std::size_t>(*at)));
            }
            CFileInfo::WalkPieces(ar, m_perPiece, m_count, m_starts, m_checks,
                                  ahead ? &*ahead : nullptr);
            if (ar.Status() == EArchiveStatus::BadFormat) {
                result = ECatalogError::BadFormat;
            } else if (!ar.Ok()) {
                result = ECatalogError::OpenFailed;
            }
        }
    } catch (const std::bad_alloc&) {
        result = ECatalogError::OutOfMemory;
    }
    ::close(fd);
    if (result != ECatalogError::None) {
        m_count = 0;
        m_image.reset();
    }
    return result;
}

bool CCatalogPieces::CRawPiece::ReadExactly() const {
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (!m_columns[c].Ok() || m_columns[c].BytesLeft() != m_past[c]) {
            return false;
        }
    }
    return true;
}

void CCatalogPieces::ReadRaw(std::size_t p, CRawPiece& piece) const {
    const std::size_t first = p * m_perPiece;
    const std::size_t n = std::min(m_perPiece, m_count - first);
    const std::size_t pieces = PieceCount();
    constexpr auto kColumns = static_cast<std::size_t>(CFileInfo::TextColumnCount);
    piece.m_past.resize(kColumns);
    while (piece.m_columns.size() < kColumns) {
        piece.m_columns.push_back(CArchive::ForLoading(std::string_view()));
    }
    // The texts of the piece in each column lie between two places (as bytes
    // left), with 16 bytes behind them in the image, which the file has too
    // unless it ends there.
    for (std::size_t c = 0; c < kColumns; ++c) {
        const std::uint64_t* start = &m_starts[c * (pieces + 1) + p];
        const auto from = static_cast<std::size_t>(m_size - start[0]);
        const auto length = static_cast<std::size_t>(start[0] - start[1]);
        const std::size_t past = static_cast<std::size_t>(std::min<std::uint64_t>(start[1], kPast));
        piece.m_columns[c].LoadFrom(
            std::string_view(reinterpret_cast<const char*>(m_image.get()) + from, length + past));
        piece.m_past[c] = past;
    }
    piece.m_checked.resize(n);
    CArchive ar = CArchive::ForLoading(
        std::string_view(reinterpret_cast<const char*>(m_image.get()) + m_size - m_checks + 4 * first,
                         4 * n));
    (void)ar.ReadInt32s(piece.m_checked.data(), n);
    piece.m_count = n;
}

bool CCatalogPieces::Read(std::size_t p, CFileInfo& table, CRawPiece& raw) const {
    ReadRaw(p, raw);
    for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
        CStringColumn& column = table.text(c);
        column.clearKeepingMemory();
        if (!raw.Column(c).ReadStrings(column, raw.Count())) {
            return false;
        }
    }
    table.m_aChecked.assign(raw.Checked(), raw.Checked() + raw.Count());
    return raw.ReadExactly();
}
