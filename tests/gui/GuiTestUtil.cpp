/*
 * Builds the surroundings GUI tests run in, and drives the program's widgets from outside. Test
 * catalogs and deliberately bad files are written to disk first, then the program is started on
 * them, because start-up reads the current directory and the XDG variables as they stand at that
 * moment. Those variables belong to the whole process, so the previous values are kept and put
 * back when the owning object goes. The input helpers send events synchronously, and menus are
 * read by a timer that fires inside the menu's own event loop.
 */
#include "GuiTestUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QWindow>

#include "app/MainFrame.h"
#include "format/CatalogFile.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"

namespace {

// Returns the old value, or nullopt when the variable was not set. The distinction matters because
// qgetenv gives an empty array both for an unset variable and for an empty one, and
// restoreVariable must unset only the first.
std::optional<QByteArray> replaceVariable(const char* name, const std::string& value) {
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name)) {
        previous = qgetenv(name);
    }
    qputenv(name, QByteArray::fromStdString(value));
    return previous;
}

void restoreVariable(const char* name, const std::optional<QByteArray>& previous) {
    if (previous) {
        qputenv(name, *previous);
    } else {
        qunsetenv(name);
    }
}

}  // namespace

// ConfigHome() and StateHome() read m_dir inside the initializers, so m_dir must stay declared
// before the two saved values.
CTempUserFolders::CTempUserFolders()
    : m_previousConfig(replaceVariable("XDG_CONFIG_HOME", ConfigHome())),
      m_previousState(replaceVariable("XDG_STATE_HOME", StateHome())) {}

// The variables are restored before m_dir, a member, is destroyed and removes the folders they
// point to.
CTempUserFolders::~CTempUserFolders() {
    restoreVariable("XDG_CONFIG_HOME", m_previousConfig);
    restoreVariable("XDG_STATE_HOME", m_previousState);
}

std::string UserSettingsPath() {
    return qgetenv("XDG_CONFIG_HOME").toStdString() + "/velmora/Velmora.ini";
}

std::string UserUndoPath() {
    return qgetenv("XDG_STATE_HOME").toStdString() + "/velmora/VLMTmpFile.dat";
}

// Names and paths differ for each i, but the times repeat every ten records: 3 and 13 both end in
// ":03". Record 1 has the size "1,024".
SFileRecord TestRecord(int i, std::int32_t checked) {
    const std::string n = std::to_string(i);
    SFileRecord r;
    r.name = "file" + n + ".txt";
    r.path = "/data/файл/ファイル" + n + "/file" + n + ".txt";
    r.size = std::to_string(i) + ",024";
    r.ext = "txt";
    r.attr = "アーカイブ";
    r.created = "2004/01/02 03:04:0" + std::to_string(i % 10);
    r.accessed = "2005/01/02 03:04:0" + std::to_string(i % 10);
    r.written = "2006/01/02 03:04:0" + std::to_string(i % 10);
    r.checked = checked;
    return r;
}

CFileInfo TestTable(int count, std::initializer_list<int> checked) {
    CFileInfo table;
    for (int i = 0; i < count; ++i) {
        bool tick = false;
        for (const int c : checked) {
            // Indices outside 0 to count - 1 match no record and are ignored; a repeated index
            // ticks its record once.
            tick = tick || c == i;
        }
        table.AppendRecord(TestRecord(i, tick ? 1 : 0));
    }
    return table;
}

bool WriteCatalog(const std::string& path, const CFileInfo& table) {
    return CCatalogFile::Save(path, table) == ECatalogError::None;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string MakeCatalogOfKind(const QString& kind, const CTempCwd& dir, const std::string& name) {
    const std::string path = dir.Path(name);
    bool made = true;
    if (kind == "missing") {
    } else if (kind == "missing folder") {
        return dir.Path("no such folder/" + name);
    } else if (kind == "cut") {
        // The literal is split because "\x01a" would be read as one hex escape. The length 4 is
        // needed because a plain C string would end at the zero byte.
        WriteWholeFile(path, std::string("\x02\x00\x01"
                                         "a",
                                         4));
    } else if (kind == "garbage") {
        // Converted as a C string, the literal ends at its zero byte, so the file gets three
        // bytes: FF FF 10.
        WriteWholeFile(path, "\xff\xff\x10\x00");
    } else if (kind == "pdf") {
        WriteWholeFile(path,
                       "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\n"
                       "endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
    } else if (kind == "csv") {
        WriteWholeFile(path, "name,size\r\na.txt,1\r\nb.txt,22\r\n");
    } else if (kind == "folder") {
        made = ::mkdir(path.c_str(), 0755) == 0;
    } else if (kind == "/dev/null" || kind == "/dev/zero") {
        return kind.toStdString();
    } else if (kind == "pipe") {
        made = ::mkfifo(path.c_str(), 0644) == 0;
    } else if (kind == "sparse" || kind == "holes") {
        WriteWholeFile(
            path, kind == "sparse" ? std::string("\xff\xff\xfe\xff\xff\xff", 6) : std::string());
        // Extending the file allocates no data blocks where the file system supports holes, and
        // the added range reads as zeros. The off_t operand keeps the shift out of int, which 64
        // << 30 would overflow.
        made = ::truncate(path.c_str(), off_t{64} << 30) == 0;
    } else if (kind == "unreadable") {
        // The catalog is written before its permissions go. The folder needs 0755 because
        // QTemporaryDir makes it for its owner alone.
        made = WriteCatalog(path, TestTable(1)) && ::chmod(path.c_str(), 0) == 0 &&
               ::chmod(dir.Path().c_str(), 0755) == 0;
    } else {
        made = false;
    }
    return made ? path : std::string();
}

bool CanOpenForReading(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would block here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// cwd is declared before app, so the current directory has already changed when app is
// constructed. The settings must be written before InitInstance, or this start would not find
// them.
SRunningApp::SRunningApp(const std::string& settings) {
    if (!settings.empty()) {
        WriteWholeFile(cwd.Path("Velmora.ini"), settings);
    }
    if (!app.InitInstance({})) {
        qFatal("start-up failed");
    }
}

CMainFrame& SRunningApp::Frame() {
    return *app.GetMainFrame();
}
CVelmoraView& SRunningApp::View() {
    return *Frame().GetActiveView();
}
int SRunningApp::Rows() {
    return View().GetModel()->rowCount();
}
QString SRunningApp::Title() {
    return ShownTitle(Frame());
}
void SRunningApp::Run(int command) {
    // QAction::trigger does nothing on a disabled action, so a command the program has disabled
    // stays without effect here too.
    Frame().GetAction(command)->trigger();
}

QString ShownTitle(const QWidget& window) {
    // A widget has no window handle until its native window exists; the title is then empty.
    return window.windowHandle() != nullptr ? window.windowHandle()->title() : QString();
}

bool DragAndDrop(QWidget* target, const QMimeData* mime) {
    const QPointF at(10, 10);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter ends the drag, so the target never gets a drop it did not agree to.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// `open` is expected to block in the menu's event loop, where the timer can fire; closing the menu
// lets it return. The timer is local, so a menu still open after `open` returns is not read.
QStringList ReadPopupMenu(const std::function<void()>& open,
                          const std::function<QStringList(QMenu*)>& read) {
    QStringList items;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        // Stopped before reading, so that an event loop run by `read` cannot enter this handler
        // again.
        poll.stop();
        items = read(menu);
        menu->close();
    });
    poll.start();
    open();
    return items;
}

QStringList AccessibleContextMenu(QWidget* target) {
    const QPoint at(10, 10);
    return ReadPopupMenu(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &event);
        },
        [](QMenu* menu) {
            QStringList items;
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu)) {
                for (int i = 0; i < face->childCount(); ++i) {
                    QAccessibleInterface* child = face->child(i);
                    if (child == nullptr) {
                        items << QStringLiteral("<null>");
                    } else if (!child->isValid() || child->parent() == nullptr ||
                               child->parent()->object() != menu) {
                        items << QStringLiteral("<dead>");
                    } else {
                        items << child->text(QAccessible::Name);
                    }
                }
            }
            return items;
        });
}

QMimeData* FileDrag(const std::vector<std::string>& paths) {
    QByteArray list;
    for (const std::string& path : paths) {
        list += "file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n";
    }
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/uri-list"), list);
    return mime;
}

SRunInCwd::SRunInCwd() {
    if (!app.InitInstance({})) {
        qFatal("start-up failed");
    }
}

// Runs before the members are destroyed, so the scripted prompts and choosers still exist while
// the program ends.
SRunInCwd::~SRunInCwd() {
    app.GetDocument().SetModifiedFlag(false);  // nothing to ask at the end
    app.ExitInstance();
}

CMainFrame& SRunInCwd::Frame() {
    return *app.GetMainFrame();
}

CVelmoraView& SRunInCwd::View() {
    return *Frame().GetActiveView();
}
