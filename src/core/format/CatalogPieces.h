#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format/Archive.h"
#include "format/CatalogFile.h"
#include "io/CatalogLock.h"

class CFileInfo;

// A catalog file read a piece of records at a time, for a reader that looks
// at each record once (a dump): the file is checked whole when opened, as
// CCatalogFile::Load checks it, keeping where each piece's texts lie, and a
// piece is converted when it is asked for. The records are never all
// converted at once. A file that is a small share of the memory is held in
// it, read once; the pieces of a larger one are read from it again.
class CCatalogPieces {
public:
    CCatalogPieces() = default;
    ~CCatalogPieces();
    CCatalogPieces(const CCatalogPieces&) = delete;
    CCatalogPieces& operator=(const CCatalogPieces&) = delete;

    // Whether the file may be held in memory: when it is a small share of it
    // (the dump), or never (for tests of the reading from the file).
    enum class EHold { IfSmall, Never };

    // Opens and checks the file; the failure Load gives for it, if any.
    // Pieces hold `perPiece` records (the last one the rest).
    [[nodiscard]] ECatalogError Open(const std::string& path, std::size_t perPiece,
                                     EHold hold = EHold::IfSmall);

    [[nodiscard]] std::size_t RecordCount() const { return m_count; }
    [[nodiscard]] std::size_t PieceCount() const {
        return m_perPiece == 0 ? 0 : (m_count + m_perPiece - 1) / m_perPiece;
    }

    // A piece's records as their bytes lie in the file, for a reader that
    // converts each text once, in record order: the texts of each column, to
    // be read through Column(c) (ReadString, or PeekShort and SkipShort), and
    // the check states. Its memory is kept from one piece to the next.
    class CRawPiece {
    public:
        [[nodiscard]] std::size_t Count() const { return m_count; }
        [[nodiscard]] CArchive& Column(int c) { return m_columns[static_cast<std::size_t>(c)]; }
        [[nodiscard]] const std::int32_t* Checked() const { return m_checked.data(); }
        // Whether every column was read to the end of the piece's texts and
        // no further: the bytes are then the file's as it was when opened.
        [[nodiscard]] bool ReadExactly() const;

    private:
        friend class CCatalogPieces;
        std::vector<char> m_bytes;  // the bytes, when they are read from the file
        std::vector<CArchive> m_columns;
        std::vector<std::size_t> m_past;  // per column, bytes behind its texts
        std::vector<std::int32_t> m_checked;
        std::size_t m_count = 0;
    };

    // Makes `piece` piece p's bytes. Pieces may be read on several threads at
    // once, each into a piece of its own. False when they were to be read
    // from the file again and it could not be read, or has been written since
    // it was opened (its size, inode or change time differ): the pieces are
    // then never a mix of the catalog that was and the one that is.
    [[nodiscard]] bool ReadRaw(std::size_t p, CRawPiece& piece) const;

    // Makes `table` piece p's records: the nine columns, as Load gives them
    // (no fingerprints), reading them through `raw`. False when ReadRaw
    // fails, or the texts are not what the walk when opening found.
    [[nodiscard]] bool Read(std::size_t p, CFileInfo& table, CRawPiece& raw) const;

private:
    // Reads the file into m_image; false when it could not be read.
    bool readImage();
    // Whether what is read from the file is still the file that was opened
    // (always, once it is held).
    [[nodiscard]] bool unchanged() const;

    int m_fd = -1;
    SFileStamp m_opened;
    // The file's bytes, on large pages, and 16 bytes more, when they are held.
    std::unique_ptr<unsigned char[], SArchiveBufferFree> m_image;
    std::uint64_t m_size = 0;
    std::size_t m_count = 0;
    std::size_t m_perPiece = 0;
    std::vector<std::uint64_t> m_starts;  // see CFileInfo::WalkPieces
    std::uint64_t m_checks = 0;
};
