#pragma once

#include <string>
#include <vector>

// The desktop integration for one user, as `xdg-desktop-menu`, `xdg-mime` and
// `xdg-icon-resource` would install it: the desktop entry
// (io.github.velmora.Velmora.desktop), the MIME type of "*.vlm" and the icons
// at every size and scalable, below the user's data folder. The files are
// those `cmake --install` puts under the system's data folder, taken from the
// same sources (compiled in). The AppStream metadata is the installation's
// alone: it describes a package for software centres.
class CDesktopRegistration {
public:
    // The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
    // $HOME/.local/share; empty when neither is known.
    [[nodiscard]] static std::string UserDataHome();

    // The files written, relative to the data folder: the entry, the MIME
    // type, then the icons in the order of their paths.
    [[nodiscard]] static std::vector<std::string> Files();

    // Why the desktop could not start the program from `programPath` written
    // in an entry's Exec line (a path that is no UTF-8 text, or that holds a
    // "%"), as one message; empty when it can.
    [[nodiscard]] static std::string ProgramPathProblem(const std::string& programPath);

    // Writes every file below `dataHome` (each replaced whole, never half
    // written), the desktop entry starting `programPath`, then lets
    // update-mime-database and update-desktop-database refresh their caches
    // where they are installed. The entry of an older registration under its
    // former name (velmora.desktop) goes. An empty text on success, else what
    // failed.
    // Writes nothing when `dataHome` is no UTF-8 text or ProgramPathProblem
    // names a problem, and says so.
    [[nodiscard]] static std::string Register(const std::string& dataHome,
                                              const std::string& programPath);
    // Removes the files again, and the entry under its former name (those
    // already gone are no error), and refreshes the caches. An empty text on success, else what failed.
    [[nodiscard]] static std::string Unregister(const std::string& dataHome);

    // The desktop entry as written for `programPath`: the installed entry with
    // the program named by its full path in its Exec line, quoted as desktop
    // entries quote. A path that is no UTF-8 text leaves the entry as it is
    // (Register refuses such a path, and one with "%", see ProgramPathProblem).
    [[nodiscard]] static std::string DesktopEntry(const std::string& programPath);
};
