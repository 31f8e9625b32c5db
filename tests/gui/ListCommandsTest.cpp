// The main list's commands: header-click sorting, the catalog order, update,
// search, open and select all, and when each command may run.

#include <QAccessible>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "document/VelmoraDoc.h"
#include "listview/CatalogModel.h"
#include "listview/SearchDataDialog.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"

namespace {

using Numbers = std::vector<int>;

// A running program showing `count` test records (file0.txt ... with sizes
// 24, 1,024, 2,024 ...), file3.txt (number 4) ticked, the sort direction back at ascending.
struct SList : SRunningApp {
    explicit SList(int count = 12) {
        if (!WriteCatalog(cwd.Path("list.vlm"), TestTable(count, {3})) ||
            app.OpenDocumentFile(cwd.Path("list.vlm")) != CVelmoraApp::EOpenResult::Opened) {
            qFatal("open failed");
        }
        g_bSortDescending = 0;
    }
    CCatalogModel& Model() { return *View().GetModel(); }
    Numbers Shown() { return Model().RowNumbers(); }
    void ClickHeader(int column) {
        QHeaderView* header = View().horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    void SelectNumbers(std::initializer_list<int> numbers) {
        View().clearSelection();
        for (int row = 0; row < Rows(); ++row) {
            for (const int n : numbers) {
                if (Model().RowNumber(row) == n) {
                    View().selectionModel()->select(
                        Model().index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
                }
            }
        }
    }
    Numbers SelectedNumbers() { return View().SelectedNumbers(); }
    bool Red(int row) { return Model().index(row, 1).data(Qt::ForegroundRole).isValid(); }
    void RunMenu(int command) {
        for (QAction* action : View().ContextMenuActions()) {
            if (action->data().toInt() == command) {
                action->trigger();
            }
        }
    }
};

// The accessible name of the widget with the keyboard focus.
QString focusName() {
    const QWidget* w = QApplication::focusWidget();
    return w != nullptr ? w->accessibleName() : QStringLiteral("(none)");
}

// Presses `key` `count` times where the focus is; the names the focus passes.
QStringList pressAndFollow(Qt::Key key, int count, Qt::KeyboardModifiers modifiers = {}) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        names << focusName();
    }
    return names;
}

// The chosen relation of the size, -1 for none.
int relation(const CSearchDataDialog& d) {
    for (int i = 0; i < 4; ++i) {
        if (d.RelationButton(i)->isChecked()) {
            return i;
        }
    }
    return -1;
}

// A search dialog shown and active, as the program opens it.
struct SSearchDialog {
    CFakeUserPrompts box;
    CSearchDataDialog d{box};
    SSearchDialog() {
        d.show();
        QApplication::setActiveWindow(&d);
        if (!QTest::qWaitForWindowActive(&d)) {
            qFatal("the dialog did not become active");
        }
    }
};

}  // namespace

class ListCommandsTest final : public QObject {
    Q_OBJECT

private slots:
    // The direction flips at every click, whatever the column; rows keep their
    // numbers, ticks and selection; a sort ends the red of a search.
    void headerClicksSortAndAlternate() {
        SList p;
        p.SelectNumbers({3, 12});
        p.View().setCurrentIndex(p.Model().index(2, 0));
        p.Doc().m_hitFlags = {0, 1};
        p.View().ShowSearchResult();
        QVERIFY(p.Red(0));
        p.SelectNumbers({3, 12});

        p.ClickHeader(CCatalogModel::ColName);  // ascending, by code page bytes
        QCOMPARE(p.Shown(), (Numbers{1, 2, 11, 12, 3, 4, 5, 6, 7, 8, 9, 10}));
        QVERIFY(!p.Red(0) && !p.Red(1));
        QCOMPARE(p.SelectedNumbers(), (Numbers{12, 3}));
        QCOMPARE(p.Model().index(5, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));  // file3

        p.ClickHeader(CCatalogModel::ColSize);  // the next click sorts descending
        QCOMPARE(p.Shown(), (Numbers{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
        p.ClickHeader(CCatalogModel::ColSize);
        QCOMPARE(p.Shown(), (Numbers{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        QCOMPARE(p.SelectedNumbers(), (Numbers{3, 12}));
        QCOMPARE(p.View().m_nSortColumn, int(CCatalogModel::ColSize));
        QVERIFY(!p.Doc().IsModified());
    }

    // The rows' order becomes the catalog's; Undo brings the old one back.
    void sortedOrderBecomesTheDefault() {
        SList p;
        p.ClickHeader(CCatalogModel::ColName);
        p.Run(Cmd::EditDefaultOrder);
        QCOMPARE(p.Shown(), (Numbers{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        QCOMPARE(std::string(p.Doc().m_fileInfo.m_aName[2]), std::string("file10.txt"));
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked[5], 1);  // file3 kept its tick
        QVERIFY(p.Doc().IsModified());
        p.Run(Cmd::EditUndo);
        QCOMPARE(std::string(p.Doc().m_fileInfo.m_aName[2]), std::string("file2.txt"));
    }

    // In a list sorted so that the selected rows read 7, 5, 3 from the top,
    // exactly those records leave, the questions coming in that order.
    void deleteInASortedList() {
        SList p;
        p.ClickHeader(CCatalogModel::ColNo);
        p.ClickHeader(CCatalogModel::ColNo);  // 12 down to 1
        p.SelectNumbers({3, 5, 7});
        p.box.m_deleteOptions = {{1, 1, 0}};
        p.box.m_defaultAnswer = CUserPrompts::EAnswer::Yes;
        p.Run(Cmd::EditDelete);
        QCOMPARE(p.files.m_calls, (std::vector<std::string>{"trash " + TestRecord(6).path,
                                                            "trash " + TestRecord(4).path,
                                                            "trash " + TestRecord(2).path}));
        QCOMPARE(p.Rows(), 9);
        QCOMPARE(std::string(p.Doc().m_fileInfo.m_aName[2]), std::string("file3.txt"));
        QCOMPARE(p.Shown(), (Numbers{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }

    // The search dialog: hits first and red; AND and OR set the relation; a
    // size that is no number keeps the dialog open; Cancel leaves the list.
    void searchShowsHitsFirstInRed() {
        SList p;
        int relationAfterOr = -1;
        int relationAfterAnd = -1;
        WhenModal<CSearchDataDialog>([&](CSearchDataDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("検索"));
            QVERIFY(d->AndOrButton(0)->isChecked() && d->RelationButton(3)->isChecked());
            d->AndOrButton(1)->click();
            relationAfterOr = d->RelationButton(0)->isChecked() ? 0 : -1;
            d->AndOrButton(0)->click();
            relationAfterAnd = d->RelationButton(2)->isChecked() ? 2 : -1;
            d->NameEdit()->setText(QStringLiteral("file1"));
            d->SizeEdit()->findChild<QLineEdit*>()->clear();
            d->accept();
            QVERIFY(d->isVisible());
            d->SizeEdit()->setValue(1024);
            d->accept();
        });
        p.Run(Cmd::ToolSearch);
        QCOMPARE(relationAfterOr, 0);
        QCOMPARE(relationAfterAnd, 2);
        QCOMPARE(p.box.m_shown, QStringList{"整数を入力してください。"});
        QCOMPARE(p.Shown(), (Numbers{2, 11, 12, 1, 3, 4, 5, 6, 7, 8, 9, 10}));
        QVERIFY(p.Red(0) && p.Red(2) && !p.Red(3));
        QCOMPARE(p.Doc().m_hitFlags[1], 1);
        QVERIFY(!p.Doc().IsModified());

        WhenModal<CSearchDataDialog>([](CSearchDataDialog* d) { d->reject(); });
        p.Run(Cmd::EditSearch);
        QVERIFY(p.Red(0));
        QCOMPARE(p.Shown().front(), 2);
    }

    // The dialog opens with the focus on "検索". Tab visits the buttons, the
    // edits and, once per option group, its chosen option; the arrows move the
    // choice inside a group.
    void searchDialogTabStops() {
        SSearchDialog p;
        QCOMPARE(focusName(), QStringLiteral("検索"));
        const QStringList forward = {"キャンセル", "AND",      "ファイル名：", "ファイルサイズ：",
                                     "指定なし",   "拡張子：", "検索"};
        QCOMPARE(pressAndFollow(Qt::Key_Tab, 7), forward);
        QStringList backward(forward.rbegin() + 1, forward.rend());
        backward << "検索";
        QCOMPARE(pressAndFollow(Qt::Key_Backtab, 7, Qt::ShiftModifier), backward);

        // In the size group: Left from "指定なし" chooses "以上", and Tab then
        // stops there.
        p.d.RelationButton(3)->setFocus();
        QCOMPARE(pressAndFollow(Qt::Key_Left, 2), (QStringList{"以上", "同じ"}));
        QCOMPARE(relation(p.d), 1);
        QCOMPARE(pressAndFollow(Qt::Key_Tab, 6),
                 (QStringList{"拡張子：", "検索", "キャンセル", "AND", "ファイル名：",
                              "ファイルサイズ："}));
        QCOMPARE(pressAndFollow(Qt::Key_Tab, 1), QStringList{"同じ"});
        QVERIFY(p.box.m_shown.isEmpty());
    }

    // A whole search from the keyboard alone: the arrows choose OR, which sets
    // the relation to "以下" as a click does; typing fills the fields; Enter
    // searches.
    void searchDialogFromTheKeyboard() {
        SSearchDialog p;
        QCOMPARE(pressAndFollow(Qt::Key_Tab, 2), (QStringList{"キャンセル", "AND"}));
        QCOMPARE(pressAndFollow(Qt::Key_Right, 1), QStringList{"OR"});
        QVERIFY(p.d.AndOrButton(1)->isChecked());
        QCOMPARE(relation(p.d), 0);
        QCOMPARE(pressAndFollow(Qt::Key_Left, 1), QStringList{"AND"});
        QCOMPARE(relation(p.d), 2);
        QCOMPARE(pressAndFollow(Qt::Key_Right, 1), QStringList{"OR"});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("file1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2048"));
        QCOMPARE(pressAndFollow(Qt::Key_Tab, 1), QStringList{"以下"});
        QCOMPARE(pressAndFollow(Qt::Key_Right, 2), (QStringList{"同じ", "以上"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("txt"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(p.d.result(), int(QDialog::Accepted));
        const SSearchQuery q = p.d.Query();
        QCOMPARE(q.m_nAndOr, 1);
        QCOMPARE(q.m_strSearchName, std::string("file1"));
        QCOMPARE(q.m_nSizeRelation, 2);
        QCOMPARE(q.m_nSearchSize, 2048);
        QCOMPARE(q.m_strSearchExt, std::string("txt"));
        QVERIFY(p.box.m_shown.isEmpty());
    }

    // A screen reader's toggle of "OR" or "AND" does what a click does: the
    // relation becomes "以下" or "以上". A click on the chosen "AND" still sets
    // "以上".
    void searchDialogAccessibleToggle() {
        SSearchDialog p;
        const auto toggle = [](QWidget* w) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
            QVERIFY(face != nullptr && face->actionInterface() != nullptr);
            QVERIFY(face->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::toggleAction()));
            face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        };
        QCOMPARE(relation(p.d), 3);
        toggle(p.d.AndOrButton(1));
        QVERIFY(p.d.AndOrButton(1)->isChecked());
        QCOMPARE(relation(p.d), 0);
        toggle(p.d.RelationButton(1));
        QCOMPARE(relation(p.d), 1);
        toggle(p.d.AndOrButton(0));
        QVERIFY(p.d.AndOrButton(0)->isChecked());
        QCOMPARE(relation(p.d), 2);
        p.d.RelationButton(3)->click();
        p.d.AndOrButton(0)->click();
        QCOMPARE(relation(p.d), 2);

        // With no number in the size field the message shows once, and the
        // last number comes back.
        p.d.SizeEdit()->setValue(7);
        p.d.AndOrButton(1)->click();
        p.d.SizeEdit()->findChild<QLineEdit*>()->clear();
        p.d.AndOrButton(0)->click();
        QCOMPARE(p.box.m_shown, QStringList{"整数を入力してください。"});
        QCOMPARE(relation(p.d), 2);
        QCOMPARE(p.d.SizeEdit()->cleanText(), QStringLiteral("7"));
    }

    // No label of the dialog runs into another control, each shows its whole
    // text, and the three fields stay in one column.
    void searchDialogLabelsFit() {
        CFakeUserPrompts box;
        CSearchDataDialog d(box);
        const QList<QLabel*> labels = d.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 3);
        for (const QLabel* label : labels) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            for (const QWidget* other :
                 d.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (other != label) {
                    QVERIFY2(!label->geometry().intersects(other->geometry()),
                             qPrintable(label->text() + " / " + other->accessibleName()));
                }
            }
        }
        QCOMPARE(d.SizeEdit()->x(), d.NameEdit()->x());
        QCOMPARE(d.ExtEdit()->x(), d.NameEdit()->x());
        QVERIFY(d.RelationButton(0)->x() > d.SizeEdit()->geometry().right());
        QVERIFY(d.rect().contains(d.childrenRect()));
    }

    // Edit items are grayed without a selection; the right-click items look
    // enabled but do nothing then; the rule is applied again before a run.
    void commandsNeedTheirSelection() {
        SList p(3);
        for (const int command : {Cmd::EditDelete, Cmd::EditUpdate, Cmd::EditOpen}) {
            QVERIFY(!p.Frame().GetAction(command)->isEnabled());
        }
        for (const int command : {Cmd::EditSelectAll, Cmd::EditSearch, Cmd::EditDefaultOrder,
                                  Cmd::ToolDelete, Cmd::ToolSearch}) {
            QVERIFY(p.Frame().GetAction(command)->isEnabled());
        }
        for (const int command : {Cmd::ListUpdate, Cmd::ListDelete, Cmd::ListOpen,
                                  Cmd::ListShowInFolder, Cmd::ListCheck, Cmd::ListUncheck}) {
            p.RunMenu(command);
        }
        QVERIFY(p.box.m_shown.isEmpty());
        QVERIFY(p.files.m_calls.empty());
        QVERIFY(!p.Doc().IsModified());

        p.Run(Cmd::EditSelectAll);
        QCOMPARE(p.SelectedNumbers(), (Numbers{1, 2, 3}));
        QCOMPARE(p.View().currentIndex().row(), 2);
        QVERIFY(p.Frame().GetAction(Cmd::EditOpen)->isEnabled());
        p.Run(Cmd::EditOpen);
        QCOMPARE(p.box.m_shown, QStringList{"アイテムを一つだけ選択してください。"});
        p.SelectNumbers({2});
        p.files.m_existing = {TestRecord(1).path};
        p.RunMenu(Cmd::ListOpen);
        QCOMPARE(p.files.m_calls, std::vector<std::string>{"open " + TestRecord(1).path});
        p.RunMenu(Cmd::ListShowInFolder);
        QCOMPARE(p.files.m_calls.back(), "show " + TestRecord(1).path);

        // Update of a record whose file has gone: No keeps it, and the catalog
        // still counts as changed.
        p.box.m_answers = {CUserPrompts::EAnswer::No};
        p.Run(Cmd::EditUpdate);
        QCOMPARE(p.box.m_shown.last(),
                 QStringLiteral("ファイル：file1.txt　は存在しませんでした。\nリストから削除しますか？"));
        QCOMPARE(p.Rows(), 3);
        QVERIFY(p.Doc().IsModified());
        QVERIFY(!p.Frame().GetAction(Cmd::EditUpdate)->isEnabled());  // the rebuild cleared the selection
    }
};

QTEST_MAIN(ListCommandsTest)
#include "ListCommandsTest.moc"
