/*
 * Builds the main window around the list view and turns menu items, toolbar buttons, keys and
 * dropped files into calls on the application object or the view. Actions are held in m_commands
 * by command id, and the toolbar reuses a menu's action where there is one, so both show the same
 * state. A triggered command goes through OnCommand, which checks IsCommandEnabled again, acts,
 * and lets UpdateCommandUI refresh the states and the panes. Status tips, a running intake's
 * progress and the last report share one message pane. Mount changes that arrive during an intake
 * wait until it ends.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStringList>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <fcntl.h>
#include <unistd.h>

#include "app/KeyLockState.h"
#include "app/OtherCatalogsDialog.h"
#include "app/VelmoraApp.h"
#include "commands/UserPrompts.h"
#include "document/VelmoraDoc.h"
#include "drives/DriveLocator.h"
#include "drives/MountTable.h"
#include "intake/IntakeProgress.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "res/Resources.h"
#include "settings/SettingsFile.h"
#include "shared/CommandIds.h"
#include "shared/ListRows.h"
#include "shared/UrlPaths.h"
#include "texts/Messages.h"

namespace {

// The macro only marks the text for the translation tools; tr() looks it up when it is shown.
const char* const kReady = QT_TRANSLATE_NOOP("CMainFrame", "レディ");

// The keys of the window section of the settings file.
const char* const kGeometryKey = "Geometry";  // QWidget::saveGeometry(), base64
const char* const kColumnsKey = "Columns";    // the column widths, "70,200,..."
// The first window: every column of the list at least begins in view.
constexpr int kFirstWidth = 1280;
constexpr int kFirstHeight = 800;
// A width beyond any screen is no width the user has dragged.
constexpr int kMaxColumnWidth = 100000;

// A count with "," every three digits, as the list shows sizes.
QString grouped(qint64 n) {
    QString digits = QString::number(n);
    // Works from the right, so a comma put in does not shift the places still to come: 1234567 has
    // 7 digits, at = 4 gives 1234,567, at = 1 gives 1,234,567 and at = -2 ends the loop. Three
    // digits start at 0 and get no comma.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, QLatin1Char(','));
    }
    return digits;
}

// Looks up no translation, unlike tr(); for object names and the program's title.
QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// A window title shows "[*]" only when it is written twice.
QString literalTitle(QString text) {
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

// True while one of the menus is open.
bool menuOpen() {
    // Other popups, such as the list of a combo box, can be the active one too; the cast lets only
    // a QMenu count.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
}

// A menu text shows "&" only when it is written twice.
QString literalMenuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// The application object must outlive the window: the destructor still writes the settings through
// it.
CMainFrame::CMainFrame(CVelmoraApp& app) : QMainWindow(nullptr), m_app(app) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowIcon(CResources::AppIcon());
    setAcceptDrops(true);
    // The toolbar and the status bar offer no menu of their own.
    setContextMenuPolicy(Qt::NoContextMenu);

    m_pszStartDir = std::make_unique<std::string>(m_app.GetUndoFolder());
    m_pView = new CVelmoraView(m_app.GetDocument(), m_app.GetSettings(), *m_pszStartDir,
                               m_app.GetPrompts(), m_app.GetFileActions(), this);
    setCentralWidget(m_pView);
    // Each of these signals can change which commands are enabled or what the count and drive
    // panes say, and UpdateCommandUI() refreshes all of that. An intake's start or end also goes
    // to OnIntakeStateChanged(), for the message pane and its timer.
    connect(m_pView, &CVelmoraView::SelectionChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pView, &CVelmoraView::RowsChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pView, &CVelmoraView::IntakeStateChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pView, &CVelmoraView::IntakeStateChanged, this, &CMainFrame::OnIntakeStateChanged);
    connect(m_pView, &CVelmoraView::IntakeReported, this, &CMainFrame::OnIntakeReported);
    connect(m_pView, &CVelmoraView::ContentRecorded, this,
            [this](const CRecordPrints::SCounts& counts) {
                // Stays the idle text until a command, a drop or the start of an intake clears it,
                // or another report takes its place.
                m_strReport = CIntakeProgressText::RecordReport(counts);
                ShowIdleMessage();
            });
    // The list's own menu runs commands too.
    for (QAction* action : m_pView->ContextMenuActions()) {
        connect(action, &QAction::triggered, this, &CMainFrame::ClearReport);
    }

    // The menus come before the toolbar: CreateToolBar() looks for a menu's action first and makes
    // a new one only for a command that has none. The view has to be there before both, as the
    // actions' handlers and the refresh below use it.
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    RestoreWindowState();

    // A filter on the application sees a key released in whatever widget has the focus. It goes in
    // after CreateStatusBar(), because UpdateIndicators() writes to the lock panes without
    // checking that they exist.
    qApp->installEventFilter(this);
    UpdateRecentFileMenu();
    UpdateCommandUI();
    UpdateIndicators();
}

CMainFrame::~CMainFrame() {
    // The notifier goes before its descriptor is closed, so that Qt does not go on watching a
    // number that is closed or already used for another file.
    delete m_pMountsNotifier;
    if (m_nMountsFd >= 0) {
        ::close(m_nMountsFd);
    }
    qApp->removeEventFilter(this);
    // The view is still alive here and can tell its column widths: child widgets are deleted
    // later, by the base class's destructor.
    SaveWindowState();
}

void CMainFrame::RestoreWindowState() {
    const CSettingsFile& settings = m_app.GetSettings();
    // A missing text and one that restoreGeometry() does not recognise end alike, in the size of a
    // first start.
    const auto geometry = settings.GetProfileString(kWindowSection, kGeometryKey);
    // restoreGeometry() keeps the window on a screen that is there now.
    if (!geometry ||
        !restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*geometry)))) {
        // The first start: every column in view where the screen allows it.
        QSize size(kFirstWidth, kFirstHeight);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Takes the smaller value of each side: where 1366 x 768 is available, 1280 x 800
            // becomes 1280 x 768.
            size = size.boundedTo(screen->availableSize());
        }
        resize(size);
    }
    if (const auto columns = settings.GetProfileString(kWindowSection, kColumnsKey)) {
        std::vector<int> widths;
        bool ok = true;
        // The widths count as a whole: one bad part drops them all, and the columns keep the
        // widths they have. toInt() also fails on an empty part and on a number too large for an
        // int, so "70,,200" and "70,200," set nothing. Zero and negative widths pass this loop and
        // are left to SetColumnWidths().
        for (const QString& part : QString::fromStdString(*columns).split(QLatin1Char(','))) {
            const int width = part.trimmed().toInt(&ok);
            if (!ok || width > kMaxColumnWidth) {
                ok = false;
                break;
            }
            widths.push_back(width);
        }
        if (ok) {
            (void)m_pView->SetColumnWidths(widths);  // refused unless one per column, each > 0
        }
    }
}

void CMainFrame::SaveWindowState() {
    if (!m_bShown) {
        return;  // nothing the user has seen, nothing to keep
    }
    // The form RestoreWindowState() reads back: widths of 70 and 200 become "70,200".
    QStringList widths;
    for (const int width : m_pView->ColumnWidths()) {
        widths << QString::number(width);
    }
    // A failed write leaves the old file as it was; nothing is reported.
    (void)m_app.GetSettings().WriteSection(
        kWindowSection, {{kGeometryKey, saveGeometry().toBase64().toStdString()},
                         {kColumnsKey, widths.join(QLatin1Char(',')).toStdString()}});
}

void CMainFrame::showEvent(QShowEvent* event) {
    // Lets SaveWindowState() write. It is not reset when the window is hidden or closed, so the
    // state is still saved at destruction; a frame that was built but never shown leaves the
    // settings of an earlier run alone.
    m_bShown = true;
    QMainWindow::showEvent(event);
}

// A null result tells CreateToolBar() that no menu has the command. UpdateCommandUI() uses the
// result unchecked, so each command it names must have been added by then. For Cmd::FileMru1 this
// gives the grayed placeholder, not the first recent file.
QAction* CMainFrame::GetAction(int command) const {
    const auto it = m_commands.find(command);
    return it == m_commands.end() ? nullptr : it->second;
}

QString CMainFrame::GetMessageText() const {
    return m_pMessagePane->text();
}

// Files the action under its id, replacing an entry already there, so an id is to be added once
// only. The texts are translated here and not again later: a translator has to be installed before
// the frame is built.
QAction* CMainFrame::AddCommand(int command, const char* text, const char* statusText) {
    auto* action = new QAction(tr(text), this);
    action->setData(command);
    if (statusText != nullptr) {
        action->setStatusTip(tr(statusText));
    }
    // Clicks and shortcuts emit triggered, setChecked() does not. UpdateCommandUI() can therefore
    // set the ticks without running the commands behind them.
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    m_commands[command] = action;
    return action;
}

namespace {

// The two markers share the field that holds the command ids, so no command in the menu table may
// have the id 0 or -1.
constexpr int kSeparator = 0;
constexpr int kRecentFiles = -1;  // the recent files' entries

// One item of a menu: its command, text and status-bar prompt, up to two
// keys, and whether it is ticked on and off.
struct SMenuItem {
    int command = kSeparator;
    const char* text = nullptr;
    const char* prompt = nullptr;
    // Key_unknown stands for no key; keysOf() leaves it out.
    QKeyCombination key = Qt::Key_unknown;
    QKeyCombination otherKey = Qt::Key_unknown;
    bool checkable = false;
};

struct SMenu {
    const char* title;
    std::vector<SMenuItem> items;
};

// The menu bar, menu by menu.
const std::vector<SMenu>& menuTable() {
    // Built at the first call and kept. The texts are stored untranslated; CreateMenus() and
    // AddCommand() pass them to tr().
    static const std::vector<SMenu> menus = {
        {QT_TRANSLATE_NOOP("CMainFrame", "ファイル(&F)"),
         {
             {Cmd::FileNew, QT_TRANSLATE_NOOP("CMainFrame", "新規作成\tCtrl+N(&N)"), QT_TRANSLATE_NOOP("CMainFrame", "新規にファイルを作成"), Qt::CTRL | Qt::Key_N},
             {Cmd::FileOpen, QT_TRANSLATE_NOOP("CMainFrame", "開く...\tCtrl+O(&O)"), QT_TRANSLATE_NOOP("CMainFrame", "既存のファイルを開く"), Qt::CTRL | Qt::Key_O},
             {Cmd::FileSave, QT_TRANSLATE_NOOP("CMainFrame", "上書き保存\tCtrl+S(&S)"), QT_TRANSLATE_NOOP("CMainFrame", "作業中のファイルを上書きして保存"),
              Qt::CTRL | Qt::Key_S},
             {Cmd::FileSaveAs, QT_TRANSLATE_NOOP("CMainFrame", "名前を付けて保存(&A)..."), QT_TRANSLATE_NOOP("CMainFrame", "作業中のファイルを新しい名前で保存")},
             {Cmd::FileExport, QT_TRANSLATE_NOOP("CMainFrame", "エクスポート(&E)..."),
              QT_TRANSLATE_NOOP("CMainFrame", "リストを表示中の順番で CSV または JSON ファイルに書き出す")},
             {kSeparator},
             {kRecentFiles},
             {kSeparator},
             {Cmd::AppExit, QT_TRANSLATE_NOOP("CMainFrame", "アプリケーションの終了(&X)"), QT_TRANSLATE_NOOP("CMainFrame", "アプリケーションを終了し、ファイルの保存を指示"),
              Qt::CTRL | Qt::Key_Q},
         }},
        {QT_TRANSLATE_NOOP("CMainFrame", "編集(&E)"),
         {
             {Cmd::EditUndo, QT_TRANSLATE_NOOP("CMainFrame", "元に戻す\tCtrl+Z(&U)"), QT_TRANSLATE_NOOP("CMainFrame", "直前に行った動作を元に戻す"),
              Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace},
             {kSeparator},
             {Cmd::EditDelete, QT_TRANSLATE_NOOP("CMainFrame", "削除"), QT_TRANSLATE_NOOP("CMainFrame", "削除"), Qt::Key_Delete},
             {Cmd::EditUpdate, QT_TRANSLATE_NOOP("CMainFrame", "更新"), nullptr, Qt::Key_F5},
             {Cmd::EditRecordContent, QT_TRANSLATE_NOOP("CMainFrame", "内容を記録"),
              QT_TRANSLATE_NOOP("CMainFrame", "選択したレコードのファイルの内容を読み、指紋として記録")},
             {Cmd::EditOpen, QT_TRANSLATE_NOOP("CMainFrame", "ファイルを開く")},
             {kSeparator},
             {Cmd::EditSelectAll, QT_TRANSLATE_NOOP("CMainFrame", "すべて選択"), QT_TRANSLATE_NOOP("CMainFrame", "すべて選択")},
             {kSeparator},
             {Cmd::EditSearch, QT_TRANSLATE_NOOP("CMainFrame", "検索"), QT_TRANSLATE_NOOP("CMainFrame", "検索"), Qt::CTRL | Qt::Key_F},
             {Cmd::EditDefaultOrder, QT_TRANSLATE_NOOP("CMainFrame", "この順番をデフォルトにする(&D)"), QT_TRANSLATE_NOOP("CMainFrame", "この順番をデフォルトにする")},
         }},
        {QT_TRANSLATE_NOOP("CMainFrame", "表示(&V)"),
         {
             {Cmd::ViewToolbar, QT_TRANSLATE_NOOP("CMainFrame", "ツール バー(&T)"), QT_TRANSLATE_NOOP("CMainFrame", "ツール バーの 表示/非表示"), Qt::Key_unknown,
              Qt::Key_unknown, true},
             {Cmd::ViewStatusBar, QT_TRANSLATE_NOOP("CMainFrame", "ステータス バー(&S)"), QT_TRANSLATE_NOOP("CMainFrame", "ステータス バーの 表示/非表示"),
              Qt::Key_unknown, Qt::Key_unknown, true},
             {kSeparator},
             {Cmd::ViewFolderFiles, QT_TRANSLATE_NOOP("CMainFrame", "フォルダの中身を登録"),
              QT_TRANSLATE_NOOP("CMainFrame", "ドロップしたフォルダを、その中のファイル一つずつのレコードとして登録"),
              Qt::Key_unknown, Qt::Key_unknown, true},
             {Cmd::ViewRecordContent, QT_TRANSLATE_NOOP("CMainFrame", "登録時に内容を記録"),
              QT_TRANSLATE_NOOP("CMainFrame", "登録するファイルの内容を読み、ドライブを外しても内容で照合できるようにする"),
              Qt::Key_unknown, Qt::Key_unknown, true},
             {Cmd::ViewThumbnails, QT_TRANSLATE_NOOP("CMainFrame", "内容の記録時にサムネイルを保存"),
              QT_TRANSLATE_NOOP("CMainFrame", "内容を記録した画像のサムネイルをデスクトップのサムネイル キャッシュに保存し、ドライブを外しても表示できるようにする"),
              Qt::Key_unknown, Qt::Key_unknown, true},
             {kSeparator},
             {Cmd::ViewOtherCatalogs, QT_TRANSLATE_NOOP("CMainFrame", "照合する他のカタログ(&O)..."),
              QT_TRANSLATE_NOOP("CMainFrame", "開いているカタログのほかに、新しいファイルを照合するカタログ（バックアップ用ドライブごとのカタログなど）を指定")},
         }},
        {QT_TRANSLATE_NOOP("CMainFrame", "ヘルプ(&H)"),
         {
             {Cmd::AppAbout, QT_TRANSLATE_NOOP("CMainFrame", "バージョン情報 Velmora(&A)..."),
              QT_TRANSLATE_NOOP("CMainFrame", "プログラム情報、バージョン、著作権を表示します。")},
         }},
    };
    return menus;
}

// The keys of an item or an accelerator, those it has.
QList<QKeySequence> keysOf(QKeyCombination key, QKeyCombination otherKey) {
    // The first key of the list is the action's primary shortcut, so the order counts: Ctrl+Z
    // comes before Alt+Backspace for undo.
    QList<QKeySequence> keys;
    for (const QKeyCombination k : {key, otherKey}) {
        if (k.key() != Qt::Key_unknown) {
            keys.append(QKeySequence(k));
        }
    }
    return keys;
}

}  // namespace

void CMainFrame::CreateMenus() {
    std::vector<QMenu*> menus;
    for (const SMenu& table : menuTable()) {
        QMenu* menu = menuBar()->addMenu(tr(table.title));
        menus.push_back(menu);
        for (const SMenuItem& item : table.items) {
            if (item.command == kSeparator) {
                menu->addSeparator();
            } else if (item.command == kRecentFiles) {
                // Sets m_pMruPlaceholder and fills m_mruActions, which UpdateRecentFileMenu() uses
                // without a check. The table must therefore hold this marker, and just once, or
                // the entries would be made twice.
                AddRecentFileItems(menu);
            } else {
                QAction* action = AddCommand(item.command, item.text, item.prompt);
                // The key written after the tab in a menu text is only shown; these are the
                // shortcuts that work. The two have to be changed together.
                action->setShortcuts(keysOf(item.key, item.otherKey));
                action->setCheckable(item.checkable);
                menu->addAction(action);
            }
        }
    }
    // Relies on the file menu being the first in menuTable().
    m_pFileMenu = menus.front();
    AddAccelerators();
    for (QMenu* menu : menus) {
        // Brings ticks and grayed items up to date just before they are seen, also after changes
        // that sent the frame no signal.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
        connect(menu, &QMenu::aboutToHide, this, [this] {
            // Ends the tip of the item last highlighted. While the flag is set ShowIdleMessage()
            // does nothing, so it must be cleared first.
            m_bStatusTipShown = false;
            ShowIdleMessage();
        });
    }
}

void CMainFrame::AddRecentFileItems(QMenu* menu) {
    // Stands for the recent files while there are none, grayed.
    m_pMruPlaceholder = new QAction(tr("最近使ったファイル"), this);
    m_pMruPlaceholder->setData(static_cast<int>(Cmd::FileMru1));
    m_pMruPlaceholder->setStatusTip(tr("指定のファイルを開く"));
    m_pMruPlaceholder->setEnabled(false);
    // GetAction() finds the placeholder under this id; the four entries below share the id range
    // but are reached through m_mruActions alone.
    m_commands[Cmd::FileMru1] = m_pMruPlaceholder;
    menu->addAction(m_pMruPlaceholder);
    // The entries are made once and stay hidden until UpdateRecentFileMenu() gives them a text.
    // The 4 must agree with the range IsCommandEnabled() tests, and the ids from FileMru1 to
    // FileMru1 + 3 must belong to these entries.
    for (int i = 0; i < 4; ++i) {
        auto* entry = new QAction(this);
        entry->setData(Cmd::FileMru1 + i);
        entry->setStatusTip(tr("指定のファイルを開く"));
        entry->setVisible(false);
        // OnCommand() has no case for the recent files, so its steps are repeated here in the same
        // order: clear the report, check the rule again, act, refresh.
        connect(entry, &QAction::triggered, this, [this, i] {
            ClearReport();
            if (IsCommandEnabled(Cmd::FileMru1 + i)) {
                m_app.OnOpenRecentFile(i);
            }
            UpdateCommandUI();
        });
        menu->addAction(entry);
        m_mruActions.push_back(entry);
    }
}

void CMainFrame::AddAccelerators() {
    // Accelerators without a menu item. Copy puts the selected records on the
    // clipboard; cut, paste and the pane switches have no work to do, and
    // taking their keys here keeps the list from acting on them.
    static const SMenuItem accelerators[] = {
        {Cmd::EditCut, "", nullptr, Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete},
        {Cmd::EditCopy, "", nullptr, Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert},
        {Cmd::EditPaste, "", nullptr, Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert},
        {Cmd::NextPane, "", nullptr, Qt::Key_F6},
        {Cmd::PrevPane, "", nullptr, Qt::SHIFT | Qt::Key_F6},
    };
    for (const SMenuItem& accelerator : accelerators) {
        QAction* action = AddCommand(accelerator.command, accelerator.text, nullptr);
        action->setShortcuts(keysOf(accelerator.key, accelerator.otherKey));
        // A shortcut works only for an action that some widget holds. No menu or toolbar holds
        // these, so the window itself does.
        addAction(action);
    }
}

void CMainFrame::CreateToolBar() {
    m_wndToolBar = new QToolBar(this);
    m_wndToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_wndToolBar->setIconSize(QSize(16, 15));
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);

    struct SButton {
        int command;  // 0: separator
        const char* label;
        const char* statusText;
        const char* toolTip;
    };
    static const SButton buttons[] = {
        {Cmd::FileNew, QT_TRANSLATE_NOOP("CMainFrame", "新規作成"), QT_TRANSLATE_NOOP("CMainFrame", "新規にファイルを作成"), QT_TRANSLATE_NOOP("CMainFrame", "新規ファイル")},
        {Cmd::FileOpen, QT_TRANSLATE_NOOP("CMainFrame", "開く"), QT_TRANSLATE_NOOP("CMainFrame", "既存のファイルを開く"), QT_TRANSLATE_NOOP("CMainFrame", "開く")},
        {Cmd::FileSave, QT_TRANSLATE_NOOP("CMainFrame", "保存"), QT_TRANSLATE_NOOP("CMainFrame", "作業中のファイルを上書きして保存"), QT_TRANSLATE_NOOP("CMainFrame", "保存")},
        {0, nullptr, nullptr, nullptr},
        {Cmd::CheckMode, QT_TRANSLATE_NOOP("CMainFrame", "チェック"), QT_TRANSLATE_NOOP("CMainFrame", "チェック"), QT_TRANSLATE_NOOP("CMainFrame", "チェック")},
        {0, nullptr, nullptr, nullptr},
        {Cmd::ByName, QT_TRANSLATE_NOOP("CMainFrame", "名前"), QT_TRANSLATE_NOOP("CMainFrame", "ファイル名"), QT_TRANSLATE_NOOP("CMainFrame", "ファイル名")},
        {Cmd::BySize, QT_TRANSLATE_NOOP("CMainFrame", "サイズ"), QT_TRANSLATE_NOOP("CMainFrame", "ファイルサイズ"), QT_TRANSLATE_NOOP("CMainFrame", "ファイルサイズ")},
        {Cmd::ByExt, QT_TRANSLATE_NOOP("CMainFrame", "拡張子"), QT_TRANSLATE_NOOP("CMainFrame", "拡張子"), QT_TRANSLATE_NOOP("CMainFrame", "拡張子")},
        {Cmd::ByAttr, QT_TRANSLATE_NOOP("CMainFrame", "属性"), QT_TRANSLATE_NOOP("CMainFrame", "ファイル属性"), QT_TRANSLATE_NOOP("CMainFrame", "ファイル属性")},
        {Cmd::ByCreated, QT_TRANSLATE_NOOP("CMainFrame", "作成日時"), QT_TRANSLATE_NOOP("CMainFrame", "作成時刻"), QT_TRANSLATE_NOOP("CMainFrame", "作成時刻")},
        {Cmd::ByAccessed, QT_TRANSLATE_NOOP("CMainFrame", "アクセス"), QT_TRANSLATE_NOOP("CMainFrame", "最終アクセス時刻"), QT_TRANSLATE_NOOP("CMainFrame", "最終アクセス時刻")},
        {Cmd::ByWritten, QT_TRANSLATE_NOOP("CMainFrame", "書き込み"), QT_TRANSLATE_NOOP("CMainFrame", "最終書き込み時刻"), QT_TRANSLATE_NOOP("CMainFrame", "最終書き込み時刻")},
        {Cmd::ByPath, QT_TRANSLATE_NOOP("CMainFrame", "パス"), QT_TRANSLATE_NOOP("CMainFrame", "ファイルパス"), QT_TRANSLATE_NOOP("CMainFrame", "ファイルパス")},
        {Cmd::ByContent, QT_TRANSLATE_NOOP("CMainFrame", "内容"), QT_TRANSLATE_NOOP("CMainFrame", "ファイルの内容"), QT_TRANSLATE_NOOP("CMainFrame", "ファイルの内容")},
        {Cmd::ByPicture, QT_TRANSLATE_NOOP("CMainFrame", "似た画像"), QT_TRANSLATE_NOOP("CMainFrame", "似た画像"), QT_TRANSLATE_NOOP("CMainFrame", "似た画像")},
        {0, nullptr, nullptr, nullptr},
        {Cmd::ToolDelete, QT_TRANSLATE_NOOP("CMainFrame", "削除"), QT_TRANSLATE_NOOP("CMainFrame", "削除"), QT_TRANSLATE_NOOP("CMainFrame", "削除")},
        {0, nullptr, nullptr, nullptr},
        {Cmd::ToolSearch, QT_TRANSLATE_NOOP("CMainFrame", "検索"), QT_TRANSLATE_NOOP("CMainFrame", "検索"), QT_TRANSLATE_NOOP("CMainFrame", "検索")},
    };
    // Counts the pictures by button, separators left out: new, open and save take 0, 1 and 2, and
    // the check button after the separator takes 3. A button added or moved in the table shifts
    // the picture of those after it.
    int image = 0;
    for (const SButton& button : buttons) {
        if (button.command == 0) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* action = GetAction(button.command);
        if (action == nullptr) {
            // A toolbar-only command: the label is its only text.
            action = AddCommand(button.command, button.label, button.statusText);
        }
        // The toolbar shows the icon text, so an action shared with a menu keeps its longer menu
        // text there, with key and mnemonic.
        action->setIconText(tr(button.label));
        action->setToolTip(tr(button.toolTip));
        action->setStatusTip(tr(button.statusText));
        action->setIcon(QIcon(CResources::ToolbarImage(image++)));
        action->setIconVisibleInMenu(false);  // the menus show no pictures
        m_wndToolBar->addAction(action);
        // The toolbar makes the button when the action is added, so it can be asked for only after
        // addAction().
        if (auto* tool = qobject_cast<QToolButton*>(m_wndToolBar->widgetForAction(action))) {
            // As wide as its label needs, so that every button is on screen at
            // the window's first width.
            tool->setAccessibleName(tr(button.label));
        }
    }
    // Runs once all buttons are there, since each criterion needs both its action and its button.
    // An id in Cmd::kCriteriaCommands without a button in the table above would give a null action
    // here.
    for (int i = 0; i < CMatchCriteria::kFlagCount; ++i) {
        QAction* action = GetAction(Cmd::kCriteriaCommands[i]);
        action->setCheckable(true);
        // The criterion follows its action's checked state, however that
        // changes: a click, or a screen reader's "toggle", which flips the
        // button without triggering the action. The state a button shows and
        // the one the view uses never differ.
        connect(action, &QAction::toggled, this, [this, i](bool on) {
            // The comparison keeps the two directions apart. On a click the action turns on while
            // the view's flag is still off, and the flag is flipped. When the view changed first,
            // UpdateCommandUI() turns the action on, the flag is already on, and nothing is
            // flipped back.
            if (m_pView->IsCriterionOn(i) != on) {
                m_pView->OnToggleCriterion(i);
            }
        });
        auto* tool = qobject_cast<QToolButton*>(m_wndToolBar->widgetForAction(action));
        // Carries a state set on the button itself over to the action. When the action changed
        // first, setChecked() finds the value already there and emits nothing, so this does not go
        // round in a circle.
        connect(tool, &QToolButton::toggled, action, &QAction::setChecked);
    }
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
}

void CMainFrame::CreateStatusBar() {
    m_wndStatusBar = new QStatusBar(this);
    m_wndStatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(m_wndStatusBar);

    m_pMessagePane = new QLabel(tr(kReady), m_wndStatusBar);
    m_pMessagePane->setObjectName(QStringLiteral("MessagePane"));
    m_pMessagePane->setTextFormat(Qt::PlainText);
    m_pMessagePane->setAccessibleName(m_pMessagePane->text());
    // Long texts (a folder being totalled) are cut to the pane, never widen the window.
    m_pMessagePane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The stretch of 1 gives this pane the width the permanent panes leave over; IdleMessageText()
    // hands that width to the progress text.
    m_wndStatusBar->addWidget(m_pMessagePane, 1);

    // Ten times a second at most, and only while an intake runs.
    m_pProgressTimer = new QTimer(this);
    m_pProgressTimer->setInterval(100);
    connect(m_pProgressTimer, &QTimer::timeout, this, &CMainFrame::ShowIdleMessage);

    // The rows and the selection, to the left of the keyboard's lock states.
    m_pRecordPane = new QLabel(m_wndStatusBar);
    m_pRecordPane->setObjectName(QStringLiteral("RecordPane"));
    m_pRecordPane->setTextFormat(Qt::PlainText);
    m_wndStatusBar->addPermanentWidget(m_pRecordPane);

    // The catalog's drives and whether each is connected; hidden while it
    // knows none.
    m_pDrivePane = new QLabel(m_wndStatusBar);
    m_pDrivePane->setObjectName(QStringLiteral("DrivePane"));
    m_pDrivePane->setTextFormat(Qt::PlainText);
    // A label takes no focus by default. Tab reaches this one, so that its text can be got at from
    // the keyboard.
    m_pDrivePane->setFocusPolicy(Qt::TabFocus);
    m_wndStatusBar->addPermanentWidget(m_pDrivePane);
    m_pDrivePane->hide();
    // Comes after the drive pane is made, because a change of the mounts ends in
    // UpdateDrivePane().
    WatchMounts();

    // The order must match that of the states in UpdateIndicators(), which also takes the text it
    // shows from the object name set here.
    const char* const names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        auto* pane = new QLabel(m_wndStatusBar);
        pane->setObjectName(u8(names[i]));
        pane->setAccessibleName(u8(names[i]));
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        pane->setAlignment(Qt::AlignCenter);
        // Room for the name and 12 pixels more even while the pane is empty, so the bar does not
        // shift when a lock goes on or off.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(u8(names[i])) + 12);
        m_wndStatusBar->addPermanentWidget(pane);
        m_pIndicators[i] = pane;
    }
}

// Text and accessible name are set together, so that a screen reader reads what the pane shows.
void CMainFrame::SetMessageText(const QString& text) {
    m_pMessagePane->setText(text);
    m_pMessagePane->setAccessibleName(text);
}

// What the pane reads while no status tip holds it: the progress during an intake, else the last
// report, else the ready text.
QString CMainFrame::IdleMessageText() const {
    if (!m_pView->IsIntakeRunning()) {
        return m_strReport.isEmpty() ? tr(kReady) : m_strReport;
    }
    return CIntakeProgressText::Format(m_pView->Worker().Progress(), m_pMessagePane->fontMetrics(),
                                       m_pMessagePane->contentsRect().width());
}

void CMainFrame::ShowIdleMessage() {
    // The progress timer ends up here too and must not write over the text of a highlighted
    // command.
    if (m_bStatusTipShown) {
        return;
    }
    const QString text = IdleMessageText();
    // With up to ten calls a second during an intake, a text that has not changed is left alone.
    if (text != m_pMessagePane->text()) {
        SetMessageText(text);
    }
}

void CMainFrame::OnIntakeStateChanged() {
    if (m_pView->IsIntakeRunning()) {
        // The report of an earlier intake or recording must not come back when this one ends.
        m_strReport.clear();
        m_pProgressTimer->start();
    } else {
        m_pProgressTimer->stop();
        // A mount change during the intake was only noted by OnMountsChanged(); it is dealt with
        // now that the worker is done.
        if (m_bMountsChanged) {
            OnMountsChanged();
        }
    }
    // The pane follows at once, unless the text of an open menu's item is shown.
    if (!menuOpen()) {
        // Also ends the tip of a toolbar button the pointer still rests on.
        m_bStatusTipShown = false;
    }
    ShowIdleMessage();
}

void CMainFrame::OnIntakeReported(std::size_t added, std::size_t skipped,
                                  std::size_t unreadablePictures) {
    // Should the intake still count as running, the report waits: IdleMessageText() puts the
    // progress first and shows the report once the intake is over.
    m_strReport = CIntakeProgressText::Report(added, skipped, unreadablePictures);
    ShowIdleMessage();
}

void CMainFrame::ClearReport() {
    if (!m_strReport.isEmpty()) {
        m_strReport.clear();
        ShowIdleMessage();
    }
}

// The one rule behind both the grayed state set by UpdateCommandUI() and the check made just
// before a command runs. A command not named here is always enabled, so a new one that changes the
// catalog needs a case of its own.
bool CMainFrame::IsCommandEnabled(int command) const {
    // While an intake runs, nothing may replace or change the catalog.
    const bool idle = !m_pView->IsIntakeRunning();
    switch (command) {
        case Cmd::FileNew:
        case Cmd::FileOpen:
        case Cmd::EditDefaultOrder:
        // The toolbar's delete stays enabled without a selection, unlike the menu's. Both end in
        // OnDeleteItems(), which is thus also called with nothing selected.
        case Cmd::ToolDelete:
            return idle;
        case Cmd::EditUndo:
            return idle && m_app.OnUpdateEditUndo();
        case Cmd::EditDelete:
        case Cmd::EditUpdate:
        case Cmd::EditRecordContent:
            return idle && m_pView->HasSelection();
        // Does not ask for idle: the file of a selected record can be opened while an intake runs.
        case Cmd::EditOpen:
            return m_pView->HasSelection();
        default:
            // The recent files form a range of four ids, FileMru1 to FileMru1 + 3, tested here
            // instead of by a case each.
            if (command >= Cmd::FileMru1 && command < Cmd::FileMru1 + 4) {
                return idle;
            }
            return true;
    }
}

void CMainFrame::OnCommand(int command) {
    // Comes before the command runs, so that a report the command itself brings about is not wiped
    // out.
    ClearReport();
    // The rule is looked at again: an item or key that looked enabled a moment
    // ago does nothing now that its rule says disabled.
    if (!IsCommandEnabled(command)) {
        UpdateCommandUI();
        return;
    }
    CVelmoraView* view = m_pView;
    switch (command) {
        case Cmd::FileNew:
            m_app.OnFileNew();
            break;
        case Cmd::FileOpen:
            m_app.OnFileOpen();
            break;
        case Cmd::FileSave:
            (void)m_app.OnFileSave();
            break;
        case Cmd::FileSaveAs:
            (void)m_app.OnFileSaveAs();
            break;
        case Cmd::FileExport:
            (void)m_app.OnFileExport();
            break;
        case Cmd::AppExit:
            // Goes through closeEvent(), where SaveModified() can still keep the window open.
            close();
            break;
        case Cmd::EditUndo:
            m_app.OnEditUndo();
            break;
        case Cmd::AppAbout:
            m_app.OnAppAbout();
            break;
        case Cmd::ViewToolbar:
            // isHidden() tells whether the bar itself was hidden. isVisible() would also be false
            // while only the window around it is not shown, and the command would then turn the
            // wrong way.
            m_wndToolBar->setVisible(m_wndToolBar->isHidden());
            break;
        case Cmd::ViewStatusBar:
            m_wndStatusBar->setVisible(m_wndStatusBar->isHidden());
            break;
        case Cmd::ViewFolderFiles:
            // The flag in the view's options decides, not the tick of the action;
            // UpdateCommandUI() sets the tick from it at the end of this method. The next two
            // commands work the same way.
            view->m_options.m_bFolderFiles = view->m_options.m_bFolderFiles == 0 ? 1 : 0;
            break;
        case Cmd::ViewRecordContent:
            view->m_options.m_bRecordContent = view->m_options.m_bRecordContent == 0 ? 1 : 0;
            break;
        case Cmd::ViewThumbnails:
            view->m_options.m_bThumbnails = view->m_options.m_bThumbnails == 0 ? 1 : 0;
            break;
        case Cmd::ViewOtherCatalogs: {
            COtherCatalogsDialog dialog(view->m_otherCatalogs, this);
            // The entries reach the view only when the dialog is accepted.
            if (dialog.exec() == QDialog::Accepted) {
                view->SetOtherCatalogs(dialog.Entries());
            }
            break;
        }
        case Cmd::EditRecordContent:
            view->OnRecordContent();
            break;
        case Cmd::EditDelete:
        case Cmd::ToolDelete:
            view->OnDeleteItems();
            break;
        case Cmd::EditUpdate:
            view->OnUpdateItems();
            break;
        case Cmd::EditOpen:
            view->OnOpenItem();
            break;
        case Cmd::EditSelectAll:
            view->OnSelectAll();
            break;
        // Menu and toolbar have ids of their own for the search, and so separate actions, but one
        // effect. The delete commands above are paired likewise.
        case Cmd::EditSearch:
        case Cmd::ToolSearch:
            view->OnSearch();
            break;
        case Cmd::EditDefaultOrder:
            view->OnDefaultOrder();
            break;
        case Cmd::EditCopy:
            view->OnCopy();
            break;
        default:
            // The criteria follow their actions' checked state (CreateToolBar);
            // cut, paste and the pane switches do nothing.
            break;
    }
    // The command may have changed the selection, the undo state, an option or the catalog, so all
    // states are read again.
    UpdateCommandUI();
}

void CMainFrame::OnUpdateFrameTitle() {
    // For a document titled "a[*].vlm" the window title is set as "a[*][*].vlm[*] - " and the
    // program's title: the doubled mark shows as plain text, the single one is the place for the
    // star.
    std::string title = m_app.GetDocument().GetTitle();
    if (title.empty()) {
        title = Msg::Tr(Msg::kUntitled);
    }
    // "[*]" is where Qt shows the "*" of a modified window.
    setWindowTitle(literalTitle(CUrlPaths::Display(title)) + QStringLiteral("[*] - ") +
                   u8(Msg::kAppTitle));
    // Follows the title, as the star can appear only where the title holds the mark.
    setWindowModified(m_app.GetDocument().IsModified());
}

void CMainFrame::UpdateRecentFileMenu() {
    const std::vector<std::string>& entries = m_app.GetRecentFileList().Entries();
    m_pMruPlaceholder->setVisible(entries.empty());
    // Goes by the entries in the menu, not by the files: with two files kept, entries 0 and 1 show
    // and 2 and 3 are hidden, and files beyond the fourth are not listed.
    for (std::size_t i = 0; i < m_mruActions.size(); ++i) {
        QAction* entry = m_mruActions[i];
        if (i >= entries.size()) {
            entry->setVisible(false);
            continue;
        }
        const QString name = CUrlPaths::Display(CRecentFileList::DisplayName(entries[i], 30));
        // The "&" before the number makes the digit the key of the entry: the first one reads "&1"
        // and the name. The name is filled in last, so a "%1" within it is not taken for a place
        // to fill.
        entry->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(literalMenuText(name)));
        entry->setVisible(true);
    }
}

void CMainFrame::UpdateCommandUI() {
    // These are the commands IsCommandEnabled() can refuse, apart from the recent files handled
    // below. A command given a rule there has to be added here too, or it looks enabled and does
    // nothing.
    for (const int command : {Cmd::FileNew, Cmd::FileOpen, Cmd::EditUndo, Cmd::EditDelete,
                              Cmd::EditUpdate, Cmd::EditRecordContent, Cmd::EditOpen, Cmd::EditDefaultOrder,
                              Cmd::ToolDelete}) {
        GetAction(command)->setEnabled(IsCommandEnabled(command));
    }
    for (std::size_t i = 0; i < m_mruActions.size(); ++i) {
        m_mruActions[i]->setEnabled(IsCommandEnabled(Cmd::FileMru1 + static_cast<int>(i)));
    }
    for (int i = 0; i < CMatchCriteria::kFlagCount; ++i) {
        GetAction(Cmd::kCriteriaCommands[i])->setChecked(m_pView->IsCriterionOn(i));
    }
    GetAction(Cmd::ViewToolbar)->setChecked(!m_wndToolBar->isHidden());
    GetAction(Cmd::ViewStatusBar)->setChecked(!m_wndStatusBar->isHidden());
    GetAction(Cmd::ViewFolderFiles)->setChecked(m_pView->m_options.m_bFolderFiles != 0);
    GetAction(Cmd::ViewRecordContent)->setChecked(m_pView->m_options.m_bRecordContent != 0);
    GetAction(Cmd::ViewThumbnails)->setChecked(m_pView->m_options.m_bThumbnails != 0);
    setWindowModified(m_app.GetDocument().IsModified());
    UpdateRecordPane();
}

QString CMainFrame::GetRecordCountText() const {
    const CCatalogModel* model = m_pView->GetModel();
    QString text = tr("%1 件").arg(grouped(model->rowCount()));
    if (const int hits = model->SearchHitCount(); hits >= 0) {
        text += tr("　検索結果: %1 件").arg(grouped(hits));
    }
    if (const int selected = CListRows::SelectedRowCount(*m_pView); selected > 0) {
        text += tr("　選択: %1 件").arg(grouped(selected));
    }
    return text;
}

void CMainFrame::UpdateRecordPane() {
    const QString text = GetRecordCountText();
    if (text != m_pRecordPane->text()) {
        m_pRecordPane->setText(text);
        m_pRecordPane->setAccessibleName(text);
    }
    // The drive text depends on the record under the cursor, so it is refreshed along with the
    // counts whenever UpdateCommandUI() runs.
    UpdateDrivePane();
}

QString CMainFrame::GetDriveText() const {
    const CFileInfo& table = m_app.GetDocument().m_fileInfo;
    QStringList drives;
    // A drive reads as not connected only when it was looked for and not found; one not looked for
    // yet reads as connected. Drives without a record are left out.
    for (const CDriveLocator::SSummary& s : CDriveLocator::Summarize(table)) {
        if (s.records == 0) {
            continue;
        }
        // "Photos（接続中）"
        drives << tr("%1（%2）").arg(CUrlPaths::Display(CDriveLocator::Name(s.drive)),
                                     QCoreApplication::translate(
                                         "Msg", s.connected || !s.looked ? Msg::kConnected
                                                                         : Msg::kNotConnected));
    }
    if (drives.isEmpty()) {
        // The empty text makes UpdateDrivePane() hide the pane, whatever record the cursor is on.
        return {};
    }
    QString text = tr("ドライブ: %1").arg(drives.join(tr("、")));
    // The drive of the record the list's cursor is on.
    const QModelIndex current = m_pView->currentIndex();
    if (current.isValid()) {
        // Leads from the row to its number, from the number to the record, and from there to its
        // drive. When no record has the number, the list of drives stands alone.
        const int number = m_pView->GetModel()->RowNumber(current.row());
        if (const auto record = table.RecordOfNumber(number)) {
            const SDrive* drive = table.DriveOf(*record);
            // Both places are filled by one arg() call, so a "%2" in a drive's name is not
            // replaced by the text that follows.
            text = tr("このレコード: %1　%2")
                       .arg(drive != nullptr ? CUrlPaths::Display(CDriveLocator::Name(*drive))
                                             : QCoreApplication::translate("Msg", Msg::kUnknownDrive),
                            text);
        }
    }
    return text;
}

void CMainFrame::UpdateDrivePane() {
    const QString text = GetDriveText();
    if (text != m_pDrivePane->text()) {
        m_pDrivePane->setText(text);
        m_pDrivePane->setAccessibleName(text);
        m_pDrivePane->setToolTip(text);
    }
    m_pDrivePane->setVisible(!text.isEmpty());
}

void CMainFrame::WatchMounts() {
    // The kernel marks /proc/self/mountinfo as changed (an exceptional
    // condition to poll) whenever a file system is mounted or unmounted.
    m_nMountsFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    // Where the file cannot be opened, mount changes go unnoticed and the rest works as usual. The
    // descriptor stays negative, and the destructor then closes nothing.
    if (m_nMountsFd < 0) {
        return;
    }
    m_pMountsNotifier = new QSocketNotifier(m_nMountsFd, QSocketNotifier::Exception, this);
    connect(m_pMountsNotifier, &QSocketNotifier::activated, this, [this] {
        // The change is taken as read once the file is read from its start.
        char buffer[4096];
        ::lseek(m_nMountsFd, 0, SEEK_SET);
        // The bytes read are thrown away; OnMountsChanged() has CMountTable read the mounts for
        // itself.
        while (::read(m_nMountsFd, buffer, sizeof buffer) > 0) {
        }
        OnMountsChanged();
    });
}

void CMainFrame::OnMountsChanged() {
    // An intake's worker reads the catalog meanwhile (and the places of its
    // files): the drives are located again when it is done.
    if (m_pView->IsIntakeRunning()) {
        // However many changes come during one intake, they leave this one flag, and the drives
        // are located once at its end.
        m_bMountsChanged = true;
        return;
    }
    m_bMountsChanged = false;
    CDriveLocator::Locate(m_app.GetDocument().m_fileInfo, CMountTable::Read());
    // Asks only for a repaint of the rows in view; the model is not told of a change.
    m_pView->viewport()->update();
    UpdateDrivePane();
}

// Asks for the states afresh instead of flipping the old ones, so a lock changed while another
// program had the keyboard comes out right as well.
void CMainFrame::UpdateIndicators() {
    const CKeyLockState locks = CKeyLockState::Query();
    const bool on[3] = {locks.m_bCaps, locks.m_bNum, locks.m_bScroll};
    for (int i = 0; i < 3; ++i) {
        // A lock that is off leaves its pane empty.
        m_pIndicators[i]->setText(on[i] ? m_pIndicators[i]->objectName() : QString());
    }
}

bool CMainFrame::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // A command's status text while it is highlighted. An item without one
        // empties the pane while its menu is open; otherwise the pane reads "レディ".
        // During an intake its progress stands in for "レディ".
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // Set before either branch, because ShowIdleMessage() does nothing while the flag is true.
        m_bStatusTipShown = !tip.isEmpty() || menuOpen();
        if (m_bStatusTipShown) {
            SetMessageText(tip);
        } else {
            ShowIdleMessage();
        }
        // Handled here and not passed on: QMainWindow would show the tip as a temporary message of
        // the status bar, which covers the message pane.
        return true;
    }
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // A lock key changes its indicator; so may anything done while another
    // program had the keyboard.
    switch (event->type()) {
        // Looks at the release, not the press: under X11 a lock may go off only when its key comes
        // up.
        case QEvent::KeyRelease:
            switch (static_cast<QKeyEvent*>(event)->key()) {
                case Qt::Key_CapsLock:
                case Qt::Key_NumLock:
                case Qt::Key_ScrollLock:
                    UpdateIndicators();
                    break;
                default:
                    break;
            }
            break;
        case QEvent::ApplicationActivate:
            UpdateIndicators();
            break;
        default:
            break;
    }
    // The filter only watches; the event goes on to the widget it was meant for.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Asked before the intake is stopped: when SaveModified() returns false, the window stays open
    // and a running intake goes on undisturbed.
    if (!m_app.SaveModified()) {
        event->ignore();
        return;
    }
    // An intake still running is thrown away; its worker is waited for.
    m_pView->StopIntake();
    event->accept();
}

// Enter, move and drop all ask CUrlPaths::Accept(), so a drag is judged alike at each stage; only
// the drop uses the paths it returns.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    (void)CUrlPaths::Accept(event);
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
    (void)CUrlPaths::Accept(event);
}

void CMainFrame::dropEvent(QDropEvent* event) {
    // The event is valid only during this call, so the paths are taken out now and moved into the
    // delayed one. That call has the frame as its context and is dropped if the window goes first.
    std::vector<std::string> paths = CUrlPaths::Accept(event);
    if (paths.empty()) {
        return;
    }
    // Opening may ask questions; let the drag finish first.
    QTimer::singleShot(0, this, [this, paths = std::move(paths)] { OnDropFiles(paths); });
}

void CMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
    ClearReport();
    activateWindow();
    raise();
    // A drop cannot be grayed like a command, so the user is told why nothing is opened. The test
    // is made here, in the delayed call, where it sees the state at the moment of opening.
    if (m_pView->IsIntakeRunning()) {
        m_app.GetPrompts().Message(Msg::Tr(Msg::kIntakeBusy));
        return;
    }
    // The paths are opened one after the other; the result is not looked at, so one that fails
    // does not keep the rest from being tried.
    for (const std::string& path : paths) {
        (void)m_app.OpenDocumentFile(path);
    }
    UpdateCommandUI();
}
