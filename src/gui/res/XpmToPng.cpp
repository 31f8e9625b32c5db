// Build tool: writes the program's icons as PNG files for the desktop's icon
// theme, in the theme's folder layout. Usage: velmora_xpm_to_png FOLDER
#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "res/Resources.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const CResources::SThemeIcon& icon : CResources::ThemeIcons()) {
        const QString path = folder.filePath(QString::fromLatin1(icon.path));
        if (!QDir().mkpath(QFileInfo(path).path()) || !icon.image.save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
