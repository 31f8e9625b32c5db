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
//   bench_intake make-overview FOLDER CATALOG [FILES MATCHED RECORDS]
//     writes FILES files (20,000) into FOLDER and a catalog of RECORDS records
//     (1,000,000) of which MATCHED (5,000) have the name and size of one of
//     the files (their paths differ), for the next mode.
//   bench_intake overview CATALOG FOLDER [CODES]
//     opens CATALOG, turns check mode (with CODES, "FN,FS" by default) and
//     "フォルダの中身を登録" on and drops FOLDER; reports the capture, the time
//     from there until the dialog's first page and its overview have both been
//     painted, then in the open dialog the time until the page is painted again
//     after choosing another row of the overview and after "→", and until the
//     overview is painted again after toggling "一致したファイルだけ表示"
//     (median and worst of 30 each), and the peak memory against that of the
//     window with the catalog open before the drop.
//   bench_intake folder FOLDER
//     drops FOLDER on an empty catalog with "フォルダの中身を登録" on and check
//     mode off; reports the time until it is taken in (drop to WM_INTAKE_DONE)
//     and until the records are in the list (yardstick:
//     find FOLDER -type f -printf '%s %T@ %p\n').
// Run it under a display (Xvfb) or with QT_QPA_PLATFORM=offscreen, in a scratch
// folder holding an empty Velmora.ini, so that the settings and undo files go
// there (portable use) and not to the user's folders.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "BenchData.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "intake/CheckOverviewModel.h"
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

// The process's resident memory now, in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// Watches the paints of the check result's two lists.
class CPaintWatch final : public QObject {
public:
    QElapsedTimer m_clock;
    double m_intakeDone = -1;
    double m_pagePainted = -1;      // the page's list, first paint
    double m_overviewPainted = -1;  // the overview, first paint
    bool m_pageAgain = false;       // painted since the last Reset()
    bool m_overviewAgain = false;
    CCheckResultDialog* m_pDialog = nullptr;

    void Reset() { m_pageAgain = m_overviewAgain = false; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == WM_INTAKE_DONE && m_intakeDone < 0) {
            m_intakeDone = m_clock.nsecsElapsed() / 1e9;
        }
        if (event->type() != QEvent::Paint) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        auto* dialog =
            widget != nullptr ? qobject_cast<CCheckResultDialog*>(widget->window()) : nullptr;
        if (dialog == nullptr) {
            return false;
        }
        m_pDialog = dialog;
        const double now = m_clock.nsecsElapsed() / 1e9;
        if (watched == dialog->List()->viewport()) {
            m_pageAgain = true;
            if (m_pagePainted < 0) {
                m_pagePainted = now;
            }
        } else if (watched == dialog->Overview()->viewport()) {
            m_overviewAgain = true;
            if (m_overviewPainted < 0) {
                m_overviewPainted = now;
            }
        }
        return false;
    }
};

// Milliseconds from `act` until `painted` is set and the events it came with
// are handled.
template <typename Act>
double timeUntilPainted(CPaintWatch& watch, bool& painted, Act act) {
    watch.Reset();
    QElapsedTimer clock;
    clock.start();
    act();
    while (!painted && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

std::string medianAndWorst(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    char text[64];
    std::snprintf(text, sizeof text, "median %.1f ms, worst %.1f ms", ms[ms.size() / 2], ms.back());
    return text;
}

int makeOverview(const std::string& folder, const std::string& catalog, std::size_t files,
                 std::size_t matched, std::size_t records) {
    ::mkdir(folder.c_str(), 0755);
    std::mt19937 rng(7);
    CFileInfo captured;
    CRecordCapture capture;
    for (std::size_t i = 0; i < files; ++i) {
        const std::string sub = folder + "/batch" + std::to_string(i / 1000);
        ::mkdir(sub.c_str(), 0755);
        const std::string path = sub + "/photo" + std::to_string(i) + ".jpg";
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(1000 + rng() % 5000000)) != 0) {
            return 1;
        }
        ::close(fd);
        if (i % (files / matched) == 0 && captured.GetCount() < matched &&
            !capture.CapturePath(path, captured)) {
            return 1;
        }
    }
    // The registered copies lie elsewhere, among records of other files.
    CFileInfo table = MakeBenchCatalog(records - captured.GetCount());
    for (std::size_t k = 0; k < captured.GetCount(); ++k) {
        SFileRecord r = captured.GetRecord(k);
        r.path = "/mnt/backup" + r.path;
        table.AppendRecord(r);
    }
    return CCatalogFile::Save(catalog, table) == ECatalogError::None ? 0 : 1;
}

int overview(const std::string& catalog, const std::string& folder, const std::string& codes) {
    CVelmoraApp app;
    if (!app.InitInstance({catalog})) {
        return 1;
    }
    QCoreApplication::processEvents();
    const long loadedPeakKiB = peakKiB();
    const long loadedKiB = residentKiB();
    CVelmoraView* view = app.GetMainFrame()->GetActiveView();
    view->m_criteria = CMatchCriteria{};
    std::string bad;
    if (!view->m_criteria.ParseCodes(codes, bad)) {
        std::fprintf(stderr, "unknown criterion %s\n", bad.c_str());
        return 2;
    }
    view->m_criteria.m_bCheckMode = 1;
    const CIntakeOptions before = view->m_options;
    view->m_options.m_bFolderFiles = 1;
    view->m_options.m_bMatchedOnly = 0;

    CPaintWatch watch;
    std::vector<double> rows, arrows, toggles;
    std::size_t shown = 0;
    QString count;
    qApp->installEventFilter(&watch);
    // Once both lists are painted: the interactions, in the open dialog.
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (watch.m_pagePainted < 0 || watch.m_overviewPainted < 0 || watch.m_pDialog == nullptr) {
            return;
        }
        poll.stop();
        CCheckResultDialog* d = watch.m_pDialog;
        count = d->CountLabel()->text();
        shown = static_cast<std::size_t>(d->OverviewModel()->rowCount());
        std::mt19937 rng(3);
        for (int k = 0; k < 30; ++k) {
            // Another row than the current one, of those shown now.
            const int rowsNow = d->OverviewModel()->rowCount();
            int row = static_cast<int>(rng() % static_cast<unsigned>(rowsNow));
            if (row == d->Overview()->currentIndex().row()) {
                row = (row + 1) % rowsNow;
            }
            rows.push_back(timeUntilPainted(watch, watch.m_pageAgain, [&] {
                d->Overview()->setCurrentIndex(d->OverviewModel()->index(row, 0));
            }));
            arrows.push_back(timeUntilPainted(watch, watch.m_pageAgain, [&] {
                d->Button(d->Button(1008)->isEnabled() ? 1008 : 1007)->click();
            }));
            toggles.push_back(timeUntilPainted(watch, watch.m_overviewAgain,
                                               [&] { d->MatchedOnlyBox()->click(); }));
        }
        d->reject();
    });
    poll.start();
    watch.m_clock.start();
    view->OnDropFiles({folder});
    // Blocking until the next event: a loop that polls would take a core from the walk.
    while (view->IsIntakeRunning() || rows.empty()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    qApp->removeEventFilter(&watch);
    std::printf("catalog %zu records, dropped %s (%zu files), criteria %s\n",
                app.GetDocument().m_fileInfo.GetCount(), folder.c_str(),
                app.GetDocument().m_pending.GetCount(), codes.c_str());
    std::printf("overview: %s\n", count.toUtf8().constData());
    std::printf(
        "capture %.3f s; from there until the first page and the overview are painted "
        "%.3f s\n",
        watch.m_intakeDone,
        std::max(watch.m_pagePainted, watch.m_overviewPainted) - watch.m_intakeDone);
    std::printf("another row: %s\n", medianAndWorst(rows).c_str());
    std::printf("next page (→): %s\n", medianAndWorst(arrows).c_str());
    std::printf("一致したファイルだけ表示 toggled: %s\n", medianAndWorst(toggles).c_str());
    const long peak = peakKiB();
    std::printf(
        "peak %ld KiB; with the catalog open before the drop: peak %ld KiB, resident "
        "%ld KiB; ratio %.2f (to the resident %.2f)\n",
        peak, loadedPeakKiB, loadedKiB, static_cast<double>(peak) / loadedPeakKiB,
        static_cast<double>(peak) / loadedKiB);
    app.GetDocument().SetModifiedFlag(false);
    view->m_criteria.m_bCheckMode = 0;  // leave the settings file as it was
    view->m_options = before;
    app.ExitInstance();
    return 0;
}

int folderFiles(const std::string& folder) {
    CVelmoraApp app;
    if (!app.InitInstance({})) {
        return 1;
    }
    CVelmoraView* view = app.GetMainFrame()->GetActiveView();
    const CMatchCriteria criteria = view->m_criteria;
    const CIntakeOptions options = view->m_options;
    view->m_criteria.m_bCheckMode = 0;
    view->m_options.m_bFolderFiles = 1;
    CWatch watch;
    qApp->installEventFilter(&watch);
    watch.m_clock.start();
    view->OnDropFiles({folder});
    while (view->IsIntakeRunning()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double merged = watch.m_clock.nsecsElapsed() / 1e9;
    qApp->removeEventFilter(&watch);
    std::printf("%zu records; taken in %.3f s, in the list %.3f s\n",
                app.GetDocument().m_fileInfo.GetCount(), watch.m_intakeDone, merged);
    app.GetDocument().SetModifiedFlag(false);
    view->m_criteria = criteria;
    view->m_options = options;
    app.ExitInstance();
    return 0;
}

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
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
    if ((args.size() == 3 || args.size() == 6) && args[0] == "make-overview") {
        const auto number = [&](std::size_t i, std::size_t def) {
            return args.size() > i ? std::strtoul(args[i].c_str(), nullptr, 10) : def;
        };
        return makeOverview(args[1], args[2], number(3, 20000), number(4, 5000),
                            number(5, 1000000));
    }
    if ((args.size() == 3 || args.size() == 4) && args[0] == "overview") {
        return overview(args[1], args[2], args.size() == 4 ? args[3] : std::string("FN,FS"));
    }
    if (args.size() == 2 && args[0] == "folder") {
        return folderFiles(args[1]);
    }
    std::fprintf(stderr,
                 "usage: bench_intake cancel FOLDER | check CATALOG FOLDER [CODES] |\n"
                 "       make-overview FOLDER CATALOG [FILES MATCHED RECORDS] |\n"
                 "       overview CATALOG FOLDER [CODES] | folder FOLDER\n");
    return 2;
}
