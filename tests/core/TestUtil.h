#pragma once

#include <string>
#include <string_view>

#include "format/FileInfo.h"

// A fresh folder under the system's temporary folder, removed with everything in it.
class CTempDir {
public:
    CTempDir();
    // A fresh folder in `under` (a folder that exists) instead.
    explicit CTempDir(const std::string& under);
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] std::string operator/(std::string_view name) const {
        return m_path + "/" + std::string(name);
    }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, std::string_view bytes);
// Removes `folder` and everything below it, however deep: every step is taken
// relative to a descriptor, so no path grows with the depth.
void RemoveDeepTree(const std::string& folder);
[[nodiscard]] std::string ReadFile(const std::string& path);
[[nodiscard]] std::string Hex(std::string_view bytes);
[[nodiscard]] std::string Unhex(std::string_view hex);

// A record whose texts are all derived from `tag`.
[[nodiscard]] SFileRecord MakeRecord(const std::string& tag, std::int32_t checked = 0);
