// Start-up and exit of the desktop program: the command line, the window it
// leaves, and where the settings file goes.

#include <QApplication>
#include <QFileInfo>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "catalog/VelmoraDoc.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"

namespace {

int visibleTopLevelWindows() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        count += w->isVisible() ? 1 : 0;
    }
    return count;
}

}  // namespace

class StartupTest final : public QObject {
    Q_OBJECT

private slots:
    void withoutArgumentShowsEmptyUntitledCatalog() {
        CTempCwd cwd;
        CFakeMessageBox box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({}));

        CMainFrame* frame = app.GetMainFrame();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->size(), QSize(800, 600));
        QCOMPARE(frame->windowTitle(), QStringLiteral("無題 - Velmora"));
        CCatalogModel* model = frame->GetActiveView()->GetModel();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 9);
        QVERIFY(!app.GetDocument().IsModified());
        // The undo file goes to the folder the program started in.
        QCOMPARE(app.GetDocument().m_strWorkDir, cwd.Path());
        QVERIFY(!frame->GetAction(Cmd::EditUndo)->isEnabled());
        QVERIFY(box.m_shown.isEmpty());
        app.ExitInstance();
    }

    void argumentOpensThatCatalog() {
        CTempCwd cwd;
        const std::string path = cwd.Path("三件.vlm");
        QVERIFY(WriteCatalog(path, TestTable(3, {1})));
        CFakeMessageBox box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({path}));

        CMainFrame* frame = app.GetMainFrame();
        QCOMPARE(frame->windowTitle(), QStringLiteral("三件.vlm - Velmora"));
        CCatalogModel* model = frame->GetActiveView()->GetModel();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(model->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!app.GetDocument().IsModified());
        QCOMPARE(app.GetRecentFileList().Entries().front(), path);
        QVERIFY(box.m_shown.isEmpty());
    }

    void relativeArgumentIsKeptAsAFullPath() {
        CTempCwd cwd;
        QVERIFY(WriteCatalog(cwd.Path("two.vlm"), TestTable(2)));
        CFakeMessageBox box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({"./sub/../two.vlm"}));
        QCOMPARE(app.GetDocument().GetPathName(), cwd.Path("two.vlm"));
        QCOMPARE(app.GetRecentFileList().Entries().front(), cwd.Path("two.vlm"));
        QCOMPARE(app.GetMainFrame()->windowTitle(), QStringLiteral("two.vlm - Velmora"));
    }

    void catalogThatCannotBeOpenedEndsStartUp_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "%1 が見つかりませんでした。";
        QTest::newRow("cut short") << "cut"
                                   << "予期しないファイル形式です。";
        QTest::newRow("missing folder") << "folder"
                                        << "%1 が見つかりませんでした。";
    }

    void catalogThatCannotBeOpenedEndsStartUp() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        CTempCwd cwd;
        std::string path = cwd.Path("x.vlm");
        if (kind == "cut") {
            // The name column promises two records and holds one.
            WriteWholeFile(path, std::string("\x02\x00\x01"
                                             "a",
                                             4));
        } else if (kind == "folder") {
            path = cwd.Path("no such folder/x.vlm");
        }
        CFakeMessageBox box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(!app.InitInstance({path}));

        QCOMPARE(box.m_shown, QStringList{message.replace("%1", QString::fromStdString(path))});
        QVERIFY(app.GetMainFrame() == nullptr);
        QCOMPARE(visibleTopLevelWindows(), 0);
    }

    void settingsFileStaysInTheStartUpFolder() {
        CTempCwd first;
        CFakeMessageBox box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({}));
        {
            CTempCwd second;  // the current directory moves (a file dialog would do it)
            app.ExitInstance();
            QVERIFY(!QFileInfo::exists(QString::fromStdString(second.Path("Velmora.ini"))));
        }
        QVERIFY(QFileInfo::exists(QString::fromStdString(first.Path("Velmora.ini"))));
    }

    void startUpFolderIsKeptForLaterCatalogs() {
        CTempCwd start;
        CFakeMessageBox box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({}));
        CTempCwd elsewhere;
        const std::string path = elsewhere.Path("a.vlm");
        QVERIFY(WriteCatalog(path, TestTable(1)));
        QCOMPARE(app.OpenDocumentFile(path), CVelmoraApp::EOpenResult::Opened);
        QCOMPARE(app.GetDocument().m_strWorkDir, start.Path());
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
