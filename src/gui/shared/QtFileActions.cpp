#include "shared/QtFileActions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include "shared/UrlPaths.h"

bool CQtFileActions::Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool CQtFileActions::MoveToTrash(const std::string& path) {
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    const QString name = QFile::decodeName(bytes);
    // Qt's trash takes a decoded name; one that does not name these same bytes
    // again would move another file, or none.
    if (QFile::encodeName(name) != bytes) {
        return false;
    }
    return QFile::moveToTrash(name);
}

bool CQtFileActions::Delete(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

void CQtFileActions::Open(const std::string& path) {
    (void)QDesktopServices::openUrl(CUrlPaths::ToUrl(path));
}
