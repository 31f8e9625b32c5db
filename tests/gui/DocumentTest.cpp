// File New, Open, Save, Save As and Edit > Undo of the desktop program: the
// title, the modified flag, the save prompt and the failure messages.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>
#include <optional>

#include <QMimeData>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "io/CatalogLock.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"
#include "texts/Messages.h"

using EAnswer = CUserPrompts::EAnswer;

namespace {

// A started program, with a stand-in for a command that changes the catalog.
struct SRunning : SRunningApp {
    // Stands for a command that changes the catalog.
    void AddRecord(int i) {
        Doc().m_fileInfo.AppendRecord(TestRecord(i));
        Doc().SetModifiedFlag(true);
        View().RefreshList();
    }
};

}  // namespace

class DocumentTest final : public QObject {
    Q_OBJECT

private slots:
    // While the catalog has unsaved changes its title carries a "*", and only then.
    void titleAndModifiedFlagThroughSaveNewAndOpen() {
        SRunning p;
        QCOMPARE(p.Title(), QStringLiteral("無題 - Velmora"));
        p.AddRecord(0);
        QCOMPARE(p.Title(), QStringLiteral("無題* - Velmora"));

        const std::string path = p.cwd.Path("カタログ.vlm");
        p.chooser.m_savePaths = {path};
        p.Run(Cmd::FileSave);  // untitled: asks where
        QCOMPARE(p.chooser.m_lastSuggestion, std::string("無題.vlm"));
        QCOMPARE(p.Title(), QStringLiteral("カタログ.vlm - Velmora"));
        QVERIFY(!p.Doc().IsModified());
        QCOMPARE(ReadWholeFile(path), CCatalogFile::ToBytes(p.Doc().m_fileInfo));

        p.Run(Cmd::FileNew);  // nothing modified: no question
        QVERIFY(p.box.m_shown.isEmpty());
        QCOMPARE(p.Title(), QStringLiteral("無題 - Velmora"));
        QCOMPARE(p.Rows(), 0);

        p.chooser.m_openPaths = {path};
        p.Run(Cmd::FileOpen);
        QCOMPARE(p.Title(), QStringLiteral("カタログ.vlm - Velmora"));
        QCOMPARE(p.Rows(), 1);
        QVERIFY(!p.Doc().IsModified());

        // Save of a named catalog writes in place without asking.
        p.AddRecord(1);
        p.Run(Cmd::FileSave);
        QVERIFY(!p.Doc().IsModified());
        CFileInfo saved;
        QCOMPARE(CCatalogFile::Load(path, saved), ECatalogError::None);
        QCOMPARE(saved.GetCount(), std::size_t(2));
    }

    void savePromptBeforeTheCatalogIsReplaced_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<int>("recordsInFile");
        QTest::newRow("yes saves, then new") << int(EAnswer::Yes) << true << 2;
        QTest::newRow("no discards, then new") << int(EAnswer::No) << true << 1;
        QTest::newRow("cancel keeps all") << int(EAnswer::Cancel) << false << 1;
    }

    void savePromptBeforeTheCatalogIsReplaced() {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        QFETCH(int, recordsInFile);
        SRunning p;
        const std::string path = p.cwd.Path("a.vlm");
        QVERIFY(WriteCatalog(path, TestTable(1)));
        QCOMPARE(p.app.OpenDocumentFile(path), CVelmoraApp::EOpenResult::Opened);
        p.AddRecord(1);

        p.box.m_answers = {EAnswer(answer)};
        p.Run(Cmd::FileNew);
        QCOMPARE(p.box.m_shown, QStringList{QStringLiteral("a.vlm への変更を保存しますか?")});
        QCOMPARE(p.Rows(), replaced ? 0 : 2);
        QCOMPARE(p.Title(),
                 replaced ? QStringLiteral("無題 - Velmora") : QStringLiteral("a.vlm* - Velmora"));
        QCOMPARE(p.Doc().IsModified(), !replaced);
        CFileInfo onDisk;
        QCOMPARE(CCatalogFile::Load(path, onDisk), ECatalogError::None);
        QCOMPARE(int(onDisk.GetCount()), recordsInFile);
    }

    void saveOverAChangeMadeElsewhere_data() {
        QTest::addColumn<int>("answer");      // -1: nothing written elsewhere, no question
        QTest::addColumn<int>("recordsInFile");
        QTest::addColumn<bool>("savedAs");    // the catalog went to a new name
        QTest::newRow("untouched: saved as always") << -1 << 2 << false;
        QTest::newRow("yes overwrites") << int(EAnswer::Yes) << 2 << false;
        QTest::newRow("no saves under a new name") << int(EAnswer::No) << 4 << true;
        QTest::newRow("cancel saves nothing") << int(EAnswer::Cancel) << 4 << false;
    }

    // A catalog that another program (velmora-cli, a sync tool) has written
    // since it was opened is not saved over without a word.
    void saveOverAChangeMadeElsewhere() {
        QFETCH(int, answer);
        QFETCH(int, recordsInFile);
        QFETCH(bool, savedAs);
        SRunning p;
        const std::string path = p.cwd.Path("photos.vlm");
        const std::string other = p.cwd.Path("photos-2.vlm");
        QVERIFY(WriteCatalog(path, TestTable(1)));
        QCOMPARE(p.app.OpenDocumentFile(path), CVelmoraApp::EOpenResult::Opened);
        p.AddRecord(1);
        if (answer >= 0) {
            QVERIFY(WriteCatalog(path, TestTable(4)));
            p.box.m_answers = {EAnswer(answer)};
            p.chooser.m_savePaths = {other};
        }
        p.Run(Cmd::FileSave);

        const QStringList asked{QString::fromStdString(
            Msg::Format(Msg::kChangedOnDisk, path))};
        QCOMPARE(p.box.m_shown, answer >= 0 ? asked : QStringList());
        CFileInfo onDisk;
        QCOMPARE(CCatalogFile::Load(path, onDisk), ECatalogError::None);
        QCOMPARE(int(onDisk.GetCount()), recordsInFile);
        QCOMPARE(p.Doc().IsModified(), answer == int(EAnswer::Cancel));
        QCOMPARE(p.Doc().GetPathName(), savedAs ? other : path);
        if (savedAs) {
            QCOMPARE(CCatalogFile::Load(other, onDisk), ECatalogError::None);
            QCOMPARE(int(onDisk.GetCount()), 2);
        }
        // Once saved here, the file is this window's again: no question.
        if (answer != int(EAnswer::Cancel)) {
            p.box.m_shown.clear();
            p.AddRecord(2);
            p.Run(Cmd::FileSave);
            QVERIFY(p.box.m_shown.isEmpty());
            QVERIFY(!p.Doc().IsModified());
        }
    }

    // While another program writes the catalog (holds its lock), a save says
    // the catalog is busy instead of waiting, and keeps everything.
    void saveWhileAnotherProgramWritesSaysBusy() {
        SRunning p;
        const std::string path = p.cwd.Path("photos.vlm");
        QVERIFY(WriteCatalog(path, TestTable(1)));
        QCOMPARE(p.app.OpenDocumentFile(path), CVelmoraApp::EOpenResult::Opened);
        p.AddRecord(1);
        CCatalogLock writer;
        QCOMPARE(writer.Acquire(path, std::chrono::milliseconds(0)), 0);
        p.Run(Cmd::FileSave);
        QCOMPARE(p.box.m_shown,
                 QStringList{QString::fromStdString(Msg::Format(Msg::kCatalogBusy, path))});
        QVERIFY(p.Doc().IsModified());
        CFileInfo onDisk;
        QCOMPARE(CCatalogFile::Load(path, onDisk), ECatalogError::None);
        QCOMPARE(int(onDisk.GetCount()), 1);
        writer.Release();
        p.box.m_shown.clear();
        p.Run(Cmd::FileSave);
        QVERIFY(p.box.m_shown.isEmpty());
        QCOMPARE(CCatalogFile::Load(path, onDisk), ECatalogError::None);
        QCOMPARE(int(onDisk.GetCount()), 2);
    }

    void closingAsksAndCancelKeepsTheWindow() {
        SRunning p;
        p.AddRecord(0);
        p.box.m_answers = {EAnswer::Cancel};
        QVERIFY(!p.Frame().close());
        QVERIFY(p.Frame().isVisible());
        QCOMPARE(p.box.m_shown, QStringList{QStringLiteral("無題 への変更を保存しますか?")});

        p.box.m_answers = {EAnswer::No};
        QVERIFY(p.Frame().close());
    }

    void openFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("message");  // empty: the file opens
        const char* const openFailed = "ドキュメントを開くことに失敗しました。";
        const char* const badFormat = "予期しないファイル形式です。";
        const struct {
            const char* row;
            const char* kind;
            const char* message;
        } cases[] = {
            {"missing file", "missing", "%1 が見つかりませんでした。"},
            {"count cut short", "garbage", badFormat},
            {"catalog cut short", "cut", badFormat},
            {"a PDF document", "pdf", badFormat},
            {"a CSV table", "csv", badFormat},
            {"a folder", "folder", "%1 へのアクセスは拒否されました。"},
            {"/dev/null", "/dev/null", openFailed},
            {"/dev/zero", "/dev/zero", openFailed},
            {"named pipe", "pipe", openFailed},
            {"64 GiB claiming 4,294,967,294 records", "sparse", "メモリ不足エラーです。"},
            {"64 GiB of holes", "holes", ""},
            {"no read permission", "unreadable", "%1 へのアクセスは拒否されました。"},
        };
        for (const auto& c : cases) {
            for (const bool dropped : {false, true}) {
                QTest::addRow("%s, %s", c.row, dropped ? "dropped on the window" : "File > Open")
                    << c.kind << dropped << QString::fromUtf8(c.message);
            }
        }
    }

    // A file that cannot be opened or is no catalog, chosen in File > Open or
    // dropped on the window, shows its message and leaves the catalog as it
    // was: records, name, modified flag, the list's order and selection. It is
    // read before anything is asked, so the offer to save the modified catalog
    // comes only for a file that opens.
    void openFailures() {
        QFETCH(QString, kind);
        QFETCH(bool, dropped);
        QFETCH(QString, message);
        SRunning p;
        const std::string good = p.cwd.Path("good.vlm");
        QVERIFY(WriteCatalog(good, TestTable(2)));
        QCOMPARE(p.app.OpenDocumentFile(good), CVelmoraApp::EOpenResult::Opened);
        p.AddRecord(2);  // modified
        g_bSortDescending = 1;
        p.View().OnColumnClick(CCatalogModel::ColNo);
        const std::vector<int> sorted = p.View().GetModel()->RowNumbers();
        QCOMPARE(sorted, (std::vector<int>{3, 2, 1}));
        p.View().selectRow(1);
        const CFileInfo before = p.Doc().m_fileInfo;
        p.box.m_answers = {EAnswer::No};

        const std::string bad = MakeCatalogOfKind(kind, p.cwd, "bad.vlm");
        QVERIFY2(!bad.empty(), "the file to open could not be made");
        std::optional<CUnprivilegedFiles> unprivileged;
        if (kind == "unreadable") {
            unprivileged.emplace();
            if (CanOpenForReading(bad)) {
                QSKIP("read permission is not enforced here (root that cannot act as user 65534)");
            }
        }
        if (dropped) {
            const std::unique_ptr<QMimeData> mime(FileDrag({bad}));
            QVERIFY(DragAndDrop(&p.Frame(), mime.get()));
            QTRY_COMPARE(p.box.m_shown.size(), 1);
        } else {
            p.chooser.m_openPaths = {bad};
            p.Run(Cmd::FileOpen);
        }
        unprivileged.reset();

        if (!message.isEmpty()) {
            QCOMPARE(p.box.m_shown,
                     QStringList{message.replace("%1", QString::fromStdString(bad))});
            QCOMPARE(p.Rows(), 3);
            QVERIFY(p.Doc().m_fileInfo == before);
            QCOMPARE(p.Doc().GetPathName(), good);
            QCOMPARE(p.Title(), QStringLiteral("good.vlm* - Velmora"));
            QVERIFY(p.Doc().IsModified());
            QCOMPARE(p.View().GetModel()->RowNumbers(), sorted);
            QCOMPARE(p.View().selectionModel()->selectedRows().size(), 1);
            QVERIFY(p.View().selectionModel()->isRowSelected(1, {}));
            QCOMPARE(p.app.GetRecentFileList().Entries(), std::vector<std::string>{good});
        } else {
            QCOMPARE(p.box.m_shown,
                     QStringList{QStringLiteral("good.vlm への変更を保存しますか?")});
            QCOMPARE(p.Rows(), 0);
            QCOMPARE(p.Doc().GetPathName(), bad);
            QCOMPARE(p.Title(), QStringLiteral("bad.vlm - Velmora"));
            QVERIFY(!p.Doc().IsModified());
        }
    }

    // Opening the catalog's own file after the offer to save it: Yes writes
    // the changes and the catalog opened is the one just written; Cancel keeps
    // everything; No opens the file as it was.
    void openingTheCatalogShownAgain_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("modified");
        QTest::newRow("yes") << int(EAnswer::Yes) << 2 << false;
        QTest::newRow("no") << int(EAnswer::No) << 1 << false;
        QTest::newRow("cancel") << int(EAnswer::Cancel) << 2 << true;
    }

    void openingTheCatalogShownAgain() {
        QFETCH(int, answer);
        QFETCH(int, rows);
        QFETCH(bool, modified);
        SRunning p;
        const std::string path = p.cwd.Path("a.vlm");
        QVERIFY(WriteCatalog(path, TestTable(1)));
        QCOMPARE(p.app.OpenDocumentFile(path), CVelmoraApp::EOpenResult::Opened);
        p.AddRecord(1);
        p.box.m_answers = {EAnswer(answer)};
        p.chooser.m_openPaths = {path};
        p.Run(Cmd::FileOpen);
        QCOMPARE(p.box.m_shown, QStringList{QStringLiteral("a.vlm への変更を保存しますか?")});
        QCOMPARE(p.Rows(), rows);
        QCOMPARE(int(p.Doc().m_fileInfo.GetCount()), rows);
        QCOMPARE(p.Doc().IsModified(), modified);
        QCOMPARE(p.Doc().GetPathName(), path);
    }

    void saveFailures_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << "no such folder/x.vlm"
                                        << "%1 が見つかりませんでした。";
        QTest::newRow("a folder") << "folder"
                                  << "ドキュメントの保存に失敗しました。";
        QTest::newRow("a named pipe") << "pipe"
                                      << "ドキュメントの保存に失敗しました。";
        QTest::newRow("a device") << "device"
                                  << "ドキュメントの保存に失敗しました。";
    }

    // A failed save keeps the catalog in memory, modified and under its old
    // name, and what was at the target stays there.
    void saveFailures() {
        QFETCH(QString, target);
        QFETCH(QString, message);
        SRunning p;
        QVERIFY(QDir(QString::fromStdString(p.cwd.Path())).mkpath("folder"));
        const std::string path = p.cwd.Path(target.toStdString());
        if (target == "pipe") {
            QCOMPARE(::mkfifo(path.c_str(), 0644), 0);
        } else if (target == "device" &&
                   ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
            // The same device as /dev/null, made here so that a fault never touches the real one.
            QSKIP("no device can be made here (mknod needs root)");
        }
        struct stat before {};
        const bool existed = ::lstat(path.c_str(), &before) == 0;
        p.AddRecord(0);
        p.chooser.m_savePaths = {path};
        p.Run(Cmd::FileSaveAs);

        QCOMPARE(p.box.m_shown, QStringList{message.replace("%1", QString::fromStdString(path))});
        struct stat now {};
        QCOMPARE(::lstat(path.c_str(), &now) == 0, existed);
        QCOMPARE(now.st_mode & S_IFMT, before.st_mode & S_IFMT);
        QVERIFY(p.Doc().IsModified());
        QCOMPARE(p.Title(), QStringLiteral("無題* - Velmora"));
        QVERIFY(p.Doc().GetPathName().empty());
        QVERIFY(p.app.GetRecentFileList().Entries().empty());
    }

    // Undo brings the snapshot back and refills the list; the title and the
    // modified flag stay; the command is available exactly once per snapshot.
    void undoRestoresTheSnapshotOnce() {
        SRunning p;
        const std::string path = p.cwd.Path("u.vlm");
        QVERIFY(WriteCatalog(path, TestTable(3, {2})));
        QCOMPARE(p.app.OpenDocumentFile(path), CVelmoraApp::EOpenResult::Opened);
        QAction* undo = p.Frame().GetAction(Cmd::EditUndo);
        QVERIFY(!undo->isEnabled());

        p.Doc().SaveUndoSnapshot();
        p.Doc().RemoveRecord(0);
        p.Doc().RemoveRecord(0);
        p.Doc().SetModifiedFlag(true);
        p.View().RefreshList();
        p.Frame().UpdateCommandUI();
        QVERIFY(undo->isEnabled());
        QCOMPARE(p.Rows(), 1);

        p.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        QTest::keyClick(&p.View(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p.Rows(), 3);
        QCOMPARE(p.Doc().m_fileInfo, TestTable(3, {2}));
        QCOMPARE(p.View().GetModel()->index(2, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(p.View().GetModel()->index(2, 0).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QVERIFY(p.Doc().IsModified());
        QCOMPARE(p.Title(), QStringLiteral("u.vlm* - Velmora"));
        QVERIFY(!undo->isEnabled());

        // A second undo does nothing, even when asked for directly.
        p.Doc().RemoveRecord(0);
        p.app.OnEditUndo();
        QCOMPARE(p.Doc().m_fileInfo.GetCount(), std::size_t(2));
        QVERIFY(p.box.m_shown.isEmpty());
    }

    // New and Open leave the snapshot alone: an undo then loads the earlier
    // catalog's table into the current one, which keeps its name.
    void undoAfterNewLoadsTheEarlierTable() {
        SRunning p;
        p.AddRecord(0);
        p.AddRecord(1);
        p.Doc().SaveUndoSnapshot();
        p.box.m_answers = {EAnswer::No};
        p.Run(Cmd::FileNew);
        QVERIFY(p.Frame().GetAction(Cmd::EditUndo)->isEnabled());
        p.Run(Cmd::EditUndo);
        QCOMPARE(p.Rows(), 2);
        QCOMPARE(p.Title(), QStringLiteral("無題 - Velmora"));
        QVERIFY(!p.Doc().IsModified());
    }

    void undoWithTheSnapshotGoneChangesNothing() {
        SRunning p;
        p.AddRecord(0);
        p.Doc().SaveUndoSnapshot();
        QVERIFY(QFile::remove(QString::fromStdString(p.Doc().GetUndoFilePath())));
        p.AddRecord(1);
        p.Run(Cmd::EditUndo);
        QCOMPARE(p.Rows(), 2);
        QVERIFY(!p.Frame().GetAction(Cmd::EditUndo)->isEnabled());
        QVERIFY(p.box.m_shown.isEmpty());
    }
};

QTEST_MAIN(DocumentTest)
#include "DocumentTest.moc"
