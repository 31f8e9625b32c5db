#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The program's settings file in the private-profile ("INI") format: "[section]"
// header lines and "key=value" lines. Section and key names compare without
// regard to ASCII case; when a section name appears twice, only the first of
// them is read and written. Reads the file afresh on each call (it is small).
// Writing rewrites the whole file through a temporary file: values are replaced
// in place, missing keys are added at the end of their section, a missing
// section at the end of the file, and every other line is kept byte for byte.
// Lines the program writes end with CR LF. A settings file that is a link of
// the user's own to a file of the user's (a dotfile manager's) is written
// through, the link kept; a link anyone else made is not written at all.
class CSettingsFile {
public:
    explicit CSettingsFile(std::string path) : m_path(std::move(path)) {}

    [[nodiscard]] const std::string& GetPath() const { return m_path; }

    // The value's leading decimal integer (an optional sign, then digits; beyond
    // the range of int, the nearest int); `def` when the file, section or key is
    // missing, 0 when the value does not start with a number.
    [[nodiscard]] int GetProfileInt(std::string_view section, std::string_view key, int def) const;
    // The value text with surrounding blanks removed, and then one pair of
    // quotation marks (" or ') around it; nullopt when missing.
    [[nodiscard]] std::optional<std::string> GetProfileString(std::string_view section,
                                                              std::string_view key) const;

    // One change: a key and its new value, or nullopt to remove the key. A value
    // holds no line end; one with blanks at either end is written in quotation
    // marks, so that it reads back as it was.
    using Change = std::pair<std::string, std::optional<std::string>>;
    // Applies the changes to one section in a single rewrite. Returns false when
    // the file could not be written; the old file is then left as it was.
    bool WriteSection(std::string_view section, const std::vector<Change>& changes);
    bool WriteProfileInt(std::string_view section, std::string_view key, int value);

private:
    std::string m_path;
};
