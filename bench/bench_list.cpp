// Whole-window timings of the main list's commands on a large catalog, each
// measured until the list has painted again:
//   bench_list CATALOG FOLDER
// opens CATALOG, then sorts by name, by size and by path, searches for a part
// of a name, makes the sorted order the default, and updates 1,000 selected
// records after pointing them at the files of FOLDER (at least 1,000 files).
// Run it under a display (Xvfb) or with QT_QPA_PLATFORM=offscreen, in a scratch
// folder holding an empty Velmora.ini, so that the settings and undo files go
// there (portable use) and not to the user's folders.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelection>

#include "BenchData.h"
#include "app/FileChooser.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "commands/Search.h"
#include "commands/UserPrompts.h"
#include "document/VelmoraDoc.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"

namespace {

// Answers every question No and shows nothing.
class CQuietPrompts final : public CUserPrompts {
public:
    void Message(const std::string&) override {}
    bool YesNo(const std::string&) override { return false; }
    EAnswer YesNoCancel(const std::string&, EAnswer = EAnswer::Yes) override { return EAnswer::No; }
    bool AskDeleteOptions(SDeleteOptions&) override { return false; }
};

class CNoChooser final : public CFileChooser {
public:
    std::string AskOpenPath() override { return {}; }
    std::string AskSavePath(const std::string&) override { return {}; }
    SExportTarget AskExportPath(const std::string&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_list CATALOG FOLDER\n");
        return 2;
    }
    CQuietPrompts prompts;
    CNoChooser chooser;
    CVelmoraApp app(&prompts, &chooser);
    if (!app.InitInstance({argv[1]})) {
        return 1;
    }
    CVelmoraView* view = app.GetMainFrame()->GetActiveView();
    CVelmoraDoc& doc = app.GetDocument();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    const auto timed = [&](const char* what, const auto& work) {
        clock.start();
        work();
        const double worked = clock.nsecsElapsed() / 1e9;
        view->viewport()->repaint();
        std::printf("%-40s %.3f s  (the command %.3f s, the paint after it %.3f s)\n", what,
                    clock.nsecsElapsed() / 1e9, worked, clock.nsecsElapsed() / 1e9 - worked);
    };
    std::printf("records %zu\n", doc.m_fileInfo.GetCount());
    timed("sort by name (ascending)", [&] { view->OnColumnClick(CCatalogModel::ColName); });
    timed("sort by size (descending)", [&] { view->OnColumnClick(CCatalogModel::ColSize); });
    timed("sort by path (ascending)", [&] { view->OnColumnClick(CCatalogModel::ColPath); });
    timed("search: name contains \"12345\"", [&] {
        SSearchQuery query;
        query.m_strSearchName = "12345";
        doc.m_hitFlags = CSearch::FindHits(doc.m_fileInfo, query);
        view->ShowSearchResult();
    });
    view->OnColumnClick(CCatalogModel::ColName);
    timed("make the name order the default", [&] { view->OnDefaultOrder(); });

    const std::vector<std::string> files = FilesIn(argv[2]);
    const std::size_t count = std::min<std::size_t>(1000, files.size());
    for (std::size_t i = 0; i < count; ++i) {
        doc.m_fileInfo.m_aPath.set(i, files[i]);
    }
    QItemSelection rows(view->GetModel()->index(0, 0),
                        view->GetModel()->index(static_cast<int>(count) - 1, 0));
    view->selectionModel()->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    timed("update 1,000 selected records", [&] { view->OnUpdateItems(); });
    std::printf("(each includes the undo snapshot where the command takes one)\n");
    doc.SetModifiedFlag(false);
    app.ExitInstance();
    return 0;
}
