// Whole-window timing of opening a large catalog in the desktop program, to set
// beside `bench_catalog load FILE` (the load alone):
//   bench_gui_open FILE
// Starts the program on FILE and reports, on one line each: the time from the
// start of the program's start-up (which loads the catalog) until the list's first
// rows are painted, the time to scroll to the last row and paint it, the time to
// tick the last row's check box, and the process's peak memory. Run it under a
// display (Xvfb) or with QT_QPA_PLATFORM=offscreen.

#include <sys/resource.h>

#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>

#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "document/VelmoraDoc.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"

namespace {

long peakKiB() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Quits the event loop once the main list has painted for the first time.
class CFirstListPaint final : public QObject {
public:
    explicit CFirstListPaint(const CVelmoraApp& app) : m_app(app) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const CMainFrame* frame = m_app.GetMainFrame();
        // Paints of the hidden window (start-up draws it once off screen) do not count.
        if (!m_bPainted && event->type() == QEvent::Paint && frame != nullptr &&
            frame->isVisible() && watched == frame->GetActiveView()->viewport()) {
            m_bPainted = true;
            // Quit once this paint has been done.
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    const CVelmoraApp& m_app;
    bool m_bPainted = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_gui_open FILE\n");
        return 2;
    }
    QApplication application(argc, argv);
    const long qtKiB = peakKiB();

    QElapsedTimer clock;
    clock.start();
    CVelmoraApp app;
    CFirstListPaint firstPaint(app);
    application.installEventFilter(&firstPaint);

    if (!app.InitInstance({argv[1]})) {
        return 1;
    }
    const double startUp = clock.nsecsElapsed() / 1e9;
    QApplication::exec();
    const double painted = clock.nsecsElapsed() / 1e9;
    application.removeEventFilter(&firstPaint);

    CVelmoraView* view = app.GetMainFrame()->GetActiveView();
    CCatalogModel* model = view->GetModel();
    const int rows = model->rowCount();

    clock.restart();
    view->scrollToBottom();
    view->viewport()->repaint();
    const double scrolled = clock.nsecsElapsed() / 1e9;

    clock.restart();
    const QModelIndex last = model->index(rows - 1, 0);
    const bool ticked = model->setData(last, Qt::Checked, Qt::CheckStateRole);
    view->viewport()->repaint();
    const double tick = clock.nsecsElapsed() / 1e9;

    std::printf("records %d  start-up (load + window) %.3f s  first rows painted %.3f s\n", rows,
                startUp, painted);
    std::printf(
        "scroll to the last row %.4f s  tick it %.4f s (%s)\n", scrolled, tick,
        ticked && app.GetDocument().m_fileInfo.m_aChecked.back() == 1 ? "ticked" : "NOT ticked");
    std::printf("peak %ld KiB  (Qt alone before start-up: %ld KiB)\n", peakKiB(), qtKiB);
    app.GetDocument().SetModifiedFlag(false);
    app.ExitInstance();
    return 0;
}
