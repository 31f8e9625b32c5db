#pragma once

#include <functional>
#include <string>

// What the row commands do to registered files on disk. Paths are the file
// system's bytes, exactly as the catalog holds them. The desktop program uses
// the desktop's trash and default applications; tests use a fake that records
// the calls.
class CFileActions {
public:
    virtual ~CFileActions() = default;

    // True when something (a file, a folder, a link even if broken) is at `path`.
    [[nodiscard]] virtual bool Exists(const std::string& path) = 0;
    // Moves a file or a whole folder to the trash; false when that failed.
    [[nodiscard]] virtual bool MoveToTrash(const std::string& path) = 0;
    // Deletes a file for good; fails (false) on folders.
    [[nodiscard]] virtual bool Delete(const std::string& path) = 0;
    // Hands the path to the program the desktop associates with it, without
    // waiting for that program. False when nothing could be started to open it
    // (no opener on this desktop); what the started program then does is not
    // looked at.
    [[nodiscard]] virtual bool Open(const std::string& path) = 0;
    // Shows the file at `path` selected in the desktop's file manager or,
    // where no file manager answers, opens the folder it is in with the
    // desktop's program for folders. Does not wait for either: `done` is
    // called later on this thread, with false when neither could be done.
    virtual void ShowInFolder(const std::string& path, std::function<void(bool shown)> done) = 0;
};
