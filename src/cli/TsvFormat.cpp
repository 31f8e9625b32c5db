#include "cli/TsvFormat.h"

#include <charconv>
#include <vector>

namespace Tsv {

std::string Escape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size()) {
            return false;
        }
        switch (field[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}

std::string FormatRecord(const CFileInfo& table, std::size_t i) {
    std::string line;
    for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
        line += Escape(table.text(c)[i]);
        line += '\t';
    }
    line += std::to_string(table.m_aChecked[i]);
    line += '\n';
    return line;
}

bool ParseRecord(std::string_view line, SFileRecord& record, std::string& why) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    if (fields.size() != 9) {
        why = std::to_string(fields.size()) + " fields instead of 9";
        return false;
    }
    std::string* texts[8] = {&record.name, &record.path,    &record.size,     &record.ext,
                             &record.attr, &record.created, &record.accessed, &record.written};
    for (int c = 0; c < 8; ++c) {
        if (!Unescape(fields[static_cast<std::size_t>(c)], *texts[c])) {
            why = "a bad escape in field " + std::to_string(c + 1);
            return false;
        }
    }
    const std::string_view check = fields[8];
    const char* end = check.data() + check.size();
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(check.data(), end, value);
    if (check.empty() || ec != std::errc() || ptr != end) {
        why = "the check state \"" + std::string(check) + "\" is not an integer";
        return false;
    }
    record.checked = value;
    return true;
}

}  // namespace Tsv
