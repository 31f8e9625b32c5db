/*
 * Keeps a bounded list of paths, newest first, and stores it under numbered keys. ReadList()
 * replaces the list, Add() and Remove() change it in memory only, and WriteList() puts it in the
 * file. DisplayName() uses none of this state: it shortens a path by counting characters, not
 * bytes, so that no UTF-8 character is cut apart.
 */
#include "settings/RecentFileList.h"

#include <algorithm>

#include "settings/SettingsFile.h"

namespace {
std::string keyOf(int i) {
    return "File" + std::to_string(i + 1);
}

// Number of UTF-8 characters (continuation bytes are not counted).
std::size_t charCount(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `chars` characters of a UTF-8 text.
std::string_view firstChars(std::string_view s, std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < s.size(); ++i) {
        // Stops at the first byte of the character after the last one kept, so that one keeps its
        // continuation bytes: "aéb" cut to 2 characters gives three bytes.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && seen++ == chars) {
            break;
        }
    }
    return s.substr(0, i);
}
}  // namespace

void CRecentFileList::ReadList(const CSettingsFile& file) {
    m_entries.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const auto value = file.GetProfileString(kSection, keyOf(i));
        // A missing or empty key does not end the list: File1 and File3 alone give two entries.
        if (value && !value->empty()) {
            m_entries.push_back(*value);
        }
    }
}

bool CRecentFileList::WriteList(CSettingsFile& file) const {
    std::vector<CSettingsFile::Change> changes;
    int slot = 0;
    for (const std::string& path : m_entries) {
        // A line end inside a path cannot be stored in the settings file.
        if (path.find_first_of("\r\n") == std::string::npos) {
            // The slot moves on only for a path that is written, so a skipped one leaves no gap in
            // the keys.
            changes.emplace_back(keyOf(slot++), path);
        }
    }
    for (; slot < m_nSize; ++slot) {
        changes.emplace_back(keyOf(slot), std::nullopt);
    }
    return file.WriteSection(kSection, changes);
}

void CRecentFileList::Add(const std::string& path) {
    // Taking the path out first means that adding a listed one moves it to the top and pushes no
    // other entry off the end.
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), path), m_entries.end());
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > static_cast<std::size_t>(m_nSize)) {
        m_entries.resize(static_cast<std::size_t>(m_nSize));
    }
}

void CRecentFileList::Remove(std::size_t index) {
    if (index < m_entries.size()) {
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::string CRecentFileList::DisplayName(std::string_view path, std::size_t maxChars) {
    if (charCount(path) <= maxChars) {
        return std::string(path);
    }
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string_view dir =
        slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    // Keep the start of the folder and the whole name: "/home/u/.../name.vlm".
    if (charCount(name) + 4 <= maxChars && !dir.empty()) {
        // Cut the folder at a "/" so that no component shows half.
        std::string_view head = firstChars(dir, maxChars - charCount(name) - 4);
        if (const auto cut = head.rfind('/'); cut != std::string_view::npos) {
            head = head.substr(0, cut + 1);
        }
        return std::string(head) + ".../" + std::string(name);
    }
    if (charCount(name) <= maxChars) {
        return std::string(name);
    }
    // At 30 characters this keeps the first 27 of the name and adds the three dots.
    return std::string(firstChars(name, maxChars - 3)) + "...";
}
