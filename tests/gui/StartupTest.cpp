// Start-up and exit of the desktop program: the command line, the window it
// leaves, and where the settings file goes.

#include <optional>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "catalog/VelmoraDoc.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"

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
        CFakeUserPrompts box;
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
        CFakeUserPrompts box;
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

    // A relative path is taken from the start-up folder as the kernel reads it:
    // "link/.." is the parent of the link's target, not the folder of the link.
    void relativeArgumentIsKeptAsAFullPath() {
        CTempCwd cwd;
        QVERIFY(QDir().mkpath(QString::fromStdString(cwd.Path("other/inner"))));
        QVERIFY(QDir().mkpath(QString::fromStdString(cwd.Path("sub"))));
        QVERIFY(QFile::link(QString::fromStdString(cwd.Path("other/inner")),
                            QString::fromStdString(cwd.Path("sub/link"))));
        QVERIFY(WriteCatalog(cwd.Path("other/x.vlm"), TestTable(2)));
        QVERIFY(WriteCatalog(cwd.Path("sub/x.vlm"), TestTable(1)));
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({"./sub//link/../x.vlm"}));
        QCOMPARE(app.GetMainFrame()->GetActiveView()->GetModel()->rowCount(), 2);
        QCOMPARE(app.GetDocument().GetPathName(), cwd.Path("sub/link/../x.vlm"));
        QCOMPARE(app.GetRecentFileList().Entries().front(), cwd.Path("sub/link/../x.vlm"));
        QCOMPARE(app.GetMainFrame()->windowTitle(), QStringLiteral("x.vlm - Velmora"));
    }

    // Started in a folder that has been removed, the program keeps the settings
    // file and the undo file together in the home folder.
    void removedStartUpFolderKeepsBothFilesTogether() {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const QString previous = QDir::currentPath();
        {
            QTemporaryDir gone;
            QDir::setCurrent(gone.path());
        }  // removed while it is the current directory
        {
            CFakeUserPrompts box;
            CFakeFileChooser chooser;
            CVelmoraApp app(&box, &chooser);
            const bool started = app.InitInstance({});
            app.GetDocument().SaveUndoSnapshot();
            app.ExitInstance();
            QDir::setCurrent(previous);
            qputenv("HOME", oldHome);
            QVERIFY(started);
            QCOMPARE(app.GetStartupFolder(), home.path().toStdString());
            QCOMPARE(app.GetDocument().m_strWorkDir, home.path().toStdString());
        }
        QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("Velmora.ini"))));
        QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("VLMTmpFile.dat"))));
    }

    void catalogThatCannotBeOpenedEndsStartUp_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "%1 が見つかりませんでした。";
        QTest::newRow("cut short") << "cut"
                                   << "予期しないファイル形式です。";
        QTest::newRow("missing folder") << "missing folder"
                                        << "%1 が見つかりませんでした。";
        QTest::newRow("a folder") << "folder"
                                  << "%1 へのアクセスは拒否されました。";
        QTest::newRow("/dev/null") << "/dev/null"
                                   << "ドキュメントを開くことに失敗しました。";
        QTest::newRow("/dev/zero") << "/dev/zero"
                                   << "ドキュメントを開くことに失敗しました。";
        QTest::newRow("named pipe") << "pipe"
                                    << "ドキュメントを開くことに失敗しました。";
        QTest::newRow("64 GiB claiming 4,294,967,294 records") << "sparse"
                                                               << "メモリ不足エラーです。";
        QTest::newRow("no read permission") << "unreadable"
                                            << "%1 へのアクセスは拒否されました。";
    }

    void catalogThatCannotBeOpenedEndsStartUp() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        CTempCwd cwd;
        const std::string path = MakeCatalogOfKind(kind, cwd, "x.vlm");
        QVERIFY2(!path.empty(), "the file to open could not be made");
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        std::optional<CUnprivilegedFiles> unprivileged;
        if (kind == "unreadable") {
            unprivileged.emplace();
            if (CanOpenForReading(path)) {
                QSKIP("read permission is not enforced here (root that cannot act as user 65534)");
            }
        }
        QVERIFY(!app.InitInstance({path}));
        unprivileged.reset();

        QCOMPARE(box.m_shown, QStringList{message.replace("%1", QString::fromStdString(path))});
        QVERIFY(app.GetMainFrame() == nullptr);
        QCOMPARE(visibleTopLevelWindows(), 0);
    }

    void settingsFileStaysInTheStartUpFolder() {
        CTempCwd first;
        CFakeUserPrompts box;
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
        CFakeUserPrompts box;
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
