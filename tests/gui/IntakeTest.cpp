// Dropping files and folders on the main list: the worker, the wait dialog,
// cancel, refused paths, a second drop, closing the window, and undo.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "catalog/Fingerprint.h"
#include "catalog/RecordCapture.h"
#include "catalog/VelmoraDoc.h"
#include "intake/CheckPageModel.h"
#include "intake/CheckResultDialog.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"

namespace {

using Names = std::vector<std::string>;

Names names(const CFileInfo& table) {
    Names result;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        result.emplace_back(table.m_aName[i]);
    }
    return result;
}

// `count` files of 10 bytes spread over ten subfolders of `folder`.
void makeTree(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string sub = folder + "/s" + std::to_string(i % 10);
        ::mkdir(folder.c_str(), 0700);
        ::mkdir(sub.c_str(), 0700);
        WriteWholeFile(sub + "/f" + std::to_string(i), "0123456789");
    }
}

// Drops `paths` on the list's rows as a file manager would. The intake starts
// once the drag has ended, at the next turn of the event loop.
void drop(SRunningApp& p, const std::vector<std::string>& paths) {
    const std::unique_ptr<QMimeData> mime(FileDrag(paths));
    QVERIFY(DragAndDrop(p.View().viewport(), mime.get()));
}

bool idle(SRunningApp& p) {
    return !p.View().IsIntakeRunning();
}

}  // namespace

class IntakeTest final : public QObject {
    Q_OBJECT

private slots:
    // Files, a folder and a name that is not UTF-8 become records in drop order,
    // unticked; Undo goes back to the catalog before the drop.
    void dropTakesPathsInDropOrder() {
        SRunningApp p;
        const std::string a = p.cwd.Path("a.txt");
        const std::string bare = p.cwd.Path("README");
        const std::string photos = p.cwd.Path("photos");
        const std::string bad = p.cwd.Path("n\xFF.txt");
        WriteWholeFile(a, "12345");
        WriteWholeFile(bare, "");
        QVERIFY(QDir().mkpath(QString::fromStdString(photos + "/sub")));
        QVERIFY(QDir().mkpath(QString::fromStdString(photos + "/.cache")));
        WriteWholeFile(photos + "/a.jpg", std::string(100, 'x'));
        WriteWholeFile(photos + "/sub/b.jpg", std::string(50, 'x'));
        WriteWholeFile(photos + "/.cache/c.bin", std::string(1000, 'x'));
        WriteWholeFile(bad, "1234");

        drop(p, {a, bare, photos, bad});
        QTRY_VERIFY(idle(p));
        QTRY_COMPARE(p.Rows(), 4);
        const CFileInfo& t = p.Doc().m_fileInfo;
        QCOMPARE(names(t), (Names{"a.txt", "README", "photos", "n\xFF.txt"}));
        QCOMPARE(std::string(t.m_aPath[3]), bad);
        QCOMPARE(std::string(t.m_aSize[0]), std::string("5"));
        QCOMPARE(std::string(t.m_aSize[2]), std::string("150"));  // .cache is not counted
        QCOMPARE(std::string(t.m_aAttr[2]), std::string("フォルダ"));
        QCOMPARE(std::string(t.m_aExt[0]), std::string("txt"));
        QCOMPARE(t.m_aChecked, (std::vector<std::int32_t>{0, 0, 0, 0}));
        QVERIFY(p.Doc().IsModified());
        QVERIFY(!p.View().WaitDialog().isVisible());
        QVERIFY(p.box.m_shown.isEmpty());
        QVERIFY(p.Frame().GetAction(Cmd::EditUndo)->isEnabled());

        p.Run(Cmd::EditUndo);
        QCOMPARE(p.Rows(), 0);
        QCOMPARE(::unlink(bad.c_str()), 0);  // Qt cannot name it to remove it
    }

    void refusedPathIsToldAndSkipped() {
        SRunningApp p;
        WriteWholeFile(p.cwd.Path("a"), "a");
        WriteWholeFile(p.cwd.Path("c"), "c");
        p.View().OnDropFiles({p.cwd.Path("a"), p.cwd.Path("gone"), p.cwd.Path("c")});
        QTRY_VERIFY(idle(p));
        QCOMPARE(p.box.m_shown, QStringList{"エラーが発生しました。"});
        QCOMPARE(names(p.Doc().m_fileInfo), (Names{"a", "c"}));
    }

    // Cancel while the worker waits between paths: nothing is merged, the
    // catalog and the modified flag stay, and the next drop starts afresh.
    void cancelThrowsTheIntakeAway() {
        SRunningApp p;
        WriteWholeFile(p.cwd.Path("a"), "a");
        p.box.m_onShow = [&p](const std::string&) {
            QVERIFY(p.View().WaitDialog().isVisible());
            p.View().WaitDialog().findChild<QPushButton*>()->click();
            QVERIFY(!p.View().WaitDialog().isVisible());
            QCoreApplication::processEvents();  // the cancel reaches the view
        };
        p.View().OnDropFiles({p.cwd.Path("gone"), p.cwd.Path("a")});
        QTRY_VERIFY(idle(p));
        QCoreApplication::processEvents();
        QCOMPARE(p.Rows(), 0);
        QVERIFY(!p.Doc().IsModified());
        QCOMPARE(p.box.m_shown.size(), 1);

        p.box.m_onShow = nullptr;
        p.View().OnDropFiles({p.cwd.Path("a")});
        QTRY_COMPARE(p.Rows(), 1);
        QCOMPARE(p.Doc().m_pending.GetCount(), std::size_t{1});
    }

    // Cancel during a large folder's total: the dialog goes at once, the
    // worker stops soon after, and the catalog stays as it was.
    void cancelDuringALargeFolder() {
        SRunningApp p;
        makeTree(p.cwd.Path("big"), 3000);
        p.View().OnDropFiles({p.cwd.Path("big")});
        QVERIFY(p.View().IsIntakeRunning());
        p.View().WaitDialog().reject();  // Escape, the close box and Cancel come here
        QVERIFY(!p.View().WaitDialog().isVisible());
        QTRY_VERIFY(idle(p));
        QCoreApplication::processEvents();
        QCOMPARE(p.Rows(), 0);
        QVERIFY(!p.Doc().IsModified());
    }

    // A cancel that arrives after the worker's done message changes nothing.
    void cancelAfterTheDoneMessageIsTooLate() {
        SRunningApp p;
        WriteWholeFile(p.cwd.Path("a"), "a");
        p.View().OnDropFiles({p.cwd.Path("a")});
        while (!p.View().Worker().HasEnded()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        p.View().WaitDialog().reject();
        QTRY_VERIFY(idle(p));
        QCOMPARE(p.Rows(), 1);
        QVERIFY(p.Doc().IsModified());
    }

    // While an intake runs a second drop is refused with a message, and the
    // commands that would change the catalog are disabled.
    void secondDropWaitsForTheFirst() {
        SRunningApp p;
        WriteWholeFile(p.cwd.Path("a"), "a");
        WriteWholeFile(p.cwd.Path("b"), "b");
        p.View().OnDropFiles({p.cwd.Path("a")});
        p.View().OnDropFiles({p.cwd.Path("b")});
        QCOMPARE(p.box.m_shown,
                 QStringList{
                     "ファイルを読み込み中です。読み込みが終わってから、もう一度お試しください。"});
        for (const int command :
             {Cmd::FileNew, Cmd::FileOpen, Cmd::ToolDelete, Cmd::EditUndo, Cmd::EditDefaultOrder}) {
            QVERIFY2(!p.Frame().GetAction(command)->isEnabled(),
                     qPrintable(QString::number(command)));
        }
        p.Run(Cmd::FileNew);  // a stale key press does nothing either
        QTRY_VERIFY(idle(p));
        QCOMPARE(names(p.Doc().m_fileInfo), Names{"a"});
        QVERIFY(p.Frame().GetAction(Cmd::FileNew)->isEnabled());
        QVERIFY(p.Frame().GetAction(Cmd::EditUndo)->isEnabled());
    }

    // Closing the window cancels the intake and waits for the worker.
    void closingTheWindowStopsTheIntake() {
        SRunningApp p;
        makeTree(p.cwd.Path("big"), 3000);
        p.box.m_defaultAnswer = CUserPrompts::EAnswer::No;
        p.View().OnDropFiles({p.cwd.Path("big")});
        QVERIFY(p.Frame().close());
        QVERIFY(idle(p));
        QVERIFY(!p.View().WaitDialog().isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(p.Rows(), 0);
    }

    // With check mode on the check result dialog decides: here, only the new
    // file without a registered twin is added.
    void checkModeAsksTheCheckResultDialog() {
        SRunningApp p("[VLM]\r\nCM=1\r\nFN=1\r\n");
        const std::string old = p.cwd.Path("old/same.txt");
        QVERIFY(QDir().mkpath(QString::fromStdString(p.cwd.Path("old"))));
        QVERIFY(QDir().mkpath(QString::fromStdString(p.cwd.Path("new"))));
        WriteWholeFile(old, "old");
        QVERIFY(CRecordCapture().CapturePath(old, p.Doc().m_fileInfo));
        p.View().RefreshList();
        WriteWholeFile(p.cwd.Path("new/same.txt"), "new");
        WriteWholeFile(p.cwd.Path("new/other.txt"), "x");
        QStringList seen;
        WhenModal<CCheckResultDialog>([&seen](CCheckResultDialog* dialog) {
            seen << dialog->NameEdit()->text() << dialog->Model()->index(0, 0).data().toString();
            dialog->Button(1002)->click();
        });
        drop(p, {p.cwd.Path("new/same.txt"), p.cwd.Path("new/other.txt")});
        QTRY_COMPARE(p.Rows(), 2);
        QCOMPARE(seen, (QStringList{"same.txt", "1"}));
        QCOMPARE(names(p.Doc().m_fileInfo), (Names{"same.txt", "other.txt"}));
        QCOMPARE(std::string(p.Doc().m_fileInfo.m_aPath[1]), p.cwd.Path("new/other.txt"));
    }

    // With content on, the worker reads the fingerprints the check needs: a
    // renamed copy is marked in the FC column, its registered twin gains the
    // fingerprint it lacked, and a new file of a size nobody has is not read.
    void contentCheckReadsFingerprintsOnTheWorker() {
        SRunningApp p("[VLM]\r\nCM=1\r\nFC=1\r\n");
        QVERIFY(QDir().mkpath(QString::fromStdString(p.cwd.Path("old"))));
        QVERIFY(QDir().mkpath(QString::fromStdString(p.cwd.Path("new"))));
        WriteWholeFile(p.cwd.Path("old/photo.jpg"), "photo bytes");
        QVERIFY(CRecordCapture().CapturePath(p.cwd.Path("old/photo.jpg"), p.Doc().m_fileInfo));
        p.View().RefreshList();
        WriteWholeFile(p.cwd.Path("new/renamed.jpg"), "photo bytes");
        WriteWholeFile(p.cwd.Path("new/lonely.txt"), "no twin");
        QStringList marks;
        WhenModal<CCheckResultDialog>([&marks](CCheckResultDialog* dialog) {
            const int fc = CCheckPageModel::ColFirstMark + 8;
            marks << dialog->Model()->headerData(fc, Qt::Horizontal, Qt::DisplayRole).toString()
                  << dialog->Model()->index(0, fc).data().toString();
            dialog->Button(1002)->click();  // only the new ones
        });
        drop(p, {p.cwd.Path("new/renamed.jpg"), p.cwd.Path("new/lonely.txt")});
        QTRY_COMPARE(p.Rows(), 2);
        QCOMPARE(marks, (QStringList{"FC", "○"}));
        QCOMPARE(names(p.Doc().m_fileInfo), (Names{"photo.jpg", "lonely.txt"}));
        QCOMPARE(p.Doc().m_fileInfo.Fingerprint(0), CFingerprint::OfBytes("photo bytes"));
        QVERIFY(p.Doc().m_fileInfo.Fingerprint(1).empty());
    }
};

QTEST_MAIN(IntakeTest)
#include "IntakeTest.moc"
