#pragma once

#include <QStringList>

class QDropEvent;

// Dragged and dropped files, as the main window and the main list both take them.
class CDropPaths {
public:
    // The local files a drag carries. A drag (enter, move or drop) that carries
    // some is accepted, any other is ignored; the caller need do nothing more.
    static QStringList Accept(QDropEvent* event);
};
