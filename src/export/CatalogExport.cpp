#include "export/CatalogExport.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

#include "export/ListColumns.h"
#include "format/FileInfo.h"
#include "io/AtomicFileWriter.h"

namespace {

// Output goes to the sink whenever this much has gathered.
constexpr std::size_t kChunk = std::size_t{1} << 20;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The first characters that make a spreadsheet take a cell's text as a formula
// (or, tab and CR, that some strip before doing so). A CSV field starting with
// one gets a "'" in front, which a spreadsheet reads as "this is text".
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

void appendNumber(std::uint64_t n, std::string& out) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The length of the well-formed UTF-8 sequence starting at s[0] (n >= 1 bytes
// there), or, as a negative number, the length of the maximal ill-formed
// subpart that stands there instead: the lead byte and those of its
// continuation bytes that could still have begun a character.
int utf8Sequence(const unsigned char* s, std::size_t n) {
    const unsigned char lead = s[0];
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
    } else if (lead == 0xE0) {
        more = 2;
        low = 0xA0;  // no overlong forms
    } else if (lead == 0xED) {
        more = 2;
        high = 0x9F;  // no surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        more = 2;
    } else if (lead == 0xF0) {
        more = 3;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        more = 3;
    } else if (lead == 0xF4) {
        more = 3;
        high = 0x8F;  // nothing past U+10FFFF
    } else {
        return -1;  // a continuation byte, C0, C1 or F5..FF
    }
    int k = 1;
    for (; k <= more; ++k) {
        if (static_cast<std::size_t>(k) >= n || s[k] < low || s[k] > high) {
            return -k;
        }
        low = 0x80;
        high = 0xBF;
    }
    return k;
}

// True when U+DC80..U+DCFF stands at s[0] (n bytes there), in UTF-8 ED B2 80
// .. ED B3 BF: how the program holds a byte it carries through undecoded.
bool isCarriedByte(const unsigned char* s, std::size_t n) {
    return n >= 3 && s[0] == 0xED && (s[1] == 0xB2 || s[1] == 0xB3) && (s[2] & 0xC0) == 0x80;
}

// Appends `text` as valid UTF-8: each maximal ill-formed sequence becomes one
// U+FFFD (as Python's and the browsers' decoders do), and so does each byte the
// program carries as U+DC80..U+DCFF (a byte that no code page decoded), just as
// that byte would have on its own. ASCII bytes for which `special` is true are
// handed to `escape` instead of being copied; all others are copied.
template <typename Special, typename Escape>
void appendUtf8(std::string_view text, std::string& out, Special special, Escape escape) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t plain = 0;  // start of the bytes not yet copied
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (special(c)) {
                out.append(text.substr(plain, i - plain));
                escape(c, out);
                plain = i + 1;
            }
            ++i;
            continue;
        }
        int length = utf8Sequence(s + i, n - i);
        if (length > 0) {
            i += static_cast<std::size_t>(length);
            continue;
        }
        if (isCarriedByte(s + i, n - i)) {
            length = -3;
        }
        out.append(text.substr(plain, i - plain));
        out.append(kReplacement);
        i += static_cast<std::size_t>(-length);
        plain = i;
    }
    out.append(text.substr(plain));
}

// The number a size text reads for JSON: its digits without the commas that
// group them, leading zeros left out; null when the text holds anything else
// or no digit.
void appendJsonSize(std::string_view text, std::string& out) {
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != ',') {
            digit = false;
            break;
        }
    }
    if (!digit) {
        out += "null";
        return;
    }
    const std::size_t start = out.size();
    for (const char c : text) {
        if (c == ',' || (c == '0' && out.size() == start)) {
            continue;
        }
        out += c;
    }
    if (out.size() == start) {
        out += '0';
    }
}

void appendCsvRecord(const CFileInfo& table, std::size_t record, std::string& out) {
    for (const SListColumn& column : ListColumns::kColumns) {
        if (column.tableColumn == ListColumns::kRecordNumber) {
            appendNumber(record + 1, out);
        } else {
            CCatalogExport::AppendCsvField(table.text(column.tableColumn)[record], out);
        }
        out += ',';
    }
    out += table.m_aChecked[record] != 0 ? '1' : '0';
    out += "\r\n";
}

void appendJsonRecord(const CFileInfo& table, std::size_t record, std::string& out) {
    struct SKey {
        const char* key;  // with its quotes, the colon and the comma before it
        int column;
    };
    static constexpr SKey kTexts[] = {
        {",\"name\":", CFileInfo::ColName},
        {",\"path\":", CFileInfo::ColPath},
        {",\"extension\":", CFileInfo::ColExt},
        {",\"attributes\":", CFileInfo::ColAttr},
        {",\"created\":", CFileInfo::ColCreated},
        {",\"accessed\":", CFileInfo::ColAccessed},
        {",\"written\":", CFileInfo::ColWritten},
    };
    out += "{\"number\":";
    appendNumber(record + 1, out);
    for (const SKey& text : kTexts) {
        out += text.key;
        CCatalogExport::AppendJsonString(table.text(text.column)[record], out);
        if (text.column == CFileInfo::ColPath) {
            out += ",\"size\":";
            appendJsonSize(table.m_aSize[record], out);
        }
    }
    out += ",\"checked\":";
    out += table.m_aChecked[record] != 0 ? "true}" : "false}";
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void CCatalogExport::AppendCsvField(std::string_view field, std::string& out) {
    const bool quoted = field.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted) {
        out += '"';
    }
    if (!field.empty() && kFormulaStarts.find(field.front()) != std::string_view::npos) {
        out += '\'';
    }
    appendUtf8(
        field, out, [](unsigned char c) { return c == '"'; },
        [](unsigned char, std::string& to) { to += "\"\""; });
    if (quoted) {
        out += '"';
    }
}

void CCatalogExport::AppendJsonString(std::string_view text, std::string& out) {
    out += '"';
    appendUtf8(
        text, out, [](unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; },
        [](unsigned char c, std::string& to) {
            switch (c) {
                case '"':
                    to += "\\\"";
                    break;
                case '\\':
                    to += "\\\\";
                    break;
                case '\b':
                    to += "\\b";
                    break;
                case '\f':
                    to += "\\f";
                    break;
                case '\n':
                    to += "\\n";
                    break;
                case '\r':
                    to += "\\r";
                    break;
                case '\t':
                    to += "\\t";
                    break;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    to.append(escape, sizeof escape);
                }
            }
        });
    out += '"';
}

bool CCatalogExport::Write(const CFileInfo& table, std::span<const std::size_t> order,
                           EExportFormat format, const Sink& sink) {
    std::string out;
    out.reserve(kChunk + kChunk / 4);
    const bool csv = format == EExportFormat::Csv;
    if (csv) {
        out += kBom;
        for (const SListColumn& column : ListColumns::kColumns) {
            out += ListColumns::Tr(column.title);
            out += ',';
        }
        out += ListColumns::Tr(ListColumns::kCheckTitle);
        out += "\r\n";
    } else {
        out += '[';
    }
    const std::size_t count = table.GetCount();
    bool first = true;
    for (const std::size_t record : order) {
        if (record >= count) {
            continue;
        }
        if (csv) {
            appendCsvRecord(table, record, out);
        } else {
            out += first ? "\n" : ",\n";
            appendJsonRecord(table, record, out);
        }
        first = false;
        if (out.size() >= kChunk) {
            if (!sink(out)) {
                return false;
            }
            out.clear();
        }
    }
    if (!csv) {
        out += first ? "]\n" : "\n]\n";
    }
    return sink(out);
}

std::string CCatalogExport::ToBytes(const CFileInfo& table, std::span<const std::size_t> order,
                                    EExportFormat format) {
    std::string bytes;
    (void)Write(table, order, format, [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

int CCatalogExport::WriteFile(const std::string& path, const CFileInfo& table,
                              std::span<const std::size_t> order, EExportFormat format) {
    CAtomicFileWriter writer(path, true);
    if (const int err = writer.Open(); err != 0) {
        return err;
    }
    int err = 0;
    const bool written = Write(table, order, format, [&](std::string_view piece) {
        while (!piece.empty()) {
            const ssize_t done = ::write(writer.fd(), piece.data(), piece.size());
            if (done < 0) {
                if (errno == EINTR) {
                    continue;
                }
                err = errno;
                return false;
            }
            piece.remove_prefix(static_cast<std::size_t>(done));
        }
        return true;
    });
    if (!written) {
        return err != 0 ? err : EIO;  // the writer removes its temporary file
    }
    return writer.Commit(true);
}

std::vector<std::size_t> CCatalogExport::TableOrder(const CFileInfo& table) {
    std::vector<std::size_t> order(table.GetCount());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    return order;
}

EExportFormat CCatalogExport::FormatForName(std::string_view path, EExportFormat chosen) {
    if (endsWithNoCase(path, ".json")) {
        return EExportFormat::Json;
    }
    if (endsWithNoCase(path, ".csv")) {
        return EExportFormat::Csv;
    }
    return chosen;
}

const char* CCatalogExport::Extension(EExportFormat format) {
    return format == EExportFormat::Json ? "json" : "csv";
}
