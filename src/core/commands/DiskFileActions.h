#pragma once

#include <string>

#include "commands/FileActions.h"

// File actions on the local disk, without a toolkit: lstat, unlink, and the
// freedesktop.org trash (the one desktop file managers show), which keeps any
// bytes of a name. Opening with the desktop's default application is left to
// the desktop program.
class CDiskFileActions : public CFileActions {
public:
    [[nodiscard]] bool Exists(const std::string& path) override;
    // The home trash ($XDG_DATA_HOME/Trash, or ~/.local/share/Trash) for files
    // on the home folder's file system, created when missing; for files on
    // another file system that file system's own trash ($topdir/.Trash/$uid or
    // $topdir/.Trash-$uid). The file or folder is renamed into "files/" beside
    // a ".trashinfo" that says where it came from and when; a name taken there
    // already gets a number. False, with nothing moved, when no trash can hold it.
    [[nodiscard]] bool MoveToTrash(const std::string& path) override;
    [[nodiscard]] bool Delete(const std::string& path) override;

    // MoveToTrash, telling where the file went.
    [[nodiscard]] static bool Trash(const std::string& path, std::string* whereInTrash);
};
