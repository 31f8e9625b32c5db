#pragma once

#include <string>

#include "commands/FileActions.h"

// File actions on the local disk, without a toolkit: lstat, unlink, and the
// freedesktop.org trash (the one desktop file managers show), which keeps any
// bytes of a name. Opening with the desktop's default application and showing
// a file in the file manager are left to the desktop program.
class CDiskFileActions : public CFileActions {
public:
    [[nodiscard]] bool Exists(const std::string& path) override;
    // The home trash ($XDG_DATA_HOME/Trash, or ~/.local/share/Trash) for files
    // on its file system, created when missing; for files on another file
    // system that file system's own trash ($topdir/.Trash/$uid under a sticky
    // $topdir/.Trash, else $topdir/.Trash-$uid). The file system and $topdir
    // are those of the file's real folder, with every link on the way
    // resolved. Only trash folders of the user's own are used, never through
    // a link of someone else's (nor any link below $topdir). The file or
    // folder is renamed into "files/" beside a ".trashinfo" that says where it
    // came from (the whole path, percent-encoded) and when; a name taken there
    // already gets a number ("a.txt.2"), and a name too long to have
    // ".trashinfo" added is shortened there, keeping its extension, with a
    // number ("long….1.txt"). False, with nothing moved, when no trash can
    // hold it.
    [[nodiscard]] bool MoveToTrash(const std::string& path) override;
    [[nodiscard]] bool Delete(const std::string& path) override;

    // MoveToTrash, telling where the file went.
    [[nodiscard]] static bool Trash(const std::string& path, std::string* whereInTrash);
};
