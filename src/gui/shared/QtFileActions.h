#pragma once

#include "commands/DiskFileActions.h"

// Files on this desktop: the disk's actions, and opening with the desktop's
// default application (no shell is involved).
class CQtFileActions final : public CDiskFileActions {
public:
    // QDesktopServices::openUrl: on Linux the desktop's opener (xdg-open, or
    // the desktop's own), started detached; false when none could be started.
    [[nodiscard]] bool Open(const std::string& path) override;
};
