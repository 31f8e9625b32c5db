// Whole-window timings of the drop intake in the desktop program:
//   bench_intake cancel FOLDER
//     drops FOLDER on an empty catalog and presses Cancel as soon as the intake
//     has started; reports the time until the wait dialog is gone and until
//     the intake has ended (the worker has stopped and OnIntakeDone has run).
//   bench_intake check CATALOG FOLDER [CODES]
//     opens CATALOG, turns check mode on with the criteria CODES ("FN,FS"; none
//     when left out) and drops every file in FOLDER; reports the time the
//     capture took (drop to WM_INTAKE_DONE), the time from there until the check
//     result dialog has painted its first page, and the process's peak memory.
//     The dialog is then closed with "終了".
// Run it under a display (Xvfb) or with QT_QPA_PLATFORM=offscreen, in a scratch
// folder holding an empty Velmora.ini, so that the settings and undo files go
// there (portable use) and not to the user's folders.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTableView>
#include <QTimer>

#include "BenchData.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "catalog/VelmoraDoc.h"
#include "intake/CheckResultDialog.h"
#include "intake/IntakeWorker.h"
#include "listview/VelmoraView.h"
#include "settings/MatchCriteria.h"

namespace {

long peakKiB() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Watches the events the measurements need.
class CWatch final : public QObject {
public:
    QElapsedTimer m_clock;
    double m_intakeDone = -1;   // WM_INTAKE_DONE reached the view
    double m_pagePainted = -1;  // the check result list painted for the first time

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == WM_INTAKE_DONE && m_intakeDone < 0) {
            m_intakeDone = m_clock.nsecsElapsed() / 1e9;
        }
        if (event->type() == QEvent::Paint && m_pagePainted < 0) {
            auto* widget = qobject_cast<QWidget*>(watched);
            auto* dialog =
                widget != nullptr ? qobject_cast<CCheckResultDialog*>(widget->window()) : nullptr;
            if (dialog != nullptr && watched == dialog->List()->viewport()) {
                m_pagePainted = m_clock.nsecsElapsed() / 1e9;
                QTimer::singleShot(0, dialog, &CCheckResultDialog::reject);
            }
        }
        return false;
    }
};

int cancel(const std::string& folder) {
    CVelmoraApp app;
    if (!app.InitInstance({})) {
        return 1;
    }
    CVelmoraView* view = app.GetMainFrame()->GetActiveView();
    QElapsedTimer clock;
    clock.start();
    view->OnDropFiles({folder});
    const double started = clock.nsecsElapsed() / 1e9;
    clock.restart();
    view->WaitDialog().reject();
    const double hidden = view->WaitDialog().isVisible() ? -1 : clock.nsecsElapsed() / 1e9;
    while (view->IsIntakeRunning()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double ended = clock.nsecsElapsed() / 1e9;
    std::printf(
        "intake started in %.4f s; after Cancel: dialog gone %.6f s, intake ended %.4f s; "
        "records %zu\n",
        started, hidden, ended, app.GetDocument().m_fileInfo.GetCount());
    app.ExitInstance();
    return 0;
}

int check(const std::string& catalog, const std::string& folder, const std::string& codes) {
    const std::vector<std::string> paths = FilesIn(folder);
    CVelmoraApp app;
    if (!app.InitInstance({catalog})) {
        return 1;
    }
    const long loadedKiB = peakKiB();
    CVelmoraView* view = app.GetMainFrame()->GetActiveView();
    view->m_criteria = CMatchCriteria{};
    std::string bad;
    if (!codes.empty() && !view->m_criteria.ParseCodes(codes, bad)) {
        std::fprintf(stderr, "unknown criterion %s\n", bad.c_str());
        return 2;
    }
    view->m_criteria.m_bCheckMode = 1;

    CWatch watch;
    qApp->installEventFilter(&watch);
    watch.m_clock.start();
    view->OnDropFiles(paths);
    while (view->IsIntakeRunning() || watch.m_pagePainted < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    qApp->removeEventFilter(&watch);
    std::printf("catalog %zu records, dropped %zu files, criteria %s\n",
                app.GetDocument().m_fileInfo.GetCount(), paths.size(),
                codes.empty() ? "(none)" : codes.c_str());
    std::printf("capture %.3f s; from there to the first page painted %.3f s\n", watch.m_intakeDone,
                watch.m_pagePainted - watch.m_intakeDone);
    std::printf("peak %ld KiB (catalog opened in the window: %ld KiB)\n", peakKiB(), loadedKiB);
    app.GetDocument().SetModifiedFlag(false);
    view->m_criteria.m_bCheckMode = 0;  // leave the settings file as it was
    app.ExitInstance();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "cancel") {
        return cancel(args[1]);
    }
    if ((args.size() == 3 || args.size() == 4) && args[0] == "check") {
        return check(args[1], args[2], args.size() == 4 ? args[3] : std::string());
    }
    std::fprintf(stderr,
                 "usage: bench_intake cancel FOLDER | bench_intake check CATALOG FOLDER [CODES]\n");
    return 2;
}
