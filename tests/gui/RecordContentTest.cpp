// Content fingerprints kept in the catalog: "登録時に内容を記録" for files
// taken in by a drop, and "内容を記録" for registered records.

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "intake/CheckResultDialog.h"
#include "intake/IntakeProgress.h"
#include "listview/VelmoraView.h"
#include "picture/Thumbnails.h"
#include "prints/Fingerprint.h"
#include "shared/CommandIds.h"

namespace {

void drop(SRunningApp& p, const std::vector<std::string>& paths) {
    const std::unique_ptr<QMimeData> mime(FileDrag(paths));
    QVERIFY(DragAndDrop(p.View().viewport(), mime.get()));
}

bool idle(SRunningApp& p) {
    return !p.View().IsIntakeRunning();
}

std::string hex(std::string_view print) {
    return CFingerprint::ToHex(print);
}

// A drive with two pictures and a note, the note of the same size as one of
// them, in a subfolder too.
std::string makeDrive(SRunningApp& p) {
    const std::string drive = p.cwd.Path("drive");
    [&] {
        QVERIFY(QDir().mkpath(QString::fromStdString(drive + "/album")));
        WriteWholeFile(drive + "/album/photo.jpg", "photo bytes");
        WriteWholeFile(drive + "/album/other.jpg", "another picture");
        WriteWholeFile(drive + "/notes.txt", "other bytes");
    }();
    return drive;
}

// A sparse file of 16 GiB: reading it whole takes seconds but no disk, so a
// cancel given at once always comes while it is being read.
std::string makeBigFile(SRunningApp& p) {
    const std::string path = p.cwd.Path("big.bin");
    WriteWholeFile(path, "");
    [&] { QCOMPARE(::truncate(path.c_str(), off_t{16} << 30), 0); }();
    return path;
}

}  // namespace

class RecordContentTest : public QObject {
    Q_OBJECT

private slots:
    // With "登録時に内容を記録" on, a dropped folder's files (フォルダの中身を
    // 登録) get their content fingerprints, which the saved catalog keeps; once
    // the drive is gone, a check by content still finds a renamed copy.
    void registeredFilesKeepTheirFingerprints() {
        SRunningApp p("[VLM]\r\nFolderFiles=1\r\n");
        const std::string drive = makeDrive(p);
        QVERIFY(!p.Frame().GetAction(Cmd::ViewRecordContent)->isChecked());
        p.Run(Cmd::ViewRecordContent);
        QVERIFY(p.Frame().GetAction(Cmd::ViewRecordContent)->isChecked());
        drop(p, {drive});
        QTRY_COMPARE(p.Rows(), 3);
        const CIntakeWorker::SProgress& progress = p.View().Worker().Progress();
        QCOMPARE(progress.content.filesDone.load(), std::size_t{3});
        QCOMPARE(progress.content.bytesRead.load(), std::uint64_t{37});
        const std::string catalog = p.cwd.Path("c.vlm");
        p.chooser.m_savePaths = {catalog};
        p.Run(Cmd::FileSave);
        QVERIFY(!p.Doc().IsModified());

        CFileInfo saved;
        QCOMPARE(CCatalogFile::Load(catalog, saved), ECatalogError::None);
        QCOMPARE(saved.GetCount(), std::size_t{3});
        for (std::size_t i = 0; i < saved.GetCount(); ++i) {
            const std::string expected =
                hex(CFingerprint::OfBytes(ReadWholeFile(saved.m_aPath.str(i))));
            QCOMPARE(hex(saved.Fingerprint(i)), expected);
        }

        // The drive is unplugged; the catalog is opened afresh and a renamed
        // copy is dropped with check mode and 内容 on.
        p.Run(Cmd::FileNew);
        QCOMPARE(std::rename(drive.c_str(), (drive + "-away").c_str()), 0);
        p.chooser.m_openPaths = {catalog};
        p.Run(Cmd::FileOpen);
        QCOMPARE(p.Rows(), 3);
        p.Run(Cmd::CheckMode);
        p.Run(Cmd::ByContent);
        QVERIFY(p.View().m_criteria.m_bCheckMode != 0 && p.View().m_criteria.m_bByContent != 0);
        WriteWholeFile(p.cwd.Path("renamed.jpg"), "photo bytes");
        QString count;
        WhenModal<CCheckResultDialog>([&count](CCheckResultDialog* d) {
            count = d->CountLabel()->text();
            d->Button(1002)->click();
        });
        drop(p, {p.cwd.Path("renamed.jpg")});
        QTRY_VERIFY(!count.isEmpty());
        QTRY_VERIFY(idle(p));
        QCOMPARE(count, QStringLiteral("1 件中 1 件が登録済みのファイルと一致しました。"));
    }

    // The toggle is kept in the settings file as RecordContent.
    void toggleIsKept() {
        CTempCwd cwd;
        WriteWholeFile(cwd.Path("Velmora.ini"), "[VLM]\r\nCM=0\r\n");
        {
            SRunInCwd run;
            run.Frame().GetAction(Cmd::ViewRecordContent)->trigger();
            QCOMPARE(run.View().m_options.m_bRecordContent, 1);
        }
        QVERIFY(ReadWholeFile(cwd.Path("Velmora.ini")).find("RecordContent=1\r\n") !=
                std::string::npos);
        {
            SRunInCwd run;
            QVERIFY(run.Frame().GetAction(Cmd::ViewRecordContent)->isChecked());
        }
    }

    // With "登録時に内容を記録" on, a dropped picture also gets its thumbnail in
    // the desktop's thumbnail cache, unless "内容の記録時にサムネイルを保存"
    // (on at first) is turned off.
    void droppedPicturesGetThumbnailsUnlessTurnedOff() {
        QTemporaryDir cache;
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        QList<bool> written;
        for (const bool on : {true, false}) {
            SRunningApp p("[VLM]\r\nRecordContent=1\r\n");
            QVERIFY(p.Frame().GetAction(Cmd::ViewThumbnails)->isChecked());
            if (!on) {
                p.Run(Cmd::ViewThumbnails);
                QCOMPARE(p.View().m_options.m_bThumbnails, 0);
            }
            const std::string photo = p.cwd.Path(on ? "on.png" : "off.png");
            QVERIFY(QFile::copy(QStringLiteral(VELMORA_MEDIA_TEST_DATA "/coffee.png"),
                                QString::fromStdString(photo)));
            drop(p, {photo});
            QTRY_COMPARE(p.Rows(), 1);
            QTRY_VERIFY(idle(p));
            QCOMPARE(p.Doc().m_fileInfo.Picture(0).size(), std::size_t{16});
            written << QFileInfo::exists(QString::fromStdString(
                           Thumbnails::PathOf(Thumbnails::UriOf(photo), "normal")));
        }
        qputenv("XDG_CACHE_HOME", oldCache);
        QCOMPARE(written, (QList<bool>{true, false}));
    }

    // Off (the default), a drop keeps no fingerprint; a cancel while they are
    // read with it on throws the drop away, as any cancelled drop.
    void offByDefaultAndCancelThrowsTheDropAway() {
        SRunningApp p;
        const std::string drive = makeDrive(p);
        drop(p, {drive + "/notes.txt"});
        QTRY_COMPARE(p.Rows(), 1);
        QVERIFY(!p.Doc().m_fileInfo.HasFingerprints());

        p.Run(Cmd::ViewRecordContent);
        p.View().OnDropFiles({makeBigFile(p)});
        p.View().WaitDialog().reject();
        QTRY_VERIFY(idle(p));
        QCoreApplication::processEvents();
        QCOMPARE(p.Rows(), 1);
        QVERIFY(!p.Doc().m_fileInfo.HasFingerprints());
    }

    // "内容を記録" on selected records: those whose files are there and
    // unchanged get fingerprints, the pane tells what became of the others,
    // and Undo takes them back.
    void recordContentOfSelectedRecords() {
        SRunningApp p;
        const std::string drive = makeDrive(p);
        for (const char* name : {"album/photo.jpg", "album/other.jpg", "notes.txt"}) {
            QVERIFY(CRecordCapture().CapturePath(drive + "/" + name, p.Doc().m_fileInfo));
        }
        p.View().RefreshList();
        QCOMPARE(std::remove((drive + "/album/other.jpg").c_str()), 0);
        WriteWholeFile(drive + "/notes.txt", "other bytes, changed");
        QVERIFY(!p.Frame().GetAction(Cmd::EditRecordContent)->isEnabled());
        p.Run(Cmd::EditSelectAll);
        QVERIFY(p.Frame().GetAction(Cmd::EditRecordContent)->isEnabled());
        p.Run(Cmd::EditRecordContent);
        QTRY_VERIFY(idle(p));
        const CFileInfo& t = p.Doc().m_fileInfo;
        QCOMPARE(hex(t.Fingerprint(0)), hex(CFingerprint::OfBytes("photo bytes")));
        QVERIFY(t.Fingerprint(1).empty());
        QVERIFY(t.Fingerprint(2).empty());
        QVERIFY(p.Doc().IsModified());
        // photo.jpg is named as a picture and holds none: counted as a picture
        // that cannot be read.
        QCOMPARE(p.Frame().GetMessageText(),
                 QStringLiteral("内容を記録: 1 件　見つからない: 1 件　変更あり: 1 件　読めない画像: 1 件"));
        QCOMPARE(p.Rows(), 3);
        p.Run(Cmd::EditUndo);
        QVERIFY(!p.Doc().m_fileInfo.HasFingerprints());
    }

    // The list's own menu offers it too; a cancel changes nothing.
    void recordContentFromTheContextMenuAndCancelled() {
        SRunningApp p;
        const std::string drive = makeDrive(p);
        QVERIFY(CRecordCapture().CapturePath(drive + "/notes.txt", p.Doc().m_fileInfo));
        QVERIFY(CRecordCapture().CapturePath(makeBigFile(p), p.Doc().m_fileInfo));
        p.View().RefreshList();
        p.Run(Cmd::EditSelectAll);
        QAction* item = nullptr;
        for (QAction* action : p.View().ContextMenuActions()) {
            if (action->data().toInt() == Cmd::ListRecordContent) {
                item = action;
            }
        }
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(), QStringLiteral("内容を記録"));

        p.View().OnRecordContent();
        p.View().WaitDialog().reject();
        QTRY_VERIFY(idle(p));
        QCoreApplication::processEvents();
        QVERIFY(!p.Doc().m_fileInfo.HasFingerprints());

        QCOMPARE(std::remove(p.cwd.Path("big.bin").c_str()), 0);
        p.Run(Cmd::EditSelectAll);
        item->trigger();
        QTRY_VERIFY(idle(p));
        QCoreApplication::processEvents();
        QCOMPARE(hex(p.Doc().m_fileInfo.Fingerprint(0)), hex(CFingerprint::OfBytes("other bytes")));
        QCOMPARE(p.Frame().GetMessageText(), QStringLiteral("内容を記録: 1 件　見つからない: 1 件"));
    }

    // The status bar tells the recording from the start (not a "0 / 0" of
    // dropped paths), and a cancelled run leaves the undo level as it was:
    // Undo still takes back the recording before it.
    void cancelledRecordingKeepsTheUndoLevelBeforeIt() {
        SRunningApp p;
        const std::string drive = makeDrive(p);
        const std::string big = makeBigFile(p);
        QVERIFY(CRecordCapture().CapturePath(drive + "/notes.txt", p.Doc().m_fileInfo));
        QVERIFY(CRecordCapture().CapturePath(big, p.Doc().m_fileInfo));
        p.View().RefreshList();
        // The big file away: the first run records the note alone.
        QCOMPARE(std::rename(big.c_str(), (big + ".away").c_str()), 0);
        p.Run(Cmd::EditSelectAll);
        p.Run(Cmd::EditRecordContent);
        QTRY_VERIFY(idle(p));
        QCoreApplication::processEvents();
        QCOMPARE(hex(p.Doc().m_fileInfo.Fingerprint(0)), hex(CFingerprint::OfBytes("other bytes")));

        QCOMPARE(std::rename((big + ".away").c_str(), big.c_str()), 0);
        p.Run(Cmd::EditSelectAll);
        p.Run(Cmd::EditRecordContent);
        const QFontMetrics metrics(QApplication::font());
        QVERIFY(CIntakeProgressText::Format(p.View().Worker().Progress(), metrics, 100000)
                    .startsWith(QStringLiteral("内容を記録中: ")));
        p.View().WaitDialog().reject();
        QTRY_VERIFY(idle(p));
        QCoreApplication::processEvents();
        QVERIFY(p.Frame().GetAction(Cmd::EditUndo)->isEnabled());
        p.Run(Cmd::EditUndo);
        QVERIFY(!p.Doc().m_fileInfo.HasFingerprints());
        QCOMPARE(p.Rows(), 2);
    }
};

QTEST_MAIN(RecordContentTest)
#include "RecordContentTest.moc"
