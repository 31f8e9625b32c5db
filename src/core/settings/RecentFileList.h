#pragma once

#include <string>
#include <string_view>
#include <vector>

class CSettingsFile;

// The most recently opened or saved catalog files, newest first, kept in the
// settings file's section "Recent File List" under "File1".."File4".
class CRecentFileList {
public:
    static constexpr const char* kSection = "Recent File List";
    static constexpr int kDefaultSize = 4;

    explicit CRecentFileList(int size = kDefaultSize) : m_nSize(size) {}

    void ReadList(const CSettingsFile& file);
    // Writes the entries, removing keys of entries that no longer exist. False
    // when the file could not be written.
    bool WriteList(CSettingsFile& file) const;

    // Puts `path` at the top, dropping an older entry for the same path and the
    // oldest one when the list is full.
    void Add(const std::string& path);
    void Remove(std::size_t index);

    [[nodiscard]] const std::vector<std::string>& Entries() const { return m_entries; }
    [[nodiscard]] int MaxSize() const { return m_nSize; }

    // A path shortened for a menu to at most `maxChars` characters: the file name
    // alone when the path is too long, the name cut with "..." when even that is.
    [[nodiscard]] static std::string DisplayName(std::string_view path, std::size_t maxChars = 30);

private:
    int m_nSize;
    std::vector<std::string> m_entries;
};
