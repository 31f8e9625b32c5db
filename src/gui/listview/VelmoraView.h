#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QTableView>

#include "intake/IntakeWorker.h"
#include "intake/WaitDialog.h"
#include "settings/IntakeOptions.h"
#include "settings/MatchCriteria.h"

class CCatalogModel;
class CFileActions;
class CSettingsFile;
class CUserPrompts;
class CVelmoraDoc;
class QAction;
class QMenu;

class CVelmoraView;
// The one view of the program; set at every drop and every sort.
extern CVelmoraView* g_pView;
// The direction of the next header-click sort (nonzero: descending); flips at
// every click, whatever the column, for the whole run.
extern std::int32_t g_bSortDescending;

// The main list: the registered table of the document as a report list with a
// check box per row, plus the match criteria of the toolbar and the wait dialog
// of the intake. One view exists for the whole run; New and Open reuse it.
class CVelmoraView final : public QTableView {
    Q_OBJECT

public:
    // Reads the criteria from `settings`. `startDir` is the folder the undo
    // file goes to (the user's state folder, or the start-up folder). The commands ask the user
    // through `prompts` and act on files through `files`. Every reference must outlive the view.
    CVelmoraView(CVelmoraDoc& doc, CSettingsFile& settings, std::string startDir,
                 CUserPrompts& prompts, CFileActions& files, QWidget* parent = nullptr);
    // Stops an intake still running; writes the criteria back to the settings file.
    ~CVelmoraView() override;

    int m_nSortColumn = 0;        // the column last clicked for sorting
    CMatchCriteria m_criteria;    // check mode and the eight criteria
    CIntakeOptions m_options;     // folder files, the check result's filter and size
    // Further catalogs a check matches new files against (COtherCatalogList).
    std::vector<std::string> m_otherCatalogs;
    // Makes `paths` the further catalogs and keeps them in the settings file.
    void SetOtherCatalogs(std::vector<std::string> paths);
    CWaitDialog m_waitDlg;        // shown while an intake runs
    std::int32_t m_bFilling = 0;  // 1 while the rows are being rebuilt

    [[nodiscard]] CVelmoraDoc& GetDocument() const { return *m_pDoc; }
    [[nodiscard]] CCatalogModel* GetModel() const { return m_pModel; }

    // Called for every new or opened catalog: rebuilds the rows and gives the
    // document the folder of the undo file. The columns keep their widths.
    void OnInitialUpdate();
    // The document changed as a whole (undo): rebuilds the rows.
    void OnUpdate();
    // Rebuilds every row from the registered table: table order, numbered from 1,
    // check boxes from m_aChecked, item data 0, nothing selected, scrolled to the top.
    void RefreshList();

    // A row's check box was changed by the user. Writes m_aChecked of the row's
    // record; takes no undo snapshot and leaves the modified flag alone.
    void OnItemChanged(int row, bool checked);

    // Flips criterion `index` (key order of CMatchCriteria; 0 is check mode).
    void OnToggleCriterion(int index);
    [[nodiscard]] bool IsCriterionOn(int index) const { return m_criteria.Flag(index) != 0; }

    // True while at least one row is selected.
    [[nodiscard]] bool HasSelection() const;

    // Delete with options on the selected rows (the toolbar's button runs it
    // without a selection too, and is told to select).
    void OnDeleteItems();
    // Opens the one selected row's file with the desktop's default application.
    void OnOpenItem();
    // "フォルダを開く": the one selected row's file shown in the file manager.
    void OnShowInFolder();
    // Selects every row; the focus mark ends on the last one.
    void OnSelectAll();
    // Tick or clear the check boxes of the selected rows (undoable).
    void OnCheckItems();
    void OnUncheckItems();
    // Update from disk of the selected rows' records, then the rows rebuilt.
    void OnUpdateItems();
    // "内容を記録": the content fingerprints of the selected rows' records
    // whose files are there and unchanged, read by the intake's worker under
    // the wait dialog (undoable; a cancel keeps the catalog as it was).
    void OnRecordContent();
    // Edit > Copy (Ctrl+C): the selected rows' paths, from the top down, on the
    // clipboard as text and as files (CUrlPaths::ToMimeData). Nothing happens
    // while no row is selected.
    void OnCopy();
    // The search dialog; on OK the hits are shown first, in red.
    void OnSearch();
    // Rebuilds the rows from the registered table and m_hitFlags, hits first.
    void ShowSearchResult();
    // "この順番をデフォルトにする": the table takes the rows' order.
    void OnDefaultOrder();
    // A click on column `column`'s header: sorts the rows by it, in the
    // direction of g_bSortDescending, which then flips. The header shows the
    // sort arrow on that column in the direction used, until the rows are
    // rebuilt in another order.
    void OnColumnClick(int column);

    // The columns' widths in pixels, in column order.
    [[nodiscard]] std::vector<int> ColumnWidths() const;
    // Gives the columns these widths; a list of another length or with a width
    // below 1 is refused (false) and nothing changes.
    bool SetColumnWidths(const std::vector<int>& widths);

    // Starts an intake of `paths` (file-system bytes, in drop order): the undo
    // snapshot, the pending table emptied, the wait dialog, the worker. Refused,
    // with a message, while another intake runs.
    void OnDropFiles(const std::vector<std::string>& paths);
    // The worker is done: hides the wait dialog and, unless cancelled, runs the
    // check and the merge, rebuilds the rows and marks the catalog modified;
    // then reports how many new records were added and how many were not
    // (IntakeReported).
    void OnIntakeDone();
    // The wait dialog's Cancel: the intake is thrown away when it ends.
    void OnIntakeCancel();
    // True from a drop (or "内容を記録") until OnIntakeDone: commands that change the catalog
    // are disabled meanwhile.
    [[nodiscard]] bool IsIntakeRunning() const { return m_worker.IsRunning(); }
    // Closing the window: cancels an intake in progress and waits for its worker.
    void StopIntake();
    // The intake's worker, for a look at its state.
    [[nodiscard]] const CIntakeWorker& Worker() const { return m_worker; }
    // The wait dialog.
    [[nodiscard]] CWaitDialog& WaitDialog() { return m_waitDlg; }

    // The numbers (1-based record indices) the selected rows show, from the top down.
    [[nodiscard]] std::vector<int> SelectedNumbers() const;

    // The right-click menu's actions, in menu order (separators included).
    [[nodiscard]] const std::vector<QAction*>& ContextMenuActions() const {
        return m_contextActions;
    }

signals:
    // The selection changed: command states that depend on it must be refreshed.
    void SelectionChanged();
    // The rows were rebuilt, reordered or changed, and the catalog may have
    // been modified: what the window tells about them must be refreshed.
    void RowsChanged();
    // An intake started or ended: so did the commands it disables.
    void IntakeStateChanged();
    // An intake has been merged: `added` of its records went into the catalog,
    // `skipped` did not (a cancelled intake reports nothing).
    // `unreadablePictures`: pictures the check by look could not read.
    void IntakeReported(std::size_t added, std::size_t skipped, std::size_t unreadablePictures);
    // "内容を記録" has been applied, with what it came to.
    void ContentRecorded(const CRecordPrints::SCounts& counts);

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetUpColumns();
    // The whole of row `row` in viewport coordinates, scrolled-out parts included.
    [[nodiscard]] QRect RowRect(int row) const;
    void CreateContextMenuActions();

    CVelmoraDoc* m_pDoc;
    CSettingsFile* m_pSettings;
    std::string m_strStartDir;
    CUserPrompts* m_pPrompts;
    CFileActions* m_pFiles;
    CIntakeWorker m_worker;
    CCatalogModel* m_pModel;
    std::vector<QAction*> m_contextActions;
    QMenu* m_pContextMenu = nullptr;
    std::vector<QAction*> m_changingActions;  // those of m_contextActions that change the catalog
};
