#pragma once

#include <cstdint>
#include <vector>

#include <QDialog>
#include <QString>

#include "settings/MatchCriteria.h"

class CCheckPageModel;
class CFileActions;
class CUserPrompts;
class CVelmoraDoc;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

// "チェック結果": after an intake with check mode on, one page per pending
// record lists the registered records that match it, with a "○" under each of
// the eight columns in which the two agree. The user may tick, untick, open or
// delete registered records (at once, whatever ends the dialog), then adds all
// new records (OK, m_nMergeMode 0), only those without a match (OK, 1) or none
// (Cancel); box 1016 asks for the registered duplicates to be ticked.
class CCheckResultDialog final : public QDialog {
    Q_OBJECT

public:
    // `prompts` and `files` must outlive the dialog. Set m_pDoc and m_criteria
    // before exec().
    CCheckResultDialog(CUserPrompts& prompts, CFileActions& files, QWidget* parent = nullptr);
    ~CCheckResultDialog() override;

    CVelmoraDoc* m_pDoc = nullptr;
    CMatchCriteria m_criteria;           // the view's eight criteria, copied
    int m_nMergeMode = 0;                // 0 add all, 1 add unique
    QString m_strName;                   // file name of the pending record shown
    int m_nCurrent = 0;                  // index of that pending record
    std::int32_t m_bFilling = 0;         // 1 while FillPage rebuilds the rows
    std::int32_t m_bMarkRegistered = 0;  // box 1016, read when the dialog closes

    // Shows the page of pending record k.
    void FillPage(int k);

    void OnPrevPage();
    void OnNextPage();
    void OnAddUnique();
    void OnItemChanged(int row, bool checked);
    void OnDeleteItems();
    void OnOpenFile();
    // "フォルダを開く": the selected registered record shown in the file manager.
    void OnShowInFolder();
    void OnSelectAll();
    void OnCheckItems();
    void OnUncheckItems();
    [[nodiscard]] bool OnUpdateCheckItems() const;
    // Ctrl+C in the list: the selected registered records' paths on the
    // clipboard, as text and as files (CUrlPaths::ToMimeData). Nothing happens
    // while no row is selected.
    void OnCopy();

    // For tests and the keyboard: the list, its model, the buttons, the edit and
    // box 1016, and the context menu's actions in menu order (separators included).
    [[nodiscard]] QTableView* List() const { return m_list; }
    [[nodiscard]] CCheckPageModel* Model() const { return m_pModel; }
    [[nodiscard]] QPushButton* Button(int id) const;
    [[nodiscard]] QLineEdit* NameEdit() const { return m_pNameEdit; }
    [[nodiscard]] QCheckBox* MarkBox() const { return m_pMarkBox; }
    [[nodiscard]] const std::vector<QAction*>& ContextMenuActions() const {
        return m_contextActions;
    }

public slots:
    int exec() override;
    // "すべてを追加" and Enter.
    void accept() override;
    // "終了", Escape and the close box.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Widens the dialog until the list shows all its columns.
    void FitListToColumns();
    // OnInitDialog: columns, the first page, the arrows.
    void OnInitDialog();
    void ShowContextMenu(const QPoint& globalPos);
    void UpdateArrows();
    // The numbers the selected rows show, from the top down.
    [[nodiscard]] std::vector<int> SelectedNumbers() const;

    CUserPrompts& m_prompts;
    CFileActions& m_files;
    QTableView* m_list = nullptr;
    CCheckPageModel* m_pModel = nullptr;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
    QPushButton* m_pAddUnique = nullptr;
    QPushButton* m_pPrev = nullptr;
    QPushButton* m_pNext = nullptr;
    QLineEdit* m_pNameEdit = nullptr;
    QCheckBox* m_pMarkBox = nullptr;
    std::vector<QAction*> m_contextActions;
    QMenu* m_pContextMenu = nullptr;
};
