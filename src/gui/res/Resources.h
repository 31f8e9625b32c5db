#pragma once

#include <vector>

#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's pictures, drawn as XPM images beside this file and compiled in.
class CResources {
public:
    // Number of toolbar pictures, one per toolbar button in button order.
    static constexpr int kToolbarImageCount = 16;

    // Toolbar picture `index` (0 .. kToolbarImageCount-1), 16 by 15 pixels.
    [[nodiscard]] static QPixmap ToolbarImage(int index);
    // The application icon (16 and 32 pixels).
    [[nodiscard]] static QIcon AppIcon();
    // The catalog file type's icon, 32 pixels.
    [[nodiscard]] static QPixmap DocumentIcon();

    // A picture for the desktop's icon theme and its path below the theme's
    // folder ("16x16/apps/velmora.png"): the sizes drawn by hand, the
    // application icon at 16 and 32 pixels and the catalog type's icon
    // (MIME type application/x-velmora) at 32. The build draws the other sizes
    // from the SVG pictures in icons/. Needs no GUI application.
    struct SThemeIcon {
        const char* path;
        QImage image;
    };
    [[nodiscard]] static std::vector<SThemeIcon> ThemeIcons();
};
