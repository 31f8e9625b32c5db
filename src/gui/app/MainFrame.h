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
    // Builds the window (800 by 600 pixels, not yet shown) with its view and
    // records the application's start-up folder. `app` must outlive the frame.
    explicit CMainFrame(CVelmoraApp& app);
    ~CMainFrame() override;

    // The folder the program started in, where the undo file lives.
    std::unique_ptr<std::string> m_pszStartDir;
    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;

    [[nodiscard]] CVelmoraView* GetActiveView() const { return m_pView; }
    // The action of a command number (Cmd::...); null when there is none.
    [[nodiscard]] QAction* GetAction(int command) const;
    // The text the status bar's message pane shows now.
    [[nodiscard]] QString GetMessageText() const;

    // Window title: the catalog's title ("無題" when untitled), " - ", "Velmora".
    void OnUpdateFrameTitle();
    // Rewrites the recent-file entries of the File menu from the application's list.
    void UpdateRecentFileMenu();
    // Applies every command's state rule (enabled, pressed, marked), as the
    // toolbar and the menus show it.
    void UpdateCommandUI();
    // A command's rule: whether it may run now.
    [[nodiscard]] bool IsCommandEnabled(int command) const;
    // Reads the keyboard's lock states into the CAP, NUM and SCRL panes.
    void UpdateIndicators();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* AddCommand(int command, const char* text, const char* statusText);
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void SetMessageText(const QString& text);
    // What the message pane shows when no command is described: the progress
    // of the intake while one runs, otherwise the report of the last intake
    // until the next command, otherwise "レディ".
    [[nodiscard]] QString IdleMessageText() const;
    // Shows IdleMessageText() unless a command's status text holds the pane.
    void ShowIdleMessage();
    // An intake started or ended: the progress display follows it.
    void OnIntakeStateChanged();
    // An intake was merged: its report holds the pane until the next command.
    void OnIntakeReported(std::size_t added, std::size_t skipped);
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
};
