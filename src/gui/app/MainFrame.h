#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

class CVelmoraApp;
class CVelmoraView;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;

// The program's only top-level window: menu bar, labelled toolbar, status bar
// with the message pane and the CAP, NUM and SCRL indicators, and the main list
// as its client. Created once at start-up and kept for the whole run.
class CMainFrame final : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window (not yet shown) with its view and records the folder of
    // the undo file. `app` must outlive the frame.
    explicit CMainFrame(CVelmoraApp& app);
    ~CMainFrame() override;

    // The folder of the undo file, fixed at start-up: the user's state folder,
    // or the folder the program started in for portable use.
    std::unique_ptr<std::string> m_pszStartDir;
    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;

    [[nodiscard]] CVelmoraView* GetActiveView() const { return m_pView; }
    // The action of a command number (Cmd::...); null when there is none.
    [[nodiscard]] QAction* GetAction(int command) const;
    // The text the status bar's message pane shows now.
    [[nodiscard]] QString GetMessageText() const;

    // Window title: the catalog's title ("無題" when untitled), " - ", "Velmora";
    // while the catalog has unsaved changes a "*" follows its title.
    void OnUpdateFrameTitle();
    // Rewrites the recent-file entries of the File menu from the application's list.
    void UpdateRecentFileMenu();
    // Applies every command's state rule (enabled, pressed, marked), as the
    // toolbar and the menus show it; the title's mark of unsaved changes and
    // the record counts of the status bar follow too.
    void UpdateCommandUI();
    // The text of the status bar's record pane: the rows, then the search's
    // hits while the rows show its result, then the selected rows when there
    // are any ("1,234 件　検索結果: 5 件　選択: 3 件").
    [[nodiscard]] QString GetRecordCountText() const;
    // A command's rule: whether it may run now.
    [[nodiscard]] bool IsCommandEnabled(int command) const;
    // Reads the keyboard's lock states into the CAP, NUM and SCRL panes.
    void UpdateIndicators();

    // The section of the settings file that keeps the window's place and size
    // and the list's column widths from one run to the next.
    static constexpr const char* kWindowSection = "Window";

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* AddCommand(int command, const char* text, const char* statusText);
    // The menu bar, from its table; the recent files' items; the keys that
    // have no menu item.
    void CreateMenus();
    void AddRecentFileItems(QMenu* menu);
    void AddAccelerators();
    void CreateToolBar();
    void CreateStatusBar();
    void SetMessageText(const QString& text);
    void UpdateRecordPane();
    // The status bar's note of the catalog's drives, connected or not, and
    // the drive of the record under the list's cursor; empty when it knows none.
    [[nodiscard]] QString GetDriveText() const;
    void UpdateDrivePane();
    // Drives come and go: the catalog's are located again and shown.
    void OnMountsChanged();
    // The window's place and size and the column widths of the last run, or at
    // the first start a window that shows every column (at most the screen).
    void RestoreWindowState();
    // Keeps them in the settings file for the next run.
    void SaveWindowState();
    // What the message pane shows when no command is described: the progress
    // of the intake while one runs, otherwise the report of the last intake
    // until the next command, otherwise "レディ".
    [[nodiscard]] QString IdleMessageText() const;
    // Shows IdleMessageText() unless a command's status text holds the pane.
    void ShowIdleMessage();
    // An intake started or ended: the progress display follows it.
    void OnIntakeStateChanged();
    // An intake was merged: its report holds the pane until the next command.
    void OnIntakeReported(std::size_t added, std::size_t skipped, std::size_t unreadablePictures);
    // A command runs: the pane goes back to "レディ".
    void ClearReport();
    void OnCommand(int command);
    // Catalogs dropped on the window outside the list, opened one after another.
    void OnDropFiles(const std::vector<std::string>& paths);

    CVelmoraApp& m_app;
    CVelmoraView* m_pView = nullptr;
    std::map<int, QAction*> m_commands;
    QMenu* m_pFileMenu = nullptr;
    QAction* m_pMruPlaceholder = nullptr;
    std::vector<QAction*> m_mruActions;
    QLabel* m_pMessagePane = nullptr;
    QString m_strReport;                 // the last intake's report, until the next command
    bool m_bStatusTipShown = false;      // a command's status text (or an open menu) holds the pane
    QTimer* m_pProgressTimer = nullptr;  // refreshes the intake's progress while it runs
    QLabel* m_pIndicators[3] = {nullptr, nullptr, nullptr};
    QLabel* m_pRecordPane = nullptr;
    QLabel* m_pDrivePane = nullptr;
    int m_nMountsFd = -1;
    bool m_bMountsChanged = false;  // drives came or went while an intake ran
    class QSocketNotifier* m_pMountsNotifier = nullptr;  // /proc/self/mountinfo, watched for mounts and unmounts
    void WatchMounts();
    bool m_bShown = false;  // the window has been on the screen
};
