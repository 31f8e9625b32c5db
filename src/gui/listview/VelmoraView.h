#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QTableView>

#include "intake/WaitDialog.h"
#include "settings/MatchCriteria.h"

class CCatalogModel;
class CSettingsFile;
class CVelmoraDoc;
class QAction;

// The main list: the registered table of the document as a report list with a
// check box per row, plus the match criteria of the toolbar and the wait dialog
// of the intake. One view exists for the whole run; New and Open reuse it.
class CVelmoraView final : public QTableView {
    Q_OBJECT

public:
    // Reads the criteria from `settings`; both must outlive the view. `startDir`
    // is the folder the program started in, where the undo file goes.
    CVelmoraView(CVelmoraDoc& doc, CSettingsFile& settings, std::string startDir,
                 QWidget* parent = nullptr);
    // Writes the criteria back to the settings file.
    ~CVelmoraView() override;

    std::uint64_t m_nFolderSize = 0;  // running sum of a folder's total size
    int m_nSortColumn = 0;            // the column last clicked for sorting
    CMatchCriteria m_criteria;        // check mode and the eight criteria
    CWaitDialog m_waitDlg;            // shown while an intake runs
    std::int32_t m_bFilling = 0;      // 1 while the rows are being rebuilt

    [[nodiscard]] CVelmoraDoc& GetDocument() const { return *m_pDoc; }
    [[nodiscard]] CCatalogModel* GetModel() const { return m_pModel; }

    // Called for every new or opened catalog: sets the columns up afresh, rebuilds
    // the rows and gives the document the start-up folder.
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

    // The list's commands. Their work is not built yet: each is reachable from its
    // menu items and buttons and does nothing.
    void OnDeleteItems();
    void OnUpdateItems();
    void OnOpenItem();
    void OnSelectAll();
    void OnSearch();
    void OnDefaultOrder();
    void OnCheckItems();
    void OnUncheckItems();
    // Paths dropped anywhere on the list (rows, header, scroll bars, border), as
    // the file system's bytes, in drop order.
    void OnDropFiles(const std::vector<std::string>& paths);

    // The right-click menu's actions, in menu order (separators included).
    [[nodiscard]] const std::vector<QAction*>& ContextMenuActions() const {
        return m_contextActions;
    }

signals:
    // The selection changed: command states that depend on it must be refreshed.
    void SelectionChanged();

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetUpColumns();
    void CreateContextMenuActions();

    CVelmoraDoc* m_pDoc;
    CSettingsFile* m_pSettings;
    std::string m_strStartDir;
    CCatalogModel* m_pModel;
    std::vector<QAction*> m_contextActions;
};
