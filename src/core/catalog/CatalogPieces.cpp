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

#include "catalog/Archive.h"
#include "catalog/FileInfo.h"
#include "catalog/RegularFile.h"

namespace {

// A catalog of 0xFFFF records or more writes each column's count in six
// bytes, FF FF and the count, which is the first column's too: the first of
// these from the middle of the file on is most likely where a column starts,
// for a second walker to start from. Where it is, when there is one.
std::optional<std::uint64_t> columnAhead(int fd, std::uint64_t size) {
    constexpr std::uint64_t kFrom = std::uint64_t{1} << 20;  // smaller files are walked by one
    char mark[6];
    if (size < kFrom || CRegularFile::ReadAt(fd, mark, sizeof mark, 0) != sizeof mark ||
        mark[0] != '\xFF' || mark[1] != '\xFF') {
        return std::nullopt;
    }
    const std::string_view wanted(mark, sizeof mark);
    std::vector<char> block(std::size_t{256} << 10);
    std::uint64_t at = size / 2;
    while (at < size) {
        const ssize_t got = CRegularFile::ReadAt(fd, block.data(), block.size(), at);
        if (got <= static_cast<ssize_t>(sizeof mark)) {
            return std::nullopt;
        }
        const std::string_view read(block.data(), static_cast<std::size_t>(got));
        if (const std::size_t found = read.find(wanted); found != std::string_view::npos) {
            return at + found;
        }
        at += static_cast<std::uint64_t>(got) - (sizeof mark - 1);
    }
    return std::nullopt;
}

}  // namespace

CCatalogPieces::~CCatalogPieces() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

ECatalogError CCatalogPieces::Open(const std::string& path, std::size_t perPiece) {
    struct stat st {};
    m_fd = CRegularFile::OpenForReading(path, st);
    if (m_fd < 0) {
        return errno == EISDIR ? ECatalogError::AccessDenied
                               : CCatalogFile::FromErrno(errno, false);
    }
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_size = static_cast<std::uint64_t>(st.st_size);
    m_perPiece = std::max<std::size_t>(perPiece, 1);
    m_count = 0;
    if (m_size == 0) {
        return ECatalogError::None;
    }
    ECatalogError result = ECatalogError::None;
    try {
        CArchive ar = CArchive::ForLoading(m_fd, m_size);
        std::optional<CArchive> ahead;
        if (const std::optional<std::uint64_t> at = columnAhead(m_fd, m_size)) {
            ahead = CArchive::ForLoadingAt(m_fd, *at, m_size - *at);
        }
        CFileInfo::WalkPieces(ar, m_perPiece, m_count, m_starts, m_checks,
                              ahead ? &*ahead : nullptr);
        if (ar.Status() == EArchiveStatus::BadFormat) {
            result = ECatalogError::BadFormat;
        } else if (!ar.Ok()) {
            result = ECatalogError::OpenFailed;
        }
    } catch (const std::bad_alloc&) {
        result = ECatalogError::OutOfMemory;
    }
    if (result != ECatalogError::None) {
        m_count = 0;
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
    // The texts of the piece in each column lie between two places, and 16
    // bytes more are read where the file has them: the readers take short
    // texts a block at a time.
    constexpr std::size_t kPast = 16;
    constexpr auto kColumns = static_cast<std::size_t>(CFileInfo::TextColumnCount);
    std::size_t total = 0;
    for (std::size_t c = 0; c < kColumns; ++c) {
        const std::uint64_t* start = &m_starts[c * (pieces + 1) + p];
        total += static_cast<std::size_t>(start[0] - start[1]) + kPast;
    }
    const std::size_t checks = 4 * n;
    piece.m_bytes.resize(std::max(piece.m_bytes.size(), total + checks));
    piece.m_past.resize(kColumns);
    while (piece.m_columns.size() < kColumns) {
        piece.m_columns.push_back(CArchive::ForLoading(std::string_view()));
    }
    std::size_t at = 0;
    for (std::size_t c = 0; c < kColumns; ++c) {
        const std::uint64_t* start = &m_starts[c * (pieces + 1) + p];
        const auto length = static_cast<std::size_t>(start[0] - start[1]);
        char* bytes = piece.m_bytes.data() + at;
        const ssize_t got = CRegularFile::ReadAt(m_fd, bytes, length + kPast, m_size - start[0]);
        if (got < static_cast<ssize_t>(length)) {
            return false;
        }
        piece.m_columns[c].LoadFrom(std::string_view(bytes, static_cast<std::size_t>(got)));
        piece.m_past[c] = static_cast<std::size_t>(got) - length;
        at += length + kPast;
    }
    piece.m_checked.resize(n);
    char* bytes = piece.m_bytes.data() + at;
    if (CRegularFile::ReadAt(m_fd, bytes, checks, m_size - m_checks + 4 * first) !=
        static_cast<ssize_t>(checks)) {
        return false;
    }
    CArchive ar = CArchive::ForLoading(std::string_view(bytes, checks));
    piece.m_count = n;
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
