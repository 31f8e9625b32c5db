#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include "FakeInterfaces.h"
#include "UnprivilegedFiles.h"
#include "app/FileChooser.h"
#include "app/VelmoraApp.h"
#include "format/FileInfo.h"

// The core's scripted prompts, with the texts also as a QStringList.
class CFakeUserPrompts final : public CFakePrompts {
public:
    QStringList m_shown;  // every text, in order

protected:
    void Record(const std::string& text) override {
        m_shown << QString::fromStdString(text);
        CFakePrompts::Record(text);
    }
};

// Answers the file dialogs with scripted paths; an empty path is a cancel.
class CFakeFileChooser final : public CFileChooser {
public:
    std::deque<std::string> m_openPaths;
    std::deque<std::string> m_savePaths;
    std::deque<SExportTarget> m_exportTargets;
    std::string m_lastSuggestion;  // the name Save As or Export proposed last

    std::string AskOpenPath() override { return Take(m_openPaths); }
    std::string AskSavePath(const std::string& suggestedName) override {
        m_lastSuggestion = suggestedName;
        return Take(m_savePaths);
    }
    SExportTarget AskExportPath(const std::string& suggestedName) override {
        m_lastSuggestion = suggestedName;
        return Take(m_exportTargets);
    }

private:
    template <typename T>
    static T Take(std::deque<T>& answers) {
        if (answers.empty()) {
            return {};
        }
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// While it lives, the user's configuration and state folders ($XDG_CONFIG_HOME
// and $XDG_STATE_HOME) are fresh temporary folders, "config" and "state" in a
// folder of their own (not yet made: the program makes them), so that a test
// neither sees nor changes the settings of another test or of the user.
class CTempUserFolders {
public:
    CTempUserFolders();
    ~CTempUserFolders();
    CTempUserFolders(const CTempUserFolders&) = delete;
    CTempUserFolders& operator=(const CTempUserFolders&) = delete;

    [[nodiscard]] std::string ConfigHome() const { return m_dir.path().toStdString() + "/config"; }
    [[nodiscard]] std::string StateHome() const { return m_dir.path().toStdString() + "/state"; }

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_previousConfig;
    std::optional<QByteArray> m_previousState;
};

// Where the program keeps its settings file and its undo file when it is not
// used portably, after the environment as it is now.
[[nodiscard]] std::string UserSettingsPath();
[[nodiscard]] std::string UserUndoPath();

// A temporary folder that is the current directory while the object lives,
// with user folders of its own (CTempUserFolders) unless told to keep those
// there are: a program started in it finds a settings file only when a test
// puts one there or has it written by an earlier start.
class CTempCwd {
public:
    enum class EUserFolders { Own, Keep };

    explicit CTempCwd(EUserFolders user = EUserFolders::Own) : m_previous(QDir::currentPath()) {
        if (user == EUserFolders::Own) {
            m_user.emplace();
        }
        QDir::setCurrent(m_dir.path());
    }
    ~CTempCwd() { QDir::setCurrent(m_previous); }
    CTempCwd(const CTempCwd&) = delete;
    CTempCwd& operator=(const CTempCwd&) = delete;

    [[nodiscard]] std::string Path(const std::string& name = {}) const {
        const std::string dir = m_dir.path().toStdString();
        return name.empty() ? dir : dir + "/" + name;
    }
    // The names in the folder, "." and ".." left out.
    [[nodiscard]] QStringList Entries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private:
    QString m_previous;
    std::optional<CTempUserFolders> m_user;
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

// Makes something at `name` in `dir` from which no catalog can be opened (or
// one that opens in spite of its looks) and returns the path to open; empty
// when it could not be made. `kind` is one of:
//   "missing"         nothing at that name
//   "missing folder"  the name inside a folder that does not exist
//   "cut"             a name column that promises two records and holds one
//   "garbage"         a count cut short
//   "pdf", "csv"      a small PDF document, a small CSV table
//   "folder"          a folder
//   "/dev/null", "/dev/zero"  the devices themselves (`name` is not used)
//   "pipe"            a named pipe nobody writes to
//   "sparse"          64 GiB of holes after a first count of 4,294,967,294 records
//   "holes"           64 GiB of holes only, which reads as an empty catalog
//   "unreadable"      a catalog without read permission (see CUnprivilegedFiles),
//                     in a folder that any user may enter
std::string MakeCatalogOfKind(const QString& kind, const CTempCwd& dir, const std::string& name);

// True when `path` can be opened for reading at this moment.
[[nodiscard]] bool CanOpenForReading(const std::string& path);

class CMainFrame;
class CVelmoraView;
class QMimeData;
class QWidget;

// The title a shown window has on the screen: "[*]" replaced by "*" while the
// window is modified and left out otherwise.
[[nodiscard]] QString ShownTitle(const QWidget& window);

// Drags `mime` onto a widget and drops it there, as a file manager would; true
// when the drop was taken (by the widget or a parent that takes drops for it).
bool DragAndDrop(QWidget* target, const QMimeData* mime);
// Runs `act` once on the next modal dialog of type T to be shown (polled from
// the event loop, so it works from inside the dialog's own exec()).
template <typename T>
void WhenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// Right-clicks `target` (a context menu event at (10, 10)) and, while the menu
// that opens is shown, reads it as a screen reader does, through its
// accessibility interface: one entry per child, the item's name (empty for a
// separator), "<null>" for a missing child, "<dead>" for an interface that no
// longer stands for an item of the menu shown. Then closes the menu. Empty
// when no menu opened.
QStringList AccessibleContextMenu(QWidget* target);

// Calls `open`, and while the menu it opens is shown, reads it with `read`;
// then closes it. Empty when no menu opened.
QStringList ReadPopupMenu(const std::function<void()>& open,
                          const std::function<QStringList(QMenu*)>& read);

// A drag carrying these paths as a file manager sends them: percent-escaped
// bytes in "text/uri-list".
QMimeData* FileDrag(const std::vector<std::string>& paths);

// The program started with no catalog in a temporary current directory (with
// user folders of its own), with scripted message boxes and file dialogs.
// `settings`, when given, is the content of a settings file put in that
// directory before the start: the program then keeps its files there
// (portable use).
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
    // The main window's title as the screen shows it.
    QString Title();
    // Runs a menu, toolbar or accelerator command as the user would.
    void Run(int command);
};

// The program started in the current directory, for what one run keeps for
// the next: it ends (writing its settings) when the object goes.
struct SRunInCwd {
    CFakeUserPrompts box;
    CFakeFileChooser chooser;
    CFakeFileActions files;
    CVelmoraApp app{&box, &chooser, &files};

    SRunInCwd();
    ~SRunInCwd();
    SRunInCwd(const SRunInCwd&) = delete;
    SRunInCwd& operator=(const SRunInCwd&) = delete;

    CMainFrame& Frame();
    CVelmoraView& View();
};
