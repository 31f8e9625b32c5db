// File > Export of the desktop program: the menu item, the file dialog's
// filters, the list written in the order it shows, and the failure messages.

#include <QAccessible>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "app/QtFileChooser.h"
#include "app/VelmoraApp.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"

namespace {

using SExportTarget = CFileChooser::SExportTarget;

// A started program showing a catalog whose names sort into neither its own
// order nor the reverse: b, c, a (the last one ticked, the first one with a
// comma in its name).
struct SRunning : SRunningApp {
    // Path of the catalog file the constructor writes. Tests compare it with the document's path
    // and the recent files to show that an export renames nothing.
    std::string catalog;

    // Writes the three records to a file and opens that through the program, so a test starts with
    // a named, unmodified catalog and not with records put straight into the document.
    SRunning() {
        catalog = cwd.Path("カタログ.vlm");
        CFileInfo table;
        const char* const names[] = {"b, the second.txt", "c.txt", "a.txt"};
        for (int i = 0; i < 3; ++i) {
            SFileRecord r = TestRecord(i, i == 2 ? 1 : 0);
            r.name = names[i];
            table.AppendRecord(r);
        }
        // A QVERIFY would only return from the constructor and let the test run on without its
        // catalog, so a failure here ends the whole test program.
        if (!WriteCatalog(catalog, table) ||
            app.OpenDocumentFile(catalog) != CVelmoraApp::EOpenResult::Opened) {
            qFatal("no catalog");
        }
    }

    // Sorts the list by a click on a column's header, as the user would.
    void ClickHeader(int column) {
        QHeaderView* header = View().horizontalHeader();
        // The middle of the header section, clear of its edges, where a press could start a column
        // resize instead of a sort. The point is in viewport coordinates, which is why the click
        // goes to the header's viewport.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};

// Relies on File being the first entry of the menu bar.
QMenu* fileMenu(CMainFrame& frame) {
    return frame.menuBar()->actions().constFirst()->menu();
}

// The first field of every CSV line after the header (no field here is quoted).
QList<int> csvNumbers(const std::string& bytes) {
    QList<int> numbers;
    // Piece 0 is the header line, so the loop starts at 1; a line break at the end of the file
    // leaves an empty last piece, which is skipped. Only the text before the first comma is read,
    // so a comma inside a later quoted name does no harm: 1,"b, the second.txt",... gives 1.
    const QStringList lines = QString::fromStdString(bytes).split(QStringLiteral("\r\n"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].isEmpty()) {
            numbers << lines[i].section(QLatin1Char(','), 0, 0).toInt();
        }
    }
    return numbers;
}

}  // namespace

// Each test builds its own program or dialog, so no sort order, catalog or scripted answer carries
// over to the next. A slot ending in _data supplies the rows for the test of the same name.
class ExportTest final : public QObject {
    Q_OBJECT

private slots:
    // Right after Save As, enabled as Save As is, reachable by its own
    // mnemonic, named for screen readers like every other item of the menu.
    void menuItemFollowsSaveAs() {
        SRunning p;
        QMenu* menu = fileMenu(p.Frame());
        const QList<QAction*> items = menu->actions();
        const qsizetype saveAs = items.indexOf(p.Frame().GetAction(Cmd::FileSaveAs));
        QAction* item = p.Frame().GetAction(Cmd::FileExport);
        // value() gives a null pointer when Save As is the last item, so the comparison fails
        // instead of reading past the list.
        QCOMPARE(items.value(saveAs + 1), item);
        QCOMPARE(item->text(), QStringLiteral("エクスポート(&E)..."));
        p.Frame().UpdateCommandUI();
        QVERIFY(item->isEnabled());
        QCOMPARE(p.Frame().IsCommandEnabled(Cmd::FileExport),
                 p.Frame().IsCommandEnabled(Cmd::FileSaveAs));
        // Two visible items sharing a mnemonic would make the key move between them instead of
        // triggering one, so Export has to be the only one with E.
        int withE = 0;
        for (const QAction* a : items) {
            withE += a->isVisible() && a->text().contains(QStringLiteral("(&E)")) ? 1 : 0;
        }
        QCOMPARE(withE, 1);

        // The menu is really shown, without blocking as exec() would, so that its items are not
        // skipped below as invisible.
        menu->popup(QPoint(0, 0));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(face != nullptr);
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface* child = face->child(i);
            // Separators have no name to read out, and hidden items are not offered to the user.
            if (child->role() != QAccessible::Separator && !child->state().invisible) {
                QVERIFY2(!child->text(QAccessible::Name).isEmpty(), qPrintable(QString::number(i)));
            }
        }
        menu->hide();
    }

    void writesTheListInTheOrderItShows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("jsonFilter");
        // What the file must contain, as opposed to jsonFilter, the filter picked in the dialog. A
        // known extension decides, whatever its case: list.JSON under the CSV filter is JSON.
        // list.txt decides nothing, so the filter does.
        QTest::addColumn<bool>("json");
        QTest::newRow("csv filter, .csv") << "list.csv" << false << false;
        QTest::newRow("json filter, .json") << "list.json" << true << true;
        QTest::newRow("the name's extension wins") << "list.JSON" << false << true;
        QTest::newRow("no known extension: the filter") << "list.txt" << true << true;
    }

    // After a header click the file holds the sorted rows, each with its
    // record's number as "No." shows it; the catalog, its name and the recent
    // files are left alone.
    void writesTheListInTheOrderItShows() {
        QFETCH(QString, name);
        QFETCH(bool, jsonFilter);
        QFETCH(bool, json);
        SRunning p;
        // The header needs its final layout before a click position is computed from it.
        QVERIFY(QTest::qWaitForWindowExposed(&p.Frame()));
        p.ClickHeader(CCatalogModel::ColName);
        const std::vector<int> shown = p.View().GetModel()->RowNumbers();
        // By name the records are a (3), b (1), c (2), so 3, 1, 2 is ascending and 2, 1, 3
        // descending. Either will do, since neither is the catalog's own order or its reverse, and
        // a file written in catalog order would fail.
        QVERIFY(shown == (std::vector<int>{3, 1, 2}) || shown == (std::vector<int>{2, 1, 3}));
        const QList<int> expected(shown.begin(), shown.end());

        const std::string path = p.cwd.Path(name.toStdString());
        p.chooser.m_exportTargets = {{path, jsonFilter ? EExportFormat::Json : EExportFormat::Csv}};
        p.Run(Cmd::FileExport);
        // The proposed name is the catalog's path without its extension.
        QCOMPARE(p.chooser.m_lastSuggestion, p.cwd.Path("カタログ"));
        QCOMPARE(p.box.m_shown, QStringList());
        const std::string bytes = ReadWholeFile(path);

        if (json) {
            QJsonParseError error{};
            const QJsonDocument doc =
                QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QList<int> numbers;
            for (const QJsonValue& value : doc.array()) {
                const QJsonObject object = value.toObject();
                const int number = object["number"].toInt();
                numbers << number;
                // Numbers count from 1 and the name array from 0: number 3 is checked against
                // entry 2, "a.txt".
                const std::size_t record = static_cast<std::size_t>(number - 1);
                QCOMPARE(object["name"].toString().toStdString(),
                         std::string(p.Doc().m_fileInfo.m_aName[record]));
                QCOMPARE(object["checked"].toBool(), number == 3);
            }
            QCOMPARE(numbers, expected);
        } else {
            // The file starts with the UTF-8 byte order mark, directly followed by the header
            // line.
            QVERIFY(bytes.starts_with("\xEF\xBB\xBFNo.,ファイル名,"));
            QCOMPARE(csvNumbers(bytes), expected);
            // The name with a comma must be quoted, or it would split into two fields.
            QVERIFY(bytes.find(",\"b, the second.txt\",") != std::string::npos);
        }
        QCOMPARE(p.Doc().GetPathName(), p.catalog);
        QVERIFY(!p.Doc().IsModified());
        QCOMPARE(p.Title(), QStringLiteral("カタログ.vlm - Velmora"));
        QCOMPARE(p.app.GetRecentFileList().Entries(), std::vector<std::string>{p.catalog});
        QCOMPARE(p.View().GetModel()->RowNumbers(), shown);
    }

    void untitledCatalogProposesItsTitle() {
        SRunningApp p;
        p.chooser.m_exportTargets = {{p.cwd.Path("empty.csv"), EExportFormat::Csv}};
        p.Run(Cmd::FileExport);
        QCOMPARE(p.chooser.m_lastSuggestion, std::string("無題"));
        // Ending with the header's last column title shows that no record line follows it.
        QVERIFY(ReadWholeFile(p.cwd.Path("empty.csv")).ends_with(",チェック\r\n"));
    }

    void cancelWritesNothing() {
        SRunning p;
        const QStringList before = QDir(QString::fromStdString(p.cwd.Path())).entryList();
        // An empty target stands for a cancelled dialog.
        p.chooser.m_exportTargets = {SExportTarget{}};
        p.Run(Cmd::FileExport);
        QCOMPARE(QDir(QString::fromStdString(p.cwd.Path())).entryList(), before);
        QCOMPARE(p.box.m_shown, QStringList());
    }

    void failuresShowTheSaveMessages_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing folder") << "no such folder/x.csv"
                                        << "%1 が見つかりませんでした。";
        QTest::newRow("a folder") << "folder"
                                  << "ドキュメントの保存に失敗しました。";
    }

    void failuresShowTheSaveMessages() {
        QFETCH(QString, target);
        QFETCH(QString, message);
        SRunning p;
        QVERIFY(QDir(QString::fromStdString(p.cwd.Path())).mkpath("folder"));
        const std::string path = p.cwd.Path(target.toStdString());
        p.chooser.m_exportTargets = {{path, EExportFormat::Csv}};
        p.Run(Cmd::FileExport);
        // replace() puts the path in for %1 and leaves a message without that mark as it is.
        QCOMPARE(p.box.m_shown, QStringList{message.replace("%1", QString::fromStdString(path))});
        QVERIFY(QFileInfo(QString::fromStdString(p.cwd.Path("folder"))).isDir());
    }

    // The program's dialog: its title, the two filters, and a name typed
    // without an extension gets the chosen filter's.
    void dialogNamesTheFileByItsFilter_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("csv") << 0 << "list" << "list.csv";
        QTest::newRow("json") << 1 << "list" << "list.json";
        QTest::newRow("own extension kept") << 1 << "list.txt" << "list.txt";
    }

    void dialogNamesTheFileByItsFilter() {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        CTempCwd cwd;
        CQtFileChooser chooser;
        QStringList filters;
        QString title;
        // Set up before AskExportPath(), which does not return until the dialog is closed; the
        // lambda acts as the user meanwhile and hands the filters and title out by reference.
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            filters = dialog->nameFilters();
            title = dialog->windowTitle();
            dialog->selectNameFilter(QString::fromUtf8(CQtFileChooser::kExportFilters[filter]));
            // Selecting a filter from code is not a user's choice, so the signal that goes with
            // one is sent by hand.
            emit dialog->filterSelected(dialog->selectedNameFilter());
            dialog->selectFile(typed);
            // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
            // through the base still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
        const SExportTarget target = chooser.AskExportPath(cwd.Path("proposed"));
        QCOMPARE(filters, (QStringList{"CSV Files (*.csv)", "JSON Files (*.json)"}));
        QCOMPARE(title, QStringLiteral("エクスポート"));
        QCOMPARE(QString::fromStdString(target.path),
                 QString::fromStdString(cwd.Path()) + "/" + written);
        // The chosen filter is reported even when the typed extension differs: list.txt under the
        // JSON filter keeps its name and still returns Json.
        QCOMPARE(target.filter, filter == 1 ? EExportFormat::Json : EExportFormat::Csv);
    }
};

QTEST_MAIN(ExportTest)
#include "ExportTest.moc"
