#pragma once

#include <string>

// The folder the program started in, where the settings file and the undo file
// live, and catalog paths made absolute against it.
class CStartupFolder {
public:
    // The current directory, read once at start. When the system cannot tell it
    // (the folder has been removed, or it is out of reach), the user's home
    // folder instead, so that both files still land in one place the user owns;
    // "/" only when there is no home folder either. Never empty.
    [[nodiscard]] static std::string Resolve();

    // `path` as an absolute path: unchanged when it starts with "/", otherwise
    // `folder` + "/" + `path`. "." components and repeated "/" are dropped; ".."
    // is kept, since it means the parent of whatever the component before it
    // names, which for a symbolic link is not the folder it sits in.
    [[nodiscard]] static std::string Absolute(const std::string& folder, const std::string& path);
};
