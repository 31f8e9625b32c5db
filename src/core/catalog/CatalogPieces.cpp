#include "catalog/CatalogPieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "catalog/Archive.h"
#include "catalog/FileInfo.h"
#include "catalog/RegularFile.h"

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
        CFileInfo::WalkPieces(ar, m_perPiece, m_count, m_starts, m_checks);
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

bool CCatalogPieces::Read(std::size_t p, CFileInfo& table, std::vector<char>& bytes) const {
    const std::size_t first = p * m_perPiece;
    const std::size_t n = std::min(m_perPiece, m_count - first);
    const std::size_t pieces = PieceCount();
    // The texts of the piece in each column lie between two places, and 16
    // bytes more are read where the file has them: the readers take short
    // texts a block at a time.
    constexpr std::size_t kPast = 16;
    for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
        const std::uint64_t* start = &m_starts[static_cast<std::size_t>(c) * (pieces + 1) + p];
        const auto length = static_cast<std::size_t>(start[0] - start[1]);
        bytes.resize(std::max(bytes.size(), length + kPast));
        const ssize_t got =
            CRegularFile::ReadAt(m_fd, bytes.data(), length + kPast, m_size - start[0]);
        if (got < static_cast<ssize_t>(length)) {
            return false;
        }
        CStringColumn& column = table.text(c);
        column.clearKeepingMemory();
        CArchive ar =
            CArchive::ForLoading(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
        if (!ar.ReadStrings(column, n) ||
            ar.BytesLeft() != static_cast<std::size_t>(got) - length) {
            return false;
        }
    }
    const std::size_t checks = 4 * n;
    bytes.resize(std::max(bytes.size(), checks));
    if (CRegularFile::ReadAt(m_fd, bytes.data(), checks, m_size - m_checks + 4 * first) !=
        static_cast<ssize_t>(checks)) {
        return false;
    }
    table.m_aChecked.resize(n);
    CArchive ar = CArchive::ForLoading(std::string_view(bytes.data(), checks));
    return ar.ReadInt32s(table.m_aChecked.data(), n);
}
