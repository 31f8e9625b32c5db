#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn as XPM images beside this file and compiled in.
class CResources {
public:
    // Number of toolbar pictures, one per toolbar button in button order.
    static constexpr int kToolbarImageCount = 15;

    // Toolbar picture `index` (0 .. kToolbarImageCount-1), 16 by 15 pixels.
    [[nodiscard]] static QPixmap ToolbarImage(int index);
    // The application icon (16 and 32 pixels).
    [[nodiscard]] static QIcon AppIcon();
    // The catalog file type's icon, 32 pixels.
    [[nodiscard]] static QPixmap DocumentIcon();
};
