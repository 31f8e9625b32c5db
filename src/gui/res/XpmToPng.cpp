// Build tool: writes the program's icons as PNG files for the desktop's icon
// theme. Usage: velmora_xpm_to_png APP16.png APP32.png DOC32.png
#include <cstdio>

#include <QGuiApplication>
#include <QPixmap>

#include "res/Resources.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s app16.png app32.png doc32.png\n", argv[0]);
        return 2;
    }
    // Pixmaps need a GUI application; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QIcon app = CResources::AppIcon();
    const bool ok = app.pixmap(16, 16).save(QString::fromLocal8Bit(argv[1]), "PNG") &&
                    app.pixmap(32, 32).save(QString::fromLocal8Bit(argv[2]), "PNG") &&
                    CResources::DocumentIcon().save(QString::fromLocal8Bit(argv[3]), "PNG");
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the icons\n", argv[0]);
        return 1;
    }
    return 0;
}
