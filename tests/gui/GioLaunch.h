#pragma once

#include <string>
#include <vector>

// A desktop entry as GIO, which most Linux desktops read them with, takes it:
// whether it loads the entry, and the program it starts from it.
struct SGioLaunch {
    bool loaded = false;   // GIO accepted the entry as a program to offer
    bool started = false;  // and started it
    std::string error;     // why not, when it did not
};

// Loads the desktop entry at `entryPath` and starts it for `file`, as a
// desktop does when a file is opened with the entry's program, then waits until
// that program has ended.
[[nodiscard]] SGioLaunch GioLaunchEntry(const std::string& entryPath, const std::string& file);
