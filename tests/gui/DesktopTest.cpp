// What the main window tells of its state and the keys a desktop program is
// worked with: the status bar's record counts, the sort arrow, Delete, Ctrl+F,
// F5, Ctrl+Q and Ctrl+C, what Ctrl+C leaves on the clipboard, and search hits
// that stay readable.

#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "document/VelmoraDoc.h"
#include "listview/CatalogModel.h"
#include "listview/SearchDataDialog.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"
#include "shared/ReadableColor.h"
#include "shared/UrlPaths.h"

namespace {

using EAnswer = CUserPrompts::EAnswer;

// A running program showing a catalog of `count` test records, its window active.
struct SShown : SRunningApp {
    explicit SShown(int count) {
        if (!WriteCatalog(cwd.Path("list.vlm"), TestTable(count)) ||
            app.OpenDocumentFile(cwd.Path("list.vlm")) != CVelmoraApp::EOpenResult::Opened) {
            qFatal("open failed");
        }
        g_bSortDescending = 0;
        Frame().activateWindow();
        if (!QTest::qWaitForWindowActive(&Frame())) {
            qFatal("the window did not become active");
        }
        View().setFocus();
    }
    CCatalogModel& Model() { return *View().GetModel(); }
    QString Counts() { return Frame().findChild<QLabel*>(QStringLiteral("RecordPane"))->text(); }
    void SelectRows(std::initializer_list<int> rows) {
        View().clearSelection();
        for (const int row : rows) {
            View().selectionModel()->select(
                Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    void ClickHeader(int column) {
        QHeaderView* header = View().horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    void RunMenu(int command) {
        for (QAction* action : View().ContextMenuActions()) {
            if (action->data().toInt() == command) {
                action->trigger();
            }
        }
    }
    // Searches by a part of the name, through the dialog.
    void SearchName(const QString& part) {
        WhenModal<CSearchDataDialog>([part](CSearchDataDialog* d) {
            d->NameEdit()->setText(part);
            d->accept();
        });
        Run(Cmd::EditSearch);
    }
};

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// In a painted cell: the colour most of it has (its background), and of all
// the other colours the one that stands out most against it (its text's).
std::pair<QColor, QColor> backgroundAndText(const QImage& image, const QRect& cell) {
    QHash<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    QColor text = QColor::fromRgb(background);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (CReadableColor::Contrast(QColor::fromRgb(it.key()), QColor::fromRgb(background)) >
            CReadableColor::Contrast(text, QColor::fromRgb(background))) {
            text = QColor::fromRgb(it.key());
        }
    }
    return {QColor::fromRgb(background), text};
}

// The paths a clipboard's "text/uri-list" names, as bytes.
std::vector<std::string> clipboardFiles() {
    return CUrlPaths::FromMimeData(QApplication::clipboard()->mimeData());
}

}  // namespace

class DesktopTest final : public QObject {
    Q_OBJECT

private slots:
    // Records, the search's hits while they are shown, the selected rows.
    void statusBarCountsRecordsHitsAndSelection() {
        SShown p(1234);
        QCOMPARE(p.Counts(), u8("1,234 件"));
        p.SelectRows({0, 5, 7});
        QCOMPARE(p.Counts(), u8("1,234 件　選択: 3 件"));
        p.Run(Cmd::EditSelectAll);
        QCOMPARE(p.Counts(), u8("1,234 件　選択: 1,234 件"));

        // file1, file10..19, file100..199, file1000..1233
        p.SearchName(QStringLiteral("file1"));
        QCOMPARE(p.Counts(), u8("1,234 件　検索結果: 345 件"));
        p.SelectRows({0, 1});
        QCOMPARE(p.Counts(), u8("1,234 件　検索結果: 345 件　選択: 2 件"));
        p.SearchName(QStringLiteral("nothing like it"));
        QCOMPARE(p.Counts(), u8("1,234 件　検索結果: 0 件"));

        p.SelectRows({3, 4});
        p.ClickHeader(CCatalogModel::ColName);  // a sort ends the search's red, and its count
        QCOMPARE(p.Counts(), u8("1,234 件　選択: 2 件"));

        p.box.m_deleteOptions = {{1, 0, 0}};  // from the list only
        p.Run(Cmd::EditDelete);
        QCOMPARE(p.Doc().m_fileInfo.GetCount(), std::size_t(1232));
        QCOMPARE(p.Counts(), u8("1,232 件"));
        p.box.m_answers = {EAnswer::No};  // the deletion is not saved
        p.Run(Cmd::FileNew);
        QCOMPARE(p.Counts(), u8("0 件"));
    }

    // The sorted column shows the header's arrow in the direction sorted; a
    // rebuild in table order takes it away.
    void sortArrowShowsTheColumnAndDirection() {
        SShown p(5);
        QHeaderView* header = p.View().horizontalHeader();
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorSection(), -1);
        p.ClickHeader(CCatalogModel::ColName);
        QCOMPARE(header->sortIndicatorSection(), int(CCatalogModel::ColName));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(p.Model().RowNumbers().front(), 1);
        p.ClickHeader(CCatalogModel::ColName);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(p.Model().RowNumbers().front(), 5);
        // The direction alternates whatever the column: the arrow tells the truth.
        p.ClickHeader(CCatalogModel::ColSize);
        QCOMPARE(header->sortIndicatorSection(), int(CCatalogModel::ColSize));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(p.Model().RowNumbers().front(), 1);
        p.View().RefreshList();
        QCOMPARE(header->sortIndicatorSection(), -1);
        p.ClickHeader(CCatalogModel::ColExt);
        p.SearchName(QStringLiteral("file2"));
        QCOMPARE(header->sortIndicatorSection(), -1);
    }

    // Each key is shown beside its menu item and does what the item does.
    void keysAreShownInTheMenus() {
        SShown p(1);
        const struct {
            int command;
            const char* menu;
            QKeySequence key;
        } keys[] = {
            {Cmd::EditDelete, "編集(&E)", QKeySequence(Qt::Key_Delete)},
            {Cmd::EditSearch, "編集(&E)", QKeySequence(Qt::CTRL | Qt::Key_F)},
            {Cmd::EditUpdate, "編集(&E)", QKeySequence(Qt::Key_F5)},
            {Cmd::AppExit, "ファイル(&F)", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        };
        for (const auto& key : keys) {
            QAction* action = p.Frame().GetAction(key.command);
            QCOMPARE(action->shortcut(), key.key);
            QVERIFY(!action->text().contains('\t'));  // the menu adds the key's name
            bool inMenu = false;
            for (QAction* title : p.Frame().menuBar()->actions()) {
                if (title->text() == u8(key.menu)) {
                    inMenu = title->menu()->actions().contains(action);
                }
            }
            QVERIFY2(inMenu, key.menu);
        }
    }

    void deleteKeyDeletesTheSelectedRows() {
        SShown p(4);
        QTest::keyClick(&p.View(), Qt::Key_Delete);  // nothing selected: nothing happens
        QVERIFY(p.box.m_shown.isEmpty());
        p.SelectRows({1, 2});
        p.box.m_deleteOptions = {{1, 1, 0}};  // to the trash, asking
        p.box.m_defaultAnswer = EAnswer::Yes;
        QTest::keyClick(&p.View(), Qt::Key_Delete);
        QCOMPARE(p.box.m_shown.first(), QStringLiteral("(delete options)"));
        QCOMPARE(p.files.m_calls, (std::vector<std::string>{"trash " + TestRecord(1).path,
                                                            "trash " + TestRecord(2).path}));
        QCOMPARE(p.Rows(), 2);
        QCOMPARE(p.Title(), QStringLiteral("list.vlm* - Velmora"));
    }

    void ctrlFOpensTheSearch() {
        SShown p(3);
        bool shown = false;
        WhenModal<CSearchDataDialog>([&shown](CSearchDataDialog* d) {
            shown = true;
            d->NameEdit()->setText(QStringLiteral("file2"));
            d->accept();
        });
        QTest::keyClick(&p.View(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(shown);
        QCOMPARE(p.Model().RowNumbers(), (std::vector<int>{3, 1, 2}));
    }

    void f5UpdatesTheSelectedRows() {
        SShown p(3);
        p.SelectRows({0});
        p.box.m_answers = {EAnswer::Yes};  // the file has gone: off the list
        QTest::keyClick(&p.View(), Qt::Key_F5);
        QCOMPARE(p.box.m_shown, QStringList{u8("ファイル：file0.txt　は存在しませんでした。\n"
                                               "リストから削除しますか？")});
        QCOMPARE(p.Rows(), 2);
    }

    // Ctrl+Q closes the window after the offer to save the changes.
    void ctrlQQuitsAfterTheSavePrompt() {
        SShown p(2);
        p.SelectRows({0});
        p.RunMenu(Cmd::ListCheck);
        p.box.m_answers = {EAnswer::Cancel, EAnswer::No};
        QTest::keyClick(&p.View(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(p.box.m_shown, QStringList{u8("list.vlm への変更を保存しますか?")});
        QVERIFY(p.Frame().isVisible());
        QTest::keyClick(&p.View(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(p.box.m_shown.size(), 2);
        QVERIFY(!p.Frame().isVisible());
    }

    // The contrast of the guidelines, and colours moved just far enough to
    // reach 4.5:1 on light, dark and middling backgrounds, keeping their hue.
    void readableColorsReachTheirContrast() {
        QCOMPARE(qRound(CReadableColor::Contrast(Qt::black, Qt::white) * 100), 2100);
        QCOMPARE(qRound(CReadableColor::Contrast(QColor(255, 0, 0), Qt::white) * 100), 400);
        QCOMPARE(CReadableColor::On(Qt::black, Qt::white), QColor(Qt::black));
        for (const QColor background : {QColor(Qt::white), QColor(48, 140, 198), QColor(42, 42, 42),
                                        QColor(119, 119, 119), QColor(255, 0, 0)}) {
            const QColor red = CReadableColor::On(QColor(255, 0, 0), background);
            QVERIFY2(CReadableColor::Contrast(red, background) >= 4.5,
                     qPrintable(background.name() + " " + red.name()));
            if (red != QColor(Qt::black) && red != QColor(Qt::white)) {
                QVERIFY2(red.red() > red.green() && red.green() == red.blue(),
                         qPrintable(red.name()));
            }
        }
        // No further than needed: on white, a red only a little darker.
        QVERIFY(CReadableColor::On(QColor(255, 0, 0), Qt::white).red() >= 230);
    }

    // A search hit's text keeps 4.5:1 against what is behind it: the list's
    // background, the selection while the list has the focus, and the
    // background again when it has not (the selection is not drawn then).
    void searchHitsAreReadableSelectedOrNot() {
        SShown p(3);
        p.Doc().m_hitFlags = {0, 1, 0};
        p.View().ShowSearchResult();
        QCOMPARE(p.Model().RowNumber(0), 2);
        const QRect cell = p.View().visualRect(p.Model().index(0, CCatalogModel::ColName));
        const auto measure = [&](const char* state) {
            const auto [background, text] =
                backgroundAndText(p.View().viewport()->grab().toImage(), cell);
            const double contrast = CReadableColor::Contrast(text, background);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3, %4:1")
                                                     .arg(state, text.name(), background.name())
                                                     .arg(contrast)));
            QVERIFY2(text.red() > text.green() + 40, qPrintable(text.name()));  // still red
        };
        measure("not selected");
        p.SelectRows({0});
        QVERIFY(p.View().hasFocus());
        measure("selected");
        p.View().clearFocus();
        QVERIFY(!p.View().hasFocus());
        measure("selected, without the focus");
    }

    // Ctrl+C (and Ctrl+Insert) put the selected records on the clipboard: their
    // paths one a line as text, and as a "text/uri-list" that keeps every
    // byte of a name that is not UTF-8. Without a selection nothing changes.
    void ctrlCCopiesTheSelectedRecords() {
        SShown p(3);
        const std::string bad = "/tmp/bad\xFF name%.txt";
        p.Doc().m_fileInfo.m_aPath.set(2, bad);
        p.View().RefreshList();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&p.View(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

        p.SelectRows({2, 0});
        QTest::keyClick(&p.View(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        QCOMPARE(mime->text(), QString::fromStdString(TestRecord(0).path) + '\n' +
                                   QString::fromUtf8(bad.data(), qsizetype(bad.size())));
        QCOMPARE(clipboardFiles(), (std::vector<std::string>{TestRecord(0).path, bad}));
        QVERIFY(
            mime->data(QStringLiteral("text/uri-list")).endsWith("/tmp/bad%FF%20name%25.txt\r\n"));
        QVERIFY(
            mime->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\nfile://"));

        p.SelectRows({1});
        QTest::keyClick(&p.View(), Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(clipboardFiles(), std::vector<std::string>{TestRecord(1).path});
        QVERIFY(!p.Doc().IsModified());
        QVERIFY(p.box.m_shown.isEmpty());
    }
};

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
