// The check result dialog as OnIntakeDone runs it: pages, arrows and marks,
// ticks, the context menu, the three closing buttons and the merges.

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QFile>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "intake/CheckOverviewModel.h"
#include "intake/CheckPageModel.h"
#include "intake/CheckResultDialog.h"
#include "intake/IntakeWorker.h"
#include "intake/PreviewLoader.h"
#include "listview/VelmoraView.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"
#include "picture/Thumbnails.h"
#include "capture/RecordCapture.h"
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

// The rows of the page shown: each row's texts joined by "|", from the
// number to the path (the columns of what tells twins apart are read apart).
QStringList pageRows(CCheckResultDialog* dialog) {
    QStringList rows;
    const CCheckPageModel* model = dialog->Model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c <= CCheckPageModel::ColPath; ++c) {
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

// The overview's rows: name|matches|size|path.
QStringList overviewRows(CCheckResultDialog* dialog) {
    QStringList rows;
    const CCheckOverviewModel* model = dialog->OverviewModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c) {
            cells << model->index(r, c).data().toString();
        }
        rows << cells.join('|');
    }
    return rows;
}

// The overview's current row, by the name it shows; empty when none.
QString overviewCurrent(CCheckResultDialog* dialog) {
    const QModelIndex current = dialog->Overview()->currentIndex();
    return current.isValid() && dialog->Overview()->selectionModel()->isRowSelected(current.row())
               ? dialog->OverviewModel()->index(current.row(), 0).data().toString()
               : QString();
}

// Where the page is: its name, the arrows, and the overview's current row.
QString where(CCheckResultDialog* dialog) {
    return QStringLiteral("%1 %2%3 [%4]")
        .arg(dialog->NameEdit()->text())
        .arg(dialog->Button(1007)->isEnabled() ? "<" : "-")
        .arg(dialog->Button(1008)->isEnabled() ? ">" : "-")
        .arg(overviewCurrent(dialog));
}

// Four new files against three registered ones, by name and size: a.txt
// matches two registered records, c.txt one, b.txt and d.txt none.
const std::vector<SFileRecord> kOverviewRegistered = {record("a.txt", "10"), record("c.txt", "30"),
                                                      record("a.txt", "10")};
std::vector<SFileRecord> overviewPending() {
    std::vector<SFileRecord> pending = {record("a.txt", "10"), record("b.txt", "20"),
                                        record("c.txt", "30"), record("d.txt", "40")};
    for (SFileRecord& r : pending) {
        r.path = "/new/" + r.name;
    }
    return pending;
}

// Ends an intake of `pending` against `registered` in `run`, acting on the
// check result dialog with `act`, as SChecking::Finish does.
void finishIn(SRunInCwd& run, const std::vector<SFileRecord>& registered,
              const std::vector<SFileRecord>& pending,
              std::function<void(CCheckResultDialog*)> act) {
    for (const SFileRecord& r : registered) {
        run.app.GetDocument().m_fileInfo.AppendRecord(r);
    }
    for (const SFileRecord& r : pending) {
        run.app.GetDocument().m_pending.AppendRecord(r);
    }
    g_bIntakeCancel = false;
    WhenModal<CCheckResultDialog>([act = std::move(act)](CCheckResultDialog* d) {
        act(d);
        if (d->isVisible()) {
            d->reject();
        }
    });
    run.View().OnIntakeDone();
}

void runMenu(CCheckResultDialog* dialog, int command) {
    for (QAction* action : dialog->ContextMenuActions()) {
        if (action->data().toInt() == command) {
            action->trigger();
        }
    }
}

// Presses `key` in `target` and reads the menu that opens, as
// AccessibleContextMenu does for a right-click; empty when none opened.
QStringList keyboardMenu(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return ReadPopupMenu([&] { QTest::keyClick(target, key, modifiers); },
                         [](QMenu* menu) {
                             QStringList items;
                             for (QAction* action : menu->actions()) {
                                 items << action->text();
                             }
                             return items;
                         });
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
        QCOMPARE(titles,
                 (QStringList{"No.", "ファイル名", "FN", "FS", "FT", "FA", "CT", "AT", "WT", "FP",
                              "FC", "FI", "サイズ（バイト）", "最終書き込み時刻", "カタログ", "ドライブ", "ファイルパス",
                              "一致した条件", "画像の相違"}));
        // FN FS FT FA CT AT WT FP; the paths are equal too. After the marks the
        // registered record's size, write time and path.
        QCOMPARE(rows, (QStringList{"1|a.txt|○|○|○|○|○|○|○|○|||10|2020/01/02 03:04:05|無題||/data/a.txt",
                                    "2|a.txt|○||○|○|○|○|○|○|||20|2020/01/02 03:04:05|無題||/data/a.txt"}));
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
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{0, 1, 1}));
    }

    // A check against a further catalog: its twin follows the catalog's own
    // on the page, with that catalog's name, its record number there and its
    // drive, not connected; it has no check box and no number the catalog's
    // own commands act on. "重複なしのファイルを追加" adds nothing another
    // catalog holds. A further catalog that cannot be read is named.
    void twinsInOtherCatalogsNameTheirCatalogAndDrive() {
        SChecking p({record("mine.txt", "5")}, {}, "FS=1\r\n");
        CFileInfo backup;
        backup.AppendRecord(record("y.txt", "7"));
        SFileRecord twin = record("old.txt", "5");
        twin.path = "/media/u/BACKUP/old.txt";
        backup.AppendRecord(twin);
        backup.SetDrive(1, backup.AddDrive(SDrive{"1234-ABCD-not-here", "Backup-2019", "vfat",
                                                  "/media/u/BACKUP"}));
        QCOMPARE(CCatalogFile::Save(p.cwd.Path("backup.vlm"), backup), ECatalogError::None);
        p.View().SetOtherCatalogs({p.cwd.Path("backup.vlm"), p.cwd.Path("missing.vlm")});
        WriteWholeFile(p.cwd.Path("new.txt"), "12345");
        WriteWholeFile(p.cwd.Path("other.txt"), "123");
        QStringList seen;
        WhenModal<CCheckResultDialog>([&](CCheckResultDialog* d) {
            const CCheckPageModel* m = d->Model();
            seen << d->CountLabel()->text() << QString::number(m->rowCount());
            const auto cell = [m](int row, int column) {
                return m->index(row, column).data().toString();
            };
            seen << cell(0, CCheckPageModel::ColNo) + "|" + cell(0, CCheckPageModel::ColName)
                 << cell(1, CCheckPageModel::ColNo) + "|" + cell(1, CCheckPageModel::ColName) +
                        "|" + cell(1, CCheckPageModel::ColCatalog) + "|" +
                        cell(1, CCheckPageModel::ColDrive) + "|" +
                        cell(1, CCheckPageModel::ColPath);
            QVERIFY(m->index(0, 0).data(Qt::CheckStateRole).isValid());
            QVERIFY(!m->index(1, 0).data(Qt::CheckStateRole).isValid());
            QVERIFY(!(m->flags(m->index(1, 0)) & Qt::ItemIsUserCheckable));
            QCOMPARE(m->RowNumber(1), 0);
            QCOMPARE(d->OverviewModel()->index(0, CCheckOverviewModel::ColMatches).data().toString(),
                     QStringLiteral("2"));
            d->Button(1002)->click();
        });
        p.View().OnDropFiles({p.cwd.Path("new.txt"), p.cwd.Path("other.txt")});
        QTRY_VERIFY(!p.View().IsIntakeRunning());
        QTRY_COMPARE(p.Rows(), 2);
        QCOMPARE(seen, (QStringList{QStringLiteral("2 件中 1 件が登録済みのファイルと一致しました。"),
                                    "2", "1|mine.txt",
                                    QStringLiteral("2|old.txt|backup.vlm|Backup-2019（未接続）|"
                                                   "/media/u/BACKUP/old.txt")}));
        QCOMPARE(p.RegisteredNames(), (Names{"mine.txt", "other.txt"}));
        QVERIFY(!p.box.m_texts.empty());
        QVERIFY(QString::fromStdString(p.box.m_texts.front())
                    .startsWith(QStringLiteral("次のカタログは読めなかったため")));
        QVERIFY(QString::fromStdString(p.box.m_texts.front()).contains("missing.vlm"));
        QCOMPARE(CCatalogFile::ToBytes(backup), ReadWholeFile(p.cwd.Path("backup.vlm")));
    }

    // A tick given in the dialog stays whatever ends it; Enter adds all, after
    // the registered records, unticked, in pending order.
    void ticksStayAndEnterAddsAll() {
        SChecking p({record("a", "1"), record("b", "2")}, {record("a", "5"), record("n", "6")},
                    "FN=1\r\n");
        p.Finish([&](CCheckResultDialog* d) {
            QCOMPARE(pageRows(d), QStringList{"1|a|○||○|○|○|○|○|○|||1|2020/01/02 03:04:05|無題||/data/a"});
            QVERIFY(d->Model()->setData(d->Model()->index(0, 0), Qt::Checked, Qt::CheckStateRole));
            QTest::keyClick(d, Qt::Key_Return);
        });
        QCOMPARE(p.RegisteredNames(), (Names{"a", "b", "a", "n"}));
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{1, 0, 0, 0}));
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
        CheckColumn ticks;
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
        QCOMPARE(ticks, (CheckColumn{1, 1, 0}));
        QCOMPARE(p.box.m_shown, (QStringList{"アイテムを選択してください。",
                                             "アイテムを一つだけ選択してください。",
                                             "ファイルを選択してください。"}));
        QCOMPARE(p.files.m_calls, (std::vector<std::string>{"open /data/a", "show /data/a"}));
        p.Run(Cmd::EditUndo);
        QCOMPARE(p.Doc().m_fileInfo.m_aChecked, (CheckColumn{0, 0, 0}));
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

    // The overview lists every new file with its count of matches, size and
    // path, under the line that counts them; choosing a row shows its page
    // (heading: name, size, path; rows: the registered records' details), and
    // the row follows the arrows.
    void overviewCountsAndFollowsThePages() {
        SChecking p(kOverviewRegistered, overviewPending(), "FN=1\r\nFS=1\r\n");
        QStringList rows, walk, heading, page;
        QString count;
        p.Finish([&](CCheckResultDialog* d) {
            count = d->CountLabel()->text();
            rows = overviewRows(d);
            QCOMPARE(d->Overview()->accessibleName(), QStringLiteral("新しいファイル"));
            walk << where(d);
            d->Button(1008)->click();
            walk << where(d);
            // Choosing a row shows its page.
            d->Overview()->setCurrentIndex(d->OverviewModel()->index(2, 1));
            walk << where(d);
            heading << d->NameEdit()->text() << d->SizeLabel()->text() << d->PathEdit()->text();
            page = pageRows(d);
            d->Button(1008)->click();
            walk << where(d);
            d->Button(1007)->click();
            d->Button(1007)->click();
            d->Button(1007)->click();
            walk << where(d);
            page << pageRows(d);
            d->Button(2)->click();
        });
        QCOMPARE(count, QStringLiteral("4 件中 2 件が登録済みのファイルと一致しました。"));
        QCOMPARE(rows, (QStringList{"a.txt|2||10|/new/a.txt", "b.txt|0||20|/new/b.txt",
                                    "c.txt|1||30|/new/c.txt", "d.txt|0||40|/new/d.txt"}));
        QCOMPARE(walk, (QStringList{"a.txt -> [a.txt]", "b.txt <> [b.txt]", "c.txt <> [c.txt]",
                                    "d.txt <- [d.txt]", "a.txt -> [a.txt]"}));
        QCOMPARE(heading,
                 (QStringList{"c.txt", QStringLiteral("サイズ: 30 バイト"), "/new/c.txt"}));
        QCOMPARE(page, (QStringList{"2|c.txt|○|○|○|○|○|○|○||||30|2020/01/02 03:04:05|無題||/data/c.txt",
                                    "1|a.txt|○|○|○|○|○|○|○||||10|2020/01/02 03:04:05|無題||/data/a.txt",
                                    "3|a.txt|○|○|○|○|○|○|○||||10|2020/01/02 03:04:05|無題||/data/a.txt"}));
    }

    // "一致したファイルだけ表示" limits the list and the arrows to the new files
    // with a match, moving the page off a file it hides; cleared, every file is
    // back. Its state and the dialog's size come back at the next start.
    void matchedOnlyFilterIsKeptAcrossARestart() {
        CTempCwd cwd;
        WriteWholeFile(cwd.Path("Velmora.ini"), "[VLM]\r\nCM=1\r\nFN=1\r\nFS=1\r\n");
        QStringList first;
        {
            SRunInCwd run;
            finishIn(run, kOverviewRegistered, overviewPending(), [&](CCheckResultDialog* d) {
                QVERIFY(!d->MatchedOnlyBox()->isChecked());
                QVERIFY(d->minimumSize() != d->maximumSize());  // resizable
                d->Button(1008)->click();                       // b.txt, which has no match
                d->MatchedOnlyBox()->click();
                first << where(d) << overviewRows(d).join(',');
                d->Button(1008)->click();
                first << where(d);
                d->Overview()->setCurrentIndex(d->OverviewModel()->index(0, 0));
                first << where(d);
                d->resize(d->minimumSize() + QSize(30, 20));
                first << QString::number(d->width() - d->minimumSize().width());
            });
        }
        QCOMPARE(first,
                 (QStringList{"c.txt <- [c.txt]", "a.txt|2||10|/new/a.txt,c.txt|1||30|/new/c.txt",
                              "c.txt <- [c.txt]", "a.txt -> [a.txt]", "30"}));
        const std::string ini = ReadWholeFile(cwd.Path("Velmora.ini"));
        QVERIFY2(ini.find("MatchedOnly=1\r\n") != std::string::npos, ini.c_str());
        QVERIFY2(ini.find("CheckResultWidth=") != std::string::npos, ini.c_str());

        QStringList second;
        QSize size;
        {
            SRunInCwd run;
            finishIn(run, kOverviewRegistered, overviewPending(), [&](CCheckResultDialog* d) {
                size = d->size() - d->minimumSize();
                second << (d->MatchedOnlyBox()->isChecked() ? "on" : "off") << where(d)
                       << QString::number(d->OverviewModel()->rowCount());
                d->MatchedOnlyBox()->click();
                second << where(d) << QString::number(d->OverviewModel()->rowCount());
                d->Button(1008)->click();
                second << where(d);
            });
        }
        QCOMPARE(size, QSize(30, 20));
        QCOMPARE(second, (QStringList{"on", "a.txt -> [a.txt]", "2", "a.txt -> [a.txt]", "4",
                                      "b.txt <> [b.txt]"}));
        QVERIFY(ReadWholeFile(cwd.Path("Velmora.ini")).find("MatchedOnly=0\r\n") !=
                std::string::npos);
    }

    // With the filter on and no file matching, the list is empty, the arrows
    // are off and the page follows the list: no file's page is shown. The
    // filter off, the page is back.
    void matchedOnlyWithNoMatch() {
        SChecking p({record("z", "1")}, {record("a", "1"), record("b", "2")}, "FN=1\r\n");
        QStringList seen;
        p.Finish([&](CCheckResultDialog* d) {
            d->MatchedOnlyBox()->click();
            seen << where(d) << QString::number(d->OverviewModel()->rowCount())
                 << d->CountLabel()->text() << d->PathEdit()->text()
                 << QString::number(d->Model()->rowCount()) << (d->NoPage() ? "none" : "page");
            d->MatchedOnlyBox()->click();
            seen << where(d) << (d->NoPage() ? "none" : "page");
        });
        QCOMPARE(seen,
                 (QStringList{" -- []", "0",
                              QStringLiteral("2 件中 0 件が登録済みのファイルと一致しました。"), "",
                              "0", "none", "a -> [a]", "page"}));
    }

    // The filter on at the opening with no file matching: no page either.
    void matchedOnlyAtTheOpeningWithNoMatch() {
        SChecking p({record("z", "1")}, {record("a", "1")}, "FN=1\r\nMatchedOnly=1\r\n");
        QStringList seen;
        p.Finish([&](CCheckResultDialog* d) {
            seen << where(d) << (d->NoPage() ? "none" : "page") << d->NameEdit()->text();
        });
        QCOMPARE(seen, (QStringList{" -- []", "none", ""}));
    }

    // The arrows have keys, named in their tooltips: Alt+← and Alt+→,
    // Ctrl+PageUp and Ctrl+PageDown, wherever the focus is.
    void arrowsHaveKeys() {
        SChecking p({record("x", "1")}, {record("a", "9"), record("b", "9"), record("c", "9")},
                    "FN=1\r\n");
        QStringList seen;
        p.Finish([&](CCheckResultDialog* d) {
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            seen << d->Button(1007)->toolTip() << d->Button(1008)->toolTip();
            QTest::keyClick(d->List(), Qt::Key_Right, Qt::AltModifier);
            seen << d->NameEdit()->text();
            QTest::keyClick(d->NameEdit(), Qt::Key_PageDown, Qt::ControlModifier);
            seen << d->NameEdit()->text();
            QTest::keyClick(d->Overview(), Qt::Key_Left, Qt::AltModifier);
            seen << d->NameEdit()->text();
            QTest::keyClick(d->List(), Qt::Key_PageUp, Qt::ControlModifier);
            seen << d->NameEdit()->text();
        });
        QCOMPARE(seen, (QStringList{QStringLiteral("前のファイル (Alt+←, Ctrl+PageUp)"),
                                    QStringLiteral("次のファイル (Alt+→, Ctrl+PageDown)"), "b",
                                    "c", "b", "a"}));
    }

    // At the dialog's minimum size every button shows its whole text.
    void minimumSizeKeepsEveryButtonWhole() {
        SChecking p({record("a", "1")}, {record("a", "1")}, "FN=1\r\n");
        QStringList cut;
        p.Finish([&](CCheckResultDialog* d) {
            d->resize(d->minimumSize());
            d->layout()->activate();
            for (const int id : {1, 2, 1002}) {
                QPushButton* b = d->Button(id);
                if (b->width() < b->sizeHint().width()) {
                    cut << b->text();
                }
            }
        });
        QCOMPARE(cut, QStringList());
    }

    // The divider between the overview and the page is kept with the
    // dialog's size.
    void dividerIsKept() {
        CTempCwd cwd;
        WriteWholeFile(cwd.Path("Velmora.ini"), "[VLM]\r\nCM=1\r\nFN=1\r\n");
        int before = 0;
        {
            SRunInCwd run;
            finishIn(run, kOverviewRegistered, overviewPending(), [&](CCheckResultDialog* d) {
                auto* splitter = d->findChild<QSplitter*>();
                QVERIFY(splitter != nullptr);
                const QList<int> sizes = splitter->sizes();
                before = sizes.value(0);
                splitter->setSizes({before + 37, sizes.value(1) - 37});
                before = splitter->sizes().value(0);
            });
        }
        const std::string ini = ReadWholeFile(cwd.Path("Velmora.ini"));
        QVERIFY2(ini.find("CheckResultSplit=" + std::to_string(before) + "\r\n") !=
                     std::string::npos,
                 ini.c_str());
        int after = 0;
        {
            SRunInCwd run;
            finishIn(run, kOverviewRegistered, overviewPending(), [&](CCheckResultDialog* d) {
                after = d->findChild<QSplitter*>()->sizes().value(0);
            });
        }
        QCOMPARE(after, before);
    }

    // A delete inside the dialog counts again: the new file whose only twin
    // went has no match now.
    void deleteRecountsTheOverview() {
        SChecking p({record("k", "1"), record("x", "2")}, {record("x", "9"), record("k", "9")},
                    "FN=1\r\n");
        p.box.m_deleteOptions = {CUserPrompts::SDeleteOptions{}};
        QStringList seen;
        p.Finish([&](CCheckResultDialog* d) {
            seen << d->CountLabel()->text();
            selectRows(d, {0});
            runMenu(d, Cmd::CheckDelete);
            seen << d->CountLabel()->text() << overviewRows(d).join(',') << where(d);
            d->Button(1008)->click();
            seen << pageRows(d).join(',');
        });
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("2 件中 2 件が登録済みのファイルと一致しました。"),
                              QStringLiteral("2 件中 1 件が登録済みのファイルと一致しました。"),
                              "x|0||9|/data/x,k|1||9|/data/k", "x -> [x]",
                              "1|k|○||○|○|○|○|○|○|||1|2020/01/02 03:04:05|無題||/data/k"}));
    }

    // The criterion columns keep their codes and carry the criterion's name as
    // tooltip and as the accessible description a screen reader reads.
    void markColumnsNameTheirCriteria() {
        SChecking p({record("a", "1")}, {record("a", "1")}, "FN=1\r\n");
        QStringList tips, described;
        p.Finish([&](CCheckResultDialog* d) {
            for (int c = CCheckPageModel::ColFirstMark; c < CCheckPageModel::ColSize; ++c) {
                tips << d->Model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
            }
            QAccessibleInterface* table = QAccessible::queryAccessibleInterface(d->List());
            QVERIFY(table != nullptr && table->tableInterface() != nullptr);
            for (int c = 0; c < table->childCount(); ++c) {
                QAccessibleInterface* cell = table->child(c);
                if (cell != nullptr && cell->role() == QAccessible::ColumnHeader &&
                    cell->text(QAccessible::Name).size() == 2) {
                    described << cell->text(QAccessible::Name) + "=" +
                                     cell->text(QAccessible::Description);
                }
            }
        });
        QCOMPARE(tips, (QStringList{"名前", "サイズ", "拡張子", "属性", "作成日時", "アクセス",
                                    "書き込み", "パス", "内容", "似た画像"}));
        QCOMPARE(described,
                 (QStringList{"FN=名前", "FS=サイズ", "FT=拡張子", "FA=属性", "CT=作成日時",
                              "AT=アクセス", "WT=書き込み", "FP=パス", "FC=内容", "FI=似た画像"}));
    }

    // The column FI (似た画像) marks the registered pictures alike the new one,
    // within 18 bits, and nothing for a picture further off or a record with
    // no picture fingerprint.
    void pictureColumnMarksAlikePictures() {
        const SPictureHash print{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
        const SPictureHash near{print.high ^ 0x3FFFFULL, print.low};      // 18 bits off
        const SPictureHash far{print.high ^ 0x7FFFFULL, print.low};       // 19 bits off
        std::vector<SFileRecord> registered = {record("a", "1"), record("a", "2"),
                                               record("a", "3")};
        registered[0].picture = near.ToBytes();
        registered[1].picture = far.ToBytes();
        std::vector<SFileRecord> pending = {record("a", "4")};
        pending[0].picture = print.ToBytes();
        QStringList marks;
        QString title, tip;
        {
            SChecking p(registered, pending, "FN=1\r\n");
            p.Finish([&](CCheckResultDialog* d) {
                const int fi = CCheckPageModel::ColFirstMark + 9;
                title = d->Model()->headerData(fi, Qt::Horizontal, Qt::DisplayRole).toString();
                tip = d->Model()->headerData(fi, Qt::Horizontal, Qt::ToolTipRole).toString();
                for (int r = 0; r < d->Model()->rowCount(); ++r) {
                    marks << d->Model()->index(r, fi).data().toString();
                }
            });
        }
        QCOMPARE(title, QStringLiteral("FI"));
        QCOMPARE(tip, QStringLiteral("似た画像"));
        QCOMPARE(marks, (QStringList{"○", "", ""}));
        // With 似た画像 itself on, the page holds the alike picture only.
        QStringList rows;
        SChecking p(registered, pending, "FI=1\r\n");
        p.Finish([&](CCheckResultDialog* d) { rows = pageRows(d); });
        QCOMPARE(rows, (QStringList{"1|a|○||○|○|○|○|○|○||○|1|2020/01/02 03:04:05|無題||/data/a"}));
    }

    // A new picture read from disk brings what it is looked up with: the
    // page says in which orientation, or as which cut copy, it matched a
    // registered one (mark and tip), upright with the usual mark.
    void pictureColumnTellsTheOrientation() {
        const SPictureHash print{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
        const SPictureHash upright{0x00FF00FF00FF00FFULL, 0x00FF00FF00FF00FFULL};
        const SPictureHash turned{0xF0F0F0F0F0F0F0F0ULL, 0xF0F0F0F0F0F0F0F0ULL};
        std::vector<SFileRecord> registered = {record("a", "1"), record("a", "2"),
                                               record("a", "3")};
        registered[0].picture = upright.ToBytes();
        registered[1].picture = turned.ToBytes();
        registered[2].picture = print.ToBytes();
        SPictureLookup lookup;
        const SPictureHash all{~0ULL, ~0ULL};
        lookup.views[0] = {upright, all, 18};
        lookup.views[5] = {turned, all, 18};  // mirrored, then turned right
        // A cut copy: 5 % from the left and right, 10 % from the top.
        lookup.views[SPictureLookup::kOrientations + SPictureLookup::CutBothSides * 3 +
                     SPictureLookup::CutLeading] = {print, all, 18};
        std::vector<SFileRecord> pending = {record("a", "4")};
        pending[0].picture = upright.ToBytes();
        pending[0].pictureLookup = lookup.ToBytes();
        QStringList marks, tips;
        SChecking p(registered, pending, "FN=1\r\n");
        p.Finish([&](CCheckResultDialog* d) {
            const int fi = CCheckPageModel::ColFirstMark + 9;
            for (int r = 0; r < d->Model()->rowCount(); ++r) {
                marks << d->Model()->index(r, fi).data().toString();
                tips << d->Model()->index(r, fi).data(Qt::ToolTipRole).toString();
            }
        });
        QCOMPARE(marks, (QStringList{"○", "↔90°", "✂"}));
        QCOMPARE(tips, (QStringList{"似た画像", "似た画像: 左右反転して右に 90° 回転して一致",
                                    "似た画像: 左右を 5% ずつ、上を 10% 切り取った写しとして一致（割合はおおよそ）"}));
    }

    // 内容 and 似た画像 together: the page holds the registered record with the
    // same content and the one whose picture is alike, and the line under the
    // count says how the criteria combine; "重複なしのファイルを追加" adds only
    // the new file that has neither.
    void contentOrAlikePictures() {
        const SPictureHash print{0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL};
        const SPictureHash near{print.high ^ 0xFFULL, print.low};
        const SPictureHash far{~print.high, ~print.low};
        std::vector<SFileRecord> registered = {record("same.txt", "1"), record("alike.txt", "2"),
                                               record("other.txt", "3")};
        registered[0].fingerprint = std::string(16, 'A');
        registered[0].picture = far.ToBytes();
        registered[1].fingerprint = std::string(16, 'B');
        registered[1].picture = near.ToBytes();
        registered[2].fingerprint = std::string(16, 'C');
        std::vector<SFileRecord> pending = {record("new.txt", "4"), record("lone.txt", "5")};
        pending[0].fingerprint = std::string(16, 'A');
        pending[0].picture = print.ToBytes();
        pending[1].fingerprint = std::string(16, 'D');
        SChecking p(registered, pending, "FC=1\r\nFI=1\r\n");
        QStringList seen;
        p.Finish([&](CCheckResultDialog* d) {
            seen << d->CountLabel()->text() << d->RuleLabel()->text()
                 << overviewRows(d).join(',');
            for (const QString& row : pageRows(d)) {
                seen << row.section('|', 0, 1);
            }
            d->Button(1002)->click();
        });
        QCOMPARE(seen, (QStringList{QStringLiteral("2 件中 1 件が登録済みのファイルと一致しました。"),
                                    QStringLiteral("一致の条件: 内容または似た画像"),
                                    "new.txt|2||4|/data/new.txt,lone.txt|0||5|/data/lone.txt",
                                    "1|same.txt", "2|alike.txt"}));
        QCOMPARE(p.RegisteredNames(), (Names{"same.txt", "alike.txt", "other.txt", "lone.txt"}));
    }

    // Copies inside the drop: archive.zip and "archive (1).zip" (equal by
    // size) form a group in the overview, counted under the list; with
    // "ドロップ内の重複を追加しない" ticked (off at first, then kept in the
    // settings) "重複なしのファイルを追加" adds only the first of the group,
    // besides what matches no registered file. With "一致したファイルだけ表示"
    // the group is listed too.
    void copiesInsideTheDropFormGroups() {
        std::vector<SFileRecord> pending = {record("archive (1).zip", "7"), record("notes.txt", "3"),
                                            record("archive.zip", "7"), record("old.txt", "5")};
        CTempCwd cwd;
        WriteWholeFile(cwd.Path("Velmora.ini"), "[VLM]\r\nCM=1\r\nFS=1\r\n");
        QStringList seen;
        bool initially = true;
        Names names;
        {
        SRunInCwd run;
        finishIn(run, {record("kept.txt", "5")}, pending, [&](CCheckResultDialog* d) {
            initially = d->SkipCopiesBox()->isChecked();
            seen << d->CountLabel()->text() << overviewRows(d).join(',');
            seen << d->OverviewModel()
                        ->index(2, CCheckOverviewModel::ColCopies)
                        .data(Qt::ToolTipRole)
                        .toString();
            d->MatchedOnlyBox()->click();
            seen << overviewRows(d).join(',');
            d->MatchedOnlyBox()->click();
            d->SkipCopiesBox()->click();
            d->Button(1002)->click();
        });
        QVERIFY(!initially);
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("4 件中 1 件が登録済みのファイルと一致しました。"
                                             "　ドロップ内の重複: 1 件"),
                              QStringLiteral("archive (1).zip|0|重複 1 件|7|/data/archive (1).zip,"
                                             "notes.txt|0||3|/data/notes.txt,"
                                             "archive.zip|0|archive (1).zip の重複|7|/data/archive.zip,"
                                             "old.txt|1||5|/data/old.txt"),
                              "/data/archive (1).zip",
                              QStringLiteral("archive (1).zip|0|重複 1 件|7|/data/archive (1).zip,"
                                             "archive.zip|0|archive (1).zip の重複|7|/data/archive.zip,"
                                             "old.txt|1||5|/data/old.txt")}));
        for (std::size_t i = 0; i < run.app.GetDocument().m_fileInfo.GetCount(); ++i) {
            names.emplace_back(run.app.GetDocument().m_fileInfo.m_aName[i]);
        }
        }
        QCOMPARE(names, (Names{"kept.txt", "archive (1).zip", "notes.txt"}));
        const std::string ini = ReadWholeFile(cwd.Path("Velmora.ini"));
        QVERIFY2(ini.find("SkipDropCopies=1\r\n") != std::string::npos, ini.c_str());
        SRunInCwd again;
        bool kept = false;
        finishIn(again, {}, pending, [&](CCheckResultDialog* d) {
            kept = d->SkipCopiesBox()->isChecked();
        });
        QVERIFY(kept);
    }

    // The line that says how the criteria combine, for a few combinations.
    void ruleTextSaysHowCriteriaCombine() {
        const struct {
            const char* codes;
            const char* text;
        } cases[] = {
            {"", "一致の条件: なし（すべて一致）"},
            {"FN", "一致の条件: 名前"},
            {"FN,FS", "一致の条件: 名前 かつ サイズ"},
            {"FC", "一致の条件: 内容"},
            {"FI,FS", "一致の条件: サイズ かつ 似た画像"},
            {"FS,FC,FI", "一致の条件: サイズ かつ 内容または似た画像"},
        };
        for (const auto& c : cases) {
            CMatchCriteria criteria;
            std::string bad;
            QVERIFY(criteria.ParseCodes(c.codes, bad));
            QCOMPARE(CCheckResultDialog::RuleText(criteria), QString::fromUtf8(c.text));
        }
    }

    // The page of a new picture shows it and the registered picture selected
    // side by side, decoded on a worker; the registered one follows the row
    // chosen. A page of a file that is no picture shows none.
    void picturePageShowsBothPictures() {
        const QString data = QStringLiteral(VELMORA_MEDIA_TEST_DATA);
        auto picture = [&](const char* name, const std::string& size) {
            SFileRecord r = record(name, size);
            r.path = (data + "/" + name).toStdString();
            r.ext = "jpg";
            return r;
        };
        SFileRecord gone = picture("gone.jpg", "1");
        gone.path = "/nonexistent/drive/gone.jpg";
        std::vector<SFileRecord> registered = {picture("chelsea.jpg", "1"),
                                               picture("coffee.png", "1"), gone};
        std::vector<SFileRecord> pending = {picture("coffee.jpg", "1"), record("notes", "1")};
        SChecking p(registered, pending, "FS=1\r\n");
        QSize shownNew, shownFirst, shownSecond;
        QImage first;
        QString names, described;
        bool hiddenForText = false;
        p.Finish([&](CCheckResultDialog* d) {
            QVERIFY(d->PreviewRow()->isVisible());
            names = d->NewPreview()->accessibleName() + "|" +
                    d->RegisteredPreview()->accessibleName();
            QTRY_VERIFY(!d->NewPreview()->pixmap().isNull());
            QTRY_VERIFY(!d->RegisteredPreview()->pixmap().isNull());
            shownNew = d->NewPreview()->pixmap().size();
            shownFirst = d->RegisteredPreview()->pixmap().size();
            first = d->RegisteredPreview()->pixmap().toImage();
            d->List()->setCurrentIndex(d->Model()->index(1, 0));
            QTRY_VERIFY(!d->RegisteredPreview()->pixmap().isNull() &&
                        d->RegisteredPreview()->pixmap().toImage() != first);
            shownSecond = d->RegisteredPreview()->pixmap().size();
            // A registered file that is not there (its drive unplugged) says so.
            d->List()->setCurrentIndex(d->Model()->index(2, 0));
            QTRY_COMPARE(d->RegisteredPreview()->text(), QStringLiteral("ファイルが見つかりません"));
            d->List()->setCurrentIndex(d->Model()->index(1, 0));
            QTRY_VERIFY(!d->RegisteredPreview()->pixmap().isNull());
            described = d->NewPreview()->accessibleDescription() + "|" +
                        d->RegisteredPreview()->accessibleDescription();
            d->OnNextPage();
            hiddenForText = !d->PreviewRow()->isVisible();
            QTRY_COMPARE(d->Previews()->Pending(), 0);
        });
        QCOMPARE(names, QStringLiteral("新しいファイルの画像|登録済みファイルの画像"));
        QCOMPARE(described, QStringLiteral("coffee.jpg|coffee.png"));
        // coffee is 160 x 107 and chelsea 240 x 160: within 160 x 160.
        QCOMPARE(shownNew, QSize(160, 107));
        QCOMPARE(shownFirst, QSize(160, 107));
        QCOMPARE(shownSecond, QSize(160, 107));
        QVERIFY(hiddenForText);
    }

    // What tells twins apart: for a pair of pictures both sizes in pixels (a
    // turned photo as it is shown), how many of the 128 bits of their
    // fingerprints differ, and for every match the criteria on which the two
    // agree, the codes' names as their tip.
    void picturePairTellsWhatDiffers() {
        const std::string data = VELMORA_MEDIA_TEST_DATA;
        const auto picture = [&data](const char* name, const char* ext, const std::string& size) {
            SFileRecord r = record(name, size);
            r.path = data + "/" + name;
            r.ext = ext;
            r.picture = CPictureFingerprint::OfFile(r.path).value_or(SPictureHash{}).ToBytes();
            return r;
        };
        const std::vector<SFileRecord> registered = {picture("coffee.png", "png", "2"),
                                                     picture("chelsea.jpg", "jpg", "3")};
        const std::vector<SFileRecord> pending = {picture("coffee.jpg", "jpg", "1"),
                                                  picture("chelsea-turned.jpg", "jpg", "3")};
        const int distance =
            CPictureFingerprint::Distance(*SPictureHash::FromBytes(pending[0].picture),
                                          *SPictureHash::FromBytes(registered[0].picture));
        QVERIFY(distance <= CPictureFingerprint::kThreshold);
        const int percent = (100 * (128 - distance) + 64) / 128;
        SChecking p(registered, pending, "FI=1\r\n");
        QString codes, names, likeness, likenessTip, headerTip, info, turnedInfo;
        int visual = -1;
        p.Finish([&](CCheckResultDialog* d) {
            const CCheckPageModel* m = d->Model();
            QCOMPARE(m->rowCount(), 1);
            codes = m->index(0, CCheckPageModel::ColMatched).data().toString();
            names = m->index(0, CCheckPageModel::ColMatched).data(Qt::ToolTipRole).toString();
            likeness = m->index(0, CCheckPageModel::ColLikeness).data().toString();
            likenessTip = m->index(0, CCheckPageModel::ColLikeness).data(Qt::ToolTipRole).toString();
            headerTip = m->headerData(CCheckPageModel::ColMatched, Qt::Horizontal, Qt::ToolTipRole)
                            .toString();
            visual = d->List()->horizontalHeader()->visualIndex(CCheckPageModel::ColMatched);
            QTRY_VERIFY(d->PictureInfo()->text().count(QStringLiteral("ピクセル")) == 2);
            info = d->PictureInfo()->text();
            d->OnNextPage();
            QTRY_VERIFY(d->PictureInfo()->text().count(QStringLiteral("ピクセル")) == 2);
            turnedInfo = d->PictureInfo()->text();
        });
        QCOMPARE(codes, QStringLiteral("FA CT AT WT FI"));
        QCOMPARE(names, QStringLiteral("FA 属性、CT 作成日時、AT アクセス、WT 書き込み、FI 似た画像"));
        // Known by their fingerprints alone (no lookup), every bit is compared.
        QCOMPARE(likeness, QStringLiteral("%1/128").arg(distance));
        QCOMPARE(likenessTip,
                 QStringLiteral("確かな 128 ビット中 %1 ビットが異なる（18 ビットまでなら似た画像、一致度 %2%）")
                     .arg(distance)
                     .arg(percent));
        QVERIFY2(headerTip.contains(QStringLiteral("FN 名前")) &&
                     headerTip.contains(QStringLiteral("FI 似た画像")),
                 qPrintable(headerTip));
        QCOMPARE(visual, int(CCheckPageModel::ColFirstMark));  // right after the name
        QCOMPARE(info, QStringLiteral("新しいファイル: 160 x 107 ピクセル\n"
                                      "登録済み: 160 x 107 ピクセル\n"
                                      "相違: 確かな 128 ビット中 %1 ビットが異なる（18 ビットまでなら似た画像、一致度 %2%）\n"
                                      "一致した条件: FA CT AT WT FI")
                           .arg(distance)
                           .arg(percent));
        // Stored 160 x 240 and turned by its EXIF orientation: shown 240 x 160.
        QVERIFY2(turnedInfo.startsWith(QStringLiteral("新しいファイル: 240 x 160 ピクセル\n"
                                                      "登録済み: 240 x 160 ピクセル\n")),
                 qPrintable(turnedInfo));
        QVERIFY2(turnedInfo.endsWith(QStringLiteral("一致した条件: FS FT FA CT AT WT FI")),
                 qPrintable(turnedInfo));
    }

    // A registered picture whose file is gone (its drive unplugged) is shown
    // by the thumbnail kept of it in the desktop's thumbnail cache, said to be
    // one, with the size its keys give; a thumbnail of another version of the
    // file (another write time) is not used.
    void registeredPictureFromItsStoredThumbnail() {
        QTemporaryDir dir;
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        const std::string data = VELMORA_MEDIA_TEST_DATA;
        const std::string away = dir.path().toStdString() + "/photo.png";
        QVERIFY(QFile::copy(QString::fromStdString(data + "/coffee.png"),
                            QString::fromStdString(away)));
        const struct utimbuf times {1600000000, 1600000000};
        QCOMPARE(::utime(away.c_str(), &times), 0);
        struct stat st {};
        QCOMPARE(::stat(away.c_str(), &st), 0);
        QCOMPARE(Thumbnails::Record(away, st), Thumbnails::ERecord::Written);
        SFileRecord kept = record("photo.png", "1");
        kept.path = away;
        kept.ext = "png";
        kept.written = CRecordCapture::FormatLocalTime(1600000000);
        kept.picture = CPictureFingerprint::OfFile(away).value_or(SPictureHash{}).ToBytes();
        SFileRecord older = kept;
        older.written = CRecordCapture::FormatLocalTime(1599000000);
        QVERIFY(QFile::remove(QString::fromStdString(away)));
        SFileRecord coffee = record("coffee.jpg", "1");
        coffee.path = data + "/coffee.jpg";
        coffee.ext = "jpg";
        coffee.picture =
            CPictureFingerprint::OfFile(coffee.path).value_or(SPictureHash{}).ToBytes();
        SChecking p({kept, older}, {coffee}, "FI=1\r\n");
        QSize shown;
        QString tip, info, staleText, staleInfo;
        p.Finish([&](CCheckResultDialog* d) {
            QTRY_VERIFY(!d->RegisteredPreview()->pixmap().isNull());
            shown = d->RegisteredPreview()->pixmap().size();
            tip = d->RegisteredPreview()->toolTip();
            QTRY_VERIFY(d->PictureInfo()->text().contains(QStringLiteral("登録済み")));
            info = d->PictureInfo()->text();
            d->List()->setCurrentIndex(d->Model()->index(1, 0));
            QTRY_VERIFY(!d->RegisteredPreview()->text().isEmpty());
            staleText = d->RegisteredPreview()->text();
            QTRY_VERIFY(d->PictureInfo()->text().contains(QStringLiteral("登録済み")));
            staleInfo = d->PictureInfo()->text();
        });
        qputenv("XDG_CACHE_HOME", oldCache);
        QCOMPARE(shown, QSize(128, 86));  // the normal thumbnail, never enlarged
        QCOMPARE(tip, QStringLiteral("保存されたサムネイル（ファイルが見つかりません）"));
        QVERIFY2(info.contains(QStringLiteral("登録済み: 160 x 107 ピクセル（保存されたサムネイル）")),
                 qPrintable(info));
        QCOMPARE(staleText, QStringLiteral("ファイルが見つかりません"));
        QVERIFY2(staleInfo.contains(QStringLiteral("登録済み: 大きさ不明（ファイルが見つかりません）")),
                 qPrintable(staleInfo));
    }

    // A request makes the earlier ones of its slot stale: only the last one's
    // picture is delivered; a file that is no picture gives a null image.
    void stalePreviewsAreDropped() {
        const std::string data = VELMORA_MEDIA_TEST_DATA;
        CPreviewLoader loader;
        QStringList got;
        connect(&loader, &CPreviewLoader::Loaded, this,
                [&got](int slot, const QImage& image, bool missing) {
                    got << QStringLiteral("%1:%2x%3%4")
                               .arg(slot)
                               .arg(image.width())
                               .arg(image.height())
                               .arg(missing ? " missing" : "");
                });
        loader.Request(0, data + "/coffee.png", 40);
        loader.Request(0, data + "/chelsea.jpg", 48);
        loader.Request(1, data + "/README.md", 48);
        QTRY_COMPARE(loader.Pending(), 0);
        got.sort();
        QCOMPARE(got, (QStringList{"0:48x32", "1:0x0"}));
        // No file there at all is told apart from a file that is no picture.
        got.clear();
        loader.Request(1, data + "/gone/nothing.jpg", 48);
        QTRY_COMPARE(loader.Pending(), 0);
        QCOMPARE(got, (QStringList{"1:0x0 missing"}));
    }

    // Destroying the loader while it decodes a picture (a TIFF of seconds of
    // work) does not wait for the picture: the decode is stopped, and the
    // thread ends on its own without telling the loader that is gone.
    void destroyingTheLoaderStopsItsDecode() {
        const QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("slow.tif")).toStdString();
        const std::string command = std::string("python3 '") + VELMORA_HOSTILE_PICTURES +
                                    "' tiff '" + path + "' 16000 16000 1 16";
        QCOMPARE(std::system(command.c_str()), 0);
        const std::uint64_t stoppedBefore = CPictureFingerprint::DecodesStopped();
        int loaded = 0;
        auto* loader = new CPreviewLoader;
        connect(loader, &CPreviewLoader::Loaded, this, [&loaded] { ++loaded; });
        loader->Request(0, path, 48);
        QTRY_VERIFY(CPictureFingerprint::DecodesInProgress() == 1);
        delete loader;
        QTRY_COMPARE(CPictureFingerprint::DecodesStopped(), stoppedBefore + 1);
        QTRY_COMPARE(CPictureFingerprint::DecodesInProgress(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(loaded, 0);
    }

    // Resizing the dialog widens the lists, and their path columns take the room.
    void resizingWidensTheColumns() {
        SChecking p({record("a", "1")}, {record("a", "1")}, "FN=1\r\n");
        QList<int> grown;
        p.Finish([&](CCheckResultDialog* d) {
            // Wider than every column of the page: the path columns fill the rest.
            d->resize(1800, 700);
            QTRY_COMPARE(d->width(), 1800);
            const int page = d->List()->horizontalHeader()->sectionSize(CCheckPageModel::ColPath);
            const int overview =
                d->Overview()->horizontalHeader()->sectionSize(CCheckOverviewModel::ColPath);
            d->resize(d->width() + 200, d->height() + 100);
            QTRY_VERIFY(d->List()->horizontalHeader()->sectionSize(CCheckPageModel::ColPath) >
                        page);
            grown << d->List()->horizontalHeader()->sectionSize(CCheckPageModel::ColPath) - page
                  << d->Overview()->horizontalHeader()->sectionSize(CCheckOverviewModel::ColPath) -
                         overview;
        });
        QCOMPARE(grown, (QList<int>{200, 200}));
    }

    // After the dialog the status bar's message pane tells what happened, for
    // each way of ending it, until the next command.
    void reportAfterEachEnding_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("report");
        QTest::newRow("すべてを追加") << 1 << QStringLiteral("追加: 4 件\u3000スキップ: 0 件");
        QTest::newRow("重複なし") << 1002 << QStringLiteral("追加: 2 件\u3000スキップ: 2 件");
        QTest::newRow("終了") << 2 << QStringLiteral("追加: 0 件\u3000スキップ: 4 件");
    }
    void reportAfterEachEnding() {
        QFETCH(int, button);
        QFETCH(QString, report);
        SChecking p(kOverviewRegistered, overviewPending(), "FN=1\r\nFS=1\r\n");
        QString during;
        p.Finish([&](CCheckResultDialog* d) {
            during = p.Frame().GetMessageText();
            d->Button(button)->click();
        });
        QCOMPARE(during, QStringLiteral("レディ"));
        QCOMPARE(p.Frame().GetMessageText(), report);
        p.Run(Cmd::ViewToolbar);
        QCOMPARE(p.Frame().GetMessageText(), QStringLiteral("レディ"));
        p.Run(Cmd::ViewToolbar);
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

    // Ctrl+C in the list of new files copies the selected new files as the
    // other lists copy records: their paths as text, as a URI list and in the
    // file manager's form, a name's bytes kept; the menu opens on the new
    // files from the mouse, the menu key and Shift+F10, and acts on the new
    // file itself.
    void newFilesListCopiesAndHasItsMenu() {
        std::vector<SFileRecord> pending = overviewPending();
        const std::string bad = "/new/b\xFE.txt";
        pending[1].path = bad;
        SChecking p(kOverviewRegistered, pending, "FN=1\r\nFS=1\r\n");
        p.files.m_existing = {"/new/a.txt", bad};
        QApplication::clipboard()->setText(QStringLiteral("before"));
        std::vector<std::string> files;
        QString text, uriList, gnome;
        QStringList byMouse, byMenuKey, byShiftF10;
        p.Finish([&](CCheckResultDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            QTableView* list = d->Overview();
            list->setFocus();
            list->selectionModel()->select(
                d->OverviewModel()->index(0, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            list->selectionModel()->select(d->OverviewModel()->index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
            const QMimeData* mime = QApplication::clipboard()->mimeData();
            files = CUrlPaths::FromMimeData(mime);
            text = mime->text();
            uriList = QString::fromLatin1(mime->data(QStringLiteral("text/uri-list")));
            gnome = QString::fromLatin1(mime->data(QStringLiteral("x-special/gnome-copied-files")));
            byMouse = AccessibleContextMenu(list->viewport());
            byMenuKey = keyboardMenu(list, Qt::Key_Menu, Qt::NoModifier);
            byShiftF10 = keyboardMenu(list, Qt::Key_F10, Qt::ShiftModifier);
            // The menu's commands act on the new file, not on a registered one.
            list->selectionModel()->select(
                d->OverviewModel()->index(0, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            for (QAction* action : d->NewFileMenuActions()) {
                if (action->data().toInt() != Cmd::NewFileTrash) {
                    action->trigger();
                }
            }
        });
        QCOMPARE(files, (std::vector<std::string>{"/new/a.txt", bad}));
        QCOMPARE(text, QStringLiteral("/new/a.txt\n") +
                           QString::fromUtf8(bad.data(), qsizetype(bad.size())));
        QCOMPARE(uriList, QStringLiteral("file:///new/a.txt\r\nfile:///new/b%FE.txt\r\n"));
        QVERIFY2(gnome.startsWith(QStringLiteral("copy\nfile:///new/a.txt\nfile:///new/b%FE.txt")),
                 qPrintable(gnome));
        const QStringList items = {"ファイルを開く", "フォルダを開く", "ごみ箱へ移動"};
        QCOMPARE(byMouse, items);
        QCOMPARE(byMenuKey, items);
        QCOMPARE(byShiftF10, items);
        QCOMPARE(p.files.m_calls, (std::vector<std::string>{"open /new/a.txt", "show /new/a.txt"}));
    }

    // A new file moved to the trash from the dialog is not added; when it was
    // the first of a group of copies inside the drop, "ドロップ内の重複を追加しない"
    // adds the next one of its group instead, so that one copy is kept.
    void trashedFirstOfAGroupLeavesItsCopy() {
        std::vector<SFileRecord> pending = {record("archive.zip", "7"),
                                            record("archive (1).zip", "7"),
                                            record("archive (2).zip", "7"),
                                            record("other.txt", "8")};
        for (SFileRecord& r : pending) {
            r.path = "/new/" + r.name;
        }
        SChecking p({record("old.txt", "1")}, pending, "FS=1\r\n");
        p.files.m_existing = {"/new/archive.zip"};
        p.box.m_answers = {CUserPrompts::EAnswer::Yes};
        p.Finish([&](CCheckResultDialog* d) {
            d->Overview()->selectionModel()->select(
                d->OverviewModel()->index(0, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            d->OnTrashNewFiles();
            d->SkipCopiesBox()->setChecked(true);
            d->Button(1002)->click();
        });
        QCOMPARE(p.files.m_calls, std::vector<std::string>{"trash /new/archive.zip"});
        QCOMPARE(p.RegisteredNames(), (Names{"old.txt", "archive (1).zip", "other.txt"}));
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
