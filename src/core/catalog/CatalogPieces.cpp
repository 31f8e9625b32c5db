#include "catalog/CatalogPieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "catalog/Archive.h"
#include "catalog/FileInfo.h"
#include "catalog/RegularFile.h"

namespace {

// Reads n bytes at `offset`, fewer where the file ends first; false when the
// system fails.
bool readAt(int fd, char* out, std::size_t n, std::uint64_t offset, std::size_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return false;
        }
        if (r == 0) {
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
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
        return errno == EISDIR ? ECatalogError::AccessDenied : CCatalogFile::FromErrno(errno, false);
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
        std::size_t got = 0;
        if (!readAt(m_fd, bytes.data(), length + kPast, m_size - start[0], got) || got < length) {
            return false;
        }
        CStringColumn& column = table.text(c);
        column.clearKeepingMemory();
        CArchive ar = CArchive::ForLoading(std::string_view(bytes.data(), got));
        if (!ar.ReadStrings(column, n) || ar.BytesLeft() != got - length) {
            return false;
        }
    }
    table.m_aChecked.resize(n);
    std::size_t got = 0;
    if (!readAt(m_fd, reinterpret_cast<char*>(table.m_aChecked.data()), 4 * n,
                m_size - m_checks + 4 * first, got) ||
        got < 4 * n) {
        return false;
    }
    if constexpr (std::endian::native != std::endian::little) {
        for (std::int32_t& v : table.m_aChecked) {
            unsigned char b[4];
            std::memcpy(b, &v, 4);
            v = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
        }
    }
    return true;
}
