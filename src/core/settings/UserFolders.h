#pragma once

#include <string>

// Where the desktop program keeps its settings file and its undo file.
//
// In the user's folders (the XDG base directories): the settings file
// "Velmora.ini" in $XDG_CONFIG_HOME/velmora (~/.config/velmora when the
// variable is unset, empty or not an absolute path), the undo file in
// $XDG_STATE_HOME/velmora (~/.local/state/velmora). Both folders are private to
// the user: the ones the program makes get mode 0700.
//
// Portable use: when the start-up folder holds a regular file "Velmora.ini",
// both files stay in the start-up folder, so a program carried on a stick with
// its settings keeps them there. Without any home folder they stay there too.
class CUserFolders {
public:
    static constexpr const char* kSettingsFileName = "Velmora.ini";
    // The program's own folder inside the configuration and state folders.
    static constexpr const char* kProgramFolder = "velmora";

    struct SPlace {
        std::string settingsFolder;  // the folder of the settings file
        std::string settingsFile;    // its full path
        std::string undoFolder;      // the folder of the undo file
        bool portable = false;       // both in the start-up folder
    };

    // The place for a program started in `startupFolder` (an absolute path).
    // Reads the environment and looks at the start-up folder; makes nothing.
    [[nodiscard]] static SPlace Resolve(const std::string& startupFolder);

    // The user's home folder: $HOME when it is an absolute path, else the
    // password database's; empty when there is none.
    [[nodiscard]] static std::string Home();
    // $XDG_CONFIG_HOME, or the home folder's ".config"; empty without either.
    [[nodiscard]] static std::string ConfigHome();
    // $XDG_STATE_HOME, or the home folder's ".local/state"; empty without either.
    [[nodiscard]] static std::string StateHome();

    // Makes the folder `path` (absolute) and any missing folder above it, each
    // with mode 0700; folders already there keep their mode. True when `path`
    // is a folder afterwards.
    static bool MakeFolders(const std::string& path);
};
