#pragma once

#include "app/FileChooser.h"

// File Open and File Save As dialogs with the filter "Velmora Files (*.vlm)".
// A name typed without an extension gets ".vlm"; overwriting asks first.
class CQtFileChooser final : public CFileChooser {
public:
    [[nodiscard]] std::string AskOpenPath() override;
    [[nodiscard]] std::string AskSavePath(const std::string& suggestedName) override;
};
