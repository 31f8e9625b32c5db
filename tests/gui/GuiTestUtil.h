#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include "app/FileChooser.h"
#include "app/VelmoraApp.h"
#include "catalog/FileInfo.h"
#include "commands/FileActions.h"
#include "commands/UserPrompts.h"

// Records every message box and answers questions from a script.
class CFakeUserPrompts final : public CUserPrompts {
public:
    QStringList m_shown;                        // every text, in order
    std::vector<std::string> m_shownBytes;      // the same texts, as given
    std::deque<EAnswer> m_answers;              // answers to questions, first one first
    EAnswer m_defaultAnswer = EAnswer::Cancel;  // when the script has run out
    // Answers to the delete options, first one first; none left is a Cancel.
    std::deque<SDeleteOptions> m_deleteOptions;

    void Message(const std::string& text) override { Record(text); }
    bool YesNo(const std::string& text) override { return Next(text) == EAnswer::Yes; }
    EAnswer YesNoCancel(const std::string& text) override { return Next(text); }
    bool AskDeleteOptions(SDeleteOptions& options) override {
        if (m_deleteOptions.empty()) {
            return false;
        }
        options = m_deleteOptions.front();
        m_deleteOptions.pop_front();
        return true;
    }

private:
    void Record(const std::string& text) {
        m_shown << QString::fromStdString(text);
        m_shownBytes.push_back(text);
    }
    EAnswer Next(const std::string& text) {
        Record(text);
        if (m_answers.empty()) {
            return m_defaultAnswer;
        }
        const EAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
};

// Answers the file dialogs with scripted paths; an empty path is a cancel.
class CFakeFileChooser final : public CFileChooser {
public:
    std::deque<std::string> m_openPaths;
    std::deque<std::string> m_savePaths;
    std::string m_lastSuggestion;  // the name Save As proposed last

    std::string AskOpenPath() override { return Take(m_openPaths); }
    std::string AskSavePath(const std::string& suggestedName) override {
        m_lastSuggestion = suggestedName;
        return Take(m_savePaths);
    }

private:
    static std::string Take(std::deque<std::string>& paths) {
        if (paths.empty()) {
            return {};
        }
        std::string path = paths.front();
        paths.pop_front();
        return path;
    }
};

// Records what would have been done to files on disk, and does none of it.
class CFakeFileActions final : public CFileActions {
public:
    std::vector<std::string> m_existing;  // paths that exist
    std::vector<std::string> m_calls;     // "trash PATH", "delete PATH", "open PATH"
    bool m_bSucceed = true;               // what trash and delete report

    bool Exists(const std::string& path) override {
        return std::find(m_existing.begin(), m_existing.end(), path) != m_existing.end();
    }
    bool MoveToTrash(const std::string& path) override { return Call("trash ", path); }
    bool Delete(const std::string& path) override { return Call("delete ", path); }
    void Open(const std::string& path) override { (void)Call("open ", path); }

private:
    bool Call(const char* what, const std::string& path) {
        m_calls.push_back(what + path);
        return m_bSucceed;
    }
};

// A temporary folder that is the current directory while the object lives.
class CTempCwd {
public:
    CTempCwd() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~CTempCwd() { QDir::setCurrent(m_previous); }
    CTempCwd(const CTempCwd&) = delete;
    CTempCwd& operator=(const CTempCwd&) = delete;

    [[nodiscard]] std::string Path(const std::string& name = {}) const {
        const std::string dir = m_dir.path().toStdString();
        return name.empty() ? dir : dir + "/" + name;
    }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

// Record i of a test catalog: texts that tell the records apart.
SFileRecord TestRecord(int i, std::int32_t checked = 0);
// A catalog of `count` test records, the records listed in `checked` ticked.
CFileInfo TestTable(int count, std::initializer_list<int> checked = {});
// Writes `table` as a catalog file; fails the calling test through the result.
[[nodiscard]] bool WriteCatalog(const std::string& path, const CFileInfo& table);
[[nodiscard]] std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

class CMainFrame;
class CVelmoraView;

// The program started with no catalog in a temporary current directory, with
// scripted message boxes and file dialogs. `settings`, when given, is the
// settings file's content at start.
struct SRunningApp {
    CTempCwd cwd;
    CFakeUserPrompts box;
    CFakeFileChooser chooser;
    CFakeFileActions files;
    CVelmoraApp app{&box, &chooser, &files};

    explicit SRunningApp(const std::string& settings = {});

    CMainFrame& Frame();
    CVelmoraDoc& Doc() { return app.GetDocument(); }
    CVelmoraView& View();
    int Rows();
    QString Title();
    // Runs a menu, toolbar or accelerator command as the user would.
    void Run(int command);
};
