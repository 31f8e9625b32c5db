#include "shared/QtFileActions.h"

#include <QDesktopServices>
#include <QUrl>

#include "shared/UrlPaths.h"

void CQtFileActions::Open(const std::string& path) {
    (void)QDesktopServices::openUrl(CUrlPaths::ToUrl(path));
}
