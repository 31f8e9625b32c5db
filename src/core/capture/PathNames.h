#pragma once

#include <string>
#include <string_view>

// The parts of a path that a record is named by. Paths are the file system's
// bytes; UTF-8 never uses the byte of "/" or "." inside a longer character,
// so byte searches from the end are safe.
namespace PathNames {

// The last component of a path: the text after the last "/", or the whole path.
[[nodiscard]] inline std::string FileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The text after the last "." of the last component; empty when it has none.
[[nodiscard]] inline std::string Extension(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos && dot < slash) {
        return {};  // the dot belongs to a folder name
    }
    return std::string(path.substr(dot + 1));
}

}  // namespace PathNames
