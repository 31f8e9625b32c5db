#pragma once

#include <string>

#include "export/CatalogExport.h"

// How the program asks for a catalog file to open or a place to save one, or
// to export the list to. The desktop program shows Qt file dialogs
// (CQtFileChooser); tests answer with paths of their own. Paths are the file
// system's bytes.
class CFileChooser {
public:
    // Where an export goes, and the file type of the filter chosen for it.
    struct SExportTarget {
        std::string path;  // empty when the user cancelled
        EExportFormat filter = EExportFormat::Csv;
    };

    virtual ~CFileChooser() = default;

    // The catalog file to open; empty when the user cancelled.
    [[nodiscard]] virtual std::string AskOpenPath() = 0;
    // Where to save, proposing `suggestedName`; empty when the user cancelled.
    [[nodiscard]] virtual std::string AskSavePath(const std::string& suggestedName) = 0;
    // Where to export, proposing `suggestedName` (no extension: the filter
    // chosen adds its own to a name typed without one).
    [[nodiscard]] virtual SExportTarget AskExportPath(const std::string& suggestedName) = 0;
};
