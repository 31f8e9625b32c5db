#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QString>

#include "matching/DropCopies.h"
#include "matching/MatchLists.h"
#include "settings/MatchCriteria.h"

class CCheckOverviewModel;
class CCheckPageModel;
class CPreviewLoader;
class CFileActions;
struct CIntakeOptions;
class CUserPrompts;
class CVelmoraDoc;
struct SOtherCatalog;
class QAction;
class QCheckBox;
class QImage;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QVBoxLayout;
class CDialogUnits;

// "チェック結果": after an intake with check mode on, one page per pending
// record lists the registered records that match it, with a "○" under each of
// the criteria on which the two agree (FN to FI). The user may tick, untick, open or
// delete registered records (at once, whatever ends the dialog), then adds all
// new records (OK, m_nMergeMode 0), only those without a match (OK, 1) or none
// (Cancel); box 1016 asks for the registered duplicates to be ticked.
//
// Above the pages an overview, "新しいファイル", lists every pending record with
// the number of registered records it matches, its size and its path, under a
// line that counts them ("38 件中 20 件が登録済みのファイルと一致しました。");
// choosing a row shows its page, and the row follows the arrows. With
// "一致したファイルだけ表示" the list and the arrows skip the pending records
// without a match. The matches are found once, by one join, when the dialog
// opens (and again after a delete), so a page change costs only its rows.
class CCheckResultDialog final : public QDialog {
    Q_OBJECT

public:
    // `prompts` and `files` must outlive the dialog. Set m_pDoc and m_criteria
    // (and m_pOptions, to keep the filter and the size) before exec().
    CCheckResultDialog(CUserPrompts& prompts, CFileActions& files, QWidget* parent = nullptr);
    ~CCheckResultDialog() override;

    CVelmoraDoc* m_pDoc = nullptr;
    // Further catalogs checked against (must outlive the dialog); null: none.
    // Their twins follow the catalog's own on each page, with the catalog's
    // name and their record number there; they are opened and shown in their
    // folder, never ticked or deleted from here.
    const std::vector<SOtherCatalog>* m_pOthers = nullptr;
    CMatchCriteria m_criteria;           // the view's criteria, copied
    int m_nMergeMode = 0;                // 0 add all, 1 add unique
    QString m_strName;                   // file name of the pending record shown
    int m_nCurrent = 0;                  // index of that pending record
    std::int32_t m_bFilling = 0;         // 1 while FillPage rebuilds the rows
    std::int32_t m_bMarkRegistered = 0;  // box 1016, read when the dialog closes
    // "ドロップ内の重複を追加しない", read when the dialog closes: "重複なしの
    // ファイルを追加" then adds only the first of each group of copies.
    std::int32_t m_bSkipDropCopies = 0;
    // The filter's state and the dialog's size are read from here when the
    // dialog opens and written back as they change; null keeps neither.
    CIntakeOptions* m_pOptions = nullptr;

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
    // The list of new files ("新しいファイル"): Ctrl+C puts the selected new
    // files' paths on the clipboard as the other lists do (text, URI list and
    // the file manager's form); its right-click menu (also the menu key and
    // Shift+F10) opens a new file, shows it in its folder, or moves it to the
    // trash. A new file moved to the trash from here is dropped from the
    // pending records when the dialog ends: no button adds it.
    void OnCopyNewFiles();
    void OnOpenNewFile();
    void OnShowNewFileInFolder();
    void OnTrashNewFiles();
    // The new files selected in the list, from the top down.
    [[nodiscard]] std::vector<std::size_t> SelectedPending() const;
    // The same as the numbers the row commands take (1-based).
    [[nodiscard]] std::vector<int> SelectedPendingNumbers() const;
    // The new files moved to the trash from the dialog, ascending.
    [[nodiscard]] std::vector<std::size_t> TrashedPending() const;
    [[nodiscard]] bool IsTrashed(std::size_t i) const {
        return i < m_trashed.size() && m_trashed[i] != 0;
    }
    // The new files' menu's actions, in menu order.
    [[nodiscard]] const std::vector<QAction*>& NewFileMenuActions() const {
        return m_newFileActions;
    }
    [[nodiscard]] QMenu* NewFileMenu() const { return m_pNewFileMenu; }
    [[nodiscard]] QMenu* ContextMenu() const { return m_pContextMenu; }

    // "一致したファイルだけ表示" ticked or cleared: the overview and the arrows
    // follow, and the page moves to the nearest pending record shown.
    void OnMatchedOnly(bool on);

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
    // The overview: its list and model, the filter's box, the counting line,
    // and the page heading's size and path of the pending record shown.
    [[nodiscard]] QTableView* Overview() const { return m_pOverview; }
    [[nodiscard]] CCheckOverviewModel* OverviewModel() const { return m_pOverviewModel; }
    [[nodiscard]] QCheckBox* MatchedOnlyBox() const { return m_pMatchedOnlyBox; }
    [[nodiscard]] QLabel* CountLabel() const { return m_pCountLabel; }
    [[nodiscard]] QLabel* SizeLabel() const { return m_pSizeLabel; }
    [[nodiscard]] QLineEdit* PathEdit() const { return m_pPathEdit; }
    // The previews of a picture's page: the new picture, and the registered
    // record selected (or the first), side by side; shown while the new file
    // is a picture (it has a picture fingerprint, or a picture's extension).
    [[nodiscard]] QWidget* PreviewRow() const { return m_pPreviewRow; }
    [[nodiscard]] QLabel* NewPreview() const { return m_pNewPreview; }
    [[nodiscard]] QLabel* RegisteredPreview() const { return m_pRegisteredPreview; }
    [[nodiscard]] CPreviewLoader* Previews() const { return m_pPreviews; }
    // Beside the previews: "新しいファイル: 640 x 480 ピクセル", the registered
    // one's size (from its file, else its stored thumbnail), "相違: 128 ビット中
    // 4 ビットが異なる（一致度 97%）" and "一致した条件: FS FC FI".
    [[nodiscard]] QLabel* PictureInfo() const { return m_pPictureInfo; }
    // True while no page is shown (the filter hides every file).
    [[nodiscard]] bool NoPage() const { return m_bNoPage; }
    // The matches the overview counts.
    [[nodiscard]] const CMatchLists& Matches() const { return m_matches; }
    // The copies inside the drop (new files that match a new file before
    // them), found once when the dialog opens, and the box that leaves them
    // out of "重複なしのファイルを追加" (kept in the settings with m_pOptions).
    [[nodiscard]] const CDropCopies& DropCopies() const { return m_dropCopies; }
    [[nodiscard]] QCheckBox* SkipCopiesBox() const { return m_pSkipCopiesBox; }

    // "38 件中 20 件が登録済みのファイルと一致しました。", followed by
    // "ドロップ内の重複: 5 件" when some new files are copies of others.
    [[nodiscard]] static QString CountText(std::size_t pending, std::size_t matched,
                                           std::size_t copies = 0);
    // The line under it that says how the criteria combine:
    // "一致の条件: 名前 かつ サイズ かつ 内容または似た画像" (内容 and 似た画像
    // together are one alternative), "一致の条件: なし（すべて一致）" with none.
    [[nodiscard]] static QString RuleText(const CMatchCriteria& criteria);
    [[nodiscard]] QLabel* RuleLabel() const { return m_pRuleLabel; }

public slots:
    int exec() override;
    // "すべてを追加" and Enter.
    void accept() override;
    // "終了", Escape and the close box.
    void reject() override;
    // Every way the dialog ends: its size is kept.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Sets the divider kept in the settings, once the dialog has its size.
    void showEvent(QShowEvent* event) override;

private:
    // The construction's steps: the buttons and the tick box below; the
    // overview of every new file; the page (heading, previews, matches); the
    // layouts (returning the dialog's own); the tab order and the signals;
    // the matches' right-click menu.
    void CreateButtons(const CDialogUnits& du);
    void CreateOverview();
    void CreatePage();
    QVBoxLayout* LayOut(const CDialogUnits& du);
    void ConnectControls();
    void CreateContextMenu();
    // OnInitDialog: columns, the matches, the first page, the arrows.
    void OnInitDialog();
    // The size of a first opening: the page's columns in view, within the screen.
    [[nodiscard]] QSize DefaultSize() const;
    // Finds the matches afresh and refreshes the overview and its count.
    void Recount();
    // Shows the page of pending record i and makes the overview follow.
    void ShowPending(std::size_t i);
    // The overview's current row becomes that of the page shown (none when
    // the filter hides it).
    void FollowInOverview();
    // The pending record before or after the current one that the arrows
    // reach: the next one, or with the filter on the next one with a match.
    [[nodiscard]] std::optional<std::size_t> PrevShown() const;
    [[nodiscard]] std::optional<std::size_t> NextShown() const;
    // With "一致したファイルだけ表示" on and no file shown, the page follows:
    // no heading, no rows, no previews.
    void ShowNoPage();
    void ShowContextMenu(const QPoint& globalPos);
    void CreateNewFileMenu();
    void ShowNewFileMenu(const QPoint& globalPos);
    // Where a menu asked for from the keyboard opens over `list`: at its
    // current row, or at its top left.
    [[nodiscard]] static QPoint MenuPointOf(const QTableView* list);
    void UpdateArrows();
    // The numbers the selected rows show, from the top down.
    [[nodiscard]] std::vector<int> SelectedNumbers() const;
    // Where the file is now when the one row selected is a twin in another
    // catalog; nothing otherwise.
    [[nodiscard]] std::optional<std::string> SelectedOtherPlace() const;
    // Asks for the previews of the page of pending record `current`: the new
    // picture's, and the registered one's of the list's current row (or its
    // first).
    void RequestPreviews(std::size_t current);
    void RequestRegisteredPreview();
    void OnPreviewLoaded(int slot, const QImage& image, bool missing, QSize pixels = QSize(),
                         bool stored = false);
    // The lines beside the previews: both pictures' sizes in pixels, how
    // alike they are, and the criteria on which they agree.
    void UpdatePictureInfo();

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
    QCheckBox* m_pSkipCopiesBox = nullptr;
    std::vector<QAction*> m_contextActions;
    QMenu* m_pContextMenu = nullptr;
    std::vector<QAction*> m_newFileActions;
    QMenu* m_pNewFileMenu = nullptr;
    std::vector<std::int32_t> m_trashed;  // per pending record: 1 once moved to the trash

    QSplitter* m_pSplitter = nullptr;
    QTableView* m_pOverview = nullptr;
    CCheckOverviewModel* m_pOverviewModel = nullptr;
    QCheckBox* m_pMatchedOnlyBox = nullptr;
    QLabel* m_pCountLabel = nullptr;
    QLabel* m_pRuleLabel = nullptr;
    QLabel* m_pSizeLabel = nullptr;
    QLineEdit* m_pPathEdit = nullptr;
    CMatchLists m_matches;
    CDropCopies m_dropCopies;
    QWidget* m_pPreviewRow = nullptr;
    QLabel* m_pNewPreview = nullptr;
    QLabel* m_pRegisteredPreview = nullptr;
    CPreviewLoader* m_pPreviews = nullptr;
    QLabel* m_pPictureInfo = nullptr;
    // What the previews told: the pictures' sizes (invalid: not known yet or
    // unknown), whether each has come, and whether the registered one is a
    // stored thumbnail.
    QSize m_newPixels;
    QSize m_registeredPixels;
    bool m_bNewLoaded = false;
    bool m_bRegisteredLoaded = false;
    bool m_bRegisteredStored = false;
    bool m_bRegisteredMissing = false;
    std::size_t m_nPreviewRecord = SIZE_MAX;  // the registered record previewed
    bool m_bFollowing = false;  // the overview's row is being set to the page's
    bool m_bNoPage = false;     // ShowNoPage: no pending record's page is shown
    int m_nSplitToRestore = 0;  // the overview's kept height, until the dialog shows
};
