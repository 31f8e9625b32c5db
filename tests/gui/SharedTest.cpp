// Pieces several windows share: paths from dragged URL lists and file dialogs,
// the delete options dialog, and opening a file with the desktop's opener.

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/AboutDialog.h"
#include "intake/CheckResultDialog.h"
#include "intake/WaitDialog.h"
#include "shared/DeleteOptionDialog.h"
#include "shared/QtFileActions.h"
#include "shared/UrlPaths.h"

using Paths = std::vector<std::string>;
Q_DECLARE_METATYPE(Paths)

class SharedTest final : public QObject {
    Q_OBJECT

private slots:
    void uriListGivesTheBytesOfLocalFiles_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<Paths>("paths");
        QTest::newRow("escapes, in order")
            << QByteArray("file:///a%20b/c\r\nfile:///%E5%86%99.jpg\r\n")
            << Paths{"/a b/c", "/写.jpg"};
        QTest::newRow("bytes that are no UTF-8")
            << QByteArray("file:///x/bad%FF%fe.vlm\r\n") << Paths{"/x/bad\xFF\xFE.vlm"};
        QTest::newRow("raw UTF-8, LF only, no last line break")
            << QByteArray("file:///写/a\nfile:///b") << Paths{"/写/a", "/b"};
        QTest::newRow("localhost and case of the scheme")
            << QByteArray("FILE://LocalHost/tmp/x\r\n") << Paths{"/tmp/x"};
        QTest::newRow("comments, other hosts and schemes are left out")
            << QByteArray(
                   "# from a file manager\r\nfile://elsewhere/x\r\nhttp://h/y\r\nfile:///z\r\n")
            << Paths{"/z"};
        QTest::newRow("query and fragment end the path")
            << QByteArray("file:///a%3Fb?x=1#top\r\n") << Paths{"/a?b"};
    }

    void uriListGivesTheBytesOfLocalFiles() {
        QFETCH(QByteArray, list);
        QFETCH(Paths, paths);
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), list);
        QCOMPARE(CUrlPaths::FromMimeData(&mime), paths);
    }

    void urlsGoBothWaysByteForByte() {
        const std::string path = "/tmp/a b/%41/bad\xFF/写#?.vlm";
        const QUrl url = CUrlPaths::ToUrl(path);
        QVERIFY(url.isLocalFile());
        QCOMPARE(CUrlPaths::FromUrl(url).value_or(""), path);
        QMimeData mime;
        mime.setUrls({url, QUrl(QStringLiteral("https://example.org/x"))});
        QCOMPARE(CUrlPaths::FromMimeData(&mime), Paths{path});
        QVERIFY(!CUrlPaths::FromUrl(QUrl(QStringLiteral("https://example.org/x"))));
    }

    // What Qt's own file dialog hands back has lost the bytes; they are found
    // again on disk, and a new name typed for saving is taken as it is.
    void decodedDialogAnswersFindTheirBytesAgain() {
        QTemporaryDir dir;
        const std::string root = QFile::encodeName(dir.path()).toStdString();
        const std::string folder = root + "/d\xFF";
        const std::string file = folder + "/f\xFE.vlm";
        QVERIFY(QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(root))));
        QVERIFY(::mkdir(folder.c_str(), 0700) == 0);
        WriteWholeFile(file, "x");
        const QString shown = QFile::decodeName(QByteArray::fromStdString(file));
        QVERIFY(shown.contains(QChar(0xFFFD)));
        QCOMPARE(CUrlPaths::FromDecoded(shown), file);
        const QString typed = QFile::decodeName(QByteArray::fromStdString(folder)) + "/新しい.vlm";
        QCOMPARE(CUrlPaths::FromDecoded(typed), folder + "/新しい.vlm");
        QCOMPARE(CUrlPaths::FromDecoded(dir.path() + "/plain"), root + "/plain");
        // Qt cannot name these to remove them.
        QCOMPARE(::unlink(file.c_str()), 0);
        QCOMPARE(::rmdir(folder.c_str()), 0);
    }

    void deleteOptionsAllowOneFileActionAndNeedATick() {
        CFakeUserPrompts prompts;
        CDeleteOptionDialog dialog(prompts);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("削除オプション"));
        QCheckBox* remove = dialog.CheckBox(0);
        QCheckBox* trash = dialog.CheckBox(1);
        QCheckBox* erase = dialog.CheckBox(2);
        QCOMPARE(remove->text(), QStringLiteral("登録リストから削除"));
        QCOMPARE(trash->text(), QStringLiteral("ファイルをゴミ箱へ移動"));
        QCOMPARE(erase->text(), QStringLiteral("ファイルを完全削除"));
        QVERIFY(remove->isChecked() && !trash->isChecked() && !erase->isChecked());

        trash->click();
        erase->click();  // clears the trash
        QVERIFY(!trash->isChecked() && erase->isChecked());
        trash->toggle();  // as the keyboard or a screen reader would
        QVERIFY(trash->isChecked() && !erase->isChecked());

        remove->click();
        trash->click();
        dialog.show();
        dialog.accept();  // nothing ticked: the dialog stays
        QCOMPARE(prompts.m_shown, QStringList{"最低でも一つチェックしてください。"});
        QVERIFY(dialog.isVisible());
        erase->click();
        dialog.accept();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const CUserPrompts::SDeleteOptions chosen = dialog.Options();
        QCOMPARE(chosen.m_bRemoveFromList, 0);
        QCOMPARE(chosen.m_bMoveToRecycleBin, 0);
        QCOMPARE(chosen.m_bDeleteCompletely, 1);
    }

    // Japanese texts are drawn in full: no label, button or check box is
    // narrower than its longest line, and each stays inside its dialog.
    void dialogTextsAreNotCut() {
        CFakeUserPrompts prompts;
        CFakeFileActions files;
        CWaitDialog wait;
        CDeleteOptionDialog options(prompts);
        CCheckResultDialog check(prompts, files);
        CAboutDialog about;
        for (QWidget* dialog : std::initializer_list<QWidget*>{&wait, &options, &check, &about}) {
            for (QWidget* w :
                 dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                QString text;
                if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                    text = b->text();
                } else if (auto* l = qobject_cast<QLabel*>(w)) {
                    text = l->text();
                }
                int widest = 0;
                for (const QString& line : text.split('\n')) {
                    widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
                }
                QVERIFY2(widest <= w->width(), qPrintable(text));
                QVERIFY2(dialog->rect().contains(w->geometry()), qPrintable(text));
            }
        }
    }

    // Opening goes through the desktop's opener, found on the PATH (xdg-open,
    // or a desktop's own). Where there is none the Qt side reports failure;
    // with one it reports success and the opener is given the file's URL.
    // Only a platform with the desktop's services opens anything (offscreen
    // has none): CTest runs this once more on X, under Xvfb.
    void openReportsWhetherAnOpenerCouldStart() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString bin = dir.path() + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(bin));
        const std::string file = (dir.path() + QStringLiteral("/写真 1.txt")).toStdString();
        QFile made(QString::fromStdString(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();

        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin));
        CQtFileActions files;
        const bool withoutOpener = files.Open(file);
        // An opener that only notes what it was given (with the shell's own
        // commands: it inherits this PATH).
        const QString noted = dir.path() + QStringLiteral("/given");
        QFile opener(bin + QStringLiteral("/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(noted) + "'\n");
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const bool withOpener = files.Open(file);
        qputenv("PATH", oldPath);

        QVERIFY(!withoutOpener);
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            QVERIFY(!withOpener);
            QSKIP("the offscreen platform opens nothing; the rest runs on X");
        }
        QVERIFY(withOpener);
        // The opener runs on its own; wait for what it notes.
        const auto given = [&noted] {
            QFile f(noted);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTRY_COMPARE_WITH_TIMEOUT(given(), CUrlPaths::ToUrl(file).toEncoded(), 60000);
    }
};

QTEST_MAIN(SharedTest)
#include "SharedTest.moc"
