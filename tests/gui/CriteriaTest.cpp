// Check mode and the eight criteria: toolbar buttons that follow their flags,
// and the round trip through the settings file.

#include <QAccessible>
#include <QToolBar>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/MainFrame.h"
#include "app/VelmoraApp.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"

namespace {

const QString kKeys[9] = {"CM", "FN", "FS", "FT", "FA", "CT", "AT", "WT", "FP"};

// One run of the program in the current directory: start, do, exit.
class CRun {
public:
    CRun() : m_app(&m_box, &m_chooser) {
        if (!m_app.InitInstance({})) {
            qFatal("start-up failed");
        }
    }
    ~CRun() { m_app.ExitInstance(); }

    CMainFrame& Frame() { return *m_app.GetMainFrame(); }
    CVelmoraView& View() { return *Frame().GetActiveView(); }
    QAction* Button(int index) { return Frame().GetAction(Cmd::kCriteriaCommands[index]); }
    // The flags as the buttons show them.
    QString Pressed() {
        QString shown;
        for (int i = 0; i < 9; ++i) {
            shown += Button(i)->isChecked() ? '1' : '0';
        }
        return shown;
    }

private:
    CFakeUserPrompts m_box;
    CFakeFileChooser m_chooser;
    CVelmoraApp m_app;
};

// The "VLM" section as the program writes it for nine flag values.
std::string section(const int (&values)[9]) {
    std::string text = "[VLM]\r\n";
    for (int i = 0; i < 9; ++i) {
        text += kKeys[i].toStdString() + "=" + std::to_string(values[i]) + "\r\n";
    }
    return text;
}

}  // namespace

class CriteriaTest final : public QObject {
    Q_OBJECT

private slots:
    void firstRunWritesTheNineKeysAsZero() {
        CTempCwd cwd;
        {
            CRun run;
            QCOMPARE(run.Pressed(), QStringLiteral("000000000"));
        }
        const std::string ini = ReadWholeFile(UserSettingsPath());
        QVERIFY2(ini.find(section({0, 0, 0, 0, 0, 0, 0, 0, 0})) != std::string::npos, ini.c_str());
    }

    // Each toolbar click flips one flag and its button at once; the flags come
    // back pressed at the next start.
    void toggledCriteriaComeBackAtTheNextStart() {
        CTempCwd cwd;
        {
            CRun run;
            for (const int i : {0, 1, 8}) {
                run.Button(i)->trigger();
            }
            QCOMPARE(run.Pressed(), QStringLiteral("110000001"));
            QCOMPARE(run.View().m_criteria.m_bByPath, 1);
            QCOMPARE(run.View().m_criteria.m_bBySize, 0);
        }
        QVERIFY(ReadWholeFile(UserSettingsPath()).find(section({1, 1, 0, 0, 0, 0, 0, 0, 1})) !=
                std::string::npos);
        CRun again;
        QCOMPARE(again.Pressed(), QStringLiteral("110000001"));
        QCOMPARE(again.View().m_criteria.m_bCheckMode, 1);
    }

    // A hand-edited 5 counts as on and is written back unchanged; one click makes
    // it 0, the next 1. Keys missing from the file read 0. (The file is in the
    // start-up folder: portable use.)
    void handEditedValueStaysUntilClicked() {
        CTempCwd cwd;
        WriteWholeFile(cwd.Path("Velmora.ini"), "[VLM]\r\nFS=5\r\nWT=1\r\n");
        {
            CRun run;
            QCOMPARE(run.Pressed(), QStringLiteral("001000010"));
            QCOMPARE(run.View().m_criteria.m_bBySize, 5);
        }
        // The keys already there keep their lines; the missing ones are added.
        const std::string ini = ReadWholeFile(cwd.Path("Velmora.ini"));
        QVERIFY2(ini.rfind("[VLM]\r\nFS=5\r\nWT=1\r\n", 0) == 0, ini.c_str());
        for (const char* line :
             {"CM=0\r\n", "FN=0\r\n", "FT=0\r\n", "FA=0\r\n", "CT=0\r\n", "AT=0\r\n", "FP=0\r\n"}) {
            QVERIFY2(ini.find(line) != std::string::npos, line);
        }
        CRun run;
        run.Button(2)->trigger();
        QCOMPARE(run.View().m_criteria.m_bBySize, 0);
        QVERIFY(!run.Button(2)->isChecked());
        run.Button(2)->trigger();
        QCOMPARE(run.View().m_criteria.m_bBySize, 1);
    }

    // 似た画像: a toggle right after 内容 with a picture of its own and its
    // name for screen readers; it sets the criterion FI, kept under the key FI.
    void similarPicturesToggleIsKeptUnderFI() {
        CTempCwd cwd;
        {
            CRun run;
            QAction* picture = run.Button(10);
            QCOMPARE(picture->data().toInt(), int(Cmd::ByPicture));
            QToolBar* bar = run.Frame().m_wndToolBar;
            const QList<QAction*> actions = bar->actions();
            const qsizetype content = actions.indexOf(run.Button(9));
            QVERIFY(content >= 0);
            QCOMPARE(actions.indexOf(picture), content + 1);
            QCOMPARE(picture->iconText(), QStringLiteral("似た画像"));
            QCOMPARE(bar->widgetForAction(picture)->accessibleName(), QStringLiteral("似た画像"));
            const QImage drawn = picture->icon().pixmap(16, 15).toImage();
            QVERIFY(!drawn.isNull());
            QVERIFY(drawn != run.Button(9)->icon().pixmap(16, 15).toImage());
            QVERIFY(picture->isCheckable() && !picture->isChecked());
            picture->trigger();
            QCOMPARE(run.View().m_criteria.m_bByPicture, 1);
            QCOMPARE(run.View().m_criteria.m_bByContent, 0);
        }
        const std::string ini = ReadWholeFile(UserSettingsPath());
        QVERIFY2(ini.find("FC=0\r\nFI=1\r\n") != std::string::npos, ini.c_str());
        CRun again;
        QVERIFY(again.Button(10)->isChecked());
        QCOMPARE(again.View().m_criteria.m_bByPicture, 1);
    }

    // A screen reader's "toggle" on a criteria button changes the criterion
    // as a click does, and the settings file keeps what the button shows.
    void accessibleToggleChangesTheCriterion() {
        CTempCwd cwd;
        {
            CRun run;
            QWidget* button = run.Frame().m_wndToolBar->widgetForAction(run.Button(3));
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            QVERIFY(face != nullptr && face->actionInterface() != nullptr);
            QVERIFY(face->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::toggleAction()));
            face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QCOMPARE(run.View().m_criteria.m_bByExt, 1);
            QCOMPARE(run.Pressed(), QStringLiteral("000100000"));
            face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            QCOMPARE(run.View().m_criteria.m_bByExt, 0);
            face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
        QVERIFY(ReadWholeFile(UserSettingsPath()).find(section({0, 0, 0, 1, 0, 0, 0, 0, 0})) !=
                std::string::npos);
    }

    // Started from any folder, the program keeps one set of criteria in the
    // user's folders.
    void everyStartFolderSharesTheUsersSettings() {
        CTempCwd first;
        {
            CRun run;
            run.Button(1)->trigger();
        }
        CTempCwd second(CTempCwd::EUserFolders::Keep);
        {
            CRun run;
            QCOMPARE(run.Pressed(), QStringLiteral("010000000"));
            run.Button(2)->trigger();
        }
        QDir::setCurrent(QString::fromStdString(first.Path()));
        CRun back;
        QCOMPARE(back.Pressed(), QStringLiteral("011000000"));
        QVERIFY(first.Entries().isEmpty());
        QVERIFY(second.Entries().isEmpty());
    }

    // Portable use: a folder holding a settings file keeps its own criteria,
    // apart from the user's and from any other such folder.
    void eachPortableFolderKeepsItsOwnSettings() {
        CTempCwd first;
        WriteWholeFile(first.Path("Velmora.ini"), "");
        {
            CRun run;
            run.Button(1)->trigger();
        }
        CTempCwd second(CTempCwd::EUserFolders::Keep);
        WriteWholeFile(second.Path("Velmora.ini"), "");
        {
            CRun run;
            QCOMPARE(run.Pressed(), QStringLiteral("000000000"));
        }
        CTempCwd third(CTempCwd::EUserFolders::Keep);  // no settings file: the user's
        {
            CRun run;
            QCOMPARE(run.Pressed(), QStringLiteral("000000000"));
        }
        QDir::setCurrent(QString::fromStdString(first.Path()));
        CRun back;
        QCOMPARE(back.Pressed(), QStringLiteral("010000000"));
        QVERIFY(
            ReadWholeFile(first.Path("Velmora.ini")).find(section({0, 1, 0, 0, 0, 0, 0, 0, 0})) !=
            std::string::npos);
    }
};

QTEST_MAIN(CriteriaTest)
#include "CriteriaTest.moc"
