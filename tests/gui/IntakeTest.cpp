// Dropping files and folders on the main list: the worker, the wait dialog,
// cancel, refused paths, a second drop, closing the window, undo, and the
// progress in the status bar.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "intake/CheckOverviewModel.h"
#include "intake/CheckPageModel.h"
#include "intake/CheckResultDialog.h"
#include "intake/IntakeProgress.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "picture/PictureFingerprint.h"
#include "prints/Fingerprint.h"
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

// For a content check: old/photo.jpg registered; new/renamed.jpg, a copy of
// it, and new/lonely.txt, of a size nobody else has.
void registerPhotoAndMakeNewFiles(SRunningApp& p) {
    QVERIFY(QDir().mkpath(QString::fromStdString(p.cwd.Path("old"))));
    QVERIFY(QDir().mkpath(QString::fromStdString(p.cwd.Path("new"))));
    WriteWholeFile(p.cwd.Path("old/photo.jpg"), "photo bytes");
    QVERIFY(CRecordCapture().CapturePath(p.cwd.Path("old/photo.jpg"), p.Doc().m_fileInfo));
    p.View().RefreshList();
    WriteWholeFile(p.cwd.Path("new/renamed.jpg"), "photo bytes");
    WriteWholeFile(p.cwd.Path("new/lonely.txt"), "no twin");
}

bool idle(SRunningApp& p) {
    return !p.View().IsIntakeRunning();
}

const QString kReady = QStringLiteral("レディ");

// The report an intake leaves in the pane until the next command.
QString report(int added, int skipped) {
    return QStringLiteral("追加: %1 件　スキップ: %2 件").arg(added).arg(skipped);
}

// What the message pane may show during an intake of `dropped` paths.
QRegularExpression progressForm(int dropped) {
    return QRegularExpression(
        QStringLiteral("^\\d+ / %1(\u3000フォルダを集計中: [\\d,]+ ファイル\u3000.+)?$")
            .arg(dropped));
}

// The message pane's text each time an intake starts and each time one ends,
// taken as the frame has just updated it.
struct SPaneAtIntakeChanges {
    QStringList atStart;
    QStringList atEnd;

    explicit SPaneAtIntakeChanges(SRunningApp& p) {
        QObject::connect(&p.View(), &CVelmoraView::IntakeStateChanged, [this, &p] {
            (p.View().IsIntakeRunning() ? atStart : atEnd) << p.Frame().GetMessageText();
        });
    }
};

// Every text the message pane shows while it lives, looked at every 2 ms.
class CPaneWatch {
public:
    explicit CPaneWatch(SRunningApp& p) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &p] {
            const QString text = p.Frame().GetMessageText();
            if (m_seen.isEmpty() || m_seen.back() != text) {
                m_seen << text;
            }
        });
        m_timer.start(2);
    }
    [[nodiscard]] const QStringList& Seen() const { return m_seen; }

private:
    QTimer m_timer;
    QStringList m_seen;
};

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
        QCOMPARE(t.m_aChecked, (CheckColumn{0, 0, 0, 0}));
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

    // A folder dropped as "file:///.../photos/" is the record "photos", with
    // the folder's path, as without the slash.
    void trailingSlashNamesTheFolder() {
        SRunningApp p;
        const std::string photos = p.cwd.Path("photos");
        QVERIFY(QDir().mkpath(QString::fromStdString(photos)));
        WriteWholeFile(photos + "/a.jpg", "12345");
        drop(p, {photos + "/"});
        QTRY_VERIFY(idle(p));
        QTRY_COMPARE(p.Rows(), 1);
        const CFileInfo& t = p.Doc().m_fileInfo;
        QCOMPARE(names(t), (Names{"photos"}));
        QCOMPARE(std::string(t.m_aPath[0]), photos);
        QCOMPARE(std::string(t.m_aSize[0]), std::string("5"));
    }

    // A folder with a folder inside that cannot be read gets no record with
    // too small a total: the error is told, the folder skipped, the other
    // paths taken.
    void folderThatCannotBeTotalledIsToldAndSkipped() {
        SRunningApp p;
        QCOMPARE(::chmod(p.cwd.Path().c_str(), 0755), 0);  // user 65534 may enter
        const std::string album = p.cwd.Path("album");
        QVERIFY(QDir().mkpath(QString::fromStdString(album + "/private")));
        WriteWholeFile(album + "/a.jpg", "12345");
        WriteWholeFile(album + "/private/b.jpg", "123");
        WriteWholeFile(p.cwd.Path("c"), "c");
        QCOMPARE(::chmod((album + "/private").c_str(), 0), 0);
        {
            // The intake's threads start here and keep this file access.
            const CUnprivilegedFiles unprivileged;
            p.View().OnDropFiles({album, p.cwd.Path("c")});
        }
        QTRY_VERIFY(idle(p));
        QCOMPARE(p.box.m_shown, QStringList{"エラーが発生しました。"});
        QCOMPARE(names(p.Doc().m_fileInfo), (Names{"c"}));
        QCOMPARE(::chmod((album + "/private").c_str(), 0755), 0);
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

    // Cancel while a check by look decodes a picture (a TIFF of seconds of
    // work): the decode in progress is stopped, and nothing is merged.
    void cancelStopsAPictureDecode() {
        SRunningApp p("[VLM]\r\nCM=1\r\nFI=1\r\n");
        const std::string path = p.cwd.Path("slow.tif");
        const std::string command = std::string("python3 '") + VELMORA_HOSTILE_PICTURES +
                                    "' tiff '" + path + "' 16000 16000 1 16";
        QCOMPARE(std::system(command.c_str()), 0);
        const std::uint64_t stoppedBefore = CPictureFingerprint::DecodesStopped();
        p.View().OnDropFiles({path});
        QTRY_VERIFY(CPictureFingerprint::DecodesInProgress() == 1);
        p.View().WaitDialog().reject();
        QTRY_COMPARE(CPictureFingerprint::DecodesStopped(), stoppedBefore + 1);
        QTRY_VERIFY(idle(p));
        QCoreApplication::processEvents();
        QCOMPARE(p.Rows(), 0);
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
        registerPhotoAndMakeNewFiles(p);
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

    // With 似た画像 on, the worker reads the picture fingerprints the check
    // needs: the photo registered as PNG is found again as a JPEG, marked in
    // the FI column, and gains the picture fingerprint it lacked; a new file
    // that is no picture has none and is added.
    void pictureCheckReadsPictureFingerprintsOnTheWorker() {
        SRunningApp p("[VLM]\r\nCM=1\r\nFI=1\r\n");
        const std::string data = VELMORA_MEDIA_TEST_DATA;
        QVERIFY(QDir().mkpath(QString::fromStdString(p.cwd.Path("old"))));
        QVERIFY(QDir().mkpath(QString::fromStdString(p.cwd.Path("new"))));
        WriteWholeFile(p.cwd.Path("old/coffee.png"), ReadWholeFile(data + "/coffee.png"));
        QVERIFY(CRecordCapture().CapturePath(p.cwd.Path("old/coffee.png"), p.Doc().m_fileInfo));
        p.View().RefreshList();
        WriteWholeFile(p.cwd.Path("new/kaffee.jpg"), ReadWholeFile(data + "/coffee.jpg"));
        WriteWholeFile(p.cwd.Path("new/notes.txt"), "no picture");
        QStringList marks;
        WhenModal<CCheckResultDialog>([&marks](CCheckResultDialog* dialog) {
            const int fi = CCheckPageModel::ColFirstMark + 9;
            marks << dialog->Model()->headerData(fi, Qt::Horizontal, Qt::DisplayRole).toString()
                  << dialog->Model()->index(0, fi).data().toString();
            dialog->Button(1002)->click();  // only the new ones
        });
        drop(p, {p.cwd.Path("new/kaffee.jpg"), p.cwd.Path("new/notes.txt")});
        QTRY_COMPARE(p.Rows(), 2);
        QCOMPARE(marks, (QStringList{"FI", "○"}));
        QCOMPARE(names(p.Doc().m_fileInfo), (Names{"coffee.png", "notes.txt"}));
        QCOMPARE(p.Doc().m_fileInfo.Picture(0).size(), std::size_t{16});
        QVERIFY(p.Doc().m_fileInfo.Picture(1).empty());
    }

    // Pictures a check by look cannot read (one cut short, one that starts
    // like a BMP and is none) are counted in the report line after the check.
    void pictureCheckCountsUnreadablePictures() {
        SRunningApp p("[VLM]\r\nCM=1\r\nFI=1\r\n");
        const std::string data = VELMORA_MEDIA_TEST_DATA;
        QVERIFY(QDir().mkpath(QString::fromStdString(p.cwd.Path("new"))));
        WriteWholeFile(p.cwd.Path("new/kaffee.jpg"), ReadWholeFile(data + "/coffee.jpg"));
        WriteWholeFile(p.cwd.Path("new/cut.jpg"), ReadWholeFile(data + "/coffee.jpg").substr(0, 3000));
        WriteWholeFile(p.cwd.Path("new/zeros.bmp"), "BM" + std::string(4096, '\0'));
        WhenModal<CCheckResultDialog>([](CCheckResultDialog* dialog) {
            dialog->Button(1)->click();  // all of them
        });
        drop(p, {p.cwd.Path("new/kaffee.jpg"), p.cwd.Path("new/cut.jpg"),
                 p.cwd.Path("new/zeros.bmp")});
        QTRY_COMPARE(p.Rows(), 3);
        QCOMPARE(p.Frame().GetMessageText(),
                 QStringLiteral("追加: 3 件\u3000スキップ: 0 件\u3000読めない画像: 2 件"));
    }

    // The texts of each stage: paths, a folder total (grouped numbers, a path
    // of any bytes shortened in the middle to the pane), reading fingerprints.
    void progressTextOfEachStage() {
        const QFontMetrics metrics(QApplication::font());
        CIntakeWorker::SProgress progress;
        progress.pathsDropped = 1200;
        progress.pathsTaken = 3;
        QCOMPARE(CIntakeProgressText::Format(progress, metrics, 100000),
                 QStringLiteral("3 / 1,200"));

        progress.capture.SetFolder("/home/user/pictures/ph\xFFotos");
        progress.capture.folderFiles = 15234;
        const QString head =
            QStringLiteral("3 / 1,200\u3000フォルダを集計中: 15,234 ファイル\u3000");
        const QString path = QStringLiteral("/home/user/pictures/ph\uFFFDotos");
        QCOMPARE(CIntakeProgressText::Format(progress, metrics, 100000), head + path);
        const int whole = metrics.horizontalAdvance(head + path) + 2;  // rounding
        QCOMPARE(CIntakeProgressText::Format(progress, metrics, whole), head + path);
        // Cut in the middle, the last name whole; with less room, its end.
        const int middle = metrics.horizontalAdvance(head + QStringLiteral("/home/…/ph\uFFFDotos"));
        const QString cut = CIntakeProgressText::Format(progress, metrics, middle);
        QVERIFY2(cut.startsWith(head + "/") && cut.endsWith(QStringLiteral("…/ph\uFFFDotos")),
                 qPrintable(cut));
        QVERIFY(metrics.horizontalAdvance(cut) <= middle);
        const int end = metrics.horizontalAdvance(head + QStringLiteral("…otos"));
        const QString endOnly = CIntakeProgressText::Format(progress, metrics, end);
        QVERIFY2(endOnly.startsWith(head + QStringLiteral("…")) && endOnly.endsWith("tos"),
                 qPrintable(endOnly));
        QVERIFY(metrics.horizontalAdvance(endOnly) <= end);
        // No room for the path at all: the counts stay whole.
        QCOMPARE(CIntakeProgressText::Format(progress, metrics, 10), head.chopped(1));

        progress.capture.SetFolder({});
        progress.pathsTaken = 1200;
        QCOMPARE(CIntakeProgressText::Format(progress, metrics, 100000),
                 QStringLiteral("1,200 / 1,200"));
        progress.readingContent = true;
        progress.content.filesToDo = 1040;
        progress.content.filesDone = 5;
        QCOMPARE(CIntakeProgressText::Format(progress, metrics, 100000),
                 QStringLiteral("内容を確認中: 5 / 1,040"));
        progress.readingPictures = true;
        progress.pictures.filesToDo = 2100;
        progress.pictures.filesDone = 7;
        QCOMPARE(CIntakeProgressText::Format(progress, metrics, 100000),
                 QStringLiteral("画像を確認中: 7 / 2,100"));
    }

    // A folder of many files: from the start of the intake the pane shows how
    // many paths are taken, "レディ" again as soon as it ends, and once the
    // records are merged the report of what was added.
    void folderDropShowsProgressThenReady() {
        SRunningApp p;
        makeTree(p.cwd.Path("big"), 3000);
        const SPaneAtIntakeChanges pane(p);
        const CPaneWatch watch(p);
        drop(p, {p.cwd.Path("big")});
        QTRY_COMPARE(pane.atEnd.size(), 1);
        QCOMPARE(pane.atStart.size(), 1);
        QVERIFY2(progressForm(1).match(pane.atStart[0]).hasMatch(), qPrintable(pane.atStart[0]));
        QCOMPARE(pane.atEnd[0], kReady);
        for (const QString& text : watch.Seen()) {
            QVERIFY2(
                text == kReady || text == report(1, 0) || progressForm(1).match(text).hasMatch(),
                qPrintable(text));
        }
        QTRY_COMPARE(p.Rows(), 1);
        QCOMPARE(std::string(p.Doc().m_fileInfo.m_aSize[0]), std::string("30,000"));
        QCOMPARE(p.Frame().GetMessageText(), report(1, 0));
    }

    // The pane follows the worker while the intake runs: the worker waits at
    // each missing path until its message is closed, having taken 0 and then
    // 2 paths of 4; the second count can only come from the timer.
    void progressFollowsTheWorker() {
        SRunningApp p;
        WriteWholeFile(p.cwd.Path("a"), "a");
        WriteWholeFile(p.cwd.Path("c"), "c");
        QStringList whileHeld;
        p.box.m_onShow = [&p, &whileHeld](const std::string&) {
            const QString expected = whileHeld.isEmpty() ? "0 / 4" : "2 / 4";
            QTRY_COMPARE(p.Frame().GetMessageText(), expected);
            whileHeld << p.Frame().GetMessageText();
        };
        p.View().OnDropFiles(
            {p.cwd.Path("gone"), p.cwd.Path("a"), p.cwd.Path("gone too"), p.cwd.Path("c")});
        QTRY_VERIFY(idle(p));
        QCOMPARE(whileHeld, (QStringList{"0 / 4", "2 / 4"}));
        QCOMPARE(p.Frame().GetMessageText(), report(2, 0));
        QCOMPARE(names(p.Doc().m_fileInfo), (Names{"a", "c"}));
        QCOMPARE(p.View().Worker().Progress().pathsTaken.load(), std::size_t{4});
    }

    // During an intake a toolbar button's status text still shows while the
    // pointer rests on it; when it leaves, the progress comes back, not "レディ".
    void statusTextsDuringAnIntake() {
        SRunningApp p;
        WriteWholeFile(p.cwd.Path("a"), "a");
        QWidget* save = p.Frame().m_wndToolBar->widgetForAction(p.Frame().GetAction(Cmd::FileSave));
        QStringList shown;
        p.box.m_onShow = [&p, &shown, save](const std::string&) {
            QStatusTipEvent enter(save->statusTip());
            QApplication::sendEvent(save, &enter);
            shown << p.Frame().GetMessageText();
            QStatusTipEvent leave{QString()};
            QApplication::sendEvent(save, &leave);
            shown << p.Frame().GetMessageText();
        };
        p.View().OnDropFiles({p.cwd.Path("gone"), p.cwd.Path("a")});
        QTRY_VERIFY(idle(p));
        QCOMPARE(shown, (QStringList{"作業中のファイルを上書きして保存", "0 / 2"}));
        QCOMPARE(p.Frame().GetMessageText(), report(1, 0));
    }

    // Cancel during a folder total, and closing the window, put "レディ" back.
    void cancelAndCloseRestoreTheReadyText() {
        {
            SRunningApp p;
            makeTree(p.cwd.Path("big"), 3000);
            const SPaneAtIntakeChanges pane(p);
            p.View().OnDropFiles({p.cwd.Path("big")});
            QVERIFY(progressForm(1).match(p.Frame().GetMessageText()).hasMatch());
            p.View().WaitDialog().reject();
            QTRY_VERIFY(idle(p));
            QCOMPARE(pane.atEnd, QStringList{kReady});
            QCOMPARE(p.Frame().GetMessageText(), kReady);
            QCOMPARE(p.Rows(), 0);
        }
        {
            SRunningApp p;
            makeTree(p.cwd.Path("big"), 3000);
            p.box.m_defaultAnswer = CUserPrompts::EAnswer::No;
            p.View().OnDropFiles({p.cwd.Path("big")});
            QVERIFY(progressForm(1).match(p.Frame().GetMessageText()).hasMatch());
            QVERIFY(p.Frame().close());
            QCOMPARE(p.Frame().GetMessageText(), kReady);
        }
    }

    // "フォルダの中身を登録" on: a dropped Downloads folder is taken in as one
    // record per file (its dot folder skipped, a link not followed), in path
    // order, and a check with 内容 finds the renamed copy inside it, showing
    // the registered copy's path; add unique adds the rest, the report tells
    // it, and Undo takes the drop back.
    void folderFilesAreCheckedOneByOne() {
        SRunningApp p("[VLM]\r\nCM=1\r\nFC=1\r\n");
        registerPhotoAndMakeNewFiles(p);
        const std::string downloads = p.cwd.Path("Downloads");
        QVERIFY(QDir().mkpath(QString::fromStdString(downloads + "/sub")));
        QVERIFY(QDir().mkpath(QString::fromStdString(downloads + "/.cache")));
        WriteWholeFile(downloads + "/sub/copy.jpg", "photo bytes");
        WriteWholeFile(downloads + "/.cache/photo.jpg", "photo bytes");
        WriteWholeFile(downloads + "/notes.txt", "something else");
        QCOMPARE(::symlink(p.cwd.Path("old/photo.jpg").c_str(), (downloads + "/link.jpg").c_str()),
                 0);
        QVERIFY(!p.Frame().GetAction(Cmd::ViewFolderFiles)->isChecked());
        p.Run(Cmd::ViewFolderFiles);
        QVERIFY(p.Frame().GetAction(Cmd::ViewFolderFiles)->isChecked());

        QStringList seen;
        WhenModal<CCheckResultDialog>([&seen](CCheckResultDialog* d) {
            seen << d->CountLabel()->text();
            for (int r = 0; r < d->OverviewModel()->rowCount(); ++r) {
                seen << d->OverviewModel()
                                ->index(r, CCheckOverviewModel::ColName)
                                .data()
                                .toString() +
                            "|" +
                            d->OverviewModel()
                                ->index(r, CCheckOverviewModel::ColMatches)
                                .data()
                                .toString();
            }
            d->MatchedOnlyBox()->click();
            seen << d->NameEdit()->text()
                 << d->Model()->index(0, CCheckPageModel::ColPath).data().toString();
            d->MatchedOnlyBox()->click();
            d->Button(1002)->click();
        });
        drop(p, {downloads});
        QTRY_COMPARE(p.Rows(), 2);
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("2 件中 1 件が登録済みのファイルと一致しました。"),
                              "notes.txt|0", "copy.jpg|1", "copy.jpg",
                              QString::fromStdString(p.cwd.Path("old/photo.jpg"))}));
        QCOMPARE(names(p.Doc().m_fileInfo), (Names{"photo.jpg", "notes.txt"}));
        QCOMPARE(std::string(p.Doc().m_fileInfo.m_aPath[1]), downloads + "/notes.txt");
        QCOMPARE(p.Frame().GetMessageText(), report(1, 1));
        p.Run(Cmd::EditUndo);
        QCOMPARE(names(p.Doc().m_fileInfo), Names{"photo.jpg"});
        QCOMPARE(p.Frame().GetMessageText(), kReady);
    }

    // Without check mode every file of the folder is added, in path order,
    // beside a file dropped with it; a cancel during the walk adds nothing.
    void folderFilesWithoutCheckAndCancelled() {
        SRunningApp p("[VLM]\r\nFolderFiles=1\r\n");
        QVERIFY(p.Frame().GetAction(Cmd::ViewFolderFiles)->isChecked());
        makeTree(p.cwd.Path("big"), 3000);
        WriteWholeFile(p.cwd.Path("alone.txt"), "1");
        drop(p, {p.cwd.Path("alone.txt"), p.cwd.Path("big")});
        QTRY_COMPARE(p.Rows(), 3001);
        const CFileInfo& t = p.Doc().m_fileInfo;
        QCOMPARE(std::string(t.m_aPath[0]), p.cwd.Path("alone.txt"));
        QCOMPARE(std::string(t.m_aPath[1]), p.cwd.Path("big/s0/f0"));
        QCOMPARE(std::string(t.m_aPath[2]), p.cwd.Path("big/s0/f10"));
        QCOMPARE(std::string(t.m_aSize[3000]), std::string("10"));
        QCOMPARE(p.Frame().GetMessageText(), QStringLiteral("追加: 3,001 件　スキップ: 0 件"));

        p.View().OnDropFiles({p.cwd.Path("big")});
        p.View().WaitDialog().reject();
        QTRY_VERIFY(idle(p));
        QCoreApplication::processEvents();
        QCOMPARE(p.Rows(), 3001);
        QCOMPARE(p.Frame().GetMessageText(), kReady);
    }

    // The toggle is kept in the settings file, and comes back at the next start.
    void folderFilesToggleIsKept() {
        CTempCwd cwd;
        WriteWholeFile(cwd.Path("Velmora.ini"), "[VLM]\r\nCM=0\r\n");
        {
            SRunInCwd run;
            run.Frame().GetAction(Cmd::ViewFolderFiles)->trigger();
            QCOMPARE(run.View().m_options.m_bFolderFiles, 1);
        }
        QVERIFY(ReadWholeFile(cwd.Path("Velmora.ini")).find("FolderFiles=1\r\n") !=
                std::string::npos);
        {
            SRunInCwd run;
            QVERIFY(run.Frame().GetAction(Cmd::ViewFolderFiles)->isChecked());
            run.Frame().GetAction(Cmd::ViewFolderFiles)->trigger();
            QVERIFY(!run.Frame().GetAction(Cmd::ViewFolderFiles)->isChecked());
        }
        QVERIFY(ReadWholeFile(cwd.Path("Velmora.ini")).find("FolderFiles=0\r\n") !=
                std::string::npos);
    }

    // A content check: the worker counts the fingerprints it reads (a new
    // file and its registered twin; the file of a size nobody else has is not
    // read), and the pane reads "レディ" before the check result dialog shows.
    void contentCheckCountsItsFingerprints() {
        SRunningApp p("[VLM]\r\nCM=1\r\nFC=1\r\n");
        registerPhotoAndMakeNewFiles(p);
        QString paneWithDialog;
        WhenModal<CCheckResultDialog>([&p, &paneWithDialog](CCheckResultDialog* dialog) {
            paneWithDialog = p.Frame().GetMessageText();
            dialog->Button(1002)->click();
        });
        drop(p, {p.cwd.Path("new/renamed.jpg"), p.cwd.Path("new/lonely.txt")});
        QTRY_COMPARE(p.Rows(), 2);
        QCOMPARE(paneWithDialog, kReady);
        const CIntakeWorker::SProgress& progress = p.View().Worker().Progress();
        QCOMPARE(CIntakeProgressText::Format(progress, QFontMetrics(QApplication::font()), 1000),
                 QStringLiteral("内容を確認中: 2 / 2"));
        QCOMPARE(progress.content.bytesRead.load(), std::uint64_t{22});
        QCOMPARE(p.Frame().GetMessageText(), report(1, 1));
    }
};

QTEST_MAIN(IntakeTest)
#include "IntakeTest.moc"
