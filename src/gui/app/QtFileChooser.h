#pragma once

#include "app/FileChooser.h"

// File Open and File Save As dialogs with the filter "Velmora Files (*.vlm)";
// the export dialog, "エクスポート", with "CSV Files (*.csv)" and "JSON Files
// (*.json)". A name typed without an extension gets the chosen filter's;
// overwriting asks first.
class CQtFileChooser final : public CFileChooser {
public:
    [[nodiscard]] std::string AskOpenPath() override;
    [[nodiscard]] std::string AskSavePath(const std::string& suggestedName) override;
    [[nodiscard]] SExportTarget AskExportPath(const std::string& suggestedName) override;

    // The export dialog's title, and its filters in the order of EExportFormat.
    static const char* const kExportTitle;
    static const char* const kExportFilters[2];
};
