#include "listview/VelmoraView.h"

#include <sys/stat.h>

#include <algorithm>

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QTimer>

#include "commands/DeleteCommand.h"
#include "commands/ItemCommands.h"
#include "commands/RowOrder.h"
#include "commands/Search.h"
#include "commands/UpdateCommand.h"
#include "commands/UserPrompts.h"
#include "document/VelmoraDoc.h"
#include "intake/CheckResultDialog.h"
#include "drives/DriveLocator.h"
#include "drives/MountTable.h"
#include "matching/OtherCatalogs.h"
#include "settings/OtherCatalogList.h"
#include "listview/CatalogItemDelegate.h"
#include "listview/CatalogModel.h"
#include "listview/SearchDataDialog.h"
#include "matching/DuplicateMatcher.h"
#include "prints/ContentPrints.h"
#include "prints/PicturePrints.h"
#include "settings/SettingsFile.h"
#include "shared/CommandIds.h"
#include "shared/ListRows.h"
#include "shared/UrlPaths.h"
#include "texts/Messages.h"

CVelmoraView* g_pView = nullptr;
std::int32_t g_bSortDescending = 0;

CVelmoraView::CVelmoraView(CVelmoraDoc& doc, CSettingsFile& settings, std::string startDir,
                           CUserPrompts& prompts, CFileActions& files, QWidget* parent)
    : QTableView(parent),
      m_pDoc(&doc),
      m_pSettings(&settings),
      m_strStartDir(std::move(startDir)),
      m_pPrompts(&prompts),
      m_pFiles(&files) {
    setObjectName(QStringLiteral("CVelmoraView"));
    setAccessibleName(QStringLiteral("Velmora"));

    m_pModel = new CCatalogModel(doc.m_fileInfo, this);
    setModel(m_pModel);
    setItemDelegate(new CCatalogItemDelegate(this));
    connect(m_pModel, &CCatalogModel::CheckStateRequested, this, &CVelmoraView::OnItemChanged);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CVelmoraView::SelectionChanged);

    // A report list: whole rows selected, several at a time, no grid, no row
    // header, no in-place editing, and nothing that would measure every row.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(fontMetrics().height() + 4);

    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    columns->setSectionsMovable(false);
    columns->setSectionsClickable(true);
    // The arrow tells the sort the rows show; none while they are in table order.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    columns->setSortIndicatorShown(true);
    connect(columns, &QHeaderView::sectionClicked, this, &CVelmoraView::OnColumnClick);

    // Drops on the list are its own (they never open catalogs): on the rows they
    // reach the view through its viewport, on the header, the scroll bars and
    // the border through event().
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);

    CreateContextMenuActions();
    SetUpColumns();

    m_waitDlg.hide();
    m_waitDlg.m_pView = this;
    m_criteria.Load(*m_pSettings);
    m_options.Load(*m_pSettings);
    COtherCatalogList others;
    others.Read(*m_pSettings);
    m_otherCatalogs = others.Entries();
}

void CVelmoraView::SetOtherCatalogs(std::vector<std::string> paths) {
    COtherCatalogList list;
    for (const std::string& path : paths) {
        (void)list.Add(path);
    }
    m_otherCatalogs = list.Entries();
    (void)list.Write(*m_pSettings);
}

CVelmoraView::~CVelmoraView() {
    // No signals now: the frame is being destroyed.
    m_worker.Stop();
    if (g_pView == this) {
        g_pView = nullptr;
    }
    // A failed write leaves the old file as it was; nothing is reported.
    (void)m_criteria.Save(*m_pSettings);
    (void)m_options.Save(*m_pSettings);
}

void CVelmoraView::SetUpColumns() {
    // Each column's own width, or what its title needs beside the sort
    // arrow where that is more ("サイズ（バイト）" in a large font).
    QHeaderView* columns = horizontalHeader();
    for (int c = 0; c < CCatalogModel::ColumnCount; ++c) {
        columns->resizeSection(c, std::max(CCatalogModel::ColumnWidth(c), columns->sectionSizeHint(c)));
    }
}

std::vector<int> CVelmoraView::ColumnWidths() const {
    std::vector<int> widths;
    for (int c = 0; c < CCatalogModel::ColumnCount; ++c) {
        widths.push_back(horizontalHeader()->sectionSize(c));
    }
    return widths;
}

bool CVelmoraView::SetColumnWidths(const std::vector<int>& widths) {
    if (widths.size() != static_cast<std::size_t>(CCatalogModel::ColumnCount) ||
        std::any_of(widths.begin(), widths.end(), [](int w) { return w < 1; })) {
        return false;
    }
    for (int c = 0; c < CCatalogModel::ColumnCount; ++c) {
        horizontalHeader()->resizeSection(c, widths[static_cast<std::size_t>(c)]);
    }
    return true;
}

void CVelmoraView::CreateContextMenuActions() {
    struct SItem {
        int command;  // 0: separator
        const char* text;
        void (CVelmoraView::*handler)();
        bool needsSelection;
        bool changesCatalog;  // disabled during an intake
    };
    static const SItem items[] = {
        {Cmd::ListUpdate, QT_TR_NOOP("更新"), &CVelmoraView::OnUpdateItems, true, true},
        {Cmd::ListDelete, QT_TR_NOOP("削除"), &CVelmoraView::OnDeleteItems, true, true},
        {Cmd::ListRecordContent, QT_TR_NOOP("内容を記録"), &CVelmoraView::OnRecordContent, true, true},
        {Cmd::ListOpen, QT_TR_NOOP("ファイルを開く"), &CVelmoraView::OnOpenItem, true, false},
        {Cmd::ListShowInFolder, QT_TR_NOOP("フォルダを開く"), &CVelmoraView::OnShowInFolder, true, false},
        {0, nullptr, nullptr, false, false},
        {Cmd::ListCheck, QT_TR_NOOP("チェックボックスをチェックする"), &CVelmoraView::OnCheckItems, true, true},
        {Cmd::ListUncheck, QT_TR_NOOP("チェックボックスのチェックをはずす"), &CVelmoraView::OnUncheckItems,
         true, true},
        {0, nullptr, nullptr, false, false},
        {Cmd::ListSelectAll, QT_TR_NOOP("すべて選択"), &CVelmoraView::OnSelectAll, false, false},
    };
    for (const SItem& item : items) {
        auto* action = new QAction(this);
        if (item.command == 0) {
            action->setSeparator(true);
        } else {
            action->setText(tr(item.text));
            action->setData(item.command);
            // The items always look enabled; those that act on rows do nothing
            // while no row is selected.
            if (item.changesCatalog) {
                m_changingActions.push_back(action);
            }
            connect(action, &QAction::triggered, this, [this, item] {
                if (item.needsSelection && !HasSelection()) {
                    return;
                }
                if (item.changesCatalog && IsIntakeRunning()) {
                    return;
                }
                (this->*item.handler)();
            });
        }
        m_contextActions.push_back(action);
    }
    // The menu is made once and kept: screen readers hold on to its items
    // (accessibility interfaces keyed by the actions), which a menu made anew
    // at every opening would leave pointing at a menu that is gone.
    m_pContextMenu = new QMenu(tr("右クリックメニュー"), this);
    m_pContextMenu->addActions(QList<QAction*>(m_contextActions.begin(), m_contextActions.end()));
}

void CVelmoraView::OnInitialUpdate() {
    RefreshList();
    m_pDoc->m_strWorkDir = m_strStartDir;
}

void CVelmoraView::OnUpdate() {
    RefreshList();
}

void CVelmoraView::RefreshList() {
    m_bFilling = 1;
    m_pModel->Reset();
    clearSelection();
    selectionModel()->clearCurrentIndex();
    scrollToTop();
    horizontalScrollBar()->setValue(0);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_bFilling = 0;
    emit RowsChanged();
}

void CVelmoraView::OnItemChanged(int row, bool checked) {
    if (m_bFilling != 0 || row < 0) {
        return;
    }
    const int number = m_pModel->RowNumber(row);
    const auto record = static_cast<std::size_t>(number - 1);
    if (number < 1 || record >= m_pDoc->m_fileInfo.m_aChecked.size()) {
        return;
    }
    m_pDoc->m_fileInfo.m_aChecked[record] = checked ? 1 : 0;
    m_pModel->NotifyCheckChanged(row, row);
}

void CVelmoraView::OnToggleCriterion(int index) {
    if (index < 0 || index >= CMatchCriteria::kFlagCount) {
        return;
    }
    std::int32_t& flag = m_criteria.Flag(index);
    flag = flag == 0 ? 1 : 0;
}

bool CVelmoraView::HasSelection() const {
    return selectionModel()->hasSelection();
}

std::vector<int> CVelmoraView::SelectedNumbers() const {
    return CListRows::SelectedNumbers(*this, [this](int row) { return m_pModel->RowNumber(row); });
}

void CVelmoraView::OnDeleteItems() {
    if (IsIntakeRunning()) {
        return;
    }
    if (CDeleteCommand::Run(*m_pDoc, SelectedNumbers(), *m_pPrompts, *m_pFiles) ==
        CDeleteCommand::EResult::Done) {
        RefreshList();
        emit SelectionChanged();
    }
}

void CVelmoraView::OnOpenItem() {
    CItemCommands::Open(m_pDoc->m_fileInfo, SelectedNumbers(), *m_pPrompts, *m_pFiles);
}

void CVelmoraView::OnShowInFolder() {
    CItemCommands::ShowInFolder(m_pDoc->m_fileInfo, SelectedNumbers(), *m_pPrompts, *m_pFiles);
}

void CVelmoraView::OnSelectAll() {
    CListRows::SelectAll(*this);
}

void CVelmoraView::OnCheckItems() {
    if (IsIntakeRunning()) {
        return;
    }
    CItemCommands::SetChecks(*m_pDoc, SelectedNumbers(), 1);
    m_pModel->NotifyCheckChanged(0, m_pModel->rowCount() - 1);
    emit RowsChanged();
}

void CVelmoraView::OnUncheckItems() {
    if (IsIntakeRunning()) {
        return;
    }
    CItemCommands::SetChecks(*m_pDoc, SelectedNumbers(), 0);
    m_pModel->NotifyCheckChanged(0, m_pModel->rowCount() - 1);
    emit RowsChanged();
}

void CVelmoraView::OnUpdateItems() {
    if (IsIntakeRunning() || !HasSelection()) {
        return;
    }
    CUpdateCommand::Run(*m_pDoc, SelectedNumbers(), *m_pPrompts);
    RefreshList();
    emit SelectionChanged();
}

void CVelmoraView::OnSearch() {
    m_pDoc->m_hitFlags.clear();
    CSearchDataDialog dialog(*m_pPrompts, window());
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    m_pDoc->m_hitFlags = CSearch::FindHits(m_pDoc->m_fileInfo, dialog.Query());
    ShowSearchResult();
}

void CVelmoraView::ShowSearchResult() {
    m_bFilling = 1;
    m_pModel->ShowSearchResult(m_pDoc->m_hitFlags);
    clearSelection();
    selectionModel()->clearCurrentIndex();
    scrollToTop();
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_bFilling = 0;
    emit SelectionChanged();
    emit RowsChanged();
}

void CVelmoraView::OnDefaultOrder() {
    if (IsIntakeRunning()) {
        return;
    }
    if (CRowOrder::MakeOrderDefault(*m_pDoc, m_pModel->RowNumbers())) {
        RefreshList();
        emit SelectionChanged();
    }
}

void CVelmoraView::OnColumnClick(int column) {
    m_nSortColumn = column;
    g_pView = this;
    if (g_pDoc != m_pDoc) {  // a running intake's worker reads it
        g_pDoc = m_pDoc;
    }
    const bool descending = g_bSortDescending != 0;
    m_pModel->SortRows(column, descending);
    g_bSortDescending = descending ? 0 : 1;
    // After the header's own flip of the arrow, which knows nothing of the
    // direction this list sorts in.
    horizontalHeader()->setSortIndicator(column,
                                         descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    emit RowsChanged();
}

void CVelmoraView::OnCopy() {
    CListRows::CopyPaths(m_pDoc->m_fileInfo, SelectedNumbers());
}

void CVelmoraView::OnDropFiles(const std::vector<std::string>& paths) {
    if (IsIntakeRunning()) {
        m_pPrompts->Message(Msg::Tr(Msg::kIntakeBusy));
        return;
    }
    m_pDoc->SaveUndoSnapshot();
    m_pDoc->m_pending.RemoveAllRecords();
    g_pDoc = m_pDoc;
    g_pView = this;
    g_hIntakeDrop = paths;
    g_bIntakeCancel = false;
    m_waitDlg.m_pView = this;
    m_waitDlg.show();
    m_worker.m_bContent = m_criteria.m_bCheckMode != 0 && m_criteria.m_bByContent != 0;
    m_worker.m_bPicture = m_criteria.m_bCheckMode != 0 && m_criteria.m_bByPicture != 0;
    m_worker.m_bFolderFiles = m_options.m_bFolderFiles != 0;
    m_worker.m_bRecordContent = m_options.m_bRecordContent != 0;
    m_worker.m_bThumbnails = m_options.m_bThumbnails != 0;
    m_worker.m_bRecordJob = false;
    // The catalog open is no further catalog of its own, whatever name the
    // list gives it.
    m_worker.m_otherPaths.clear();
    struct stat own {};
    const bool ownKnown = !m_pDoc->GetPathName().empty() &&
                          ::stat(m_pDoc->GetPathName().c_str(), &own) == 0;
    for (const std::string& path : m_otherCatalogs) {
        struct stat st {};
        const bool same = ownKnown && ::stat(path.c_str(), &st) == 0 &&
                          st.st_dev == own.st_dev && st.st_ino == own.st_ino;
        if (m_criteria.m_bCheckMode != 0 && !same) {
            m_worker.m_otherPaths.push_back(path);
        }
    }
    m_worker.m_otherCriteria = m_criteria;
    m_worker.Start(this);
    emit IntakeStateChanged();
}

void CVelmoraView::OnRecordContent() {
    if (IsIntakeRunning() || !HasSelection()) {
        return;
    }
    std::vector<std::size_t> records;
    for (const int number : SelectedNumbers()) {
        if (const auto record = m_pDoc->m_fileInfo.RecordOfNumber(number)) {
            records.push_back(*record);
        }
    }
    g_pDoc = m_pDoc;
    g_pView = this;
    g_hIntakeDrop.clear();
    g_bIntakeCancel = false;
    m_waitDlg.m_pView = this;
    m_waitDlg.show();
    m_worker.m_bContent = false;
    m_worker.m_bRecordContent = false;
    m_worker.m_bThumbnails = m_options.m_bThumbnails != 0;
    m_worker.m_bRecordJob = true;
    m_worker.m_recordsToFill = std::move(records);
    m_worker.Start(this);
    emit IntakeStateChanged();
}

void CVelmoraView::OnIntakeCancel() {
    g_bIntakeCancel = true;
}

void CVelmoraView::OnIntakeDone() {
    // The worker has posted this as its last act; joining it hands the pending
    // table back to this thread.
    m_worker.Join();
    m_waitDlg.hide();
    emit IntakeStateChanged();
    if (g_bIntakeCancel) {
        return;
    }
    if (m_worker.m_bRecordJob) {
        // The rows stay as they are, selection included: only fingerprints,
        // which the list does not show, were added. The undo level is taken
        // only now, so that a cancel or a run that found nothing leaves the
        // one before it.
        const std::vector<CRecordPrints::SFound> found = m_worker.TakeRecordedPrints();
        if (!found.empty()) {
            m_pDoc->SaveUndoSnapshot();
            CRecordPrints::Apply(m_pDoc->m_fileInfo, found);
            m_pDoc->SetModifiedFlag(true);
        }
        emit RowsChanged();
        emit ContentRecorded(m_worker.RecordedCounts());
        return;
    }
    CContentPrints::Apply(m_pDoc->m_fileInfo, m_worker.TakeRegisteredPrints());
    CPicturePrints::Apply(m_pDoc->m_fileInfo, m_worker.TakeRegisteredPictures());
    // Where the catalog's drives are now, for the check result to say.
    CDriveLocator::Locate(m_pDoc->m_fileInfo, CMountTable::Read());
    const std::vector<SOtherCatalog> others = m_worker.TakeOthers();
    std::string leftOut;
    for (const SOtherCatalog& other : others) {
        if (other.error != ECatalogError::None) {
            leftOut += other.path + "\n　" +
                       CCatalogFile::Message(other.error, other.path, false) + "\n";
        }
    }
    if (!leftOut.empty()) {
        leftOut.pop_back();
        m_pPrompts->Message(Msg::Format(Msg::Tr(Msg::kOthersLeftOut), leftOut));
    }
    std::size_t added = 0;
    if (m_criteria.m_bCheckMode == 0) {
        added = CDuplicateMatcher::AddAll(*m_pDoc);
    } else {
        CCheckResultDialog dialog(*m_pPrompts, *m_pFiles, window());
        dialog.m_pOthers = &others;
        dialog.m_pDoc = m_pDoc;
        dialog.m_criteria = m_criteria;
        dialog.m_pOptions = &m_options;
        const bool ok = dialog.exec() == QDialog::Accepted;
        std::vector<std::int32_t> held;
        if (ok && dialog.m_nMergeMode == 1) {
            // Only what neither this catalog nor any other one holds, and
            // with the box ticked only the first of each group of copies
            // inside the drop.
            held = COtherCatalogs::HeldFlags(others, m_pDoc->m_pending.GetCount());
            if (dialog.m_bSkipDropCopies != 0) {
                // Of each group the first new file is added; when it went to
                // the trash from the dialog, the next one of its group is.
                const CDropCopies& drop = dialog.DropCopies();
                std::vector<char> taken(held.size(), 0);
                for (std::size_t i = 0; i < held.size(); ++i) {
                    const std::size_t first = drop.FirstOf(i);
                    if (dialog.IsTrashed(i) || first >= taken.size()) {
                        continue;
                    }
                    if (taken[first] == 0) {
                        taken[first] = 1;
                    } else {
                        held[i] = 1;
                    }
                }
            }
        }
        // New files moved to the trash from the dialog are gone: their
        // records are dropped before anything is added or ticked.
        if (const std::vector<std::size_t> trashed = dialog.TrashedPending(); !trashed.empty()) {
            for (auto it = trashed.rbegin(); it != trashed.rend(); ++it) {
                if (*it < held.size()) {
                    held.erase(held.begin() + static_cast<std::ptrdiff_t>(*it));
                }
            }
            m_pDoc->m_pending.RemoveRecords(trashed);
        }
        if (dialog.m_bMarkRegistered != 0) {
            (void)CDuplicateMatcher::MarkRegisteredDuplicates(*m_pDoc, m_criteria);
        }
        if (ok && dialog.m_nMergeMode == 0) {
            added = CDuplicateMatcher::AddAll(*m_pDoc);
        } else if (ok && dialog.m_nMergeMode == 1) {
            added = CDuplicateMatcher::AddUnique(*m_pDoc, m_criteria, &held);
        }
    }
    RefreshList();
    m_pDoc->SetModifiedFlag(true);
    emit SelectionChanged();
    emit IntakeReported(added, m_pDoc->m_pending.GetCount() - added,
                        m_worker.PictureStats().unreadable.size());
}

void CVelmoraView::StopIntake() {
    if (IsIntakeRunning()) {
        m_worker.Stop();
        m_waitDlg.hide();
        emit IntakeStateChanged();
    }
}

bool CVelmoraView::event(QEvent* event) {
    // A scroll area leaves drags on its own frame to its parent, and the header
    // and the scroll bars, which take no drops, pass theirs up to it: without
    // this they would reach the main window and be opened as catalogs.
    if (event->type() == WM_INTAKE_DONE) {
        OnIntakeDone();
        return true;
    }
    if (event->type() == WM_INTAKE_CANCEL) {
        OnIntakeCancel();
        return true;
    }
    if (event->type() == WM_INTAKE_MESSAGE) {
        // A path the worker could not read; it waits until the box is closed.
        // After a stop nobody waits, and nothing is shown.
        if (IsIntakeRunning()) {
            m_pPrompts->Message(Msg::Tr(Msg::kError));
            m_worker.MessageShown();
        }
        return true;
    }
    switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            return true;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            return true;
        case QEvent::DragLeave:
            return true;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        default:
            return QTableView::event(event);
    }
}

void CVelmoraView::contextMenuEvent(QContextMenuEvent* event) {
    // During an intake the items that change the catalog are grayed.
    for (QAction* action : m_changingActions) {
        action->setEnabled(!IsIntakeRunning());
    }
    activateWindow();
    m_pContextMenu->exec(event->globalPos());
}

void CVelmoraView::keyPressEvent(QKeyEvent* event) {
    // Copying takes the selected records' paths; cutting and pasting have no
    // meaning in this list.
    if (event == QKeySequence::Copy) {
        OnCopy();
        event->accept();
        return;
    }
    if (event == QKeySequence::Cut || event == QKeySequence::Paste) {
        event->accept();
        return;
    }
    // Space ticks or clears the check box of the row with the focus mark.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        currentIndex().isValid()) {
        const QModelIndex box = m_pModel->index(currentIndex().row(), CCatalogModel::ColNo);
        const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        m_pModel->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CVelmoraView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();  // the selection shows only while the list has the focus
}

void CVelmoraView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

QRect CVelmoraView::RowRect(int row) const {
    const int last = m_pModel->columnCount() - 1;
    const int left = columnViewportPosition(0);
    const int right = columnViewportPosition(last) + columnWidth(last);
    return {left, rowViewportPosition(row), right - left, rowHeight(row)};
}

void CVelmoraView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The focus mark frames the whole row of the current item, and shows only
    // while the list has the focus.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !hasFocus()) {
        return;
    }
    QStyleOptionFocusRect mark;
    mark.initFrom(this);
    mark.rect = RowRect(current.row());
    if (!mark.rect.intersects(event->rect())) {
        return;
    }
    // As an item view's cells ask for it.
    mark.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    const bool selected = selectionModel()->isSelected(current);
    mark.backgroundColor = palette().color(selected ? QPalette::Highlight : QPalette::Base);
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &mark, &painter, this);
}

void CVelmoraView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // The view repaints the two cells; the mark spans their rows.
    for (const QModelIndex& index : {previous, current}) {
        if (index.isValid()) {
            viewport()->update(RowRect(index.row()));
        }
    }
}

void CVelmoraView::dragEnterEvent(QDragEnterEvent* event) {
    (void)CUrlPaths::Accept(event);
}

void CVelmoraView::dragMoveEvent(QDragMoveEvent* event) {
    (void)CUrlPaths::Accept(event);
}

void CVelmoraView::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = CUrlPaths::Accept(event);
    if (paths.empty()) {
        return;
    }
    // The intake may ask questions; let the drag finish first, so the file
    // manager it came from is not kept waiting.
    QTimer::singleShot(0, this, [this, paths = std::move(paths)] { OnDropFiles(paths); });
}
