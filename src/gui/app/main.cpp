// velmora: the desktop program.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <QApplication>
#include <QCoreApplication>

#include "app/CommandLineInfo.h"
#include "app/DesktopRegistration.h"
#include "app/Translations.h"
#include "app/VelmoraApp.h"

namespace {

bool hasText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// This program's file, as the file system names it; empty when unknown.
std::string programPath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace

int main(int argc, char* argv[]) {
    // The help, the version, the desktop registration and the switches that
    // have no meaning here end the program before any window, and need no
    // display.
    const CCommandLineInfo command = CCommandLineInfo::Parse({argv + 1, argv + argc});
    if (!command.ShowsWindow()) {
        const QCoreApplication core(argc, argv);  // for the cache tools' processes
        const CTranslations translations(Language::FromEnvironment());
        const CCommandLineInfo::SReply reply =
            command.Run(CDesktopRegistration::UserDataHome(), programPath());
        std::fputs(reply.out.c_str(), stdout);
        std::fputs(reply.err.c_str(), stderr);
        return reply.status;
    }

    // Without a display Qt would abort with a page of plug-in diagnostics; say
    // what is missing in one line instead. QT_QPA_PLATFORM chooses a platform
    // (offscreen, vnc...) that needs none.
    if (!hasText("QT_QPA_PLATFORM") && !hasText("DISPLAY") && !hasText("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "velmora: no display: set DISPLAY or WAYLAND_DISPLAY (or use velmora-cli)\n");
        return 2;
    }

    // Qt takes its own options (-reverse, -style, -platform...) from every
    // argument it is given, so it is given only those before "--": after it
    // every word is a catalog, "-reverse" too.
    int split = 0;
    while (split < argc && std::strcmp(argv[split], "--") != 0) {
        ++split;
    }
    int qtArgc = split;  // Qt lowers it by the options it takes
    std::vector<char*> qtArgv(argv, argv + split);
    qtArgv.push_back(nullptr);
    QApplication application(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    // Docks on Wayland match the window to its desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmora.Velmora"));
    QApplication::setApplicationVersion(QStringLiteral("1.1.1"));

    // Qt has taken its own options out of its part; what is left of it, and
    // "--" with everything after it, is ours, kept as the file system's bytes.
    std::vector<std::string> args;
    for (int i = 1; i < qtArgc; ++i) {
        args.emplace_back(qtArgv[i]);
    }
    for (int i = split; i < argc; ++i) {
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
