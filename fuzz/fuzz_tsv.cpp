// The record reader of `velmora-cli make` on arbitrary text, one line at a time
// as the tool reads its input. A line that parses is a record: written out again
// (as `dump` writes it) it is one line that parses to the same record.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/TsvFormat.h"
#include "format/FileInfo.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "fuzz_tsv: %s\n  line:", what);
    for (unsigned char c : line.substr(0, 64)) {
        std::fprintf(stderr, " %02X", c);
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CFileInfo table;
    SFileRecord record;
    SFileRecord again;
    std::string why;
    std::string field;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t nl = input.find('\n', start);
        const std::string_view line =
            input.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? input.size() + 1 : nl + 1;

        // Any text survives escaping as one field.
        const std::string escaped = Tsv::Escape(line);
        if (escaped.find_first_of("\t\n\r") != std::string::npos) {
            fail("an escaped field holds a tab or a line end", line);
        }
        if (!Tsv::Unescape(escaped, field) || field != line) {
            fail("escaping and unescaping changed a text", line);
        }

        why.clear();
        if (!Tsv::ParseRecord(line, record, why)) {
            if (why.empty()) {
                fail("a refused line with no reason", line);
            }
            continue;
        }
        table.AppendRecord(record);
        const std::string written = Tsv::FormatRecord(table, table.GetCount() - 1);
        if (written.empty() || written.back() != '\n' || written.find('\n') != written.size() - 1) {
            fail("a record is not written as one line", line);
        }
        if (!Tsv::ParseRecord(std::string_view(written).substr(0, written.size() - 1), again,
                              why)) {
            fail("a written record is refused", line);
        }
        if (!(again == record)) {
            fail("a written record reads back as another", line);
        }
    }
    return 0;
}
