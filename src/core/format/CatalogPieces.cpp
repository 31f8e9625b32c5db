#include "format/CatalogPieces.h"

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

#include "format/Archive.h"
#include "format/FileInfo.h"
#include "io/CatalogLock.h"
#include "io/RegularFile.h"

namespace {

// Bytes read past a piece's texts in a column: the readers take short texts
// a block at a time.
constexpr std::size_t kPast = 16;

// A catalog of 0xFFFF records or more writes each column's count in six
// bytes, FF FF and the count, which is the first column's too: the first of
// these from the middle of the file on is most likely where a column starts,
// for a second walker to start from. Where it is, when there is one.
std::optional<std::size_t> columnAhead(std::string_view bytes) {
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

CCatalogPieces::~CCatalogPieces() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool CCatalogPieces::readImage() {
    const auto bytes = static_cast<std::size_t>(m_size) + kPast;
    m_image = std::unique_ptr<unsigned char[], SArchiveBufferFree>(
        static_cast<unsigned char*>(LargePages::Allocate(bytes)), SArchiveBufferFree{bytes});
    // A large file is read in two halves at once.
    constexpr std::uint64_t kTwoFrom = std::uint64_t{8} << 20;
    const std::uint64_t half = m_size >= kTwoFrom ? m_size / 2 : m_size;
    char* const image = reinterpret_cast<char*>(m_image.get());
    ssize_t secondRead = 0;
    std::thread second;
    if (half < m_size) {
        const auto readSecond = [&] {
            secondRead = CRegularFile::ReadAt(m_fd, image + half, m_size - half, half);
        };
        try {
            second = std::thread(readSecond);
        } catch (const std::system_error&) {
            readSecond();
        }
    }
    const ssize_t firstRead = CRegularFile::ReadAt(m_fd, image, half, 0);
    if (second.joinable()) {
        second.join();
    }
    // A file that became shorter reads as cut off there, as Load reads it.
    const auto first = static_cast<std::uint64_t>(firstRead);
    if (firstRead < 0 || (first == half && secondRead < 0)) {
        return false;
    }
    m_size = first < half ? first : half + static_cast<std::uint64_t>(secondRead);
    std::memset(m_image.get() + m_size, 0, kPast);
    return true;
}

bool CCatalogPieces::unchanged() const {
    return m_image || SFileStamp::OfDescriptor(m_fd) == m_opened;
}

ECatalogError CCatalogPieces::Open(const std::string& path, std::size_t perPiece, EHold hold) {
    struct stat st {};
    m_fd = CRegularFile::OpenForReading(path, st);
    if (m_fd < 0) {
        return errno == EISDIR ? ECatalogError::AccessDenied
                               : CCatalogFile::FromErrno(errno, false);
    }
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_opened = SFileStamp::OfDescriptor(m_fd);
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_perPiece = std::max<std::size_t>(perPiece, 1);
    m_count = 0;
    if (m_size == 0) {
        return ECatalogError::None;
    }
    ECatalogError result = ECatalogError::None;
    try {
        // A file that is a small share of the memory is read into it once and
        // walked there, on two threads when it is large; a larger one (which
        // may be mostly holes, or no catalog at all) is walked from the file
        // as far as its catalog goes, and its pieces read from it again.
        constexpr std::uint64_t kMemoryShare = 8;
        std::optional<CArchive> ar;
        std::optional<CArchive> ahead;
        if (hold == EHold::IfSmall && m_size <= CFileInfo::MemoryCeiling() / kMemoryShare) {
            if (!readImage()) {
                result = ECatalogError::OpenFailed;
            } else {
                const std::string_view image(reinterpret_cast<const char*>(m_image.get()),
                                             static_cast<std::size_t>(m_size));
                ar = CArchive::ForLoading(image);
                if (const std::optional<std::size_t> at = columnAhead(image)) {
                    ahead = CArchive::ForLoading(image.substr(*at));
                }
            }
        } else {
            ar = CArchive::ForLoading(m_fd, m_size);
        }
        if (ar) {
            CFileInfo::WalkPieces(*ar, m_perPiece, m_count, m_starts, m_checks,
                                  ahead ? &*ahead : nullptr);
            if (ar->Status() == EArchiveStatus::BadFormat) {
                result = ECatalogError::BadFormat;
            } else if (!ar->Ok() || !unchanged()) {
                result = ECatalogError::OpenFailed;
            }
        }
    } catch (const std::bad_alloc&) {
        result = ECatalogError::OutOfMemory;
    }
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

bool CCatalogPieces::ReadRaw(std::size_t p, CRawPiece& piece) const {
    const std::size_t first = p * m_perPiece;
    const std::size_t n = std::min(m_perPiece, m_count - first);
    const std::size_t pieces = PieceCount();
    constexpr auto kColumns = static_cast<std::size_t>(CFileInfo::TextColumnCount);
    piece.m_past.resize(kColumns);
    while (piece.m_columns.size() < kColumns) {
        piece.m_columns.push_back(CArchive::ForLoading(std::string_view()));
    }
    if (!m_image) {
        // Room for the piece's bytes when they are read from the file.
        std::size_t total = 4 * n;
        for (std::size_t c = 0; c < kColumns; ++c) {
            const std::uint64_t* start = &m_starts[c * (pieces + 1) + p];
            total += static_cast<std::size_t>(start[0] - start[1]) + kPast;
        }
        piece.m_bytes.resize(std::max(piece.m_bytes.size(), total));
    }
    // `length` bytes of the file from `from` on, and up to `past` more where
    // the file has them.
    std::size_t at = 0;
    const auto bytes = [&](std::uint64_t from, std::size_t length,
                           std::size_t past) -> std::optional<std::string_view> {
        past = static_cast<std::size_t>(std::min<std::uint64_t>(m_size - from - length, past));
        if (m_image) {
            return std::string_view(reinterpret_cast<const char*>(m_image.get()) + from,
                                    length + past);
        }
        char* buffer = piece.m_bytes.data() + at;
        const ssize_t got = CRegularFile::ReadAt(m_fd, buffer, length + past, from);
        if (got < static_cast<ssize_t>(length)) {
            return std::nullopt;
        }
        at += length + past;
        return std::string_view(buffer, static_cast<std::size_t>(got));
    };
    // The texts of the piece in each column lie between two places (as bytes
    // left), with 16 bytes behind them, which the file has unless it ends.
    for (std::size_t c = 0; c < kColumns; ++c) {
        const std::uint64_t* start = &m_starts[c * (pieces + 1) + p];
        const auto length = static_cast<std::size_t>(start[0] - start[1]);
        const std::optional<std::string_view> texts = bytes(m_size - start[0], length, kPast);
        if (!texts) {
            return false;
        }
        piece.m_columns[c].LoadFrom(*texts);
        piece.m_past[c] = texts->size() - length;
    }
    piece.m_checked.resize(n);
    const std::optional<std::string_view> checks = bytes(m_size - m_checks + 4 * first, 4 * n, 0);
    // A file written meanwhile (copied over, rewritten in place) would give
    // a mix of two catalogs: its pieces are no longer read.
    if (!checks || checks->size() != 4 * n || !unchanged()) {
        return false;
    }
    piece.m_count = n;
    CArchive ar = CArchive::ForLoading(*checks);
    return ar.ReadInt32s(piece.m_checked.data(), n);
}

bool CCatalogPieces::Read(std::size_t p, CFileInfo& table, CRawPiece& raw) const {
    if (!ReadRaw(p, raw)) {
        return false;
    }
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
