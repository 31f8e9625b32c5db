// Start-up and exit of the desktop program: the command line, the window it
// leaves and its size, and where the settings file and the undo file go.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QHeaderView>
#include <QScreen>
#include <QtTest>

#include "GioLaunch.h"
#include "GuiTestUtil.h"
#include "app/CommandLineInfo.h"
#include "app/DesktopRegistration.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "document/VelmoraDoc.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "res/Resources.h"
#include "shared/CommandIds.h"
#include "texts/Messages.h"

namespace {

// Reads the mode with lstat, so a symbolic link would be judged itself and not by its target. The
// mask 07777 drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
// sticky. A path that cannot be read gives 0, which makes a missing file fail a comparison with
// 0700 or 0600 instead of passing unnoticed.
unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Counts over the whole process, not for one CVelmoraApp, so a visible window left behind by an
// earlier slot is counted as well. Hidden top-level widgets are passed over, because Qt may keep
// such widgets without the user ever seeing a window.
int visibleTopLevelWindows() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        count += w->isVisible() ? 1 : 0;
    }
    return count;
}

}  // namespace

// Qt Test runs the private slots in one process, and a slot ending in _data supplies the rows for
// the slot of the same name. The slots that start the program declare the temporary folder first,
// then the fakes, then the CVelmoraApp that gets the addresses of the fakes. Destruction runs the
// other way round, so the application goes before the objects it was given and before the folder
// is removed. The current directory and the environment are shared by the slots, so whatever
// changes them has to put them back.
class StartupTest final : public QObject {
    Q_OBJECT

private slots:
    void withoutArgumentShowsEmptyUntitledCatalog() {
        CTempCwd cwd;
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        // The list holds the arguments without the program's own name, so an empty list is a start
        // without arguments.
        QVERIFY(app.InitInstance({}));

        CMainFrame* frame = app.GetMainFrame();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->isVisible());
        QCOMPARE(ShownTitle(*frame), QStringLiteral("無題 - Velmora"));
        CCatalogModel* model = frame->GetActiveView()->GetModel();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 9);
        QVERIFY(!app.GetDocument().IsModified());
        // The undo file goes to the user's state folder.
        QCOMPARE(app.GetDocument().m_strWorkDir,
                 qgetenv("XDG_STATE_HOME").toStdString() + "/velmora");
        QVERIFY(!frame->GetAction(Cmd::EditUndo)->isEnabled());
        QVERIFY(box.m_shown.isEmpty());
        app.ExitInstance();
    }

    void argumentOpensThatCatalog() {
        CTempCwd cwd;
        const std::string path = cwd.Path("三件.vlm");
        // Three records, of which index 1 is checked. Indexes count from 0, so the checks below
        // look at row 1 for the check mark and at row 2 for the number "3" that the third record
        // shows in its first column.
        QVERIFY(WriteCatalog(path, TestTable(3, {1})));
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({path}));

        CMainFrame* frame = app.GetMainFrame();
        QCOMPARE(ShownTitle(*frame), QStringLiteral("三件.vlm - Velmora"));
        CCatalogModel* model = frame->GetActiveView()->GetModel();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(model->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!app.GetDocument().IsModified());
        // A catalog named on the command line goes to the front of the recent list just as one
        // opened by hand would.
        QCOMPARE(app.GetRecentFileList().Entries().front(), path);
        QVERIFY(box.m_shown.isEmpty());
    }

    // A relative path is taken from the start-up folder as the kernel reads it:
    // "link/.." is the parent of the link's target, not the folder of the link.
    void relativeArgumentIsKeptAsAFullPath() {
        CTempCwd cwd;
        QVERIFY(QDir().mkpath(QString::fromStdString(cwd.Path("other/inner"))));
        QVERIFY(QDir().mkpath(QString::fromStdString(cwd.Path("sub"))));
        // sub/link points to other/inner, so the kernel reads sub/link/.. as other. Shortening the
        // text alone would give sub instead, and both folders hold an x.vlm.
        QVERIFY(QFile::link(QString::fromStdString(cwd.Path("other/inner")),
                            QString::fromStdString(cwd.Path("sub/link"))));
        // The row counts tell the two files apart: 2 rows mean that the link was followed, 1 row
        // that the ".." was cancelled against "link" as text.
        QVERIFY(WriteCatalog(cwd.Path("other/x.vlm"), TestTable(2)));
        QVERIFY(WriteCatalog(cwd.Path("sub/x.vlm"), TestTable(1)));
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({"./sub//link/../x.vlm"}));
        QCOMPARE(app.GetMainFrame()->GetActiveView()->GetModel()->rowCount(), 2);
        // The leading "./" and the doubled slash are gone, while "link/.." stays in the kept path.
        // Taking it out would make the document name sub/x.vlm, and a later save would then go to
        // a different file from the one that was read.
        QCOMPARE(app.GetDocument().GetPathName(), cwd.Path("sub/link/../x.vlm"));
        QCOMPARE(app.GetRecentFileList().Entries().front(), cwd.Path("sub/link/../x.vlm"));
        QCOMPARE(ShownTitle(*app.GetMainFrame()), QStringLiteral("x.vlm - Velmora"));
    }

    // Without XDG_CONFIG_HOME and XDG_STATE_HOME the user's folders are
    // ~/.config/velmora and ~/.local/state/velmora, made private (0700) as far
    // as they are missing; the undo file is the user's alone (0600). A start
    // in a folder that has been removed finds them the same way, and reads a
    // relative catalog path from the home folder.
    void userFoldersDefaultToTheHomeFolder() {
        QTemporaryDir home;
        // These three values and the current directory belong to the whole process, so they are
        // kept here and put back before the first check on the start.
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray oldState = qgetenv("XDG_STATE_HOME");
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        // The XDG base directory rules accept absolute paths and have relative ones ignored. One
        // variable is unset and the other is set to an unusable value, so both ways to the default
        // folder are tried in one start.
        qputenv("XDG_STATE_HOME", "relative/is/ignored");
        const QString previous = QDir::currentPath();
        {
            // The destructor removes the folder at the end of this block while the process still
            // stands in it. From then on the current directory has no path, and asking for it
            // fails.
            QTemporaryDir gone;
            QDir::setCurrent(gone.path());
        }  // removed while it is the current directory
        // Written by its full path, since a relative one would have no folder to start from at
        // this point.
        QVERIFY(
            WriteCatalog(home.filePath(QStringLiteral("in-home.vlm")).toStdString(), TestTable(2)));
        {
            CFakeUserPrompts box;
            CFakeFileChooser chooser;
            CVelmoraApp app(&box, &chooser);
            // The result is kept and not checked at once, because a failing QVERIFY leaves the
            // function immediately. The current directory and the three variables would then stay
            // changed for the slots that follow.
            const bool started = app.InitInstance({"in-home.vlm"});
            // Leaves the undo file whose place and mode are checked after the application is gone.
            app.GetDocument().SaveUndoSnapshot();
            app.ExitInstance();
            QDir::setCurrent(previous);
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
            qputenv("XDG_STATE_HOME", oldState);
            QVERIFY(started);
            // With no current directory to be had, the home folder takes the place of the start-up
            // folder, and "in-home.vlm" is completed from it.
            QCOMPARE(app.GetStartupFolder(), home.path().toStdString());
            QCOMPARE(app.GetDocument().GetPathName(), home.filePath("in-home.vlm").toStdString());
            QCOMPARE(app.GetDocument().m_strWorkDir,
                     home.filePath(".local/state/velmora").toStdString());
        }
        // The full listing, hidden names included, shows that nothing else was made in the home
        // folder. A folder "relative" from the ignored XDG_STATE_HOME would turn up here.
        QCOMPARE(
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{".config", ".local", "in-home.vlm"}));
        QVERIFY(QFileInfo(home.filePath(QStringLiteral(".config/velmora/Velmora.ini"))).isFile());
        QVERIFY(QFileInfo(home.filePath(QStringLiteral(".local/state/velmora/VLMTmpFile.dat")))
                    .isFile());
        // The parents are in the list too: .config, .local and .local/state did not exist before
        // and must be as private as the program's own folders below them.
        for (const char* folder :
             {".config", ".config/velmora", ".local", ".local/state", ".local/state/velmora"}) {
            QCOMPARE(modeOf(home.filePath(QString::fromUtf8(folder))), 0700u);
        }
        QCOMPARE(modeOf(home.filePath(QStringLiteral(".local/state/velmora/VLMTmpFile.dat"))),
                 0600u);
    }

    // The settings file and the undo file land in the user's folders, the
    // start-up folder gets nothing, and the recent list is there for a start
    // from another folder.
    void filesGoToTheUserFoldersNotTheStartUpFolder() {
        // The catalog lies in a folder of its own, so that the listing of the start-up folder can
        // be expected to be empty.
        QTemporaryDir catalogs;
        const std::string catalog = catalogs.filePath(QStringLiteral("c.vlm")).toStdString();
        QVERIFY(WriteCatalog(catalog, TestTable(1)));
        CTempCwd first;
        {
            CFakeUserPrompts box;
            CFakeFileChooser chooser;
            CVelmoraApp app(&box, &chooser);
            QVERIFY(app.InitInstance({catalog}));
            QCOMPARE(app.GetSettings().GetPath(), UserSettingsPath());
            QCOMPARE(app.GetDocument().GetUndoFilePath(), UserUndoPath());
            // The snapshot is taken before any edit, which is why the undo file can be compared
            // byte for byte with the catalog further down.
            app.GetDocument().SaveUndoSnapshot();
            QCOMPARE(app.GetDocument().m_bUndoAvailable, 1);
            app.ExitInstance();
        }
        // Checked after ExitInstance, so that files written at the exit would be caught as well as
        // those written at the start.
        QCOMPARE(first.Entries(), QStringList());
        QVERIFY(QFileInfo(QString::fromStdString(UserSettingsPath())).isFile());
        QCOMPARE(ReadWholeFile(UserUndoPath()), ReadWholeFile(catalog));
        QCOMPARE(modeOf(QString::fromStdString(UserUndoPath())), 0600u);

        // Keep holds on to the user folders of the first start while the current directory
        // changes. With fresh folders the recent list would be empty and the second start would
        // have nothing to find.
        CTempCwd second(CTempCwd::EUserFolders::Keep);
        {
            CFakeUserPrompts box;
            CFakeFileChooser chooser;
            CVelmoraApp app(&box, &chooser);
            QVERIFY(app.InitInstance({}));
            // Exactly one entry, stored as a full path. A bare "c.vlm" would mean nothing in the
            // second start-up folder.
            QCOMPARE(app.GetRecentFileList().Entries(), std::vector<std::string>{catalog});
            app.OnOpenRecentFile(0);
            QCOMPARE(app.GetDocument().GetPathName(), catalog);
            app.ExitInstance();
        }
        QCOMPARE(second.Entries(), QStringList());
        QCOMPARE(first.Entries(), QStringList());
    }

    // Portable use: with a settings file in the start-up folder, both files
    // stay there and the user's folders are not even made.
    void settingsFileInTheStartUpFolderKeepsBothThere() {
        CTempCwd cwd;
        // Seeded with a single value that differs from the default, so that the start can be seen
        // to read this file: FN=1 must arrive as m_bByName 1.
        WriteWholeFile(cwd.Path("Velmora.ini"), "[VLM]\r\nFN=1\r\n");
        {
            CFakeUserPrompts box;
            CFakeFileChooser chooser;
            CVelmoraApp app(&box, &chooser);
            QVERIFY(app.InitInstance({}));
            QCOMPARE(app.GetMainFrame()->GetActiveView()->m_criteria.m_bByName, 1);
            // The settings file decides for both: its presence in the start-up folder moves the
            // undo file there too, although XDG_STATE_HOME is set.
            QCOMPARE(app.GetDocument().m_strWorkDir, cwd.Path());
            app.GetDocument().SaveUndoSnapshot();
            app.ExitInstance();
        }
        // The whole listing of the start-up folder: the settings file that was there and the undo
        // file from the snapshot, with no leftover of a temporary name.
        QCOMPARE(cwd.Entries(), (QStringList{"Velmora.ini", "VLMTmpFile.dat"}));
        // The file began with FN=1 alone. Finding CM=0 right behind it shows that the exit wrote
        // the settings back to this same file and kept the value that had been read.
        QVERIFY(ReadWholeFile(cwd.Path("Velmora.ini")).find("FN=1\r\nCM=0\r\n") !=
                std::string::npos);
        // The folders themselves must be missing, not just empty: a portable start leaves no trace
        // in the user's home.
        QVERIFY(!QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME")));
        QVERIFY(!QFileInfo::exists(qEnvironmentVariable("XDG_STATE_HOME")));
    }

    // What stands at either place and is no file of ours (a named pipe, a
    // device, a file far larger than any settings file) is neither waited on
    // nor read whole nor written through: the settings read as empty, undo is
    // not offered, and the thing is left as it was (an oversized undo file is
    // simply replaced). A pipe or a device named Velmora.ini in the start-up
    // folder is no settings file for portable use.
    void unfitThingsAtEitherPlaceAreLeftAlone_data() {
        // Four places times three kinds give twelve rows, named like "user undo: pipe". The place
        // picks the path, the kind picks what is put there before the start.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("kind");
        for (const char* where :
             {"user settings", "user undo", "start-up folder", "portable undo"}) {
            for (const char* kind : {"pipe", "device", "huge"}) {
                QTest::addRow("%s: %s", where, kind) << where << kind;
            }
        }
    }

    void unfitThingsAtEitherPlaceAreLeftAlone() {
        QFETCH(QString, where);
        QFETCH(QString, kind);
        CTempCwd cwd;
        std::string path;
        if (where == "user settings") {
            path = UserSettingsPath();
        } else if (where == "user undo") {
            path = UserUndoPath();
        } else if (where == "start-up folder") {
            path = cwd.Path("Velmora.ini");
        } else {
            // An empty settings file is enough to make the start a portable one, and that brings
            // the undo file into the start-up folder, where the unfit thing is waiting for it.
            WriteWholeFile(cwd.Path("Velmora.ini"), "");
            path = cwd.Path("VLMTmpFile.dat");
        }
        // The user's folders may not exist before the first start, and neither mkfifo nor mknod
        // makes missing parents.
        QVERIFY(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
        if (kind == "pipe") {
            // Opening a pipe for reading normally waits until somebody opens it for writing, and
            // nobody does here. A start that opened it that way would hang instead of failing a
            // check.
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        } else if (kind == "device") {
            // The same device as /dev/zero, made here so that a fault never touches the real one.
            if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0) {
                QSKIP("no device can be made here (mknod needs root)");
            }
        } else {
            // The file starts with valid settings on purpose. A program that read just the
            // beginning would come up with m_bByName 1, while the check below wants 0, so the file
            // must be refused as a whole.
            WriteWholeFile(path, "[VLM]\r\nFN=1\r\n");
            // Stretches the file to 2 GiB (2 times 2^30, 2,147,483,648 bytes) as a hole that takes
            // hardly any disk space. The shift is done in off_t because the result does not fit a
            // 32-bit int.
            QCOMPARE(::truncate(path.c_str(), off_t{2} << 30), 0);
        }
        // Taken with lstat and without opening the thing, since an open could block on the pipe.
        // Type, size and inode are compared with a second reading after the exit.
        struct stat before {};
        QCOMPARE(::lstat(path.c_str(), &before), 0);

        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({}));
        CVelmoraView* view = app.GetMainFrame()->GetActiveView();
        QCOMPARE(view->m_criteria.m_bByName, 0);
        // A criterion is changed before the exit, so that the settings to be saved are no longer
        // those the start came up with.
        view->OnToggleCriterion(2);
        app.GetDocument().SaveUndoSnapshot();
        // True for the rows "user undo" and "portable undo". The application is asked for its
        // path, so the check follows the folder it really chose.
        const bool undoHere = path == app.GetDocument().GetUndoFilePath();
        // Undo is refused just where a pipe or a device stands in the place of the undo file. For
        // "user undo: huge" the snapshot replaces the file and undo is on offer, and in the rows
        // about the settings file the undo file is free, so there the value is 1 too.
        QCOMPARE(app.GetDocument().m_bUndoAvailable, undoHere && kind != "huge" ? 0 : 1);
        app.ExitInstance();
        // An unfit thing is passed over silently: neither the start, the snapshot nor the exit may
        // stop the user with a message.
        QVERIFY(box.m_shown.isEmpty());

        struct stat after {};
        QCOMPARE(::lstat(path.c_str(), &after), 0);
        // The two rows with an oversized undo file are left out, because that file is meant to be
        // replaced and its size and inode may change.
        if (!(undoHere && kind == "huge")) {
            QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
            QCOMPARE(after.st_size, before.st_size);
            // Type and size alone would not notice a new file moved over the old name. The inode
            // number shows that the very same thing is still there.
            QCOMPARE(after.st_ino, before.st_ino);
        }
    }

    // Each row pairs a kind of file with the message expected for it. Where the text has "%1", the
    // test puts in the full path; the texts without it stay as they are.
    void catalogThatCannotBeOpenedEndsStartUp_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "%1 が見つかりませんでした。";
        QTest::newRow("cut short") << "cut"
                                   << "予期しないファイル形式です。";
        QTest::newRow("missing folder") << "missing folder"
                                        << "%1 が見つかりませんでした。";
        QTest::newRow("a folder") << "folder"
                                  << "%1 へのアクセスは拒否されました。";
        QTest::newRow("/dev/null") << "/dev/null"
                                   << "ドキュメントを開くことに失敗しました。";
        QTest::newRow("/dev/zero") << "/dev/zero"
                                   << "ドキュメントを開くことに失敗しました。";
        QTest::newRow("named pipe") << "pipe"
                                    << "ドキュメントを開くことに失敗しました。";
        QTest::newRow("64 GiB claiming 4,294,967,294 records") << "sparse"
                                                               << "メモリ不足エラーです。";
        QTest::newRow("no read permission") << "unreadable"
                                            << "%1 へのアクセスは拒否されました。";
    }

    void catalogThatCannotBeOpenedEndsStartUp() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        CTempCwd cwd;
        // The kind decides what is made, and an empty path reports that it could not be made. That
        // is checked at once, since starting with an empty name would test something else.
        const std::string path = MakeCatalogOfKind(kind, cwd, "x.vlm");
        QVERIFY2(!path.empty(), "the file to open could not be made");
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        // Optional, so that the lower rights begin just before the start and end just after it. If
        // the test is skipped or fails in between, the destructor ends them.
        std::optional<CUnprivilegedFiles> unprivileged;
        if (kind == "unreadable") {
            unprivileged.emplace();
            // Root may read a file whatever its permission bits say. Where the change of user has
            // no effect, the expected refusal cannot happen and the row is skipped instead of
            // reported as a failure.
            if (CanOpenForReading(path)) {
                QSKIP("read permission is not enforced here (root that cannot act as user 65534)");
            }
        }
        QVERIFY(!app.InitInstance({path}));
        // Ended before the checks, so that these run with the normal rights again.
        unprivileged.reset();

        // Comparing the whole list asks for exactly one message: a second one about the same
        // failure would break the test just like a wrong text.
        QCOMPARE(box.m_shown, QStringList{message.replace("%1", QString::fromStdString(path))});
        // The failed start leaves neither a frame object nor a visible window, not even an empty
        // untitled one.
        QVERIFY(app.GetMainFrame() == nullptr);
        QCOMPARE(visibleTopLevelWindows(), 0);
    }

    // Switch words after "/" or "-", whole and in any case; everything else
    // is a path, the first one the catalog.
    void commandLineSwitches_data() {
        using E = CCommandLineInfo::EShellCommand;
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("switchText");
        // Carries the enumerator as an int, which Qt Test can store and print without any
        // registration of the type. The test casts the parsed value in the same way before it
        // compares.
        const auto row = [](const char* name, QStringList args, E command, const char* file,
                            const char* word) {
            QTest::newRow(name) << args << int(command) << QString::fromUtf8(file)
                                << QString::fromUtf8(word);
        };
        row("nothing", {}, E::FileNew, "", "");
        row("a catalog", {"cat.vlm"}, E::FileOpen, "cat.vlm", "");
        row("/p and a catalog", {"/p", "cat.vlm"}, E::FilePrint, "cat.vlm", "/p");
        // A switch counts wherever it stands before "--", and its text is kept as typed, here "-P"
        // with the capital letter, because the answers on standard error repeat it.
        row("catalog first, -P after", {"cat.vlm", "-P"}, E::FilePrint, "cat.vlm", "-P");
        // The first path is the catalog. The printer, driver and port behind it are taken in
        // without becoming the file and without an error.
        row("/pt with a printer", {"/pt", "c.vlm", "lp", "drv", "port"}, E::FilePrintTo, "c.vlm",
            "/pt");
        row("/dde", {"/dde"}, E::FileDDE, "", "/dde");
        row("-Automation", {"-Automation"}, E::Automation, "", "-Automation");
        row("/embedding", {"/embedding"}, E::Embedding, "", "/embedding");
        row("/Register", {"/Register"}, E::AppRegister, "", "/Register");
        row("-RegServer", {"-RegServer"}, E::AppRegister, "", "-RegServer");
        row("-Unregister", {"-Unregister"}, E::AppUnregister, "", "-Unregister");
        row("/UnregServer", {"/UnregServer"}, E::AppUnregister, "", "/UnregServer");
        row("/Unregserver", {"/Unregserver"}, E::AppUnregister, "", "/Unregserver");
        // A later switch replaces both the command and the kept text of an earlier one, so nothing
        // of "/dde" remains here.
        row("the last switch counts", {"/dde", "-register"}, E::AppRegister, "", "-register");
        row("--help wins", {"-Register", "--help", "x.vlm"}, E::Help, "x.vlm", "--help");
        row("--version", {"--version"}, E::Version, "", "--version");
        row("an absolute path", {"/home/u/p"}, E::FileOpen, "/home/u/p", "");
        // "/print" begins with "/p" but is not that whole word, so it is a path. Matching by
        // prefix would make files in the root folder impossible to open.
        row("a path that starts like a switch", {"/print"}, E::FileOpen, "/print", "");
        row("unknown word after -", {"-x.vlm"}, E::FileOpen, "-x.vlm", "");
        // "--" ends the switches: the same "/p" that means printing above is a file name here, and
        // the kept switch text stays empty.
        row("/p after --", {"--", "/p"}, E::FileOpen, "/p", "");
        row("--help after --", {"--", "--help"}, E::FileOpen, "--help", "");
        row("a second catalog is not used", {"a.vlm", "b.vlm"}, E::FileOpen, "a.vlm", "");
        // A lone "-" or "/" has no word behind it and is therefore a path. The "-" comes first and
        // becomes the catalog, and the "/" is dropped like any second path.
        row("lone - and /", {"-", "/"}, E::FileOpen, "-", "");
    }

    void commandLineSwitches() {
        QFETCH(QStringList, args);
        QFETCH(int, command);
        QFETCH(QString, file);
        QFETCH(QString, switchText);
        std::vector<std::string> argv;
        for (const QString& arg : args) {
            argv.push_back(arg.toStdString());
        }
        // Parse gets the arguments alone and needs no application object, so the rows run without
        // a window or a settings file.
        const CCommandLineInfo info = CCommandLineInfo::Parse(argv);
        QCOMPARE(int(info.m_nShellCommand), command);
        QCOMPARE(QString::fromStdString(info.m_strFileName), file);
        QCOMPARE(QString::fromStdString(info.m_strSwitch), switchText);
    }

    // A switch never opens a file of its name, and starts no window; after
    // "--" the same word is a path.
    void switchesStartNoWindow() {
        CTempCwd cwd;
        // A real catalog bears the name of a switch, so a start that mistook the word for a path
        // would succeed and show a window instead of failing quietly.
        QVERIFY(WriteCatalog(cwd.Path("-p"), TestTable(2)));
        for (const char* word : {"-p", "/dde", "-Embedding", "--version"}) {
            CFakeUserPrompts box;
            CFakeFileChooser chooser;
            CVelmoraApp app(&box, &chooser);
            // The result false means here that no window is wanted. Unlike a catalog that cannot
            // be opened, it comes without any message box, as the checks below ask.
            QVERIFY2(!app.InitInstance({word, "-p"}), word);
            QVERIFY(app.GetMainFrame() == nullptr);
            QVERIFY(box.m_shown.isEmpty());
        }
        QCOMPARE(visibleTopLevelWindows(), 0);
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        // The counterpart to the loop: the same word and the same file, with "--" in front, open
        // the catalog with its 2 rows.
        QVERIFY(app.InitInstance({"--", "-p"}));
        QCOMPARE(app.GetMainFrame()->GetActiveView()->GetModel()->rowCount(), 2);
        QCOMPARE(app.GetDocument().GetPathName(), cwd.Path("-p"));
    }

    // What the switches that show no window answer: the help and the version
    // on standard output with status 0, one line and status 2 for what Linux
    // has no use for.
    void switchesThatEndAtOnce_data() {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The version is written out in this row, so it has to be changed together with the
        // program's own number.
        QTest::newRow("--version") << "--version" << 0 << "velmora 1.1.1\n"
                                   << "";
        QTest::newRow("/p") << "/p" << 2 << ""
                            << "velmora: /p: printing from the command line is not available "
                               "on Linux\n";
        // The answer repeats the switch as the user typed it, "-PT" and not "/pt", so that the
        // line can be matched with the command.
        QTest::newRow("-PT") << "-PT" << 2 << ""
                             << "velmora: -PT: printing from the command line is not available "
                                "on Linux\n";
        QTest::newRow("/dde") << "/dde" << 2 << ""
                              << "velmora: /dde: DDE is not available on Linux\n";
        QTest::newRow("/Automation")
            << "/Automation" << 2 << ""
            << "velmora: /Automation: COM automation and embedding are not available on Linux\n";
        QTest::newRow("-Embedding")
            << "-Embedding" << 2 << ""
            << "velmora: -Embedding: COM automation and embedding are not available on Linux\n";
    }

    void switchesThatEndAtOnce() {
        QFETCH(QString, arg);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // A catalog follows the switch in each row, to show that a file name neither brings up a
        // window nor changes the answer.
        const CCommandLineInfo info = CCommandLineInfo::Parse({arg.toStdString(), "cat.vlm"});
        QVERIFY(!info.ShowsWindow());
        // Run hands back the status and both texts as values, which lets the test compare them
        // without starting a process. The data folder and the program path are what the
        // registration switches work with.
        const CCommandLineInfo::SReply reply = info.Run("/nonexistent", "/usr/bin/velmora");
        QCOMPARE(reply.status, status);
        QCOMPARE(QString::fromStdString(reply.out), out);
        QCOMPARE(QString::fromStdString(reply.err), err);
    }

    void helpNamesTheSwitches() {
        // Help depends neither on a data folder nor on the program's path, so both may be empty.
        const CCommandLineInfo::SReply reply = CCommandLineInfo::Parse({"--help"}).Run({}, {});
        QCOMPARE(reply.status, 0);
        QVERIFY(reply.err.empty());
        const QString help = QString::fromStdString(reply.out);
        QVERIFY(help.startsWith(QStringLiteral("Usage: velmora [CATALOG]\n")));
        for (const char* word : {"-Register", "-Unregister", "--help", "--version", "--", "/p",
                                 "/dde", "/Automation", "/Embedding"}) {
            QVERIFY2(help.contains(QString::fromLatin1(word)), word);
        }
    }

    // -Register writes the installed desktop files for the user, the entry
    // starting this program by its full path, the icons at every size and
    // scalable; -Unregister removes them again and leaves everything else.
    // Both take away the entry under its former name, which an older
    // registration left.
    void registerAndUnregisterForTheUser() {
        QTemporaryDir home;
        const std::string dataHome = home.path().toStdString() + "/data";
        // The blank in the folder name makes quoting necessary in the Exec line that is checked
        // below.
        const std::string program = "/opt/my tools/velmora";
        const std::string oldEntry = dataHome + "/applications/velmora.desktop";
        QVERIFY(QDir().mkpath(QString::fromStdString(dataHome + "/applications")));
        // Stands for what an earlier registration left. With both entries in place the desktop
        // would list the program twice.
        WriteWholeFile(oldEntry, "[Desktop Entry]\nType=Application\nName=old\nExec=velmora\n");
        const CCommandLineInfo::SReply registered =
            CCommandLineInfo::Parse({"-Register"}).Run(dataHome, program);
        QCOMPARE(registered.status, 0);
        QVERIFY(registered.err.empty());
        QCOMPARE(QString::fromStdString(registered.out),
                 QString::fromStdString("velmora: installed the desktop entry, the .vlm file type "
                                        "and the icons under " +
                                        dataHome + "\n"));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(oldEntry)));
        // Files() names its files relative to the data folder, in a fixed order: the desktop
        // entry, the file type, then the icons. The checks below rely on files[0] and files[1]
        // being the first two.
        const std::vector<std::string> files = CDesktopRegistration::Files();
        std::vector<std::string> expected = {"applications/io.github.velmora.Velmora.desktop",
                                             "mime/packages/velmora.xml"};
        std::vector<std::string> icons;
        for (const char* name : {"apps/velmora", "mimetypes/application-x-velmora"}) {
            // Seven sizes and one scalable picture for each of two names make 16 icons, 18 files
            // with the entry and the file type.
            for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
                icons.push_back("icons/hicolor/" + std::to_string(size) + "x" +
                                std::to_string(size) + "/" + name + ".png");
            }
            icons.push_back(std::string("icons/hicolor/scalable/") + name + ".svg");
        }
        // The icons are in plain byte order, not in order of size: "128x128" comes before "16x16",
        // because '2' is less than '6', and "scalable" follows the digits.
        std::sort(icons.begin(), icons.end());
        expected.insert(expected.end(), icons.begin(), icons.end());
        QCOMPARE(files, expected);

        const QString entry = QString::fromStdString(ReadWholeFile(dataHome + "/" + files[0]));
        QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
        // The "--" before %f matters: without it a catalog whose name the parser knows as a
        // switch, such as "-p", would not be opened from the desktop.
        QVERIFY(entry.contains(QStringLiteral("\nExec=\"/opt/my tools/velmora\" -- %f\n")));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=application/x-velmora;\n")));
        QVERIFY(entry.contains(QStringLiteral("\nIcon=velmora\n")));
        const std::string mime = ReadWholeFile(dataHome + "/" + files[1]);
        QVERIFY(mime.find("<glob pattern=\"*.vlm\"/>") != std::string::npos);
        QVERIFY(mime.find("<icon name=\"application-x-velmora\"/>") != std::string::npos);
        // Each icon at its size; those drawn by hand are the program's own.
        for (const std::string& icon : icons) {
            const QString path = QString::fromStdString(dataHome + "/" + icon);
            if (icon.find("/scalable/") != std::string::npos) {
                // A scalable icon is checked as text and then left, since its path has no size in
                // it and std::stoi would throw on "scalable".
                QVERIFY2(ReadWholeFile(path.toStdString()).find("<svg ") != std::string::npos,
                         icon.c_str());
                continue;
            }
            const QImage written(path, "PNG");
            // Cuts off "icons/hicolor/" and reads the number up to the first character that is no
            // digit, so "48x48/apps/velmora.png" gives 48.
            const int size = std::stoi(icon.substr(std::string("icons/hicolor/").size()));
            QVERIFY2(written.size() == QSize(size, size), icon.c_str());
        }
        for (const CResources::SThemeIcon& drawn : CResources::ThemeIcons()) {
            const QImage written(
                QString::fromStdString(dataHome + "/icons/hicolor/" + drawn.path), "PNG");
            // Both sides are brought to one pixel format, because a picture read from a PNG may
            // come back in another format than the one in memory, and that alone could make equal
            // pixels compare as different.
            QCOMPARE(written.convertToFormat(QImage::Format_ARGB32),
                     drawn.image.convertToFormat(QImage::Format_ARGB32));
        }
        // Where update-mime-database is installed it has built the user's cache.
        if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
            QVERIFY(QFileInfo::exists(QString::fromStdString(dataHome + "/mime/mime.cache")));
        }

        // Again: each file is replaced, not appended to.
        QCOMPARE(CCommandLineInfo::Parse({"/regserver"}).Run(dataHome, program).status, 0);
        // The same text as after the first run, which also shows that "/regserver" does the same
        // work as "-Register".
        QCOMPARE(QString::fromStdString(ReadWholeFile(dataHome + "/" + files[0])), entry);

        WriteWholeFile(dataHome + "/applications/other.desktop", "[Desktop Entry]\n");
        // The first registration took the former entry away, so it is put back here to see that
        // -Unregister removes it as well, while the neighbour other.desktop stays.
        WriteWholeFile(oldEntry, "[Desktop Entry]\n");
        const CCommandLineInfo::SReply removed =
            CCommandLineInfo::Parse({"/Unregister"}).Run(dataHome, program);
        QCOMPARE(removed.status, 0);
        QVERIFY(removed.err.empty());
        for (const std::string& file : files) {
            QVERIFY2(!QFileInfo::exists(QString::fromStdString(dataHome + "/" + file)),
                     file.c_str());
        }
        QVERIFY(!QFileInfo::exists(QString::fromStdString(oldEntry)));
        QVERIFY(
            QFileInfo::exists(QString::fromStdString(dataHome + "/applications/other.desktop")));
        // Nothing left to remove is no failure.
        QCOMPARE(CCommandLineInfo::Parse({"-unregserver"}).Run(dataHome, program).status, 0);

        // A data folder that cannot be made: one line, status 1.
        WriteWholeFile(home.path().toStdString() + "/file", "x");
        const CCommandLineInfo::SReply failed =
            CCommandLineInfo::Parse({"-Register"})
                .Run(home.path().toStdString() + "/file", program);
        QCOMPARE(failed.status, 1);
        QVERIFY(failed.out.empty());
        QVERIFY(QString::fromStdString(failed.err)
                    .startsWith(QStringLiteral("velmora: -Register: cannot write ")));
        // Counts the line feeds, since a failure in one file must not bring a further line for
        // each of the others.
        QCOMPARE(std::count(failed.err.begin(), failed.err.end(), '\n'), 1);
        // An empty data folder name is a failure too; it must not lead to files being written
        // relative to the current directory or to the root.
        QCOMPARE(CCommandLineInfo::Parse({"-Register"}).Run({}, program).status, 1);
    }

    // The program in the entry's Exec line, quoted as desktop entries quote.
    void desktopEntryNamesTheProgram_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/velmora"
                               << "Exec=/usr/bin/velmora -- %f";
        QTest::newRow("blank") << "/opt/a b/velmora"
                               << "Exec=\"/opt/a b/velmora\" -- %f";
        // In an Exec line "%" begins a field code such as %f, so a literal one is doubled. It
        // needs no quotes, which is why this row has none. Run refuses such a path later on; here
        // the text of the entry alone is tested.
        QTest::newRow("percent") << "/opt/100%/velmora"
                                 << "Exec=/opt/100%%/velmora -- %f";
        // Two rules apply one after the other. Quoting puts a backslash before the quote, the
        // dollar sign and the backslash; then the rule for strings in desktop files doubles every
        // backslash. So a quote ends up with two backslashes before it, the dollar sign likewise,
        // and the single backslash becomes four.
        QTest::newRow("quote, dollar, backslash")
            << "/opt/\"$\\/velmora"
            << "Exec=\"/opt/\\\\\"\\\\$\\\\\\\\/velmora\" -- %f";
        // Without a known path the bare name is written, and the desktop then looks for it along
        // PATH.
        QTest::newRow("unknown") << ""
                                 << "Exec=velmora -- %f";
    }

    void desktopEntryNamesTheProgram() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const QStringList lines =
            QString::fromStdString(CDesktopRegistration::DesktopEntry(program.toStdString()))
                .split(QLatin1Char('\n'));
        // Compared with a list of one, so a second Exec line fails the test as well as a wrong
        // one.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Exec="))), QStringList{exec});
    }

    // The entry -Register writes is read as the desktop reads it: GIO loads it
    // and starts the program by its path, the opened file after "--". A path
    // that cannot be written so (bytes that are no UTF-8 text, a "%") is
    // refused with one line and status 1, and nothing is written.
    void registeredEntryStartsTheProgramThroughGio_data() {
        // Bytes and not a QString, because a Linux file name may be any bytes except "/" and zero,
        // and the last two rows would not survive the conversion.
        QTest::addColumn<QByteArray>("folder");  // the program's folder, as bytes
        QTest::addColumn<QString>("refusal");    // the message, "%1" the program; empty: accepted
        const QString notUtf8 = QString::fromUtf8(
            "このプログラムのパス %1 が UTF-8 の文字列ではないため、"
            "デスクトップエントリに書けません。登録しませんでした。"
            "UTF-8 の名前のフォルダに置いてから登録してください。");
        const QString percent = QString::fromUtf8(
            "このプログラムのパス %1 に「%」が含まれているため、"
            "デスクトップはこのプログラムを起動できません。登録しませんでした。"
            "「%」を含まないフォルダに置いてから登録してください。");
        QTest::newRow("plain") << QByteArray("bin") << QString();
        QTest::newRow("blank") << QByteArray("my tools") << QString();
        QTest::newRow("quote, dollar, backslash, backquote") << QByteArray("a\"$\\`b") << QString();
        QTest::newRow("single quote, tilde, hash") << QByteArray("~it's #1") << QString();
        // These characters mean something to a shell. They must reach the program's path as they
        // are, so the launch may not depend on a shell reading them.
        QTest::newRow("shell words") << QByteArray("x;y&z(1)<2>|*?=[]{}!") << QString();
        QTest::newRow("line feed, tab, return") << QByteArray("a\nb\tc\rd") << QString();
        QTest::newRow("Japanese") << QByteArray("日本語 フォルダ") << QString();
        QTest::newRow("percent") << QByteArray("100%") << percent;
        QTest::newRow("percent and digit") << QByteArray("%1 x") << percent;
        QTest::newRow("no UTF-8") << QByteArray("d\xff\xfe") << notUtf8;
        // The three bytes follow the UTF-8 pattern but stand for U+D800, half of a surrogate pair,
        // which UTF-8 does not allow. A check that looked at the pattern alone would let them
        // through.
        QTest::newRow("no UTF-8, a surrogate") << QByteArray("s\xed\xa0\x80") << notUtf8;
    }

    void registeredEntryStartsTheProgramThroughGio() {
        QFETCH(QByteArray, folder);
        QFETCH(QString, refusal);
        QTemporaryDir temp;
        const std::string root = temp.path().toStdString();
        const std::string dataHome = root + "/data";
        // The program: a script that writes what it was started with, each
        // argument ended by a zero byte.
        const std::string folderPath = root + "/" + folder.toStdString();
        const std::string program = folderPath + "/velmora";
        // Made by the system call with the raw bytes, since a path that went through QString would
        // name another folder in the rows that are not UTF-8.
        QCOMPARE(::mkdir(folderPath.c_str(), 0700), 0);
        // QTemporaryDir cannot name what is no UTF-8 text: those go by their bytes.
        const struct SRemove {
            std::string program, folder;
            ~SRemove() {
                (void)::unlink(program.c_str());
                (void)::rmdir(folder.c_str());
            }
        } remove{program, folderPath};
        // The script prints $0 and then each argument, and a zero byte ends each of them. No
        // argument can contain that byte, while line feeds and blanks can occur here, so the list
        // can be taken apart without doubt.
        WriteWholeFile(
            program, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; done >'" + root +
                         "/argv'\n");
        // The script has to be executable, or the launch would fail for a reason that has nothing
        // to do with the entry.
        QCOMPARE(::chmod(program.c_str(), 0700), 0);

        const CCommandLineInfo::SReply reply =
            CCommandLineInfo::Parse({"-Register"}).Run(dataHome, program);
        if (!refusal.isEmpty()) {
            QCOMPARE(reply.status, 1);
            QVERIFY(reply.out.empty());
            const std::string expected =
                "velmora: -Register: " + Msg::Format(refusal.toStdString(), program) + "\n";
            // Compared as bytes: the message repeats the path exactly, and as a QString different
            // invalid bytes could turn into the same replacement character and look equal.
            QCOMPARE(QByteArray::fromStdString(reply.err), QByteArray::fromStdString(expected));
            // The refusal comes before anything is written; not even the data folder itself
            // exists.
            QVERIFY(!QFileInfo::exists(QString::fromStdString(dataHome)));
            return;
        }
        QCOMPARE(reply.status, 0);
        // Where update-desktop-database has indexed the entry, GIO offers it
        // for catalogs (a fresh process: GIO reads the data folders once).
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (!gio.isEmpty() &&
            !QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
            QProcess mime;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dataHome));
            // Points to a folder that does not exist, so an entry installed on this machine cannot
            // take part in the answer. Together with LC_ALL, which keeps the words in English,
            // this makes the output predictable enough to compare.
            environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                               temp.filePath(QStringLiteral("none")));
            environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
            mime.setProcessEnvironment(environment);
            mime.start(gio, {QStringLiteral("mime"), QStringLiteral("application/x-velmora")});
            QVERIFY(mime.waitForFinished(60'000));
            QVERIFY2(mime.readAllStandardOutput().contains(
                         "Registered applications:\n\tio.github.velmora.Velmora.desktop\n"),
                     "GIO does not offer the entry for catalogs");
        }
        const std::string entry = dataHome + "/applications/io.github.velmora.Velmora.desktop";
        // The name has a blank and the text "%f" in it. It must arrive as one argument, and the
        // "%f" within it must not be expanded a second time.
        const std::string file = root + "/a catalog %f.vlm";
        const SGioLaunch launch = GioLaunchEntry(entry, file);
        QVERIFY2(launch.loaded && launch.started,
                 (launch.error + "\n" + ReadWholeFile(entry)).c_str());
        const std::string argv = ReadWholeFile(root + "/argv");
        // Three pieces are expected: the program by its full path, "--", and the file. The zero
        // bytes are appended as single characters, so they count towards the length of the string
        // and are part of the comparison.
        QCOMPARE(QByteArray::fromStdString(argv),
                 QByteArray::fromStdString(program + '\0' + "--" + '\0' + file + '\0'));
    }

    // A data folder whose name is no UTF-8 text is refused as it is named,
    // and no folder of a similar name is made in its stead.
    void registerRefusesADataFolderThatIsNoUtf8() {
        QTemporaryDir temp;
        // The byte 0xFF cannot occur in UTF-8. A conversion to QString and back would replace it
        // and so name a different folder.
        const std::string dataHome = temp.path().toStdString() + "/data\xff";
        const CCommandLineInfo::SReply reply =
            CCommandLineInfo::Parse({"/Register"}).Run(dataHome, "/usr/bin/velmora");
        QCOMPARE(reply.status, 1);
        QVERIFY(reply.out.empty());
        QCOMPARE(QByteArray::fromStdString(reply.err),
                 QByteArray::fromStdString(
                     "velmora: /Register: データフォルダ " + dataHome +
                     " の名前が UTF-8 の文字列ではないため、登録できません。"
                     "XDG_DATA_HOME に UTF-8 の名前のフォルダを指定してください。\n"));
        // The temporary folder must still be empty, so neither the folder as named nor one with a
        // replacement character in its name has been made.
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // In portable use the files stay where the program started, wherever
    // the current directory goes meanwhile (a file dialog may move it).
    void portableFilesStayInTheStartUpFolder() {
        CTempCwd first;
        // The file may be empty: that it is there makes the start portable, not what it holds.
        WriteWholeFile(first.Path("Velmora.ini"), "");
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({}));
        {
            // Moves the current directory to another folder while the application is running, and
            // Keep leaves the user folders alone meanwhile.
            CTempCwd second(CTempCwd::EUserFolders::Keep);
            const std::string path = second.Path("a.vlm");
            QVERIFY(WriteCatalog(path, TestTable(1)));
            QCOMPARE(app.OpenDocumentFile(path), CVelmoraApp::EOpenResult::Opened);
            QCOMPARE(app.GetDocument().m_strWorkDir, first.Path());
            // The exit runs while the current directory is still the second folder. A settings
            // path kept as relative would put Velmora.ini there, and the listing below would show
            // it.
            app.ExitInstance();
            QCOMPARE(second.Entries(), QStringList{"a.vlm"});
        }
        // The file was empty before the start, so the section name proves that the exit wrote to
        // the first folder.
        QVERIFY(ReadWholeFile(first.Path("Velmora.ini")).find("[VLM]") != std::string::npos);
    }

    // The first start makes a window in which every column of the list at
    // least begins, 1280 by 800 where the screen has room for it.
    void firstWindowShowsEveryColumn() {
        CTempCwd cwd;
        CFakeUserPrompts box;
        CFakeFileChooser chooser;
        CVelmoraApp app(&box, &chooser);
        QVERIFY(app.InitInstance({}));
        CMainFrame* frame = app.GetMainFrame();
        const QSize screen = frame->screen()->availableSize();
        // The smaller value counts for width and height separately: on a screen with 1024 by 768
        // free, the window is expected at that size.
        QCOMPARE(frame->size(), QSize(1280, 800).boundedTo(screen));
        if (screen.width() < 1280) {
            QSKIP("the screen is narrower than 1280 pixels");
        }
        QHeaderView* header = frame->GetActiveView()->horizontalHeader();
        // At least 20 pixels of the ColPath column must lie inside the visible part. With the
        // default widths further down, the eight columns before the 800 pixel one take 1045
        // pixels, which leaves room in a window 1280 wide.
        QVERIFY(header->sectionViewportPosition(CCatalogModel::ColPath) + 20 <
                header->viewport()->width());
    }

    // The window's size and place and the column widths come back at the next
    // start, from a section of their own in the settings file; a damaged one is
    // passed over.
    void windowAndColumnsComeBackAtTheNextStart() {
        CTempCwd cwd;
        // Nine widths, one for each column, and none of them equal to the default at its place, so
        // a start that ignored the saved line could not pass.
        const std::vector<int> widths{50, 180, 90, 60, 140, 130, 120, 110, 400};
        {
            CFakeUserPrompts box;
            CFakeFileChooser chooser;
            CVelmoraApp app(&box, &chooser);
            QVERIFY(app.InitInstance({}));
            CMainFrame* frame = app.GetMainFrame();
            frame->resize(900, 650);
            frame->move(120, 60);
            QVERIFY(frame->GetActiveView()->SetColumnWidths(widths));
            app.ExitInstance();
        }
        // Read after ExitInstance, by which time the window's state has been saved.
        const std::string ini = ReadWholeFile(UserSettingsPath());
        QVERIFY2(ini.find("[Window]\r\nGeometry=") != std::string::npos, ini.c_str());
        QVERIFY2(ini.find("Columns=50,180,90,60,140,130,120,110,400\r\n") != std::string::npos,
                 ini.c_str());
        {
            CFakeUserPrompts box;
            CFakeFileChooser chooser;
            CVelmoraApp app(&box, &chooser);
            QVERIFY(app.InitInstance({}));
            CMainFrame* frame = app.GetMainFrame();
            QCOMPARE(frame->size(), QSize(900, 650));
            QCOMPARE(frame->pos(), QPoint(120, 60));
            QCOMPARE(frame->GetActiveView()->ColumnWidths(), widths);
            // A new catalog keeps them too.
            app.OnFileNew();
            QCOMPARE(frame->GetActiveView()->ColumnWidths(), widths);
            app.ExitInstance();
        }
        // Three kinds of damage: a geometry that cannot be decoded with three widths instead of
        // nine, nine words that are no numbers, and a last width of 0, which would hide that
        // column. In the third case the other eight are plausible, yet the line is dropped as a
        // whole.
        for (const char* damaged :
             {"Geometry=xyz\r\nColumns=1,2,3\r\n", "Columns=a,b,c,d,e,f,g,h,i\r\n",
              "Columns=70,200,100,75,150,150,150,150,0\r\n"}) {
            WriteWholeFile(UserSettingsPath(), std::string("[Window]\r\n") + damaged);
            CFakeUserPrompts box;
            CFakeFileChooser chooser;
            CVelmoraApp app(&box, &chooser);
            QVERIFY(app.InitInstance({}));
            // The default widths: each column's own, or what its title
            // needs beside the sort arrow where that is more.
            CVelmoraView* view = app.GetMainFrame()->GetActiveView();
            const int own[] = {70, 200, 100, 75, 150, 150, 150, 150, 800};
            std::vector<int> defaults;
            for (int c = 0; c < 9; ++c) {
                // The hint depends on the font and the title, so the expected width is worked out
                // here instead of being fixed: a column with 75 of its own and a hint of 90 is
                // expected at 90, one with 200 and a hint of 90 stays at 200.
                defaults.push_back(std::max(own[c], view->horizontalHeader()->sectionSizeHint(c)));
            }
            QCOMPARE(view->ColumnWidths(), defaults);
            QCOMPARE(app.GetMainFrame()->size(), QSize(1280, 800));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
