#pragma once

#include <string>

// How the program asks for a catalog file to open or a place to save one. The
// desktop program shows Qt file dialogs (CQtFileChooser); tests answer with
// paths of their own. Paths are the file system's bytes.
class CFileChooser {
public:
    virtual ~CFileChooser() = default;

    // The catalog file to open; empty when the user cancelled.
    [[nodiscard]] virtual std::string AskOpenPath() = 0;
    // Where to save, proposing `suggestedName`; empty when the user cancelled.
    [[nodiscard]] virtual std::string AskSavePath(const std::string& suggestedName) = 0;
};
