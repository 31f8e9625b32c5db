// Delete with options in the main list, on real files: the trash (in a home
// folder of the test's own), deleting for good, and undo.

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "intake/CheckOverviewModel.h"
#include "intake/CheckResultDialog.h"
#include "intake/IntakeWorker.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"

namespace {

using Names = std::vector<std::string>;
using EAnswer = CUserPrompts::EAnswer;

bool exists(const std::string& path) {
    return QFileInfo::exists(QString::fromStdString(path));
}

// The program with the desktop's own file actions, a home folder (and so a
// trash) of its own, and a catalog of real files a.txt, b.txt, folder d/ and
// folder e/, in that order.
struct SFiles {
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldData = qgetenv("XDG_DATA_HOME");
    CTempCwd cwd;
    CFakeUserPrompts box;
    CFakeFileChooser chooser;
    CVelmoraApp app{&box, &chooser};

    SFiles() {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        WriteWholeFile(cwd.Path("a.txt"), "a");
        WriteWholeFile(cwd.Path("b.txt"), "b");
        QDir().mkpath(QString::fromStdString(cwd.Path("d/inner")));
        WriteWholeFile(cwd.Path("d/inner/x"), "x");
        QDir().mkpath(QString::fromStdString(cwd.Path("e")));
        CFileInfo table;
        CRecordCapture capture;
        for (const char* name : {"a.txt", "b.txt", "d", "e"}) {
            if (!capture.CapturePath(cwd.Path(name), table)) {
                qFatal("capture failed");
            }
        }
        if (!WriteCatalog(cwd.Path("files.vlm"), table) ||
            !app.InitInstance({cwd.Path("files.vlm")})) {
            qFatal("start-up failed");
        }
    }
    ~SFiles() {
        qputenv("HOME", oldHome);
        if (!oldData.isEmpty()) {
            qputenv("XDG_DATA_HOME", oldData);
        }
    }

    CMainFrame& Frame() { return *app.GetMainFrame(); }
    CVelmoraView& View() { return *Frame().GetActiveView(); }
    CVelmoraDoc& Doc() { return app.GetDocument(); }
    std::string Trash(const std::string& name) const {
        return home.path().toStdString() + "/.local/share/Trash/files/" + name;
    }
    Names Registered() {
        Names names;
        for (std::size_t i = 0; i < Doc().m_fileInfo.GetCount(); ++i) {
            names.emplace_back(Doc().m_fileInfo.m_aName[i]);
        }
        return names;
    }
    void Select(std::initializer_list<int> rows) {
        View().clearSelection();
        for (const int r : rows) {
            View().selectionModel()->select(
                View().GetModel()->index(r, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    void Run(int command) { Frame().GetAction(command)->trigger(); }
};

}  // namespace

class DeleteTest final : public QObject {
    Q_OBJECT

private slots:
    // Trash and remove: a file and a whole folder go to the trash; No keeps a
    // file on disk while its record still leaves; Undo brings the records back.
    void trashAndRemove() {
        SFiles p;
        p.box.m_deleteOptions = {{1, 1, 0}};
        p.box.m_answers = {EAnswer::Yes, EAnswer::No, EAnswer::Yes};
        p.Select({0, 1, 2});
        p.Run(Cmd::EditDelete);

        QCOMPARE(p.box.m_shown.size(), 4);  // the options and three questions
        QCOMPARE(p.box.m_shown.at(1), QString::fromStdString(p.cwd.Path("a.txt")) +
                                          "\n　をごみ箱へ移動しますがよろしいですか？");
        QVERIFY(!exists(p.cwd.Path("a.txt")) && exists(p.Trash("a.txt")));
        QVERIFY(exists(p.cwd.Path("b.txt")));
        QVERIFY(!exists(p.cwd.Path("d")) && exists(p.Trash("d/inner/x")));
        QCOMPARE(p.Registered(), Names{"e"});
        QCOMPARE(p.View().GetModel()->rowCount(), 1);
        QVERIFY(p.Doc().IsModified());

        p.Run(Cmd::EditUndo);
        QCOMPARE(p.Registered(), (Names{"a.txt", "b.txt", "d", "e"}));
        QVERIFY(!exists(p.cwd.Path("a.txt")));  // files stay where they went
    }

    // Deleting for good: a file goes, a folder cannot ("エラーが発生しました。"),
    // and the records stay when removal is not chosen.
    void deleteCompletely() {
        SFiles p;
        p.box.m_deleteOptions = {{0, 0, 1}};
        p.box.m_defaultAnswer = EAnswer::Yes;
        p.Select({1, 3});
        p.Run(Cmd::ToolDelete);
        QVERIFY(!exists(p.cwd.Path("b.txt")));
        QVERIFY(exists(p.cwd.Path("e")));
        QCOMPARE(p.box.m_shown.last(), QStringLiteral("エラーが発生しました。"));
        QCOMPARE(p.Registered(), (Names{"a.txt", "b.txt", "d", "e"}));
        QVERIFY(p.Doc().IsModified());
    }

    // Without a selection the toolbar's button asks for one, the Edit menu's
    // item is grayed, and the right-click item does nothing.
    void deleteNeedsASelection() {
        SFiles p;
        QVERIFY(!p.Frame().GetAction(Cmd::EditDelete)->isEnabled());
        p.Run(Cmd::ToolDelete);
        QCOMPARE(p.box.m_shown, QStringList{"削除するアイテムを選択してください。"});
        for (QAction* action : p.View().ContextMenuActions()) {
            if (action->data().toInt() == Cmd::ListDelete) {
                action->trigger();
            }
        }
        QCOMPARE(p.box.m_shown.size(), 1);
        QCOMPARE(p.Registered().size(), 4U);
        QVERIFY(!p.Doc().IsModified());
    }

    // Ticking and clearing the selected rows' boxes from the right-click menu
    // is undoable and marks the catalog modified.
    void checkAndUncheckFromTheMenu() {
        SFiles p;
        const auto run = [&p](int command) {
            for (QAction* action : p.View().ContextMenuActions()) {
                if (action->data().toInt() == command) {
                    action->trigger();
                }
            }
        };
        p.Select({1, 3});
        run(Cmd::ListCheck);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{0, 1, 0, 1}));
        QCOMPARE(p.View().GetModel()->index(3, 0).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QVERIFY(p.Doc().IsModified());
        p.Select({3});
        run(Cmd::ListUncheck);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{0, 1, 0, 0}));
        p.Run(Cmd::EditUndo);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{0, 1, 0, 1}));
    }

    // A new file moved to the trash from the check result's list of new
    // files is in the desktop's trash, and no button adds a record of it
    // any more: "すべてを追加" and "重複なしのファイルを追加" add the other
    // new file only, "終了" nothing.
    void trashANewFileFromTheCheckResult() {
        enum EEnd { AddAll, AddUnique, Close };
        for (const EEnd end : {AddAll, AddUnique, Close}) {
            SFiles p;
            p.Frame().GetAction(Cmd::CheckMode)->setChecked(true);
            for (const int by : {Cmd::ByName, Cmd::BySize}) {
                p.Frame().GetAction(by)->setChecked(by == Cmd::BySize);
            }
            WriteWholeFile(p.cwd.Path("copy.txt"), "a");  // the size of a.txt
            WriteWholeFile(p.cwd.Path("other.txt"), "other");
            CRecordCapture capture;
            for (const char* name : {"copy.txt", "other.txt"}) {
                QVERIFY(capture.CapturePath(p.cwd.Path(name), p.Doc().m_pending));
            }
            p.box.m_answers = {EAnswer::Yes};
            g_bIntakeCancel = false;
            QString tip, heading;
            std::vector<std::size_t> trashed;
            WhenModal<CCheckResultDialog>([&](CCheckResultDialog* d) {
                d->Overview()->selectionModel()->select(
                    d->OverviewModel()->index(0, 0),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                for (QAction* action : d->NewFileMenuActions()) {
                    if (action->data().toInt() == Cmd::NewFileTrash) {
                        action->trigger();
                    }
                }
                trashed = d->TrashedPending();
                tip = d->OverviewModel()->index(0, 0).data(Qt::ToolTipRole).toString();
                heading = d->SizeLabel()->text();
                if (end == AddAll) {
                    d->Button(1)->click();
                } else if (end == AddUnique) {
                    d->Button(1002)->click();
                } else {
                    d->Button(2)->click();
                }
            });
            p.View().OnIntakeDone();
            QCOMPARE(trashed, std::vector<std::size_t>{0});
            QCOMPARE(tip, QStringLiteral("ごみ箱へ移動しました（追加されません）"));
            QVERIFY2(heading.endsWith(QStringLiteral("ごみ箱へ移動済み（追加されません）")),
                     qPrintable(heading));
            QCOMPARE(p.box.m_shown.value(0), QString::fromStdString(p.cwd.Path("copy.txt")) +
                                                 "\n　をごみ箱へ移動しますがよろしいですか？");
            QVERIFY(!exists(p.cwd.Path("copy.txt")) && exists(p.Trash("copy.txt")));
            QCOMPARE(p.Registered(), end == Close ? (Names{"a.txt", "b.txt", "d", "e"})
                                                  : (Names{"a.txt", "b.txt", "d", "e", "other.txt"}));
        }
    }
};

QTEST_MAIN(DeleteTest)
#include "DeleteTest.moc"
