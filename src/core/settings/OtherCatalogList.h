#pragma once

#include <string>
#include <vector>

class CSettingsFile;

// The further catalogs a check matches new files against besides the one
// open (say, one per backup drive), kept in the settings file's section
// "Other Catalogs" under "Catalog1", "Catalog2", ...: one list for every
// catalog opened, never stored in a catalog.
class COtherCatalogList {
public:
    static constexpr const char* kSection = "Other Catalogs";
    static constexpr std::size_t kMaxEntries = 64;

    void Read(const CSettingsFile& file);
    // Writes the entries, removing keys of entries no longer there. False when
    // the file could not be written (it is then as it was).
    bool Write(CSettingsFile& file) const;
    // Adds `path` at the end unless it is there already, or the list is full,
    // or it holds a line end (which the settings file cannot keep): false then.
    bool Add(const std::string& path);
    void Remove(std::size_t index);

    [[nodiscard]] const std::vector<std::string>& Entries() const { return m_entries; }

private:
    std::vector<std::string> m_entries;
};
