// The main frame as the user meets it: menus, the labelled toolbar, the status
// bar, the View toggles, the About box and the recent files.

#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/AboutDialog.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"
#include "shared/DialogUnits.h"

namespace {

using SRunning = SRunningApp;

// The texts of a menu's items, separators as empty texts, hidden items left out.
QStringList itemTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (action->isVisible()) {
            texts << (action->isSeparator() ? QString() : action->text());
        }
    }
    return texts;
}

QMenu* menuNamed(CMainFrame& frame, const QString& title) {
    for (QAction* action : frame.menuBar()->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

}  // namespace

class MainFrameTest final : public QObject {
    Q_OBJECT

private slots:
    // Every command of the window has a number of its own: the one given a
    // number another command already has would take over its item or button.
    // (The recent files' items are made again with each change of the list.)
    void everyCommandHasItsOwnNumber() {
        SRunning p;
        int commands = 0;
        for (QAction* action : p.Frame().findChildren<QAction*>()) {
            bool isCommand = false;
            const int command = action->data().toInt(&isCommand);
            const bool recent = command >= Cmd::FileMru1 && command < Cmd::FileMru1 + 4;
            if (isCommand && !recent && action->parent() == &p.Frame()) {
                ++commands;
                QVERIFY2(p.Frame().GetAction(command) == action,
                         qPrintable(QString::number(command) + QLatin1Char(' ') + action->text() +
                                   QStringLiteral(" shares its number")));
            }
        }
        QVERIFY2(commands > 20, qPrintable(QString::number(commands)));
    }

    void menusHoldTheirItems() {
        SRunning p;
        QStringList titles;
        for (QAction* action : p.Frame().menuBar()->actions()) {
            titles << action->text();
        }
        QCOMPARE(titles, (QStringList{"ファイル(&F)", "編集(&E)", "表示(&V)", "ヘルプ(&H)"}));
        QCOMPARE(itemTexts(menuNamed(p.Frame(), "ファイル(&F)")),
                 (QStringList{"新規作成\tCtrl+N(&N)", "開く...\tCtrl+O(&O)",
                              "上書き保存\tCtrl+S(&S)", "名前を付けて保存(&A)...",
                              "エクスポート(&E)...", "",
                              "最近使ったファイル", "", "アプリケーションの終了(&X)"}));
        QCOMPARE(itemTexts(menuNamed(p.Frame(), "編集(&E)")),
                 (QStringList{"元に戻す\tCtrl+Z(&U)", "", "削除", "更新", "内容を記録",
                              "ファイルを開く", "", "すべて選択", "", "検索",
                              "この順番をデフォルトにする(&D)"}));
        QCOMPARE(itemTexts(menuNamed(p.Frame(), "表示(&V)")),
                 (QStringList{"ツール バー(&T)", "ステータス バー(&S)", "", "フォルダの中身を登録",
                              "登録時に内容を記録", "内容の記録時にサムネイルを保存", "",
                              "照合する他のカタログ(&O)..."}));
        QCOMPARE(itemTexts(menuNamed(p.Frame(), "ヘルプ(&H)")),
                 QStringList{"バージョン情報 Velmora(&A)..."});
        // With no recent file the placeholder stands grayed.
        QVERIFY(!p.Frame().GetAction(Cmd::FileMru1)->isEnabled());
    }

    void toolbarButtonsCarryLabelsUnderTheirPictures() {
        SRunning p;
        const struct {
            int command;  // 0: separator
            const char* label;
            const char* status;
            const char* tip;
        } expected[] = {
            {Cmd::FileNew, "新規作成", "新規にファイルを作成", "新規ファイル"},
            {Cmd::FileOpen, "開く", "既存のファイルを開く", "開く"},
            {Cmd::FileSave, "保存", "作業中のファイルを上書きして保存", "保存"},
            {0, "", "", ""},
            {Cmd::CheckMode, "チェック", "チェック", "チェック"},
            {0, "", "", ""},
            {Cmd::ByName, "名前", "ファイル名", "ファイル名"},
            {Cmd::BySize, "サイズ", "ファイルサイズ", "ファイルサイズ"},
            {Cmd::ByExt, "拡張子", "拡張子", "拡張子"},
            {Cmd::ByAttr, "属性", "ファイル属性", "ファイル属性"},
            {Cmd::ByCreated, "作成日時", "作成時刻", "作成時刻"},
            {Cmd::ByAccessed, "アクセス", "最終アクセス時刻", "最終アクセス時刻"},
            {Cmd::ByWritten, "書き込み", "最終書き込み時刻", "最終書き込み時刻"},
            {Cmd::ByPath, "パス", "ファイルパス", "ファイルパス"},
            {Cmd::ByContent, "内容", "ファイルの内容", "ファイルの内容"},
            {Cmd::ByPicture, "似た画像", "似た画像", "似た画像"},
            {0, "", "", ""},
            {Cmd::ToolDelete, "削除", "削除", "削除"},
            {0, "", "", ""},
            {Cmd::ToolSearch, "検索", "検索", "検索"},
        };
        QToolBar* bar = p.Frame().m_wndToolBar;
        const QList<QAction*> actions = bar->actions();
        QCOMPARE(actions.size(), 20);
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(bar->iconSize(), QSize(16, 15));
        for (int i = 0; i < 19; ++i) {
            QAction* action = actions[i];
            if (expected[i].command == 0) {
                QVERIFY(action->isSeparator());
                continue;
            }
            QCOMPARE(action->data().toInt(), expected[i].command);
            QCOMPARE(action->iconText(), QString::fromUtf8(expected[i].label));
            QCOMPARE(action->statusTip(), QString::fromUtf8(expected[i].status));
            QCOMPARE(action->toolTip(), QString::fromUtf8(expected[i].tip));
            QVERIFY(!action->icon().pixmap(16, 15).isNull());
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            QVERIFY(button != nullptr);
            // Every button is on screen at the window's first width, its label
            // in full under its picture.
            QVERIFY2(button->isVisible(), expected[i].label);
            QVERIFY(button->width() >= button->fontMetrics().horizontalAdvance(action->iconText()));
            QVERIFY(p.Frame().rect().contains(
                QRect(button->mapTo(&p.Frame(), QPoint(0, 0)), button->size())));
            QCOMPARE(button->accessibleName(), QString::fromUtf8(expected[i].label));
        }
    }

    void viewMenuShowsAndHidesTheBars() {
        SRunning p;
        const struct {
            int command;
            QWidget* bar;
        } toggles[] = {{Cmd::ViewToolbar, p.Frame().m_wndToolBar},
                       {Cmd::ViewStatusBar, p.Frame().m_wndStatusBar}};
        for (const auto& toggle : toggles) {
            QAction* item = p.Frame().GetAction(toggle.command);
            QVERIFY(item->isChecked());
            item->trigger();
            QVERIFY(toggle.bar->isHidden());
            QVERIFY(!item->isChecked());
            item->trigger();
            QVERIFY(toggle.bar->isVisible());
            QVERIFY(item->isChecked());
        }
    }

    // The message pane reads "レディ" when idle and a command's status text
    // while the pointer rests on its button.
    void messagePaneShowsStatusTexts() {
        SRunning p;
        QVERIFY(QTest::qWaitForWindowExposed(&p.Frame()));
        QCOMPARE(p.Frame().GetMessageText(), QStringLiteral("レディ"));
        QWidget* save = p.Frame().m_wndToolBar->widgetForAction(p.Frame().GetAction(Cmd::FileSave));
        QStatusTipEvent enter(save->statusTip());
        QApplication::sendEvent(save, &enter);
        QCOMPARE(p.Frame().GetMessageText(), QStringLiteral("作業中のファイルを上書きして保存"));
        QStatusTipEvent leave{QString()};
        QApplication::sendEvent(save, &leave);
        QCOMPARE(p.Frame().GetMessageText(), QStringLiteral("レディ"));
        QStringList panes;
        for (QLabel* label : p.Frame().m_wndStatusBar->findChildren<QLabel*>()) {
            panes << label->objectName();
        }
        QVERIFY(panes.contains("CAP") && panes.contains("NUM") && panes.contains("SCRL"));
    }

    void aboutBoxIsLaidOutInDialogUnits() {
        CAboutDialog about;
        const CDialogUnits du(CDialogUnits::DialogFont());
        QCOMPARE(about.windowTitle(), QStringLiteral("バージョン情報 Velmora"));
        QCOMPARE(about.size(), du.Size(235, 55));
        QStringList texts;
        for (QLabel* label : about.findChildren<QLabel*>()) {
            texts << label->text();
        }
        QVERIFY(texts.contains(QStringLiteral("Velmora Version 1.1.1")));
        auto* ok = about.findChild<QPushButton*>();
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QCOMPARE(ok->geometry(), du.Rect(178, 7, 50, 16));
        QVERIFY(ok->isDefault());
        // A quarter of the average character width, an eighth of the height.
        QCOMPARE(du.X(4), du.BaseX());
        QCOMPARE(du.Y(8), du.BaseY());
    }

    // The list is read at start, grows with every open and save, shows in the
    // File menu as "&1 ..." entries, and is written back at exit. An entry
    // that no longer opens leaves the list.
    void recentFilesGoRoundTheSettingsFile() {
        CTempCwd other;
        const std::string gone = other.Path("gone.vlm");
        const std::string kept = other.Path("kept.vlm");
        QVERIFY(WriteCatalog(kept, TestTable(2)));
        std::string settings = "[Recent File List]\r\nFile1=" + gone + "\r\nFile2=" + kept + "\r\n";
        SRunning p(settings);

        QCOMPARE(p.app.GetRecentFileList().Entries(), (std::vector<std::string>{gone, kept}));
        QAction* first = p.Frame().GetAction(Cmd::FileMru1);
        QVERIFY(!first->isVisible());  // the placeholder gives way to the entries
        const QStringList file = itemTexts(menuNamed(p.Frame(), "ファイル(&F)"));
        QVERIFY(file.contains("&1 " + QString::fromStdString(CRecentFileList::DisplayName(gone))));
        QVERIFY(file.contains("&2 " + QString::fromStdString(CRecentFileList::DisplayName(kept))));

        p.app.OnOpenRecentFile(0);  // gone.vlm: message, entry removed
        QCOMPARE(p.box.m_shown,
                 QStringList{QString::fromStdString(gone) + " が見つかりませんでした。"});
        QCOMPARE(p.app.GetRecentFileList().Entries(), std::vector<std::string>{kept});

        const std::string saved = p.cwd.Path("saved.vlm");
        p.chooser.m_savePaths = {saved};
        QVERIFY(p.app.OnFileSaveAs());
        p.app.OnOpenRecentFile(1);  // kept.vlm moves to the top
        QCOMPARE(p.Frame().GetActiveView()->GetModel()->rowCount(), 2);
        QCOMPARE(p.app.GetRecentFileList().Entries(), (std::vector<std::string>{kept, saved}));

        p.app.ExitInstance();
        const std::string ini = ReadWholeFile(p.cwd.Path("Velmora.ini"));
        QVERIFY2(ini.find("File1=" + kept + "\r\nFile2=" + saved + "\r\n") != std::string::npos,
                 ini.c_str());
        QVERIFY(ini.find("gone.vlm") == std::string::npos);
    }

    // A file that is no catalog, opened from the recent files or dropped on
    // the toolbar, is refused before anything is asked: the catalog shown
    // stays with its name, modified flag, order and selection. The recent
    // entry leaves the list; a good catalog dropped with it still opens.
    void fileThatIsNoCatalogLeavesTheCatalogShown() {
        CTempCwd other;
        const std::string report = other.Path("report.pdf");
        WriteWholeFile(report, "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n%%EOF\n");
        const std::string next = other.Path("next.vlm");
        QVERIFY(WriteCatalog(next, TestTable(1)));
        SRunning p("[Recent File List]\r\nFile1=" + report + "\r\n");
        const std::string photos = p.cwd.Path("photos.vlm");
        QVERIFY(WriteCatalog(photos, TestTable(3)));
        QCOMPARE(p.app.OpenDocumentFile(photos), CVelmoraApp::EOpenResult::Opened);
        p.Doc().m_fileInfo.AppendRecord(TestRecord(3));
        p.Doc().SetModifiedFlag(true);
        p.View().RefreshList();
        g_bSortDescending = 1;
        p.View().OnColumnClick(CCatalogModel::ColNo);
        p.View().selectRow(2);
        const std::vector<int> order = p.View().GetModel()->RowNumbers();
        QCOMPARE(order, (std::vector<int>{4, 3, 2, 1}));
        const auto kept = [&] {
            QCOMPARE(p.Rows(), 4);
            QCOMPARE(p.Doc().GetPathName(), photos);
            QCOMPARE(p.Title(), QStringLiteral("photos.vlm* - Velmora"));
            QVERIFY(p.Doc().IsModified());
            QCOMPARE(p.View().GetModel()->RowNumbers(), order);
            QCOMPARE(p.View().selectionModel()->selectedRows().size(), 1);
            QVERIFY(p.View().selectionModel()->isRowSelected(2, {}));
        };

        QCOMPARE(p.app.GetRecentFileList().Entries(), (std::vector<std::string>{photos, report}));
        p.app.OnOpenRecentFile(1);
        QCOMPARE(p.box.m_shown, QStringList{QStringLiteral("予期しないファイル形式です。")});
        kept();
        QCOMPARE(p.app.GetRecentFileList().Entries(), std::vector<std::string>{photos});

        p.box.m_shown.clear();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(report))});
        QVERIFY(DragAndDrop(p.Frame().m_wndToolBar, &mime));
        QTRY_COMPARE(p.box.m_shown.size(), 1);
        QCOMPARE(p.box.m_shown, QStringList{QStringLiteral("予期しないファイル形式です。")});
        kept();

        // The report first, then a catalog: only the catalog asks, and opens.
        p.box.m_shown.clear();
        p.box.m_answers = {CUserPrompts::EAnswer::No};
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(report)),
                      QUrl::fromLocalFile(QString::fromStdString(next))});
        QVERIFY(DragAndDrop(&p.Frame(), &mime));
        QTRY_COMPARE(p.Doc().GetPathName(), next);
        QCOMPARE(p.box.m_shown,
                 (QStringList{QStringLiteral("予期しないファイル形式です。"),
                              QStringLiteral("photos.vlm への変更を保存しますか?")}));
        QCOMPARE(p.Rows(), 1);
    }

    // Catalogs dropped on the window outside the list are opened one after the
    // other, the last one staying; dropped on the list they are taken in as files.
    void droppedCatalogsOpenOneAfterAnother() {
        SRunning p;
        const std::string a = p.cwd.Path("a.vlm");
        const std::string b = p.cwd.Path("b.vlm");
        QVERIFY(WriteCatalog(a, TestTable(1)));
        QVERIFY(WriteCatalog(b, TestTable(2)));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                      QUrl::fromLocalFile(QString::fromStdString(b))});

        CVelmoraView* list = p.Frame().GetActiveView();
        QVERIFY(DragAndDrop(list->viewport(), &mime));
        QTRY_COMPARE(p.Rows(), 2);
        QCOMPARE(p.Doc().m_fileInfo.m_aPath[1], b);
        QCOMPARE(p.Title(), QStringLiteral("無題* - Velmora"));

        p.box.m_defaultAnswer = CUserPrompts::EAnswer::No;  // the taken-in files are not saved
        QVERIFY(DragAndDrop(&p.Frame(), &mime));
        QTRY_COMPARE(p.Title(), QStringLiteral("b.vlm - Velmora"));
        QCOMPARE(list->GetModel()->rowCount(), 2);
        QCOMPARE(p.app.GetRecentFileList().Entries(), (std::vector<std::string>{b, a}));
        QCOMPARE(p.box.m_shown.size(), 1);  // the offer to save the taken-in files
    }

    // The whole list control takes drops as its own, not only its rows: a file
    // dropped on the header, a scroll bar or the border is taken in, and opens
    // no catalog.
    void dropsAnywhereOnTheListStayWithTheList() {
        SRunning p;
        const std::string catalog = p.cwd.Path("big.vlm");
        QVERIFY(WriteCatalog(catalog, TestTable(200)));
        QCOMPARE(p.app.OpenDocumentFile(catalog), CVelmoraApp::EOpenResult::Opened);
        const std::string photo = p.cwd.Path("photo.jpg");
        WriteWholeFile(photo, "jpeg");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(photo))});

        CVelmoraView* list = p.Frame().GetActiveView();
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        int rows = 200;
        for (QWidget* part :
             {static_cast<QWidget*>(list->horizontalHeader()),
              static_cast<QWidget*>(list->verticalScrollBar()), static_cast<QWidget*>(list)}) {
            QVERIFY(DragAndDrop(part, &mime));
            ++rows;
            QTRY_COMPARE(p.Rows(), rows);
            QCOMPARE(p.Doc().m_fileInfo.m_aPath[static_cast<std::size_t>(rows - 1)], photo);
            QCOMPARE(p.Title(), QStringLiteral("big.vlm* - Velmora"));
            QVERIFY(p.box.m_shown.isEmpty());
        }
    }

    // A catalog whose name is not valid UTF-8 keeps its bytes: dropped on the
    // window as a file manager sends it, remembered, and opened again from the
    // recent files; the screen alone shows U+FFFD.
    void catalogNamedWithAnyBytesOpensAndIsRemembered() {
        SRunning p;
        const std::string bad = p.cwd.Path("bad\xFF.vlm");
        const std::string other = p.cwd.Path("other.vlm");
        QVERIFY(WriteCatalog(bad, TestTable(3)));
        QVERIFY(WriteCatalog(other, TestTable(1)));
        QMimeData mime;
        const QByteArray folder =
            QUrl::fromLocalFile(QString::fromStdString(p.cwd.Path())).toEncoded();
        mime.setData(QStringLiteral("text/uri-list"), folder + "/bad%FF.vlm\r\n");

        QVERIFY(DragAndDrop(&p.Frame(), &mime));
        QTRY_COMPARE(p.Doc().GetPathName(), bad);
        QVERIFY(p.box.m_shown.isEmpty());
        QCOMPARE(p.Rows(), 3);
        QCOMPARE(p.Title(), QString::fromUtf8("bad\xFF.vlm - Velmora"));
        QVERIFY(p.Title().contains(QChar(0xFFFD)));

        QCOMPARE(p.app.OpenDocumentFile(other), CVelmoraApp::EOpenResult::Opened);
        QCOMPARE(p.app.GetRecentFileList().Entries(), (std::vector<std::string>{other, bad}));
        p.app.OnOpenRecentFile(1);
        QCOMPARE(p.Doc().GetPathName(), bad);
        QCOMPARE(p.Rows(), 3);
        QVERIFY(p.box.m_shown.isEmpty());

        p.app.ExitInstance();
        QVERIFY(ReadWholeFile(UserSettingsPath()).find("File1=" + bad + "\r\n") !=
                std::string::npos);
        QCOMPARE(::unlink(bad.c_str()), 0);  // Qt cannot name it to remove it
    }

    void titleShowsTheFileNameAsItIs() {
        SRunning p;
        const std::string path = p.cwd.Path("a[*] & <b>.vlm");
        QVERIFY(WriteCatalog(path, TestTable(1)));
        QCOMPARE(p.app.OpenDocumentFile(path), CVelmoraApp::EOpenResult::Opened);
        QCOMPARE(p.Frame().windowHandle()->title(), QStringLiteral("a[*] & <b>.vlm - Velmora"));
    }

    void standardButtonsSpeakJapanese() {
        SRunning p;
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 QStringLiteral("キャンセル"));
    }
};

QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
