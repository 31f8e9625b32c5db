/*
 * Filters a drag's URLs down to local file paths and answers the event by whether any remain, so a
 * mixed drag is accepted for its local part.
 */
#include "app/DropPaths.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

QStringList CDropPaths::Accept(QDropEvent* event) {
    QStringList paths;
    const QMimeData* mime = event->mimeData();
    if (mime != nullptr && mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            if (url.isLocalFile()) {
                paths.append(url.toLocalFile());
            }
        }
    }
    if (paths.isEmpty()) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
    return paths;
}
