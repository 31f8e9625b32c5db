#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/CatalogFile.h"

class CFileInfo;

// A catalog file read a piece of records at a time, for a reader that looks
// at each record once (a dump): the file is checked whole when opened, as
// CCatalogFile::Load checks it, keeping only where each piece's texts lie, and
// a piece is read and converted when it is asked for. The records are never
// all in memory at once.
class CCatalogPieces {
public:
    CCatalogPieces() = default;
    ~CCatalogPieces();
    CCatalogPieces(const CCatalogPieces&) = delete;
    CCatalogPieces& operator=(const CCatalogPieces&) = delete;

    // Opens and checks the file; the failure Load gives for it, if any.
    // Pieces hold `perPiece` records (the last one the rest).
    [[nodiscard]] ECatalogError Open(const std::string& path, std::size_t perPiece);

    [[nodiscard]] std::size_t RecordCount() const { return m_count; }
    [[nodiscard]] std::size_t PieceCount() const {
        return m_perPiece == 0 ? 0 : (m_count + m_perPiece - 1) / m_perPiece;
    }

    // Makes `table` piece p's records: the nine columns, as Load gives them
    // (no fingerprints). `bytes` is the caller's buffer for the file's bytes;
    // the memory of both is kept from one piece to the next. Pieces may be
    // read on several threads at once, each with a table and buffer of its
    // own. False when the file could not be read again, or is no longer what
    // it was when opened.
    [[nodiscard]] bool Read(std::size_t p, CFileInfo& table, std::vector<char>& bytes) const;

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::size_t m_count = 0;
    std::size_t m_perPiece = 0;
    std::vector<std::uint64_t> m_starts;  // see CFileInfo::WalkPieces
    std::uint64_t m_checks = 0;
};
