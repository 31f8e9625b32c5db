#include "shared/QtFileActions.h"

#include <QDesktopServices>
#include <QUrl>

#include "shared/UrlPaths.h"

bool CQtFileActions::Open(const std::string& path) {
    return QDesktopServices::openUrl(CUrlPaths::ToUrl(path));
}
