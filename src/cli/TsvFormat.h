#pragma once

#include <string>
#include <string_view>

#include "format/CatalogPieces.h"
#include "format/FileInfo.h"
#include "format/StringColumn.h"
#include "io/RawBuffer.h"

// The command-line tool's record format: one line per record, the nine fields in
// the catalog file's column order separated by tabs, no header. Inside a field a
// backslash, tab, line feed and carriage return are written \\, \t, \n and \r.
// The check state is a decimal integer.
namespace Tsv {

[[nodiscard]] std::string Escape(std::string_view field);
// False for a backslash followed by anything but \, t, n or r, or at the end.
[[nodiscard]] bool Unescape(std::string_view field, std::string& out);

// Record i of a table as one line, with its "\n".
[[nodiscard]] std::string FormatRecord(const CFileInfo& table, std::size_t i);
// The same line, appended to `out`.
void AppendRecord(const CFileInfo& table, std::size_t i, std::string& out);
// The most bytes the line of record i can take, and the line written at `out`
// (which has that room, and 80 bytes more for the fingerprints); returns the end.
// `withFingerprint` adds a tenth and an eleventh field: the content fingerprint
// and the picture fingerprint in hex, or nothing; `withDrive` a field after
// them with the record's drive id, escaped (room: twice its length and 1 more).
[[nodiscard]] std::size_t RecordRoom(const CFileInfo& table, std::size_t i);
char* WriteRecord(const CFileInfo& table, std::size_t i, char* out, bool withFingerprint = false,
                  bool withDrive = false);

// The lines of a piece of a catalog read raw, written at out[used] on, `out`
// growing as needed, and `used` moved past them. A text that is ASCII and
// needs no escape is copied from the file's bytes as it is; any other is read
// into `scratch` (emptied first) and escaped from there. False when the texts
// are not what the file had when opened: the lines written are then no use.
[[nodiscard]] bool WritePiece(CCatalogPieces::CRawPiece& piece, CStringColumn& scratch,
                              LargePageVector<char>& out, std::size_t& used);

// Parses one line (without its "\n"); on failure returns false and says why.
[[nodiscard]] bool ParseRecord(std::string_view line, SFileRecord& record, std::string& why);

}  // namespace Tsv
