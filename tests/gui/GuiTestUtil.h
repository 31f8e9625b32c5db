#pragma once

#include <deque>
#include <string>

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include "app/FileChooser.h"
#include "app/MessageBox.h"
#include "app/VelmoraApp.h"
#include "catalog/FileInfo.h"

// Records every message box and answers questions from a script.
class CFakeMessageBox final : public CMessageBox {
public:
    QStringList m_shown;                        // every text, in order
    std::deque<EAnswer> m_answers;              // answers to questions, first one first
    EAnswer m_defaultAnswer = EAnswer::Cancel;  // when the script has run out

    void Message(const QString& text) override { m_shown << text; }
    bool YesNo(const QString& text) override { return Next(text) == EAnswer::Yes; }
    EAnswer YesNoCancel(const QString& text) override { return Next(text); }

private:
    EAnswer Next(const QString& text) {
        m_shown << text;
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
    CFakeMessageBox box;
    CFakeFileChooser chooser;
    CVelmoraApp app{&box, &chooser};

    explicit SRunningApp(const std::string& settings = {});

    CMainFrame& Frame();
    CVelmoraDoc& Doc() { return app.GetDocument(); }
    CVelmoraView& View();
    int Rows();
    QString Title();
    // Runs a menu, toolbar or accelerator command as the user would.
    void Run(int command);
};
