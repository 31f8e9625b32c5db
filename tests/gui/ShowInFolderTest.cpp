// "フォルダを開く" as the desktop program does it: the file manager on the
// session bus is asked to show the file (org.freedesktop.FileManager1), and
// where none answers the file's folder is opened instead. Runs on a private
// session bus (dbus-run-session, started by CTest) with a fake file manager.

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "intake/CheckResultDialog.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"
#include "shared/UrlPaths.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

// A file manager that notes what it was asked to show, or answers with an error.
class CFakeFileManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> m_asked;  // the URIs of each call
    bool m_bFails = false;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        m_asked << uris;
        if (m_bFails) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
        }
    }
};

// Stands in for the desktop's program for folders.
class COpener final : public QObject {
    Q_OBJECT

public:
    QList<QUrl> m_opened;

public slots:
    void Open(const QUrl& url) { m_opened << url; }
};

// The program (with the desktop's own file actions) showing a catalog of one
// record: a real file whose name is not UTF-8.
struct SShowing {
    CTempCwd cwd;
    QTemporaryDir files;
    std::string folder = files.path().toStdString();
    std::string file = folder + "/bad\xFF name.txt";
    CFakeUserPrompts box;
    CFakeFileChooser chooser;
    CVelmoraApp app{&box, &chooser};

    SShowing() {
        WriteWholeFile(file, "x");
        CFileInfo table;
        SFileRecord record = TestRecord(0);
        record.path = file;
        table.AppendRecord(record);
        if (!WriteCatalog(cwd.Path("c.vlm"), table) || !app.InitInstance({cwd.Path("c.vlm")})) {
            qFatal("start-up failed");
        }
        View().selectRow(0);
    }
    CVelmoraView& View() { return *app.GetMainFrame()->GetActiveView(); }
    void ShowInFolder() {
        for (QAction* action : View().ContextMenuActions()) {
            if (action->data().toInt() == Cmd::ListShowInFolder) {
                action->trigger();
            }
        }
    }
};

}  // namespace

class ShowInFolderTest final : public QObject {
    Q_OBJECT

private:
    CFakeFileManager m_manager;
    COpener m_opener;
    // The fake file manager's own connection, as another program would have.
    QDBusConnection m_managerBus{QString()};

    void Register() {
        QVERIFY(m_managerBus.registerObject(kPath, &m_manager, QDBusConnection::ExportAllSlots));
        QVERIFY(m_managerBus.registerService(kService));
    }
    void Unregister() {
        m_managerBus.unregisterService(kService);
        m_managerBus.unregisterObject(kPath);
    }

private slots:
    void initTestCase() {
        // Never the user's own bus: a real file manager there would open windows.
        if (!qEnvironmentVariableIsSet("VELMORA_PRIVATE_BUS")) {
            const QString why = qEnvironmentVariable("VELMORA_NO_PRIVATE_BUS");
            QSKIP(qPrintable(why.isEmpty() ? QStringLiteral("not on a private session bus: run it "
                                                            "through CTest, which starts one with "
                                                            "dbus-run-session")
                                           : why));
        }
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no session bus");
        m_managerBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                     QStringLiteral("fake-file-manager"));
        QVERIFY2(m_managerBus.isConnected(), qPrintable(m_managerBus.lastError().message()));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "Open");
    }

    void init() {
        m_manager.m_asked.clear();
        m_manager.m_bFails = false;
        m_opener.m_opened.clear();
    }

    void cleanup() { Unregister(); }

    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    // The file manager is asked to show the file, its name's bytes escaped.
    void fileManagerShowsTheFile() {
        Register();
        SShowing p;
        p.ShowInFolder();
        QTRY_COMPARE(m_manager.m_asked.size(), 1);
        QCOMPARE(m_manager.m_asked.front(),
                 QStringList{QString::fromLatin1(CUrlPaths::ToUri(p.file))});
        QVERIFY(m_manager.m_asked.front().front().endsWith(QStringLiteral("/bad%FF%20name.txt")));
        QCOMPARE(CUrlPaths::FromUrl(QUrl(m_manager.m_asked.front().front())), p.file);
        QVERIFY(p.box.m_shown.isEmpty());
    }

    // No file manager on the bus, or one that answers with an error: the
    // file's folder is opened with the desktop's program for it.
    void withoutAFileManagerTheFolderOpens_data() {
        QTest::addColumn<bool>("managerThere");
        QTest::newRow("no file manager") << false;
        QTest::newRow("the file manager fails") << true;
    }

    void withoutAFileManagerTheFolderOpens() {
        QFETCH(bool, managerThere);
        if (managerThere) {
            Register();
            m_manager.m_bFails = true;
        }
        SShowing p;
        p.ShowInFolder();
        QTRY_COMPARE(m_opener.m_opened.size(), 1);
        QCOMPARE(m_opener.m_opened.front(), CUrlPaths::ToUrl(p.folder));
        QCOMPARE(m_manager.m_asked.size(), managerThere ? 1 : 0);
        QVERIFY(p.box.m_shown.isEmpty());
    }

    // Neither a file manager nor any program to open the folder: the user is told.
    void failureIsShown() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QTemporaryDir emptyPath;  // no xdg-open, no browser to be found
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", emptyPath.path().toUtf8());
        {
            SShowing p;
            p.ShowInFolder();
            QTRY_COMPARE(p.box.m_shown, QStringList{QStringLiteral("エラーが発生しました。")});
        }
        qputenv("PATH", oldPath);
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "Open");
    }

    // The check result dialog's menu does the same for a registered record.
    void checkResultDialogShowsTheFile() {
        Register();
        SShowing p;
        p.app.GetDocument().m_pending.AppendRecord(TestRecord(5));
        bool ran = false;
        WhenModal<CCheckResultDialog>([&](CCheckResultDialog* d) {
            d->List()->selectRow(0);
            for (QAction* action : d->ContextMenuActions()) {
                if (action->data().toInt() == Cmd::CheckShowInFolder) {
                    action->trigger();
                    ran = true;
                }
            }
            QTRY_COMPARE(m_manager.m_asked.size(), 1);
            d->reject();
        });
        p.View().m_criteria.m_bCheckMode = 1;
        g_bIntakeCancel = false;
        p.View().OnIntakeDone();
        QVERIFY(ran);
        QCOMPARE(m_manager.m_asked.value(0),
                 QStringList{QString::fromLatin1(CUrlPaths::ToUri(p.file))});
    }
};

QTEST_MAIN(ShowInFolderTest)
#include "ShowInFolderTest.moc"
