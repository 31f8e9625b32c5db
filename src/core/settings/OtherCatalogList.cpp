/*
 * Keeps an ordered list of distinct, non-empty paths and stores it under numbered keys. Read()
 * replaces the list, Add() and Remove() change it in memory only, and Write() brings the file in
 * line with it.
 */
#include "settings/OtherCatalogList.h"

#include <algorithm>

#include "settings/SettingsFile.h"

namespace {

std::string keyOf(std::size_t i) {
    return "Catalog" + std::to_string(i + 1);
}

}  // namespace

void COtherCatalogList::Read(const CSettingsFile& file) {
    m_entries.clear();
    // Keys are read up to the first missing one.
    for (std::size_t i = 0; i < kMaxEntries; ++i) {
        const auto value = file.GetProfileString(kSection, keyOf(i));
        if (!value) {
            break;
        }
        // An empty value is passed over without ending the list; the next Write() numbers the
        // entries afresh and so closes the gap.
        if (!value->empty() &&
            std::find(m_entries.begin(), m_entries.end(), *value) == m_entries.end()) {
            m_entries.push_back(*value);
        }
    }
}

bool COtherCatalogList::Write(CSettingsFile& file) const {
    std::vector<CSettingsFile::Change> changes;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        changes.emplace_back(keyOf(i), m_entries[i]);
    }
    // Keys past the list, from a longer one before, are removed.
    for (std::size_t i = m_entries.size(); i < kMaxEntries; ++i) {
        // Without the removal, Read() would run on past the last entry and bring back paths taken
        // off the list.
        changes.emplace_back(keyOf(i), std::nullopt);
    }
    return file.WriteSection(kSection, changes);
}

bool COtherCatalogList::Add(const std::string& path) {
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos ||
        m_entries.size() >= kMaxEntries ||
        std::find(m_entries.begin(), m_entries.end(), path) != m_entries.end()) {
        return false;
    }
    m_entries.push_back(path);
    return true;
}

void COtherCatalogList::Remove(std::size_t index) {
    // An index past the end changes nothing.
    if (index < m_entries.size()) {
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    }
}
