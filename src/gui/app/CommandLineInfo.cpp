/*
 * Turns the arguments into one command and carries out the commands that need no window. Parse
 * folds the argument list into a CCommandLineInfo and settles which switch wins once the loop is
 * over. Run then maps that command to an exit status and two texts, which it returns rather than
 * prints. Only the two registration commands go on to CDesktopRegistration, where an empty text
 * means success.
 */
#include "app/CommandLineInfo.h"

#include "app/DesktopRegistration.h"

#ifndef VELMORA_VERSION
// Has to be a string literal, since Run joins it to its neighbours at compile time.
#define VELMORA_VERSION "unknown"
#endif

namespace {

using EShellCommand = CCommandLineInfo::EShellCommand;

// ASCII letters in small case, whatever the locale.
std::string lowered(std::string text) {
    // Only the bytes A to Z change, so multi-byte UTF-8 characters pass through intact.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The command a switch word stands for; false when the word is none.
bool switchCommand(const std::string& word, EShellCommand& command) {
    static const struct {
        const char* word;
        EShellCommand command;
    } switches[] = {
        {"p", EShellCommand::FilePrint},
        {"pt", EShellCommand::FilePrintTo},
        {"dde", EShellCommand::FileDDE},
        {"register", EShellCommand::AppRegister},
        {"regserver", EShellCommand::AppRegister},
        {"unregister", EShellCommand::AppUnregister},
        {"unregserver", EShellCommand::AppUnregister},
        {"embedding", EShellCommand::Embedding},
        {"automation", EShellCommand::Automation},
    };
    // Only the typed word is lowered, so the words in the table must be in small case themselves.
    // Without a match `command` keeps the caller's value.
    const std::string key = lowered(word);
    for (const auto& s : switches) {
        if (key == s.word) {
            command = s.command;
            return true;
        }
    }
    return false;
}

const char* const kHelp =
    "Usage: velmora [CATALOG]\n"
    "       velmora -Register | -Unregister\n"
    "Keeps a catalog of files and shows which new ones are registered already.\n"
    "CATALOG, a .vlm file, is opened at start; without it the catalog is empty.\n"
    "\n"
    "  -Register, -RegServer      install the desktop entry, the .vlm file type and\n"
    "                             the icons for this user, under $XDG_DATA_HOME\n"
    "                             (~/.local/share), then end\n"
    "  -Unregister, -UnregServer  remove them again, then end\n"
    "  --help                     show this help, then end\n"
    "  --version                  show the version, then end\n"
    "  --                         what follows is a catalog, even if it looks\n"
    "                             like a switch\n"
    "\n"
    "Switches may start with \"/\" or \"-\" and are matched whole, in any case.\n"
    "/p, /pt, /dde, /Automation and /Embedding print, use DDE or serve COM on\n"
    "Windows; here the program says so and ends with status 2. A catalog whose\n"
    "path is such a word is opened as ./p, //p or -- /p.\n";

}  // namespace

CCommandLineInfo CCommandLineInfo::Parse(const std::vector<std::string>& args) {
    CCommandLineInfo info;
    bool pathsOnly = false;
    bool help = false;
    bool version = false;
    std::string helpSwitch;
    std::string versionSwitch;
    for (const std::string& arg : args) {
        // Only the first "--" is dropped; a second one is treated as a path.
        if (!pathsOnly && arg == "--") {
            pathsOnly = true;
            continue;
        }
        // Compared exactly, unlike the switches in the table: "--HELP" matches nothing there
        // either and ends up as a path.
        if (!pathsOnly && arg == "--help") {
            help = true;
            helpSwitch = arg;
            continue;
        }
        if (!pathsOnly && arg == "--version") {
            version = true;
            versionSwitch = arg;
            continue;
        }
        EShellCommand command = EShellCommand::FileNew;
        // The size test leaves a lone "/" or "-" to be a path. An absolute path comes through here
        // too: "/home/a.vlm" is looked up as "home/a.vlm", matches no word and falls through to
        // the file name.
        if (!pathsOnly && arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') &&
            switchCommand(arg.substr(1), command)) {
            info.m_nShellCommand = command;
            info.m_strSwitch = arg;
            continue;
        }
        // Empty arguments are passed over, so they don't take the place of a later path.
        if (info.m_strFileName.empty() && !arg.empty()) {
            info.m_strFileName = arg;
        }
    }
    // Decided after the loop, so the position of the arguments doesn't matter: "--version /p
    // --help" gives Help, with "--help" as the switch.
    if (help) {
        info.m_nShellCommand = EShellCommand::Help;
        info.m_strSwitch = helpSwitch;
    } else if (version) {
        info.m_nShellCommand = EShellCommand::Version;
        info.m_strSwitch = versionSwitch;
    } else if (info.m_nShellCommand == EShellCommand::FileNew && !info.m_strFileName.empty()) {
        // Reached only when no switch set a command: "/p a.vlm" stays FilePrint, with the file
        // name kept beside it.
        info.m_nShellCommand = EShellCommand::FileOpen;
    }
    return info;
}

CCommandLineInfo::SReply CCommandLineInfo::Run(const std::string& dataHome,
                                               const std::string& programPath) const {
    // Messages name the argument as typed: "/p" gives "velmora: /p: ".
    const std::string name = "velmora: " + m_strSwitch + ": ";
    switch (m_nShellCommand) {
        case EShellCommand::FileNew:
        case EShellCommand::FileOpen:
            return {2, {}, "velmora: this command needs the main window\n"};
        case EShellCommand::Help:
            return {0, kHelp, {}};
        case EShellCommand::Version:
            return {0, "velmora " VELMORA_VERSION "\n", {}};
        case EShellCommand::FilePrint:
        case EShellCommand::FilePrintTo:
            return {2, {}, name + "printing from the command line is not available on Linux\n"};
        case EShellCommand::FileDDE:
            return {2, {}, name + "DDE is not available on Linux\n"};
        case EShellCommand::Automation:
        case EShellCommand::Embedding:
            return {2, {}, name + "COM automation and embedding are not available on Linux\n"};
        case EShellCommand::AppRegister:
        case EShellCommand::AppUnregister:
            break;
    }
    // CDesktopRegistration::UserDataHome gives an empty text when neither variable holds an
    // absolute path. Going on would make paths such as "/applications/..." at the root.
    if (dataHome.empty()) {
        return {1, {}, name + "neither XDG_DATA_HOME nor HOME names a folder\n"};
    }
    if (m_nShellCommand == EShellCommand::AppRegister) {
        const std::string error = CDesktopRegistration::Register(dataHome, programPath);
        if (!error.empty()) {
            return {1, {}, name + error + "\n"};
        }
        return {0,
                "velmora: installed the desktop entry, the .vlm file type and the icons under " +
                    dataHome + "\n",
                {}};
    }
    // Only AppUnregister gets this far. Files already gone count as removed, so running it twice
    // succeeds.
    const std::string error = CDesktopRegistration::Unregister(dataHome);
    if (!error.empty()) {
        return {1, {}, name + error + "\n"};
    }
    return {0,
            "velmora: removed the desktop entry, the .vlm file type and the icons from " +
                dataHome + "\n",
            {}};
}
