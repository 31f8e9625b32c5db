// velmora: the desktop program.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "app/VelmoraApp.h"

namespace {

bool hasText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
    // Without a display Qt would abort with a page of plug-in diagnostics; say
    // what is missing in one line instead. QT_QPA_PLATFORM chooses a platform
    // (offscreen, vnc...) that needs none.
    if (!hasText("QT_QPA_PLATFORM") && !hasText("DISPLAY") && !hasText("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "velmora: no display: set DISPLAY or WAYLAND_DISPLAY (or use velmora-cli)\n");
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral("1.1.1"));

    // Qt has taken its own options out of argv; what is left is ours, kept as
    // the file system's bytes.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }

    CVelmoraApp app;
    if (!app.InitInstance(args)) {
        app.ExitInstance();
        return 1;
    }
    const int status = QApplication::exec();
    app.ExitInstance();
    return status;
}
