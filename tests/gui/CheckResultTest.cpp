// The check result dialog as OnIntakeDone runs it: pages, arrows and marks,
// ticks, the context menu, the three closing buttons and the merges.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "GuiTestUtil.h"
#include "catalog/VelmoraDoc.h"
#include "intake/CheckPageModel.h"
#include "intake/CheckResultDialog.h"
#include "intake/IntakeWorker.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"
#include "shared/UrlPaths.h"

namespace {

using Names = std::vector<std::string>;

SFileRecord record(const std::string& name, const std::string& size, std::int32_t checked = 0) {
    SFileRecord r;
    r.name = name;
    r.path = "/data/" + name;
    r.size = size;
    r.ext = "txt";
    r.attr = "アーカイブ";
    r.written = "2020/01/02 03:04:05";
    r.checked = checked;
    return r;
}

// A running program whose catalog holds `registered` and whose last intake
// took in `pending`, with check mode and the given criteria on (settings keys).
struct SChecking : SRunningApp {
    SChecking(const std::vector<SFileRecord>& registered, const std::vector<SFileRecord>& pending,
              const std::string& criteria)
        : SRunningApp("[VLM]\r\nCM=1\r\n" + criteria) {
        for (const SFileRecord& r : registered) {
            Doc().m_fileInfo.AppendRecord(r);
        }
        for (const SFileRecord& r : pending) {
            Doc().m_pending.AppendRecord(r);
        }
        View().RefreshList();
        g_bIntakeCancel = false;
    }

    // Ends an intake as the worker would, acting on the dialog with `act`.
    void Finish(std::function<void(CCheckResultDialog*)> act) {
        // A failed check inside `act` returns early: the dialog is closed anyway.
        WhenModal<CCheckResultDialog>([act = std::move(act)](CCheckResultDialog* d) {
            act(d);
            if (d->isVisible()) {
                d->reject();
            }
        });
        View().OnIntakeDone();
    }

    Names RegisteredNames() {
        Names names;
        for (std::size_t i = 0; i < Doc().m_fileInfo.GetCount(); ++i) {
            names.emplace_back(Doc().m_fileInfo.m_aName[i]);
        }
        return names;
    }
};

// The rows of the page shown: each row's texts joined by "|".
QStringList pageRows(CCheckResultDialog* dialog) {
    QStringList rows;
    const CCheckPageModel* model = dialog->Model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c) {
            cells << model->index(r, c).data().toString();
        }
        rows << cells.join('|');
    }
    return rows;
}

void selectRows(CCheckResultDialog* dialog, std::initializer_list<int> rows) {
    QTableView* list = dialog->List();
    list->clearSelection();
    for (const int r : rows) {
        list->selectionModel()->select(dialog->Model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void runMenu(CCheckResultDialog* dialog, int command) {
    for (QAction* action : dialog->ContextMenuActions()) {
        if (action->data().toInt() == command) {
            action->trigger();
        }
    }
}

}  // namespace

class CheckResultTest final : public QObject {
    Q_OBJECT

private slots:
    // Only the name criterion on: both a.txt rows are listed, "A.TXT" is not;
    // the marks show every column that agrees, criterion or not.
    void pageListsMatchesWithMarks() {
        SChecking p({record("a.txt", "10"), record("a.txt", "20"), record("A.TXT", "10")},
                    {record("a.txt", "10")}, "FN=1\r\n");
        QStringList rows;
        QStringList titles;
        p.Finish([&](CCheckResultDialog* d) {
            rows = pageRows(d);
            for (int c = 0; c < d->Model()->columnCount(); ++c) {
                titles << d->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            }
            QVERIFY(!d->Button(1007)->isEnabled() && !d->Button(1008)->isEnabled());
            QVERIFY(d->Button(1)->hasFocus() || !d->isActiveWindow());
            d->Button(2)->click();
        });
        QCOMPARE(titles, (QStringList{"No.", "ファイル名", "FN", "FS", "FT", "FA", "CT", "AT", "WT",
                                      "FP", "FC"}));
        // FN FS FT FA CT AT WT FP; the paths are equal too.
        QCOMPARE(rows, (QStringList{"1|a.txt|○|○|○|○|○|○|○|○|", "2|a.txt|○||○|○|○|○|○|○|"}));
        QCOMPARE(p.RegisteredNames().size(), 3U);  // "終了" adds nothing
        QVERIFY(p.Doc().IsModified());             // yet the catalog counts as changed
    }

    // Three pages: the arrows, the name shown, and box 1016 kept across pages;
    // "終了" with the box ticked marks the registered duplicates only.
    void pagingKeepsTheMarkBox() {
        SChecking p({record("x", "1"), record("b", "2"), record("c", "3")},
                    {record("a", "9"), record("b", "9"), record("c", "9")}, "FN=1\r\n");
        QStringList seen;
        p.Finish([&](CCheckResultDialog* d) {
            const auto state = [&] {
                seen << QStringLiteral("%1 %2%3 %4")
                            .arg(d->NameEdit()->text())
                            .arg(d->Button(1007)->isEnabled() ? "<" : "-")
                            .arg(d->Button(1008)->isEnabled() ? ">" : "-")
                            .arg(d->Model()->rowCount());
            };
            state();
            d->MarkBox()->click();
            d->Button(1008)->click();
            state();
            d->Button(1008)->click();
            state();
            d->Button(1007)->click();
            QVERIFY(d->MarkBox()->isChecked());
            d->Button(2)->click();
        });
        QCOMPARE(seen, (QStringList{"a -> 0", "b <> 1", "c <- 1"}));
        QCOMPARE(p.RegisteredNames(), (Names{"x", "b", "c"}));
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (std::vector<std::int32_t>{0, 1, 1}));
    }

    // A tick given in the dialog stays whatever ends it; Enter adds all, after
    // the registered records, unticked, in pending order.
    void ticksStayAndEnterAddsAll() {
        SChecking p({record("a", "1"), record("b", "2")}, {record("a", "5"), record("n", "6")},
                    "FN=1\r\n");
        p.Finish([&](CCheckResultDialog* d) {
            QCOMPARE(pageRows(d), QStringList{"1|a|○||○|○|○|○|○|○|"});
            QVERIFY(d->Model()->setData(d->Model()->index(0, 0), Qt::Checked, Qt::CheckStateRole));
            QTest::keyClick(d, Qt::Key_Return);
        });
        QCOMPARE(p.RegisteredNames(), (Names{"a", "b", "a", "n"}));
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (std::vector<std::int32_t>{1, 0, 0, 0}));
    }

    // With no criterion every page lists every record, and add unique adds none.
    void noCriterionMatchesEverything() {
        SChecking p({record("a", "1"), record("b", "2")}, {record("x", "5"), record("y", "6")}, "");
        QList<int> counts;
        p.Finish([&](CCheckResultDialog* d) {
            counts << d->Model()->rowCount();
            d->Button(1008)->click();
            counts << d->Model()->rowCount();
            d->Button(1002)->click();
        });
        QCOMPARE(counts, (QList<int>{2, 2}));
        QCOMPARE(p.RegisteredNames(), (Names{"a", "b"}));
    }

    // Deleting a pending record's only twin inside the dialog lets add unique
    // add it; the page is rebuilt for the same pending record; Undo goes back
    // to the catalog as it was before the delete.
    void deleteInsideTheDialog() {
        SChecking p({record("k", "1"), record("x", "2")}, {record("x", "9")}, "FN=1\r\n");
        p.box.m_deleteOptions = {CUserPrompts::SDeleteOptions{}};  // remove from the list
        QStringList after;
        p.Finish([&](CCheckResultDialog* d) {
            selectRows(d, {0});
            runMenu(d, Cmd::CheckDelete);
            after = pageRows(d);
            QCOMPARE(d->NameEdit()->text(), QStringLiteral("x"));
            d->Button(1002)->click();
        });
        QCOMPARE(after, QStringList{});
        QCOMPARE(p.RegisteredNames(), (Names{"k", "x"}));
        QCOMPARE(std::string(p.Doc().m_fileInfo.m_aSize[1]), std::string("9"));  // the new one
        p.Run(Cmd::EditUndo);
        QCOMPARE(p.RegisteredNames(), (Names{"k", "x"}));
        QCOMPARE(std::string(p.Doc().m_fileInfo.m_aSize[1]), std::string("2"));
    }

    // The context menu: check and uncheck need a selection (and are undoable),
    // open tells why it cannot, "フォルダを開く" shows the file, select all
    // selects every row.
    void contextMenuCommands() {
        SChecking p({record("a", "1"), record("a", "2"), record("dir", "0")}, {record("a", "5")},
                    "FN=1\r\n");
        p.Doc().m_fileInfo.m_aAttr.set(1, "フォルダ");
        p.files.m_existing = {"/data/a"};
        std::vector<std::int32_t> ticks;
        p.Finish([&](CCheckResultDialog* d) {
            runMenu(d, Cmd::CheckCheck);  // nothing selected: nothing happens
            QCOMPARE(p.Doc().m_bUndoAvailable, 0);
            runMenu(d, Cmd::CheckOpen);
            runMenu(d, Cmd::CheckSelectAll);
            QCOMPARE(d->List()->selectionModel()->selectedRows().size(), 2);
            runMenu(d, Cmd::CheckOpen);
            runMenu(d, Cmd::CheckCheck);
            ticks = p.Doc().m_fileInfo.m_aChecked;
            QCOMPARE(d->Model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
            selectRows(d, {1});
            runMenu(d, Cmd::CheckOpen);
            selectRows(d, {0});
            runMenu(d, Cmd::CheckOpen);
            runMenu(d, Cmd::CheckShowInFolder);
            d->Button(2)->click();
        });
        QCOMPARE(ticks, (std::vector<std::int32_t>{1, 1, 0}));
        QCOMPARE(p.box.m_shown, (QStringList{"アイテムを選択してください。",
                                             "アイテムを一つだけ選択してください。",
                                             "ファイルを選択してください。"}));
        QCOMPARE(p.files.m_calls, (std::vector<std::string>{"open /data/a", "show /data/a"}));
        p.Run(Cmd::EditUndo);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (std::vector<std::int32_t>{0, 0, 0}));
    }

    // Ctrl+C in the list puts the selected registered records on the
    // clipboard as the main list does: as text and as files, every byte of a
    // name that is not UTF-8 kept.
    void ctrlCCopiesTheSelectedRecords() {
        SChecking p({record("a.txt", "10"), record("b.txt", "10"), record("c.txt", "99")},
                    {record("new.txt", "10")}, "FS=1\r\n");
        const std::string bad = "/data/b\xFE.txt";
        p.Doc().m_fileInfo.m_aPath.set(1, bad);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        std::vector<std::string> files;
        QString text;
        QString textWithoutSelection;
        p.Finish([&](CCheckResultDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            d->List()->setFocus();
            QTest::keyClick(d->List(), Qt::Key_C, Qt::ControlModifier);
            textWithoutSelection = QApplication::clipboard()->text();
            selectRows(d, {0, 1});
            QTest::keyClick(d->List(), Qt::Key_C, Qt::ControlModifier);
            files = CUrlPaths::FromMimeData(QApplication::clipboard()->mimeData());
            text = QApplication::clipboard()->text();
        });
        QCOMPARE(textWithoutSelection, QStringLiteral("before"));
        QCOMPARE(files, (std::vector<std::string>{"/data/a.txt", bad}));
        QCOMPARE(text, QStringLiteral("/data/a.txt\n") +
                           QString::fromUtf8(bad.data(), qsizetype(bad.size())));
        QVERIFY(p.box.m_shown.isEmpty());
    }

    // Every control can be reached by a screen reader by its name.
    void controlsCarryAccessibleNames() {
        SChecking p({}, {record("a", "1")}, "");
        p.Finish([&](CCheckResultDialog* d) {
            for (QAbstractButton* b :
                 d->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
                QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->text()));
            }
            QVERIFY(!d->List()->accessibleName().isEmpty());
            QVERIFY(!d->NameEdit()->accessibleName().isEmpty());
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QCOMPARE(p.RegisteredNames(), Names{});
    }

    // A screen reader reads the context menu's items every time it opens.
    void contextMenuReadsTheSameAtEveryOpening() {
        SChecking p({record("a", "1")}, {record("a", "1")}, "");
        const QStringList items = {"削除",
                                   "ファイルを開く",
                                   "フォルダを開く",
                                   "",
                                   "チェックボックスをチェックする",
                                   "チェックボックスのチェックをはずす",
                                   "",
                                   "すべて選択"};
        QList<QStringList> read;
        p.Finish([&](CCheckResultDialog* d) {
            for (int opening = 1; opening <= 3; ++opening) {
                read << AccessibleContextMenu(d->List()->viewport());
            }
        });
        QCOMPARE(read, (QList<QStringList>{items, items, items}));
    }
};

QTEST_MAIN(CheckResultTest)
#include "CheckResultTest.moc"
