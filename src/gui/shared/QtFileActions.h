#pragma once

#include <memory>

#include "commands/DiskFileActions.h"

class QObject;

// Files on this desktop: the disk's actions, opening with the desktop's
// default application (no shell is involved), and showing a file in the
// desktop's file manager.
class CQtFileActions final : public CDiskFileActions {
public:
    CQtFileActions();
    // Answers still to come are dropped: their `done` is never called.
    ~CQtFileActions() override;

    // QDesktopServices::openUrl: on Linux the desktop's opener (xdg-open, or
    // the desktop's own), started detached; false when none could be started.
    [[nodiscard]] bool Open(const std::string& path) override;
    // Asks the file manager on the session bus to show the file selected
    // (org.freedesktop.FileManager1.ShowItems, the file as a file URI with its
    // bytes percent-escaped). Without a session bus, or when no file manager
    // answers or it answers with an error, the file's folder is opened (Open)
    // instead. The bus is not waited on: `done` runs when the answer comes.
    void ShowInFolder(const std::string& path, std::function<void(bool)> done) override;

private:
    // Owns the calls on the bus still waiting for their answer.
    std::unique_ptr<QObject> m_pPending;
};
