#pragma once

#include "commands/DiskFileActions.h"

// Files on this desktop: the disk's actions, and opening with the desktop's
// default application (no shell is involved).
class CQtFileActions final : public CDiskFileActions {
public:
    void Open(const std::string& path) override;
};
