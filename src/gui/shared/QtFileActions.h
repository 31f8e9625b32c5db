#pragma once

#include "commands/FileActions.h"

// Files on this desktop: the freedesktop trash, unlink, and the desktop's
// default application for opening (no shell is involved).
class CQtFileActions final : public CFileActions {
public:
    [[nodiscard]] bool Exists(const std::string& path) override;
    [[nodiscard]] bool MoveToTrash(const std::string& path) override;
    [[nodiscard]] bool Delete(const std::string& path) override;
    void Open(const std::string& path) override;
};
