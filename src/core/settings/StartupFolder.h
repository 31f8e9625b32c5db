#pragma once

#include <string>

// The folder the program started in, against which catalog paths given on the
// command line are made absolute. It holds the settings file and the undo file
// only in portable use (CUserFolders).
class CStartupFolder {
public:
    // The current directory, read once at start. When the system cannot tell it
    // (the folder has been removed, or it is out of reach), the user's home
    // folder instead; "/" only when there is no home folder either. Never empty.
    [[nodiscard]] static std::string Resolve();

    // `path` as an absolute path: unchanged when it starts with "/", otherwise
    // `folder` + "/" + `path`. "." components and repeated "/" are dropped; ".."
    // is kept, since it means the parent of whatever the component before it
    // names, which for a symbolic link is not the folder it sits in.
    [[nodiscard]] static std::string Absolute(const std::string& folder, const std::string& path);
};
