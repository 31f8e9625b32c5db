#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CFileInfo;

// The file types a catalog can be exported to.
enum class EExportFormat { Csv, Json };

// Writes records of a catalog table, in a given order, as CSV or JSON for other
// programs (spreadsheets, scripts). Used by the desktop program's File > Export
// and by `velmora-cli dump --format`. Free of Qt, so the command-line tool
// needs none.
//
// CSV (RFC 4180): UTF-8 with a byte-order mark, CRLF after every line. A header
// line with the list's column titles ("No.", "ファイル名", ... "ファイルパス"),
// then "チェック"; one line per record. "No." is the record's 1-based number in
// the catalog, as the list's "No." column shows it (after a sort the numbers
// follow their records); the texts are the catalog's, the size as the list
// shows it ("1,234"); "チェック" is 1 for a ticked record (any nonzero check
// state) and 0 otherwise. A text that a spreadsheet would take for a formula
// (its first character "=", "+", "-", "@", tab or CR) gets a "'" in front, so
// that it stays text. A field holding a comma, a double quote, CR or LF is
// quoted, its quotes doubled.
//
// JSON: an array with one object per record, one per line, UTF-8 without a
// byte-order mark:
//   {"number":1,"name":"a.txt","path":"/x/a.txt","size":1234,"extension":"txt",
//    "attributes":"アーカイブ","created":"...","accessed":"...","written":"...",
//    "checked":false}
// "size" is a number: the size text without its commas; null when the text is
// empty or not a whole number. "checked" is true for any nonzero check state.
//
// Both are valid UTF-8 throughout: bytes that are not UTF-8 become U+FFFD, one
// for each maximal ill-formed sequence (as Python's and the browsers' decoders
// do), and a byte the program carries as U+DC80..U+DCFF becomes one U+FFFD too.
class CCatalogExport {
public:
    // Receives the output piece by piece; false stops the export.
    using Sink = std::function<bool(std::string_view)>;

    // Writes the records `order` names (indices into `table`, in output order;
    // an index past the table's end is left out) to `sink`, in pieces of about
    // a megabyte. False when the sink refused one.
    static bool Write(const CFileInfo& table, std::span<const std::size_t> order,
                      EExportFormat format, const Sink& sink);
    // The whole export as one text.
    [[nodiscard]] static std::string ToBytes(const CFileInfo& table,
                                             std::span<const std::size_t> order,
                                             EExportFormat format);
    // Writes the export to `path` through a new file beside it that is renamed
    // over it when complete, so a failure leaves an old file as it was. A
    // symbolic link at `path` is followed. Returns 0 or an errno.
    [[nodiscard]] static int WriteFile(const std::string& path, const CFileInfo& table,
                                       std::span<const std::size_t> order, EExportFormat format);

    // Every record in table order.
    [[nodiscard]] static std::vector<std::size_t> TableOrder(const CFileInfo& table);
    // The format a file name asks for: ".csv" or ".json" at its end (in any
    // case) decides; any other name takes `chosen` (the file dialog's filter).
    [[nodiscard]] static EExportFormat FormatForName(std::string_view path, EExportFormat chosen);
    // The file name extension of a format, without the dot.
    [[nodiscard]] static const char* Extension(EExportFormat format);

    // One CSV field of a text as written: "'" in front of a formula, bytes that
    // are no UTF-8 replaced, quoted when it needs to be.
    static void AppendCsvField(std::string_view field, std::string& out);
    // One JSON string with its quotes, escaped, bytes that are no UTF-8 replaced.
    static void AppendJsonString(std::string_view text, std::string& out);
};
