#pragma once

#include <string>
#include <vector>

// What the program's command line asks for. The switches are words after "/"
// or "-", matched whole and in any case: "p" and "pt" (print), "dde",
// "Register" and "Regserver", "Unregister" and "Unregserver", "Embedding" and
// "Automation"; besides them "--help" and "--version", and "--", after which
// every argument is a path. Anything else is a path: the first one names the
// catalog to open, later ones are not used. An argument that is exactly a
// switch is the switch even where a file of that name exists ("/p" is the
// print switch; "./p", "//p" or "-- /p" name the file).
class CCommandLineInfo {
public:
    enum class EShellCommand {
        FileNew,        // no path: an empty catalog
        FileOpen,       // open m_strFileName
        FilePrint,      // "p"
        FilePrintTo,    // "pt"
        FileDDE,        // "dde"
        Automation,     // "Automation"
        Embedding,      // "Embedding"
        AppRegister,    // "Register", "Regserver"
        AppUnregister,  // "Unregister", "Unregserver"
        Help,           // "--help"
        Version,        // "--version"
    };

    EShellCommand m_nShellCommand = EShellCommand::FileNew;
    // The first path, as given; empty when there is none.
    std::string m_strFileName;
    // The argument that chose the command, as typed ("/p", "-Register", "--help");
    // empty for FileNew and FileOpen.
    std::string m_strSwitch;

    // Reads the arguments after the program's name. "--help" and "--version"
    // win over everything else; among the other switches the last one counts.
    [[nodiscard]] static CCommandLineInfo Parse(const std::vector<std::string>& args);

    // True for FileNew and FileOpen, the commands that show the main window.
    [[nodiscard]] bool ShowsWindow() const {
        return m_nShellCommand == EShellCommand::FileNew ||
               m_nShellCommand == EShellCommand::FileOpen;
    }

    // How a command that shows no window ended: the exit status and the texts
    // for standard output and standard error (whole lines).
    struct SReply {
        int status = 0;
        std::string out;
        std::string err;
    };
    // Carries out a command that shows no window: the help, the version, the
    // desktop registration for the user under `dataHome` (see
    // CDesktopRegistration) naming `programPath` as the program to start, and a
    // one-line refusal, with status 2, of the switches that print, use DDE or
    // serve COM, which Linux has no use for. Must not be called for FileNew or
    // FileOpen.
    [[nodiscard]] SReply Run(const std::string& dataHome, const std::string& programPath) const;
};
