// The main list: columns, rows over the registered table, check boxes, the red
// of search hits, and the states of the commands that act on selected rows.

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "document/VelmoraDoc.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"
#include "shared/DeleteOptionDialog.h"
#include "shared/UrlPaths.h"

namespace {

// A started program showing a catalog of `count` test records.
struct SShowing {
    CTempCwd cwd;
    CFakeUserPrompts box;
    CFakeFileChooser chooser;
    CVelmoraApp app{&box, &chooser};

    explicit SShowing(int count, std::initializer_list<int> checked = {}) {
        const std::string path = cwd.Path("list.vlm");
        if (!WriteCatalog(path, TestTable(count, checked)) || !app.InitInstance({path})) {
            qFatal("start-up failed");
        }
    }

    CMainFrame& Frame() { return *app.GetMainFrame(); }
    CVelmoraDoc& Doc() { return app.GetDocument(); }
    CVelmoraView& View() { return *Frame().GetActiveView(); }
    CCatalogModel& Model() { return *View().GetModel(); }

    // Clicks the check box of a row as the user would.
    void ClickCheckBox(int row) {
        const QModelIndex index = Model().index(row, CCatalogModel::ColNo);
        View().scrollTo(index);
        QStyleOptionViewItem option;
        option.initFrom(&View());
        option.rect = View().visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            View().style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &View());
        QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, box.center());
    }
};

// How many pixels of `image` inside `rect` have one of `colours`.
int countPixels(const QImage& image, const QRect& rect, std::initializer_list<QColor> colours) {
    int count = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            for (const QColor& colour : colours) {
                count += pixel.rgb() == colour.rgb() ? 1 : 0;
            }
        }
    }
    return count;
}

}  // namespace

class ListViewTest final : public QObject {
    Q_OBJECT

private slots:
    void columnsHaveTheirTitlesWidthsAndAlignments() {
        SShowing p(1);
        const struct {
            const char* title;
            int width;
            Qt::Alignment alignment;
        } expected[] = {
            {"No.", 70, Qt::AlignLeft},
            {"ファイル名", 200, Qt::AlignLeft},
            {"サイズ（バイト）", 100, Qt::AlignRight},
            {"拡張子", 75, Qt::AlignLeft},
            {"属性", 150, Qt::AlignLeft},
            {"作成時刻", 150, Qt::AlignLeft},
            {"最終アクセス時刻", 150, Qt::AlignLeft},
            {"最終書き込み時刻", 150, Qt::AlignLeft},
            {"ファイルパス", 800, Qt::AlignLeft},
        };
        QCOMPARE(p.Model().columnCount(), 9);
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(p.Model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
                     QString::fromUtf8(expected[c].title));
            // The width of its own, or what the title needs beside the sort arrow.
            QHeaderView* header = p.View().horizontalHeader();
            QCOMPARE(header->sectionSize(c), std::max(expected[c].width, header->sectionSizeHint(c)));
            QVERIFY(header->sectionSize(c) >= header->sectionSizeHint(c));
            const auto alignment =
                Qt::Alignment(p.Model().index(0, c).data(Qt::TextAlignmentRole).toInt());
            QCOMPARE(alignment & Qt::AlignHorizontal_Mask, expected[c].alignment);
        }
    }

    void rowsShowTheRecordsInTableOrder() {
        SShowing p(3);
        QCOMPARE(p.Model().rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            const SFileRecord r = TestRecord(row);
            const std::string texts[9] = {std::to_string(row + 1),
                                          r.name,
                                          r.size,
                                          r.ext,
                                          r.attr,
                                          r.created,
                                          r.accessed,
                                          r.written,
                                          r.path};
            for (int c = 0; c < 9; ++c) {
                QCOMPARE(p.Model().index(row, c).data().toString(),
                         QString::fromStdString(texts[c]));
            }
        }
    }

    // A name from a Japanese Windows archive (code page 932 bytes, not UTF-8)
    // reads as the name it is, in the list and in the program's messages; the
    // catalog keeps the bytes, and so does what is copied for file managers.
    void codePage932NamesShowDecoded() {
        CTempCwd cwd;
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app{&box, &chooser};
        CFileInfo table = TestTable(1);
        SFileRecord r = TestRecord(1);
        r.name = "\x83\x65\x83\x58\x83\x67.txt";  // テスト.txt in code page 932
        r.path = "/tmp/\x8E\x91\x97\xBF/" + r.name;  // under 資料
        r.ext = "txt";
        table.AppendRecord(r);
        const std::string path = cwd.Path("sjis.vlm");
        QVERIFY(WriteCatalog(path, table));
        QVERIFY(app.InitInstance({path}));
        CCatalogModel& model = *app.GetMainFrame()->GetActiveView()->GetModel();
        QCOMPARE(model.index(1, CCatalogModel::ColName).data().toString(),
                 QStringLiteral("テスト.txt"));
        QCOMPARE(model.index(1, CCatalogModel::ColPath).data().toString(),
                 QStringLiteral("/tmp/資料/テスト.txt"));
        QCOMPARE(std::string(app.GetDocument().m_fileInfo.m_aPath[1]), r.path);
        QCOMPARE(CUrlPaths::Display("bad\xFF"), QStringLiteral("bad\uFFFD"));
        std::unique_ptr<QMimeData> mime(CUrlPaths::ToMimeData({r.path}));
        QCOMPARE(mime->data(QStringLiteral("text/uri-list")),
                 QByteArray("file:///tmp/%8E%91%97%BF/%83e%83X%83g.txt\r\n"));
    }

    // The user's click writes m_aChecked of the row's record and nothing else:
    // no modified flag, so closing asks nothing on its account.
    void checkBoxClickTicksTheRecordOnly() {
        SShowing p(3, {2});
        p.ClickCheckBox(1);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{0, 1, 1}));
        QCOMPARE(p.Model().index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!p.Doc().IsModified());
        QVERIFY(!p.Frame().GetAction(Cmd::EditUndo)->isEnabled());

        p.ClickCheckBox(2);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{0, 1, 0}));
        // Space does the same for the row with the focus mark.
        p.View().setFocus();
        p.View().setCurrentIndex(p.Model().index(0, CCatalogModel::ColSize));
        QTest::keyClick(&p.View(), Qt::Key_Space);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{1, 1, 0}));
        QVERIFY(p.Frame().close());
        QVERIFY(p.box.m_shown.isEmpty());
    }

    void checkChangesAreIgnoredWhileFilling() {
        SShowing p(2);
        p.View().m_bFilling = 1;
        p.Model().setData(p.Model().index(0, 0), Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked[0], 0);
        p.View().m_bFilling = 0;
        p.Model().setData(p.Model().index(0, 0), Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked[0], 1);
    }

    void selectingRowsLeavesCheckStatesAlone() {
        SShowing p(3, {0});
        p.View().setFocus();
        p.View().selectRow(0);
        QTest::keyClick(&p.View(), Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(&p.View(), Qt::Key_End);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{1, 0, 0}));
    }

    // Rebuilding sets every check box from m_aChecked, clears the item data (no
    // red row) and the selection, and changes no record.
    void refreshClearsSearchHitsAndSelection() {
        SShowing p(3, {1});
        p.Model().SetItemData(1, CCatalogModel::SEARCH_HIT_MARK);
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(p.Model().index(1, c).data(Qt::ForegroundRole).value<QColor>(),
                     QColor(255, 0, 0));
            QVERIFY(!p.Model().index(0, c).data(Qt::ForegroundRole).isValid());
        }
        p.View().selectRow(2);
        p.Doc().m_fileInfo.m_aChecked[0] = 1;  // changed behind the list's back

        p.View().RefreshList();
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(p.Model().ItemData(row), 0);
            QVERIFY(!p.Model().index(row, 1).data(Qt::ForegroundRole).isValid());
        }
        QVERIFY(!p.View().HasSelection());
        QVERIFY(!p.View().currentIndex().isValid());
        QCOMPARE(p.Model().index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{1, 1, 0}));
    }

    // A refill with as many records as before only repaints the rows; they must
    // still show the table as it is now, and the list must still follow a table
    // that grows or shrinks.
    void refreshShowsChangedRecordsWhetherOrNotTheCountChanged() {
        SShowing p(3);
        QSignalSpy repaints(&p.Model(), &QAbstractItemModel::dataChanged);
        p.Doc().m_fileInfo.m_aName.set(1, "renamed.txt");
        p.View().RefreshList();
        QCOMPARE(repaints.count(), 1);
        QCOMPARE(p.Model().index(1, 1).data().toString(), QStringLiteral("renamed.txt"));

        p.Doc().m_fileInfo.AppendRecord(TestRecord(7));
        p.View().RefreshList();
        QCOMPARE(p.Model().rowCount(), 4);
        QCOMPARE(p.Model().index(3, 0).data().toString(), QStringLiteral("4"));
        p.Doc().m_fileInfo.RemoveAllRecords();
        p.View().RefreshList();
        QCOMPARE(p.Model().rowCount(), 0);
    }

    // The selection shows only while the list has the focus: with the About
    // box or the delete options open the selected row looks like any other.
    void selectionShowsOnlyWithTheFocus() {
        SShowing p(3);
        p.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        p.View().setFocus();
        p.View().selectRow(1);
        QVERIFY(p.View().hasFocus());
        const QPalette palette = p.View().palette();
        const QColor highlights[] = {palette.color(QPalette::Active, QPalette::Highlight),
                                     palette.color(QPalette::Inactive, QPalette::Highlight)};
        const auto rowPixels = [&](int row) {
            const QRect rect(0, p.View().rowViewportPosition(row), p.View().viewport()->width(),
                             p.View().rowHeight(row));
            return countPixels(p.View().viewport()->grab().toImage(), rect,
                               {highlights[0], highlights[1]});
        };
        QVERIFY(rowPixels(1) > p.View().viewport()->width());  // the blue bar
        QCOMPARE(rowPixels(0), 0);

        int withAbout = -1;
        WhenModal<QDialog>([&](QDialog* d) {
            // The dialog is modal before the window system has moved the
            // focus to it: look once the list has lost it.
            if (!QTest::qWaitForWindowActive(d) ||
                !QTest::qWaitFor([&] { return !p.View().hasFocus(); })) {
                withAbout = -3;
            } else {
                withAbout = p.View().hasFocus() ? -2 : rowPixels(1);
            }
            d->reject();
        });
        p.Frame().GetAction(Cmd::AppAbout)->trigger();
        QCOMPARE(withAbout, 0);

        int withDeleteOptions = -1;
        WhenModal<CDeleteOptionDialog>([&](CDeleteOptionDialog* d) {
            // The dialog is modal before the window system has moved the
            // focus to it: look once the list has lost it.
            if (!QTest::qWaitForWindowActive(d) ||
                !QTest::qWaitFor([&] { return !p.View().hasFocus(); })) {
                withDeleteOptions = -3;
            } else {
                withDeleteOptions = p.View().hasFocus() ? -2 : rowPixels(1);
            }
            d->reject();
        });
        CDeleteOptionDialog options(p.box, &p.Frame());
        options.exec();
        QCOMPARE(withDeleteOptions, 0);

        // Back in the list, the bar is there again.
        p.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        QVERIFY(p.View().hasFocus());
        QVERIFY(rowPixels(1) > p.View().viewport()->width());
    }

    // The focus mark frames the whole row of the current item, not one cell,
    // and only while the list has the focus.
    void focusMarkFramesTheRow() {
        SShowing p(3);
        p.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        p.View().setFocus();
        p.View().selectionModel()->setCurrentIndex(p.Model().index(1, CCatalogModel::ColNo),
                                                   QItemSelectionModel::NoUpdate);
        QVERIFY(!p.View().HasSelection());
        // The top pixel line of a row inside the "作成時刻" column, where no
        // text reaches: plain background but for the mark.
        const auto marked = [&](int row) {
            const int x = p.View().columnViewportPosition(CCatalogModel::ColCreated);
            const QRect line(x, p.View().rowViewportPosition(row),
                             p.View().columnWidth(CCatalogModel::ColCreated), 1);
            const QColor base = p.View().palette().color(QPalette::Base);
            return line.width() - countPixels(p.View().viewport()->grab().toImage(), line, {base});
        };
        QCOMPARE(marked(0), 0);
        QCOMPARE(marked(2), 0);
        QVERIFY(marked(1) > 0);
        p.View().selectionModel()->setCurrentIndex(p.Model().index(2, CCatalogModel::ColSize),
                                                   QItemSelectionModel::NoUpdate);
        QCOMPARE(marked(1), 0);
        QVERIFY(marked(2) > 0);
        p.View().clearFocus();
        QCOMPARE(marked(2), 0);
    }

    // Cutting and pasting have no meaning in the list (copying: DesktopTest).
    void cutAndPasteKeysDoNothingInTheList() {
        SShowing p(2);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        p.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        p.View().setFocus();
        p.View().selectRow(0);
        QTest::keyClick(&p.View(), Qt::Key_Delete, Qt::ShiftModifier);
        QTest::keyClick(&p.View(), Qt::Key_Insert, Qt::ShiftModifier);
        // Last, so that no Shift is left held for the next test's selection.
        QTest::keyClick(&p.View(), Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(&p.View(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(p.Model().rowCount(), 2);
        QVERIFY(p.box.m_shown.isEmpty());
        QVERIFY(!p.Doc().IsModified());
    }

    // Delete, update and open in the Edit menu are grayed without a selection;
    // the other Edit items and the whole right-click menu always look enabled.
    void rowCommandStatesFollowTheSelection() {
        SShowing p(2);
        const int rowCommands[] = {Cmd::EditDelete, Cmd::EditUpdate, Cmd::EditRecordContent,
                                   Cmd::EditOpen};
        const int alwaysOn[] = {Cmd::EditSelectAll, Cmd::EditSearch, Cmd::EditDefaultOrder,
                                Cmd::ToolDelete, Cmd::ToolSearch};
        for (const int command : rowCommands) {
            QVERIFY(!p.Frame().GetAction(command)->isEnabled());
        }
        p.View().selectRow(1);
        for (const int command : rowCommands) {
            QVERIFY(p.Frame().GetAction(command)->isEnabled());
        }
        p.View().clearSelection();
        for (const int command : rowCommands) {
            QVERIFY(!p.Frame().GetAction(command)->isEnabled());
        }
        for (const int command : alwaysOn) {
            QVERIFY(p.Frame().GetAction(command)->isEnabled());
        }
        QStringList contextItems;
        for (QAction* action : p.View().ContextMenuActions()) {
            QVERIFY(action->isEnabled());
            contextItems << action->text();
            action->trigger();  // not built yet: nothing happens
        }
        QCOMPARE(contextItems,
                 (QStringList{"更新", "削除", "内容を記録", "ファイルを開く", "フォルダを開く", "",
                              "チェックボックスをチェックする",
                              "チェックボックスのチェックをはずす", "", "すべて選択"}));
        QVERIFY(p.box.m_shown.isEmpty());
        QVERIFY(!p.Doc().IsModified());
        QCOMPARE(p.Model().rowCount(), 2);
    }

    // A screen reader reads the right-click menu's items every time it opens,
    // not only the first time, and the items stay as they were.
    void contextMenuReadsTheSameAtEveryOpening() {
        SShowing p(2);
        const QStringList items = {"更新",
                                   "削除",
                                   "内容を記録",
                                   "ファイルを開く",
                                   "フォルダを開く",
                                   "",
                                   "チェックボックスをチェックする",
                                   "チェックボックスのチェックをはずす",
                                   "",
                                   "すべて選択"};
        for (int opening = 1; opening <= 3; ++opening) {
            QCOMPARE(AccessibleContextMenu(p.View().viewport()), items);
            for (QAction* action : p.View().ContextMenuActions()) {
                QVERIFY(action->isEnabled());
            }
        }
    }
};

QTEST_MAIN(ListViewTest)
#include "ListViewTest.moc"
