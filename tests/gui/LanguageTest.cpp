// The window in the locale's language: English under an English locale, and
// the Japanese texts, as they always were, under a Japanese one, the C locale
// or a locale without a translation; and every dialog's texts whole in both.
//
// With VELMORA_SHOT_DIR set (and run on X, QT_QPA_PLATFORM=xcb), each window
// checked is also photographed there with ImageMagick's `import`, as
// LANGUAGE-NAME.png, for a person to look at.

#include <cstdlib>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "GuiTestUtil.h"
#include "app/AboutDialog.h"
#include "app/MainFrame.h"
#include "app/OtherCatalogsDialog.h"
#include "export/ListColumns.h"
#include "intake/CheckResultDialog.h"
#include "intake/IntakeWorker.h"
#include "intake/WaitDialog.h"
#include "listview/CatalogModel.h"
#include "listview/SearchDataDialog.h"
#include "listview/VelmoraView.h"
#include "shared/CommandIds.h"
#include "shared/DeleteOptionDialog.h"
#include "shared/QtUserPrompts.h"
#include "texts/Messages.h"

namespace {

// The locale of the program started next: LANG alone, as a desktop session sets it.
void speak(const QByteArray& lang) {
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    qputenv("LANG", lang);
}

// A text as a person reads it on screen: mnemonics' "&" left out.
QString shown(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The labels and buttons of `top` (itself included) whose texts do not fit
// them: a label narrower or lower than its text needs (a word-wrapped one
// lower than its text at its width), a push button narrower than its text and
// the style's margins, a check box, radio or tool button smaller than its size
// hint, a list column narrower than its title. One line per control: its
// class, text, need and size.
QStringList cutTexts(QWidget* top) {
    QStringList cut;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(top) && widget != top) {
            continue;
        }
        QString text;
        QSize need;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // The status bar's message pane cuts long texts (a folder's path) on purpose.
            if (label->text().isEmpty() || label->objectName() == QStringLiteral("MessagePane")) {
                continue;
            }
            text = label->text();
            need = label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                     : label->sizeHint();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty()) {
                continue;
            }
            text = button->text();
            if (qobject_cast<QPushButton*>(button) != nullptr) {
                // A push button's size hint has a floor of its own; its text
                // with the style's margin and frame (as the style adds them to
                // a button's contents) is what must fit.
                QStyleOptionButton option;
                option.initFrom(button);
                const QStyle* style = button->style();
                const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                                   2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
                const QSize textSize =
                    QFontMetrics(button->font()).size(Qt::TextShowMnemonic, button->text());
                need = textSize + QSize(margin, 0);
            } else {
                need = button->sizeHint();
            }
        } else if (auto* header = qobject_cast<QHeaderView*>(widget);
                   header != nullptr && header->orientation() == Qt::Horizontal) {
            // A list's column titles: each column at least as wide as its title.
            for (int c = 0; c < header->count(); ++c) {
                if (!header->isSectionHidden(c) &&
                    header->sectionSize(c) < header->sectionSizeHint(c)) {
                    cut << QStringLiteral("column \"%1\" needs %2, has %3")
                               .arg(shown(header->model()->headerData(c, Qt::Horizontal).toString()))
                               .arg(header->sectionSizeHint(c))
                               .arg(header->sectionSize(c));
                }
            }
            continue;
        } else {
            continue;
        }
        if (need.width() > widget->width() || need.height() > widget->height()) {
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(QString::fromLatin1(widget->metaObject()->className()), shown(text))
                       .arg(need.width())
                       .arg(need.height())
                       .arg(widget->width())
                       .arg(widget->height());
        }
    }
    return cut;
}

// Every text of `top` that a person reads or a screen reader speaks (titles,
// labels, buttons, menus and their items, tooltips, status tips, accessible
// names and descriptions, list headings and their tips) that holds Japanese
// letters; the records' own texts in lists and fields are data, not looked at.
QStringList japaneseTexts(QWidget* top) {
    static const QRegularExpression japanese(
        QStringLiteral("[\\x{3000}-\\x{30ff}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    QStringList found;
    const auto look = [&](const QObject* where, const QString& what, const QString& text) {
        if (text.contains(japanese)) {
            found << QStringLiteral("%1 %2: %3")
                         .arg(QString::fromLatin1(where->metaObject()->className()), what, text);
        }
    };
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
        look(widget, QStringLiteral("title"), widget->windowTitle());
        look(widget, QStringLiteral("tooltip"), widget->toolTip());
        look(widget, QStringLiteral("status tip"), widget->statusTip());
        look(widget, QStringLiteral("accessible name"), widget->accessibleName());
        look(widget, QStringLiteral("accessible description"), widget->accessibleDescription());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            look(widget, QStringLiteral("text"), label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            look(widget, QStringLiteral("text"), button->text());
        } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
            look(widget, QStringLiteral("title"), menu->title());
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            if (QAbstractItemModel* model = view->model()) {
                for (int c = 0; c < model->columnCount(); ++c) {
                    for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
                        look(widget, QStringLiteral("heading"),
                             model->headerData(c, Qt::Horizontal, role).toString());
                    }
                }
            }
        }
    }
    QList<QAction*> actions = top->findChildren<QAction*>();
    for (QWidget* widget : widgets) {
        actions += widget->actions();
    }
    for (QAction* action : actions) {
        look(action, QStringLiteral("text"), action->text());
        look(action, QStringLiteral("icon text"), action->iconText());
        look(action, QStringLiteral("tooltip"), action->toolTip());
        look(action, QStringLiteral("status tip"), action->statusTip());
    }
    found.removeDuplicates();
    return found;
}

// The menu bar's items and the toolbar's buttons that are not on screen (in
// the overflow of a bar too narrow for them).
QStringList hiddenCommands(CMainFrame& frame) {
    QStringList hidden;
    QMenuBar* bar = frame.menuBar();
    for (QAction* action : bar->actions()) {
        const QRect at = bar->actionGeometry(action);
        if (at.isEmpty() || at.right() >= bar->width()) {
            hidden << QStringLiteral("menu ") + shown(action->text());
        }
    }
    for (auto* toolBar : frame.findChildren<QToolBar*>()) {
        for (QAction* action : toolBar->actions()) {
            QWidget* button = toolBar->widgetForAction(action);
            if (!action->isSeparator() && (button == nullptr || !button->isVisible())) {
                hidden << QStringLiteral("toolbar ") + action->iconText();
            }
        }
    }
    return hidden;
}

// Photographs `window` from the X screen when VELMORA_SHOT_DIR names a folder.
void photograph(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("VELMORA_SHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    window->raise();
    window->activateWindow();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(25);
    }
    const QRect frame = window->frameGeometry();
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                       QStringLiteral("%1x%2+%3+%4")
                           .arg(frame.width())
                           .arg(frame.height())
                           .arg(frame.x())
                           .arg(frame.y()),
                       QDir(dir).filePath(name + QStringLiteral(".png"))});
}

// Shows `dialog`, lets its layout settle, and returns its cut texts at its
// size now and, when it can be made smaller, at its minimum size.
QStringList checkShown(QWidget* dialog, const QString& shotName) {
    dialog->show();
    QStringList untranslated;
    if (shotName.startsWith(QStringLiteral("en-"))) {
        untranslated = japaneseTexts(dialog);
    } else if (japaneseTexts(dialog).isEmpty()) {
        untranslated << QStringLiteral("no Japanese text found in Japanese");  // the look works
    }
    (void)QTest::qWaitForWindowExposed(dialog);
    QCoreApplication::processEvents();
    QStringList cut = cutTexts(dialog);
    photograph(dialog, shotName);
    const QSize smallest = dialog->minimumSize().expandedTo(dialog->minimumSizeHint());
    if (smallest.isValid() && smallest != dialog->size()) {
        dialog->resize(smallest);
        QCoreApplication::processEvents();
        for (const QString& line : cutTexts(dialog)) {
            cut << QStringLiteral("at the minimum size: ") + line;
        }
    }
    return cut + untranslated;
}

SFileRecord record(const std::string& name, const std::string& size) {
    SFileRecord r;
    r.name = name;
    r.path = "/data/" + name;
    r.size = size;
    r.ext = "jpg";
    r.attr = "アーカイブ";
    r.written = "2020/01/02 03:04:05";
    return r;
}

const char* const kCheckSettings = "[VLM]\r\nCM=1\r\nFN=1\r\nFS=1\r\nFC=1\r\nFI=1\r\n";

}  // namespace

class LanguageTest final : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { speak("C.UTF-8"); }

    // The window's main texts, the core's messages, the list's and the CSV's
    // column titles and Qt's own buttons, by locale.
    void windowSpeaksTheLocalesLanguage_data() {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QStringList>("expected");
        const QStringList japanese = {
            QStringLiteral("ファイル(&F)|編集(&E)|表示(&V)|ヘルプ(&H)"),
            QStringLiteral("新規作成\tCtrl+N(&N)"),
            QStringLiteral("新規作成|開く|保存|チェック|名前"),
            QStringLiteral("レディ"),
            QStringLiteral("0 件"),
            QStringLiteral("No.|ファイル名|サイズ（バイト）"),
            QStringLiteral("無題[*] - Velmora"),
            QStringLiteral("削除するアイテムを選択してください。"),
            QStringLiteral("チェック"),
            QStringLiteral("はい(&Y)|いいえ(&N)|キャンセル"),
            QStringLiteral("新規作成|チェック結果"),
        };
        const QStringList english = {
            QStringLiteral("&File|&Edit|&View|&Help"),
            QStringLiteral("&New\tCtrl+N"),
            QStringLiteral("New|Open|Save|Check|Name"),
            QStringLiteral("Ready"),
            QStringLiteral("0 records"),
            QStringLiteral("No.|File name|Size (bytes)"),
            QStringLiteral("Untitled[*] - Velmora"),
            QStringLiteral("Select the items to delete."),
            QStringLiteral("Check"),
            QStringLiteral("&Yes|&No|Cancel"),
            QStringLiteral("New|Check Result"),
        };
        QTest::newRow("en_US.UTF-8") << QByteArray("en_US.UTF-8") << english;
        QTest::newRow("en_GB") << QByteArray("en_GB") << english;
        QTest::newRow("ja_JP.UTF-8") << QByteArray("ja_JP.UTF-8") << japanese;
        QTest::newRow("C") << QByteArray("C") << japanese;
        QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << japanese;
        QTest::newRow("de_DE.UTF-8 (no translation)") << QByteArray("de_DE.UTF-8") << japanese;
    }
    void windowSpeaksTheLocalesLanguage() {
        QFETCH(QByteArray, lang);
        QFETCH(QStringList, expected);
        speak(lang);
        SRunningApp p;
        QStringList menus;
        for (QAction* action : p.Frame().menuBar()->actions()) {
            menus << action->text();
        }
        QStringList tools;
        for (const int command : {Cmd::FileNew, Cmd::FileOpen, Cmd::FileSave, Cmd::CheckMode,
                                  Cmd::ByName}) {
            tools << p.Frame().GetAction(command)->iconText();
        }
        QStringList titles;
        for (int c = 0; c < 3; ++c) {
            titles << p.View().GetModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        }
        p.Run(Cmd::ToolDelete);  // nothing selected: the core's message
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QStringList buttons;
        for (const auto which : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
            buttons << box.button(which)->text();
        }
        // Accessible names: a toolbar button's, and a dialog's list.
        QStringList accessible;
        for (auto* toolBar : p.Frame().findChildren<QToolBar*>()) {
            if (QWidget* button = toolBar->widgetForAction(p.Frame().GetAction(Cmd::FileNew))) {
                accessible << button->accessibleName();
            }
        }
        {
            CCheckResultDialog dialog(p.box, p.files);
            for (auto* view : dialog.findChildren<QTableView*>()) {
                if (view->accessibleName() == QCoreApplication::translate("CCheckResultDialog",
                                                                          "チェック結果")) {
                    accessible << view->accessibleName();
                }
            }
        }
        const QStringList actual = {
            menus.join(QLatin1Char('|')),
            p.Frame().GetAction(Cmd::FileNew)->text(),
            tools.join(QLatin1Char('|')),
            p.Frame().GetMessageText(),
            p.Frame().GetRecordCountText(),
            titles.join(QLatin1Char('|')),
            p.Frame().windowTitle(),
            p.box.m_shown.value(0),
            QString::fromStdString(ListColumns::Tr(ListColumns::kCheckTitle)),
            buttons.join(QLatin1Char('|')),
            accessible.join(QLatin1Char('|')),
        };
        QCOMPARE(actual, expected);
    }

    // Every dialog, in English and in Japanese: no label or button narrower
    // or lower than its text, at the size it opens with and at its smallest;
    // the main window with every menu and toolbar button on screen. In
    // English, no Japanese text left anywhere in them.
    void dialogsFitTheirTexts_data() {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("dialog");
        for (const char* lang : {"en_US.UTF-8", "ja_JP.UTF-8"}) {
            for (const char* dialog : {"main", "check-result", "delete-options", "search",
                                       "other-catalogs", "about", "wait", "message"}) {
                QTest::addRow("%s %s", lang, dialog) << QByteArray(lang) << QString::fromLatin1(dialog);
            }
        }
    }
    void dialogsFitTheirTexts() {
        QFETCH(QByteArray, lang);
        QFETCH(QString, dialog);
        speak(lang);
        const QString shot = QString::fromLatin1(lang.left(2)) + QLatin1Char('-') + dialog;
        SRunningApp p(kCheckSettings);
        QStringList cut;
        if (dialog == QStringLiteral("main")) {
            p.Doc().m_fileInfo.AppendRecord(record("photo.jpg", "1,234"));
            p.View().RefreshList();
            p.Frame().show();
            QVERIFY(QTest::qWaitForWindowExposed(&p.Frame()));
            p.View().selectAll();
            p.Frame().UpdateCommandUI();
            QCoreApplication::processEvents();
            cut = cutTexts(&p.Frame()) + hiddenCommands(p.Frame());
            if (lang.startsWith("en")) {
                cut += japaneseTexts(&p.Frame());
            } else {
                QVERIFY(japaneseTexts(&p.Frame()).size() > 50);
            }
            photograph(&p.Frame(), shot);
        } else if (dialog == QStringLiteral("check-result")) {
            for (const char* name : {"a.jpg", "b.jpg"}) {
                p.Doc().m_fileInfo.AppendRecord(record(name, "100"));
            }
            for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
                p.Doc().m_pending.AppendRecord(record(name, "100"));
            }
            p.View().RefreshList();
            g_bIntakeCancel = false;
            bool opened = false;
            WhenModal<CCheckResultDialog>([&](CCheckResultDialog* d) {
                opened = true;
                cut = checkShown(d, shot);
                // The new file's own commands speak the window's language too
                // (its file is not there: the row commands' message).
                const qsizetype before = p.box.m_shown.size();
                d->OnOpenNewFile();
                if (p.box.m_shown.size() == before) {
                    cut << QStringLiteral("opening a new file said nothing");
                } else if (lang.startsWith("en") &&
                           p.box.m_shown.back().contains(QRegularExpression(
                               QStringLiteral("[\\x{3000}-\\x{30ff}\\x{4e00}-\\x{9fff}]")))) {
                    cut << QStringLiteral("message in Japanese: ") + p.box.m_shown.back();
                }
                d->reject();
            });
            p.View().OnIntakeDone();
            QVERIFY(opened);
        } else if (dialog == QStringLiteral("delete-options")) {
            CDeleteOptionDialog d(p.box, &p.Frame());
            cut = checkShown(&d, shot);
        } else if (dialog == QStringLiteral("search")) {
            CSearchDataDialog d(p.box, &p.Frame());
            cut = checkShown(&d, shot);
        } else if (dialog == QStringLiteral("other-catalogs")) {
            COtherCatalogsDialog d({"/media/backup/backup-2019.vlm", "/mnt/nas/photos.vlm"},
                                   &p.Frame());
            cut = checkShown(&d, shot);
        } else if (dialog == QStringLiteral("about")) {
            CAboutDialog d(&p.Frame());
            cut = checkShown(&d, shot);
        } else if (dialog == QStringLiteral("wait")) {
            CWaitDialog d;
            cut = checkShown(&d, shot);
        } else {
            // The longest question, with Qt's own buttons.
            bool opened = false;
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                opened = true;
                cut = checkShown(box, shot);
                box->reject();
            });
            CQtUserPrompts prompts;
            (void)prompts.YesNoCancel(
                Msg::Format(Msg::Tr(Msg::kChangedOnDisk), "/home/user/photos.vlm"));
            QVERIFY(opened);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
