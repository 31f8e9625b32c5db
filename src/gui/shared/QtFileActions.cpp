/*
 * Opens files with the desktop's handler and asks the file manager over the session bus to show
 * one. The bus call is asynchronous: a watcher owned by m_pPending runs the caller's callback once
 * the reply is in. Opening the containing folder is the fallback, both without a bus and after an
 * error reply.
 */
#include "shared/QtFileActions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "shared/UrlPaths.h"

namespace {

// The file manager's interface, as desktop file managers offer it.
const char* const kFileManagerService = "org.freedesktop.FileManager1";
const char* const kFileManagerPath = "/org/freedesktop/FileManager1";
const char* const kFileManagerInterface = "org.freedesktop.FileManager1";

// The folder a path is in ("/" for a name at the top).
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/a/b.txt" gives "/a"; for "/b.txt" the slash is at 0, where substr would give an empty
    // string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

CQtFileActions::CQtFileActions() : m_pPending(std::make_unique<QObject>()) {}

CQtFileActions::~CQtFileActions() = default;

bool CQtFileActions::Open(const std::string& path) {
    return QDesktopServices::openUrl(CUrlPaths::ToUrl(path));
}

void CQtFileActions::ShowInFolder(const std::string& path, std::function<void(bool)> done) {
    const std::string folder = folderOf(path);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Here `done` runs before ShowInFolder returns.
        done(Open(folder));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kFileManagerService), QString::fromLatin1(kFileManagerPath),
        QString::fromLatin1(kFileManagerInterface), QStringLiteral("ShowItems"));
    // The URIs, and the start-up notification id (none).
    call << QStringList{QString::fromLatin1(CUrlPaths::ToUri(path))} << QString();
    // Destroying m_pPending deletes the watcher and its connection, so the lambda cannot run with
    // a dead `this`.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), m_pPending.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, folder, done = std::move(done)](QDBusPendingCallWatcher* answer) {
                         // Deletion waits for the event loop, as `answer` is still read below.
                         answer->deleteLater();
                         done(!answer->isError() || Open(folder));
                     });
}
