/*
 * Runs the modal check of a set of pending files against the registered records: an overview list
 * of the new files on top, and below it a page showing the matches of one of them. The constructor
 * builds only widgets; exec() then calls OnInitDialog, which makes the two models, restores the
 * saved options, finds the matches and fills the first page. m_nCurrent, the index of the pending
 * file on the page, is the shared state: the arrows, the overview's current row and the filter
 * change it through ShowPending, which refills the page, the arrows and the highlighted row
 * together. Deleting records or trashing new files changes the tables or m_trashed, after which
 * the page is filled again. The ending handlers copy the check boxes into members for the caller
 * to read once exec() returns.
 */
#include "intake/CheckResultDialog.h"

#include <algorithm>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include "picture/PictureFingerprint.h"
#include "picture/PicturePreview.h"

#include "capture/RecordCapture.h"
#include "commands/DeleteCommand.h"
#include "commands/ItemCommands.h"
#include "document/VelmoraDoc.h"
#include "intake/CheckOverviewModel.h"
#include "intake/CheckPageModel.h"
#include "intake/PreviewLoader.h"
#include "matching/DuplicateMatcher.h"
#include "prints/PicturePrints.h"
#include "settings/IntakeOptions.h"
#include "shared/CommandIds.h"
#include "shared/DialogUnits.h"
#include "shared/ListRows.h"
#include "shared/UrlPaths.h"
#include "texts/Messages.h"

namespace {

// The pending and registered tables of a dialog made without a document.
const CFileInfo& emptyTable() {
    // A function-local static lives until the program ends, so the models, which hold references
    // to their tables, never outlast it.
    static const CFileInfo table;
    return table;
}

QString grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    // The separators are put into the string itself, so it must be a named variable and not a
    // temporary.
    CRecordCapture::InsertDigitGrouping(digits);
    return QString::fromStdString(digits);
}

// A report list as the dialog's lists are: whole rows, no grid, no row header,
// a header that does not sort, and nothing that would measure every row.
void setUpReportList(QTableView* list) {
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    // Tab then moves on to the next control in the dialog's tab order instead of stepping through
    // the cells.
    list->setTabKeyNavigation(false);
    list->setCornerButtonEnabled(false);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With fixed sections each row takes this one height, the text's height plus 4 pixels, so the
    // view asks no row for its size hint.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    list->horizontalHeader()->setSectionsClickable(false);
    list->horizontalHeader()->setHighlightSections(false);
    // The last column (the path) takes what the dialog's width leaves.
    list->horizontalHeader()->setStretchLastSection(true);
}

}  // namespace

// The order of these calls matters. LayOut places widgets that CreateButtons, CreateOverview and
// CreatePage must have made, ConnectControls chains those same widgets, and DefaultSize measures
// m_list. No list has a model yet: OnInitDialog sets them, so handlers that can run earlier test
// for null models.
CCheckResultDialog::CCheckResultDialog(CUserPrompts& prompts, CFileActions& files, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_files(files) {
    setObjectName(QStringLiteral("CCheckResultDialog"));
    setWindowTitle(tr("チェック結果"));
    // Set before CDialogUnits is made from font(), as the units are measured in that font; changed
    // later, the sizes would belong to another one.
    setFont(CDialogUnits::DialogFont());
    setSizeGripEnabled(true);
    const CDialogUnits du(font());
    CreateButtons(du);
    CreateOverview();
    CreatePage();
    QVBoxLayout* layout = LayOut(du);
    ConnectControls();
    CreateContextMenu();
    CreateNewFileMenu();
    resize(DefaultSize());
    layout->activate();
}

void CCheckResultDialog::CreateButtons(const CDialogUnits& du) {
    // Takes the untranslated text and translates it here, which is why the callers wrap their
    // literals in QT_TR_NOOP: that marks them for the translation tools without translating them
    // yet.
    const auto button = [this, &du](const char* text, int cx, int cy) {
        auto* b = new QPushButton(tr(text), this);
        // At least its size in dialog units, and never less than its text
        // needs: the dialog's minimum size keeps every button whole.
        b->setMinimumSize(du.Size(cx, cy).expandedTo(b->sizeHint()));
        b->setAccessibleName(b->text());
        return b;
    };
    m_pOk = button(QT_TR_NOOP("すべてを追加"), 50, 14);
    m_pOk->setDefault(true);
    m_pCancel = button(QT_TR_NOOP("終了"), 50, 14);
    m_pAddUnique = button(QT_TR_NOOP("重複なしのファイルを追加"), 80, 14);
    // The arrows stay as narrow as their layout in dialog units.
    m_pPrev = button("←", 18, 14);
    // Replaces the minimum size the lambda has just set, which could have been widened to the size
    // hint.
    m_pPrev->setFixedSize(du.Size(18, 14));
    // The button's accessible name is just the arrow character, so the words a screen reader needs
    // go into the description.
    m_pPrev->setAccessibleDescription(tr("前のファイル"));
    m_pPrev->setToolTip(tr("前のファイル (Alt+←, Ctrl+PageUp)"));
    m_pNext = button("→", 18, 14);
    m_pNext->setFixedSize(du.Size(18, 14));
    m_pNext->setAccessibleDescription(tr("次のファイル"));
    m_pNext->setToolTip(tr("次のファイル (Alt+→, Ctrl+PageDown)"));
    // The visible label is broken into two lines to stay narrow; the accessible name below repeats
    // it without the line break.
    m_pMarkBox = new QCheckBox(
        tr("すでに登録されているファイルで\n重複があったものをチェックする"), this);
    m_pMarkBox->setAccessibleName(
        tr("すでに登録されているファイルで重複があったものをチェックする"));
    m_pSkipCopiesBox = new QCheckBox(tr("ドロップ内の重複を追加しない"), this);
    m_pSkipCopiesBox->setAccessibleName(m_pSkipCopiesBox->text());
    m_pSkipCopiesBox->setToolTip(
        tr("「重複なしのファイルを追加」で、ドロップしたファイルの中の重複は"
                       "最初のものだけを追加します"));
}

void CCheckResultDialog::CreateOverview() {
    m_pCountLabel = new QLabel(this);
    m_pCountLabel->setTextFormat(Qt::PlainText);
    m_pCountLabel->setObjectName(QStringLiteral("CheckCountLine"));
    m_pRuleLabel = new QLabel(this);
    m_pRuleLabel->setTextFormat(Qt::PlainText);
    m_pRuleLabel->setObjectName(QStringLiteral("CheckRuleLine"));
    m_pMatchedOnlyBox = new QCheckBox(tr("一致したファイルだけ表示"), this);
    m_pMatchedOnlyBox->setAccessibleName(m_pMatchedOnlyBox->text());
    m_pOverview = new QTableView(this);
    m_pOverview->setObjectName(QStringLiteral("CheckOverviewList"));
    m_pOverview->setAccessibleName(tr("新しいファイル"));
    setUpReportList(m_pOverview);
    // Several new files can be chosen to copy or move to the trash; the page
    // shows the one with the focus mark.
    m_pOverview->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view then emits customContextMenuRequested instead of showing a menu itself;
    // CreateNewFileMenu connects that signal.
    m_pOverview->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pOverview->installEventFilter(this);
}

void CCheckResultDialog::CreatePage() {
    // The heading: the new file's name, size and path.
    m_pNameEdit = new QLineEdit(this);
    // Read-only line edits rather than labels, so that a long name or path can be scrolled,
    // selected and copied.
    m_pNameEdit->setReadOnly(true);
    m_pNameEdit->setAccessibleName(tr("ファイル名"));
    m_pSizeLabel = new QLabel(this);
    m_pSizeLabel->setTextFormat(Qt::PlainText);
    m_pSizeLabel->setObjectName(QStringLiteral("CheckPageSize"));
    m_pPathEdit = new QLineEdit(this);
    m_pPathEdit->setReadOnly(true);
    m_pPathEdit->setAccessibleName(tr("ファイルパス"));

    // The previews of a picture's page, side by side.
    const auto previewLabel = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setAccessibleName(tr(name));
        // The size is fixed so the page does not shift when a text is replaced by a picture. It is
        // 4 pixels more than kSide, the side at which the previews are requested, which leaves
        // room for the frame.
        label->setFixedSize(CPicturePreview::kSide + 4, CPicturePreview::kSide + 4);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setFrameShape(QFrame::StyledPanel);
        return label;
    };
    m_pNewPreview = previewLabel(QT_TR_NOOP("新しいファイルの画像"));
    m_pNewPreview->setObjectName(QStringLiteral("CheckNewPreview"));
    m_pRegisteredPreview = previewLabel(QT_TR_NOOP("登録済みファイルの画像"));
    m_pRegisteredPreview->setObjectName(QStringLiteral("CheckRegisteredPreview"));
    m_pPictureInfo = new QLabel(this);
    m_pPictureInfo->setObjectName(QStringLiteral("CheckPictureInfo"));
    m_pPictureInfo->setTextFormat(Qt::PlainText);
    m_pPictureInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pPictureInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One loader serves both frames by slot number: 0 is the new file, 1 the registered one.
    // OnPreviewLoaded receives the same number back.
    m_pPreviews = new CPreviewLoader(this);
    connect(m_pPreviews, &CPreviewLoader::Loaded, this, &CCheckResultDialog::OnPreviewLoaded);

    // The matches: a report list with a check box per row, several rows selectable.
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("CheckResultList"));
    m_list->setAccessibleName(tr("チェック結果"));
    setUpReportList(m_list);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
}

// Builds the widget tree and returns the dialog's own layout, so that the constructor can activate
// it after the resize. The containers are made without a parent; the splitter and the layouts take
// them over when they are added, and with them the controls made earlier as children of the
// dialog.
QVBoxLayout* CCheckResultDialog::LayOut(const CDialogUnits& du) {
    // Top: the overview; below it the page; at the bottom box 1016 and the
    // three buttons that end the dialog. The splitter between the two lists
    // lets the user give either more room.
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(m_pCountLabel, 1);
    countRow->addWidget(m_pMatchedOnlyBox);
    topLayout->addLayout(countRow);
    topLayout->addWidget(m_pRuleLabel);
    topLayout->addWidget(m_pOverview, 1);

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_pPrev);
    nameRow->addWidget(m_pNameEdit, 1);
    nameRow->addWidget(m_pNext);
    pageLayout->addLayout(nameRow);
    auto* detailRow = new QHBoxLayout;
    detailRow->addWidget(m_pSizeLabel);
    detailRow->addWidget(m_pPathEdit, 1);
    pageLayout->addLayout(detailRow);
    m_pPreviewRow = new QWidget;
    auto* previewLayout = new QHBoxLayout(m_pPreviewRow);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(m_pNewPreview);
    previewLayout->addWidget(m_pRegisteredPreview);
    previewLayout->addWidget(m_pPictureInfo, 1);
    // Hidden explicitly, because RequestRegisteredPreview takes the row's visibility as the sign
    // that the page shows a picture. RequestPreviews turns it on and off for each page.
    m_pPreviewRow->hide();
    pageLayout->addWidget(m_pPreviewRow);
    pageLayout->addWidget(m_list, 1);

    m_pSplitter = new QSplitter(Qt::Vertical, this);
    // Neither list can be dragged down to nothing; each keeps at least its minimum height.
    m_pSplitter->setChildrenCollapsible(false);
    m_pSplitter->addWidget(top);
    m_pSplitter->addWidget(page);
    // Extra height is shared 2 to 3 between the overview and the page.
    m_pSplitter->setStretchFactor(0, 2);
    m_pSplitter->setStretchFactor(1, 3);

    auto* boxes = new QVBoxLayout;
    boxes->addWidget(m_pMarkBox);
    boxes->addWidget(m_pSkipCopiesBox);
    auto* buttons = new QHBoxLayout;
    buttons->addLayout(boxes);
    buttons->addStretch(1);
    buttons->addWidget(m_pAddUnique, 0, Qt::AlignBottom);
    buttons->addWidget(m_pOk, 0, Qt::AlignBottom);
    buttons->addWidget(m_pCancel, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.X(6), du.Y(6), du.X(6), du.Y(6));
    layout->setSpacing(du.Y(4));
    layout->addWidget(m_pSplitter, 1);
    layout->addLayout(buttons);
    return layout;
}

void CCheckResultDialog::ConnectControls() {
    // The loop links each widget to the one after it, so 12 widgets make 11 links. It has to run
    // after LayOut: moving widgets into their containers can change their place in the focus
    // chain, and setTabOrder needs both widgets in the same window.
    QWidget* order[] = {m_pOk,       m_pCancel,        m_list,           m_pAddUnique,
                        m_pPrev,     m_pNext,          m_pNameEdit,      m_pMarkBox,
                        m_pSkipCopiesBox, m_pMatchedOnlyBox, m_pOverview, m_pPathEdit};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    connect(m_pOk, &QPushButton::clicked, this, &CCheckResultDialog::accept);
    // Esc and the window's close button also end in reject(), so they act as this button does.
    connect(m_pCancel, &QPushButton::clicked, this, &CCheckResultDialog::reject);
    connect(m_pAddUnique, &QPushButton::clicked, this, &CCheckResultDialog::OnAddUnique);
    connect(m_pPrev, &QPushButton::clicked, this, &CCheckResultDialog::OnPrevPage);
    connect(m_pNext, &QPushButton::clicked, this, &CCheckResultDialog::OnNextPage);
    // The arrows' keys, wherever the focus is in the dialog.
    const auto pageKey = [this](QKeySequence key, void (CCheckResultDialog::*handler)()) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    pageKey(QKeySequence(Qt::ALT | Qt::Key_Left), &CCheckResultDialog::OnPrevPage);
    pageKey(QKeySequence(Qt::CTRL | Qt::Key_PageUp), &CCheckResultDialog::OnPrevPage);
    pageKey(QKeySequence(Qt::ALT | Qt::Key_Right), &CCheckResultDialog::OnNextPage);
    pageKey(QKeySequence(Qt::CTRL | Qt::Key_PageDown), &CCheckResultDialog::OnNextPage);
    connect(m_pMatchedOnlyBox, &QCheckBox::toggled, this, &CCheckResultDialog::OnMatchedOnly);
    // The choice is stored at each click, so it is kept even if the dialog is then cancelled.
    // OnInitDialog blocks the box's signals while it sets the stored value.
    connect(m_pSkipCopiesBox, &QCheckBox::toggled, this, [this](bool on) {
        if (m_pOptions != nullptr) {
            m_pOptions->m_bSkipDropCopies = on ? 1 : 0;
        }
    });
    // For a scrolling view the signal gives the position in viewport coordinates, so it is the
    // viewport that maps it to the screen; mapping by m_list itself would be off by the header and
    // the frame.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowContextMenu(m_list->viewport()->mapToGlobal(at)); });
}

// Builds the matches' menu from a table in which command 0 stands for a separator and has neither
// text nor handler, so that case must be tested before either is used.
void CCheckResultDialog::CreateContextMenu() {
    struct SItem {
        int command;  // 0: separator
        const char* text;
        void (CCheckResultDialog::*handler)();
    };
    static const SItem items[] = {
        {Cmd::CheckDelete, QT_TR_NOOP("削除"), &CCheckResultDialog::OnDeleteItems},
        {Cmd::CheckOpen, QT_TR_NOOP("ファイルを開く"), &CCheckResultDialog::OnOpenFile},
        {Cmd::CheckShowInFolder, QT_TR_NOOP("フォルダを開く"), &CCheckResultDialog::OnShowInFolder},
        {0, nullptr, nullptr},
        {Cmd::CheckCheck, QT_TR_NOOP("チェックボックスをチェックする"), &CCheckResultDialog::OnCheckItems},
        {Cmd::CheckUncheck, QT_TR_NOOP("チェックボックスのチェックをはずす"),
         &CCheckResultDialog::OnUncheckItems},
        {0, nullptr, nullptr},
        {Cmd::CheckSelectAll, QT_TR_NOOP("すべて選択"), &CCheckResultDialog::OnSelectAll},
    };
    for (const SItem& item : items) {
        auto* action = new QAction(this);
        if (item.command == 0) {
            action->setSeparator(true);
        } else {
            action->setText(tr(item.text));
            action->setData(item.command);
            // The item is captured by value, so each action keeps its own handler when the loop
            // variable is gone.
            connect(action, &QAction::triggered, this, [this, item] { (this->*item.handler)(); });
        }
        // Separators are stored too, so the vector has the menu's full order. The actions belong
        // to the dialog as their parent; the vector and the menu only refer to them.
        m_contextActions.push_back(action);
    }
    // Made once and kept, as screen readers hold on to its items (see the
    // main list's menu).
    m_pContextMenu = new QMenu(tr("ショートカットメニュー"), this);
    m_pContextMenu->addActions(QList<QAction*>(m_contextActions.begin(), m_contextActions.end()));
}

void CCheckResultDialog::CreateNewFileMenu() {
    struct SItem {
        int command;
        const char* text;
        void (CCheckResultDialog::*handler)();
    };
    static const SItem items[] = {
        {Cmd::NewFileOpen, QT_TR_NOOP("ファイルを開く"), &CCheckResultDialog::OnOpenNewFile},
        {Cmd::NewFileShowInFolder, QT_TR_NOOP("フォルダを開く"), &CCheckResultDialog::OnShowNewFileInFolder},
        {Cmd::NewFileTrash, QT_TR_NOOP("ごみ箱へ移動"), &CCheckResultDialog::OnTrashNewFiles},
    };
    for (const SItem& item : items) {
        auto* action = new QAction(tr(item.text), this);
        // The command number travels with the action as its data, so an action can be recognised
        // without comparing its translated text.
        action->setData(item.command);
        connect(action, &QAction::triggered, this, [this, item] { (this->*item.handler)(); });
        m_newFileActions.push_back(action);
    }
    m_pNewFileMenu = new QMenu(tr("新しいファイルのメニュー"), this);
    m_pNewFileMenu->setAccessibleName(m_pNewFileMenu->title());
    m_pNewFileMenu->addActions(QList<QAction*>(m_newFileActions.begin(), m_newFileActions.end()));
    connect(m_pOverview, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ShowNewFileMenu(m_pOverview->viewport()->mapToGlobal(at));
    });
}

void CCheckResultDialog::ShowNewFileMenu(const QPoint& globalPos) {
    activateWindow();
    // Blocks until the menu is closed; the chosen action's handler is called through its triggered
    // signal.
    m_pNewFileMenu->exec(globalPos);
}

// Finds where a menu opened from the keyboard appears: at the lower edge of the current cell, one
// row height in from its left. For a cell with left 0, top 40 and height 20 that is (20, 59), as
// QRect::bottom() is top + height - 1. Without a current cell, or with it scrolled out of view,
// the menu opens at the viewport's top left corner.
QPoint CCheckResultDialog::MenuPointOf(const QTableView* list) {
    const QModelIndex current = list->currentIndex();
    QPoint at(0, 0);
    if (current.isValid()) {
        const QRect rect = list->visualRect(current);
        if (list->viewport()->rect().intersects(rect)) {
            at = QPoint(rect.left() + rect.height(), rect.bottom());
        }
    }
    return list->viewport()->mapToGlobal(at);
}

// Gives the pending indices of the rows selected in the overview. Rows are translated by the
// model, because with the filter on row 0 need not be file 0. Before the models exist the result
// is empty.
std::vector<std::size_t> CCheckResultDialog::SelectedPending() const {
    std::vector<std::size_t> pending;
    if (m_pOverviewModel == nullptr || m_pOverview->selectionModel() == nullptr) {
        return pending;
    }
    for (const QModelIndex& index : m_pOverview->selectionModel()->selectedRows()) {
        pending.push_back(m_pOverviewModel->PendingOfRow(index.row()));
    }
    // selectedRows() promises no order, so the indices are put in table order; the trash questions
    // and the copied paths then follow the table and not the order of clicking.
    std::sort(pending.begin(), pending.end());
    return pending;
}

// The commands take record numbers counted from 1, so pending index 0 becomes number 1.
std::vector<int> CCheckResultDialog::SelectedPendingNumbers() const {
    std::vector<int> numbers;
    for (const std::size_t i : SelectedPending()) {
        numbers.push_back(static_cast<int>(i) + 1);
    }
    return numbers;
}

// Turns the flags, one for each pending file, into a list of indices: flags 0, 1, 0, 1 give 1 and
// 3. The result is in ascending order.
std::vector<std::size_t> CCheckResultDialog::TrashedPending() const {
    std::vector<std::size_t> trashed;
    for (std::size_t i = 0; i < m_trashed.size(); ++i) {
        if (m_trashed[i] != 0) {
            trashed.push_back(i);
        }
    }
    return trashed;
}

void CCheckResultDialog::OnCopyNewFiles() {
    if (m_pDoc == nullptr) {
        return;
    }
    CListRows::CopyPaths(m_pDoc->m_pending, SelectedPendingNumbers());
}

void CCheckResultDialog::OnOpenNewFile() {
    if (m_pDoc != nullptr) {
        CItemCommands::Open(m_pDoc->m_pending, SelectedPendingNumbers(), m_prompts, m_files);
    }
}

void CCheckResultDialog::OnShowNewFileInFolder() {
    if (m_pDoc != nullptr) {
        CItemCommands::ShowInFolder(m_pDoc->m_pending, SelectedPendingNumbers(), m_prompts,
                                    m_files);
    }
}

// Handles the selected files one by one, each with its own question. A missing file, a refusal or
// a failed move skips only that file: with three selected and the second refused, the first and
// third are still moved. The records stay in the pending table, so the indices of the others do
// not shift; only the flag in m_trashed tells that a file has gone.
void CCheckResultDialog::OnTrashNewFiles() {
    if (m_pDoc == nullptr) {
        return;
    }
    // Taken once, before any prompt, so the loop does not depend on the selection staying the same
    // meanwhile.
    const std::vector<std::size_t> selected = SelectedPending();
    if (selected.empty()) {
        m_prompts.Message(Msg::Tr(Msg::kSelectItem));
        return;
    }
    bool moved = false;
    for (const std::size_t i : selected) {
        // The size test also keeps the write to m_trashed[i] further down within the vector.
        if (IsTrashed(i) || i >= m_trashed.size()) {
            continue;  // gone already
        }
        const std::string path = m_pDoc->m_pending.PlaceOf(i);
        if (!m_files.Exists(path)) {
            m_prompts.Message(Msg::Tr(Msg::kFileMissing));
            continue;
        }
        if (!m_prompts.YesNo(Msg::Format(Msg::Tr(Msg::kAskMoveToTrash), path))) {
            continue;
        }
        if (!m_files.MoveToTrash(path)) {
            m_prompts.Message(Msg::Tr(Msg::kError));
            continue;
        }
        // Its file is gone: no button adds a record of it any more.
        m_trashed[i] = 1;
        moved = true;
    }
    if (moved) {
        // Hands over the changed flags so that the overview can show them. The page is filled
        // again because its size line carries the note about the trash; a blank page has no such
        // line and stays blank.
        m_pOverviewModel->SetTrashed(&m_trashed);
        if (!m_bNoPage) {
            FillPage(m_nCurrent);
        }
    }
}

CCheckResultDialog::~CCheckResultDialog() = default;

// Maps a control number to its push button. Just these five buttons are known here; any other
// number, such as that of box 1016, gives null, so the caller has to test the result.
QPushButton* CCheckResultDialog::Button(int id) const {
    switch (id) {
        case 1:
            return m_pOk;
        case 2:
            return m_pCancel;
        case 1002:
            return m_pAddUnique;
        case 1007:
            return m_pPrev;
        case 1008:
            return m_pNext;
        default:
            return nullptr;
    }
}

QString CCheckResultDialog::CountText(std::size_t pending, std::size_t matched,
                                      std::size_t copies) {
    QString text = tr("%1 件中 %2 件が登録済みのファイルと一致しました。")
                       .arg(grouped(pending), grouped(matched));
    if (copies > 0) {
        text += tr("　ドロップ内の重複: %1 件").arg(grouped(copies));
    }
    return text;
}

QString CCheckResultDialog::RuleText(const CMatchCriteria& criteria) {
    QStringList parts;
    // Flags are numbered from 1 and kFlagCount is past the last one, so index 0 is skipped on
    // purpose.
    for (int flag = 1; flag < CMatchCriteria::kFlagCount; ++flag) {
        if (criteria.Flag(flag) == 0) {
            continue;
        }
        if (flag == CMatchCriteria::kPictureFlag &&
            criteria.Flag(CMatchCriteria::kContentFlag) != 0) {
            parts.back() = tr("内容または似た画像");
            continue;
        }
        // Flag 1 belongs to the first mark column, hence the - 1: flag 1 gives column 2 and flag
        // 10 gives column 11. Taking the name from the page model keeps this line and the column
        // headers in the same words.
        parts.push_back(CCheckPageModel::CriterionName(CCheckPageModel::ColFirstMark + flag - 1));
    }
    return parts.isEmpty() ? tr("一致の条件: なし（すべて一致）")
                           : tr("一致の条件: %1").arg(parts.join(tr(" かつ ")));
}

// Prepares the dialog anew at each call and then runs it. The document, the criteria, the options
// and the other catalogs must be set before this, since OnInitDialog reads them all.
int CCheckResultDialog::exec() {
    OnInitDialog();
    m_pOk->setFocus();
    return QDialog::exec();
}

// Works out the size used when none was saved. The upper bound is applied before the lower one, so
// on a very small screen the dialog keeps its minimum size even if that is more than the screen
// has room for.
QSize CCheckResultDialog::DefaultSize() const {
    // Wide enough for every column of the page at its first width, as high as
    // the page was laid out plus room for the overview; within the screen.
    int columns = 0;
    for (int c = 0; c < CCheckPageModel::ColumnCount; ++c) {
        columns += CCheckPageModel::ColumnWidth(c);
    }
    const CDialogUnits du(font());
    // What a list needs besides its columns: the frame on both sides and a vertical scroll bar.
    const int frame = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
    // du.X(12) is the left and right margin of 6 units each that LayOut sets. The height adds 12
    // overview rows, each as high as setUpReportList makes them.
    QSize size(std::max(columns + frame + du.X(12), du.X(335)),
               du.Y(270) + 12 * (m_list->fontMetrics().height() + 4));
    const QScreen* screen =
        parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // Nine tenths of the usable area: 1920 x 1040 gives 1728 x 936.
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        size = size.boundedTo(room);
    }
    return size.expandedTo(minimumSizeHint());
}

// Brings the dialog to its first page. The order holds the method together: models first, then the
// stored options, then the trash flags, the drop's copies and the filter, and only then Recount,
// whose texts and row counts depend on them. The page is chosen last, when the filtered rows are
// known.
void CCheckResultDialog::OnInitDialog() {
    const CFileInfo& pending = m_pDoc != nullptr ? m_pDoc->m_pending : emptyTable();
    const CFileInfo& registered = m_pDoc != nullptr ? m_pDoc->m_fileInfo : emptyTable();
    // Models and connections are made once. A further exec() reuses them, so no signal is
    // connected twice; the models keep referring to the tables of the document that was set the
    // first time.
    if (m_pModel == nullptr) {
        m_pModel = new CCheckPageModel(pending, registered, this);
        m_list->setModel(m_pModel);
        // The model only asks for a check box to change; OnItemChanged decides and writes the
        // table.
        connect(m_pModel, &CCheckPageModel::CheckStateRequested, this,
                &CCheckResultDialog::OnItemChanged);
        // A title longer than the column's width (in another language) widens it.
        for (int c = 0; c < CCheckPageModel::ColumnCount; ++c) {
            m_list->horizontalHeader()->resizeSection(
                c, std::max(CCheckPageModel::ColumnWidth(c),
                            m_list->horizontalHeader()->sectionSizeHint(c)));
        }
        // What tells the two apart comes right after the name.
        QHeaderView* header = m_list->horizontalHeader();
        // Moves what is seen and not the column numbers: data() and ColumnWidth still use the
        // enum. ColMatched goes from position 17 to 2 and ColLikeness from 18 to 3. That leaves
        // the path at the right end, where the header stretches the last section shown.
        header->moveSection(header->visualIndex(CCheckPageModel::ColMatched),
                            CCheckPageModel::ColFirstMark);
        header->moveSection(header->visualIndex(CCheckPageModel::ColLikeness),
                            CCheckPageModel::ColFirstMark + 1);
        m_pModel->SetOthers(m_pOthers,
                            m_pDoc != nullptr && !m_pDoc->GetTitle().empty()
                                ? CUrlPaths::Display(m_pDoc->GetTitle())
                                : QCoreApplication::translate("Msg", Msg::kUntitled));
        m_pOverviewModel = new CCheckOverviewModel(pending, this);
        m_pOverviewModel->SetOthers(m_pOthers);
        m_pOverview->setModel(m_pOverviewModel);
        for (int c = 0; c < CCheckOverviewModel::ColumnCount; ++c) {
            m_pOverview->horizontalHeader()->resizeSection(
                c, std::max(CCheckOverviewModel::ColumnWidth(c),
                            m_pOverview->horizontalHeader()->sectionSizeHint(c)));
        }
        // Has to come after setModel, which gives the view a new selection model; a connection
        // made before would be to the old one.
        connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { RequestRegisteredPreview(); });
        connect(m_pOverview->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    // m_bFollowing is set while FollowInOverview moves the current row itself.
                    // Without the test, that move would call ShowPending again from within
                    // ShowPending.
                    if (!m_bFollowing && current.isValid()) {
                        ShowPending(m_pOverviewModel->PendingOfRow(current.row()));
                    }
                });
    }
    if (m_pOptions != nullptr) {
        // Both sizes must be positive to count as saved; otherwise the size set in the constructor
        // stays.
        if (m_pOptions->m_nCheckResultWidth > 0 && m_pOptions->m_nCheckResultHeight > 0) {
            QSize size(m_pOptions->m_nCheckResultWidth, m_pOptions->m_nCheckResultHeight);
            if (const QScreen* screen = parentWidget() != nullptr
                                            ? parentWidget()->screen()
                                            : QGuiApplication::primaryScreen()) {
                size = size.boundedTo(screen->availableGeometry().size());
            }
            resize(size.expandedTo(minimumSizeHint()));
            // The divider is set once the dialog is laid out at its size.
            m_nSplitToRestore = m_pOptions->m_nCheckResultSplit;
        }
        // Blocks the toggled signals while the stored values are set. Otherwise OnMatchedOnly
        // would run here, filtering and filling a page before the matches have been found.
        const QSignalBlocker quiet(m_pMatchedOnlyBox);
        m_pMatchedOnlyBox->setChecked(m_pOptions->m_bMatchedOnly != 0);
        const QSignalBlocker quietToo(m_pSkipCopiesBox);
        m_pSkipCopiesBox->setChecked(m_pOptions->m_bSkipDropCopies != 0);
    }
    // Nothing is in the trash yet.
    m_trashed.assign(pending.GetCount(), 0);
    m_pOverviewModel->SetTrashed(&m_trashed);
    // The new files do not change while the dialog is open: their copies
    // among themselves are found once.
    m_dropCopies = CDropCopies::Find(pending, m_criteria);
    m_pOverviewModel->SetDropCopies(&m_dropCopies);
    m_pOverviewModel->SetMatchedOnly(m_pMatchedOnlyBox->isChecked());
    Recount();
    m_nCurrent = 0;
    // Without a document the pending table is the empty one, so no page is filled and both arrows
    // end up disabled.
    if (pending.GetCount() > 0) {
        // With the filter on, the first page is the first file with a match,
        // and none while no file matches.
        if (m_pOverviewModel->MatchedOnly() && m_pOverviewModel->rowCount() > 0) {
            m_nCurrent = static_cast<int>(m_pOverviewModel->PendingOfRow(0));
        }
        if (m_pOverviewModel->MatchedOnly() && m_pOverviewModel->rowCount() == 0) {
            ShowNoPage();
        } else {
            FillPage(m_nCurrent);
        }
    }
    FollowInOverview();
    UpdateArrows();
}

// Finds the matches of all pending files afresh and rewrites the two lines above the overview. To
// be called after any change to the registered table, because m_matches holds record indices that
// a deletion shifts. It does not touch the page; the callers fill that afterwards.
void CCheckResultDialog::Recount() {
    if (m_pDoc == nullptr || m_pOverviewModel == nullptr) {
        return;
    }
    m_matches = CMatchLists::Find(m_pDoc->m_pending, m_pDoc->m_fileInfo, m_criteria);
    // Comes before the texts, as MatchedCount() is asked of the model and has to count the new
    // lists.
    m_pOverviewModel->SetMatches(&m_matches);
    const QString count = CountText(m_pDoc->m_pending.GetCount(),
                                    m_pOverviewModel->MatchedCount(), m_dropCopies.CopyCount());
    m_pCountLabel->setText(count);
    m_pCountLabel->setAccessibleName(count);
    const QString rule = RuleText(m_criteria);
    m_pRuleLabel->setText(rule);
    m_pRuleLabel->setAccessibleName(rule);
}

// Shows pending file k on the page: its heading, its matches and its previews. An index outside
// the table leaves the page as it was. The arrows and the overview's highlight are not touched, so
// callers that change m_nCurrent update those too.
void CCheckResultDialog::FillPage(int k) {
    if (m_pDoc == nullptr || m_pModel == nullptr || k < 0 ||
        static_cast<std::size_t>(k) >= m_pDoc->m_pending.GetCount()) {
        return;
    }
    const auto current = static_cast<std::size_t>(k);
    const CFileInfo& pending = m_pDoc->m_pending;
    m_bNoPage = false;
    // While this is set, OnItemChanged ignores requests, so nothing that happens during filling
    // can write to the registered table.
    m_bFilling = 1;
    m_strName = CUrlPaths::Display(std::string(pending.m_aName[current]));
    m_pNameEdit->setText(m_strName);
    // Puts the start of a long name in view; after setText the cursor is at the end, and the field
    // would show the name's tail.
    m_pNameEdit->setCursorPosition(0);
    const QString size = tr("サイズ: %1 バイト")
                             .arg(CUrlPaths::Display(std::string(pending.m_aSize[current])));
    m_pSizeLabel->setText(IsTrashed(current) ? size + tr("　ごみ箱へ移動済み（追加されません）")
                                             : size);
    m_pSizeLabel->setAccessibleName(m_pSizeLabel->text());
    m_pPathEdit->setText(CUrlPaths::Display(std::string(pending.m_aPath[current])));
    m_pPathEdit->setCursorPosition(0);
    // Three sources for the rows. With no criterion on, every record matches and only their number
    // is passed on. If the lists from Recount cover all the pending files, this file's list is
    // taken from them. Otherwise the matches are searched for this one file alone.
    if (!m_criteria.AnyCriterion()) {
        m_pModel->SetPageOfAll(current, m_pDoc->m_fileInfo.GetCount());
    } else if (m_matches.PendingCount() == pending.GetCount()) {
        m_pModel->SetPage(current, m_matches.Of(current));
    } else {
        m_pModel->SetPage(current, CDuplicateMatcher::FindMatchesOf(
                                       pending, current, m_pDoc->m_fileInfo, m_criteria));
    }
    m_bFilling = 0;
    // Last, because the registered preview is chosen from the rows the model has just been given.
    RequestPreviews(current);
}

// Empties the page, for when the filter leaves no file to show. m_nCurrent is kept, so that
// OnMatchedOnly can return to the same file once the filter is off.
void CCheckResultDialog::ShowNoPage() {
    if (m_pDoc == nullptr || m_pModel == nullptr) {
        return;
    }
    m_bNoPage = true;
    m_bFilling = 1;
    m_strName.clear();
    m_pNameEdit->clear();
    m_pSizeLabel->clear();
    m_pSizeLabel->setAccessibleName(QString());
    m_pPathEdit->clear();
    m_pModel->SetPage(m_pDoc->m_pending.GetCount(), {});  // past every file: no rows
    m_bFilling = 0;
    // The count is one past the last index, so RequestPreviews finds no picture and hides the
    // previews.
    RequestPreviews(m_pDoc->m_pending.GetCount());
}

// Shows the preview row if the file is a picture, known by the picture data in its record or else
// by its extension, and requests both images. An index past the table counts as no picture; that
// test comes first because the others read the table at the index.
void CCheckResultDialog::RequestPreviews(std::size_t current) {
    const CFileInfo& pending = m_pDoc->m_pending;
    const bool picture = current < pending.GetCount() &&
                         (!pending.Picture(current).empty() ||
                          CPictureFingerprint::IsPictureExtension(pending.m_aExt[current]));
    // Must precede RequestRegisteredPreview, which returns at once while the row is hidden.
    m_pPreviewRow->setVisible(picture);
    m_pNewPreview->clear();
    // No record has this number, so the registered preview is requested again even if the new page
    // begins with the same record as the last one.
    m_nPreviewRecord = SIZE_MAX;
    m_newPixels = QSize();
    m_bNewLoaded = false;
    if (!picture) {
        m_pPreviews->Forget(0);
        m_pPreviews->Forget(1);
        m_pRegisteredPreview->clear();
        return;
    }
    m_pNewPreview->setAccessibleDescription(m_strName);
    m_pPreviews->Request(0, pending.m_aPath.str(current), CPicturePreview::kSide);
    RequestRegisteredPreview();
    // Needed although RequestRegisteredPreview usually does it: on a page without rows that method
    // returns early, and the text of the previous page would stay.
    UpdatePictureInfo();
}

void CCheckResultDialog::RequestRegisteredPreview() {
    // isVisibleTo(this) asks whether the row would show once the dialog does. isVisible() would
    // still be false on the first page, which is filled before the dialog opens, and no preview
    // would be requested.
    if (m_pDoc == nullptr || m_pModel == nullptr || !m_pPreviewRow->isVisibleTo(this)) {
        return;
    }
    const QModelIndex index = m_list->currentIndex();
    // With no current row the first one stands in for it, so a fresh page shows its first match at
    // once. UpdatePictureInfo makes the same choice, which keeps picture and text on the same
    // record.
    const int row = index.isValid() ? index.row() : 0;
    if (row >= m_pModel->rowCount()) {
        m_nPreviewRecord = SIZE_MAX;
        m_pPreviews->Forget(1);
        m_pRegisteredPreview->clear();
        m_pRegisteredPreview->setAccessibleDescription(QString());
        return;
    }
    // A row of the catalog's own is known by its record; a twin in another
    // catalog by its row, past every record.
    const std::size_t record = m_pModel->IsOtherRow(row)
                                   ? m_pDoc->m_fileInfo.GetCount() + static_cast<std::size_t>(row)
                                   : m_pModel->RecordOfRow(row);
    // The same record again, as when the first row becomes current after already being shown by
    // default: its preview is there or on its way.
    if (record == m_nPreviewRecord) {
        return;
    }
    m_nPreviewRecord = record;
    m_pRegisteredPreview->clear();
    m_pRegisteredPreview->setToolTip(QString());
    m_pRegisteredPreview->setAccessibleDescription(
        m_pModel->data(m_pModel->index(row, CCheckPageModel::ColName), Qt::DisplayRole).toString());
    // Cleared until OnPreviewLoaded reports on this record, so UpdatePictureInfo does not describe
    // it with the previous one's pixels and notes.
    m_registeredPixels = QSize();
    m_bRegisteredLoaded = false;
    m_bRegisteredStored = false;
    m_bRegisteredMissing = false;
    // A file that is not there is shown by its stored thumbnail: named by
    // where it is reached now or by the path it was taken in with.
    CPreviewLoader::SStored stored;
    const std::string place = m_pModel->PlaceOfRow(row);
    stored.paths.push_back(place);
    // Added only if it differs, so that the same path is not listed twice.
    if (const std::string recorded = m_pModel->RecordedPathOfRow(row); recorded != place) {
        stored.paths.push_back(recorded);
    }
    stored.written = m_pModel->WrittenOfRow(row);
    m_pPreviews->Request(1, place, CPicturePreview::kSide, std::move(stored));
    UpdatePictureInfo();
}

// Rebuilds the text beside the previews from what is known so far. It runs once when a preview is
// requested and again as each one arrives: the lines on pixel sizes wait for the loader, while
// likeness and matched criteria come from the records and are there at once.
void CCheckResultDialog::UpdatePictureInfo() {
    if (m_pPictureInfo == nullptr) {
        return;
    }
    const auto size = [](QSize pixels) {
        return tr("%1 x %2 ピクセル").arg(pixels.width()).arg(pixels.height());
    };
    QStringList lines;
    if (m_bNewLoaded) {
        lines << tr("新しいファイル: %1")
                     .arg(m_newPixels.isValid() ? size(m_newPixels) : tr("大きさ不明"));
    }
    const QModelIndex index = m_list->currentIndex();
    const int row = index.isValid() ? index.row() : 0;
    if (m_pModel != nullptr && row < m_pModel->rowCount()) {
        if (m_bRegisteredLoaded) {
            QString line = tr("登録済み: %1")
                               .arg(m_registeredPixels.isValid() ? size(m_registeredPixels)
                                                                 : tr("大きさ不明"));
            // A stored thumbnail takes precedence over the missing note: it already implies that
            // the file itself could not be read.
            if (m_bRegisteredStored) {
                line += tr("（保存されたサムネイル）");
            } else if (m_bRegisteredMissing) {
                line += tr("（ファイルが見つかりません）");
            }
            lines << line;
        }
        const QString likeness = CCheckPageModel::LikenessText(m_pModel->PictureLikeness(row));
        // No text means there is nothing to compare, and the line is left out.
        if (!likeness.isEmpty()) {
            lines << tr("相違: %1").arg(likeness);
        }
        const QString codes = m_pModel->MatchedCodes(row);
        lines << tr("一致した条件: %1").arg(codes.isEmpty() ? tr("なし") : codes);
        m_pPictureInfo->setToolTip(m_pModel->MatchedNames(row));
    } else {
        m_pPictureInfo->setToolTip(QString());
    }
    const QString text = lines.join(QLatin1Char('\n'));
    m_pPictureInfo->setText(text);
    m_pPictureInfo->setAccessibleName(text);
}

// Receives one finished preview. The flags are stored before UpdatePictureInfo is called, as that
// reads them. On the label, setText and setPixmap each replace what the other has set, so the
// frame holds either a picture or a message.
void CCheckResultDialog::OnPreviewLoaded(int slot, const QImage& image, bool missing,
                                         QSize pixels, bool stored) {
    QLabel* label = slot == 0 ? m_pNewPreview : m_pRegisteredPreview;
    if (slot == 0) {
        m_newPixels = pixels;
        m_bNewLoaded = true;
    } else {
        m_registeredPixels = pixels;
        m_bRegisteredLoaded = true;
        m_bRegisteredStored = stored;
        m_bRegisteredMissing = missing;
        // The file is away: what is shown is the thumbnail kept of it.
        m_pRegisteredPreview->setToolTip(
            stored ? tr("保存されたサムネイル（ファイルが見つかりません）") : QString());
    }
    UpdatePictureInfo();
    if (image.isNull()) {
        // Said in the frame: an empty one would look like a picture still
        // being read. A registered file is often on a drive not connected.
        label->setText(missing ? tr("ファイルが見つかりません")
                               : tr("表示できません"));
    } else {
        label->setPixmap(QPixmap::fromImage(image));
    }
}

// The file the back arrow leads to, or none. Without the filter it is simply the index before.
// With it, the row before the current file's position is taken: if files 2, 5 and 9 are shown,
// file 5 is at row 1 and leads to file 2, and file 2 at row 0 leads nowhere. A current file that
// is hidden, say 6, is placed at the row of 9 and leads to 5.
std::optional<std::size_t> CCheckResultDialog::PrevShown() const {
    const auto current = static_cast<std::size_t>(m_nCurrent);
    if (m_pOverviewModel == nullptr || !m_pOverviewModel->MatchedOnly()) {
        return current > 0 ? std::optional<std::size_t>(current - 1) : std::nullopt;
    }
    const int row = m_pOverviewModel->RowAtOrAfter(current);
    return row > 0 ? std::optional<std::size_t>(m_pOverviewModel->PendingOfRow(row - 1))
                   : std::nullopt;
}

// The counterpart of PrevShown. It searches from the index after the current one, so the current
// file need not be shown itself: with 2, 5 and 9 shown, 5 leads to 9, and from 9 the search ends
// past the last row and gives none.
std::optional<std::size_t> CCheckResultDialog::NextShown() const {
    const std::size_t count = m_pDoc != nullptr ? m_pDoc->m_pending.GetCount() : 0;
    const auto next = static_cast<std::size_t>(m_nCurrent) + 1;
    if (m_pOverviewModel == nullptr || !m_pOverviewModel->MatchedOnly()) {
        return next < count ? std::optional<std::size_t>(next) : std::nullopt;
    }
    const int row = m_pOverviewModel->RowAtOrAfter(next);
    return row < m_pOverviewModel->rowCount()
               ? std::optional<std::size_t>(m_pOverviewModel->PendingOfRow(row))
               : std::nullopt;
}

// Asks the same two methods the arrows use, so an enabled arrow has a file to go to.
void CCheckResultDialog::UpdateArrows() {
    m_pPrev->setEnabled(PrevShown().has_value());
    m_pNext->setEnabled(NextShown().has_value());
}

void CCheckResultDialog::ShowPending(std::size_t i) {
    // Set first, since UpdateArrows and FollowInOverview both read it.
    m_nCurrent = static_cast<int>(i);
    // Only the name and the rows change: a tick in box 1016 stays.
    FillPage(m_nCurrent);
    UpdateArrows();
    FollowInOverview();
}

// Highlights the current file's row in the overview. The row is -1 if the filter hides the file or
// there is no such file; then the selection and the current row are cleared, so that no other file
// appears to be the one on the page.
void CCheckResultDialog::FollowInOverview() {
    if (m_pOverviewModel == nullptr) {
        return;
    }
    m_bFollowing = true;
    const int row =
        m_pDoc != nullptr && static_cast<std::size_t>(m_nCurrent) < m_pDoc->m_pending.GetCount()
            ? m_pOverviewModel->RowOfPending(static_cast<std::size_t>(m_nCurrent))
            : -1;
    QItemSelectionModel* selection = m_pOverview->selectionModel();
    if (row < 0) {
        selection->clear();
    } else {
        const QModelIndex at = m_pOverviewModel->index(row, 0);
        // Selects the entire row, as SelectedPending uses selectedRows(), which counts only rows
        // selected in all their columns.
        selection->setCurrentIndex(at,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_pOverview->scrollTo(at);
    }
    m_bFollowing = false;
}

// The keyboard shortcuts come here directly, whatever the state of the arrow button, so the target
// is looked up again and may be absent.
void CCheckResultDialog::OnPrevPage() {
    if (const auto previous = PrevShown()) {
        ShowPending(*previous);
    }
}

void CCheckResultDialog::OnNextPage() {
    if (const auto next = NextShown()) {
        ShowPending(*next);
    }
}

// Applies the filter and keeps page and list in step. The choice is stored even before the models
// exist. If the current file is still shown, the page stays as it is and only the arrows and the
// highlight are updated.
void CCheckResultDialog::OnMatchedOnly(bool on) {
    if (m_pOptions != nullptr) {
        m_pOptions->m_bMatchedOnly = on ? 1 : 0;
    }
    if (m_pOverviewModel == nullptr) {
        return;
    }
    m_pOverviewModel->SetMatchedOnly(on);
    const auto current = static_cast<std::size_t>(m_nCurrent);
    const std::size_t count = m_pDoc != nullptr ? m_pDoc->m_pending.GetCount() : 0;
    if (on && m_pOverviewModel->rowCount() == 0) {
        ShowNoPage();  // the page follows the list: nothing to show
    } else if (m_bNoPage && current < count) {
        FillPage(m_nCurrent);
    }
    if (current < count && m_pOverviewModel->RowOfPending(current) < 0 &&
        m_pOverviewModel->rowCount() > 0) {
        // The page shown is hidden now: the next file shown, or else the last.
        const int row =
            std::min(m_pOverviewModel->RowAtOrAfter(current), m_pOverviewModel->rowCount() - 1);
        ShowPending(m_pOverviewModel->PendingOfRow(row));
        // ShowPending has already updated the arrows and the highlight.
        return;
    }
    UpdateArrows();
    FollowInOverview();
}

// The boxes are copied into members before the dialog closes, for the caller to read. Merge mode 0
// goes with adding all files, 1 with adding only those without a match.
void CCheckResultDialog::accept() {
    m_bMarkRegistered = m_pMarkBox->isChecked() ? 1 : 0;
    m_bSkipDropCopies = m_pSkipCopiesBox->isChecked() ? 1 : 0;
    m_nMergeMode = 0;
    QDialog::accept();
}

void CCheckResultDialog::OnAddUnique() {
    m_bMarkRegistered = m_pMarkBox->isChecked() ? 1 : 0;
    m_bSkipDropCopies = m_pSkipCopiesBox->isChecked() ? 1 : 0;
    m_nMergeMode = 1;
    // Names the base class on purpose: this class's own accept() would set the merge mode back to
    // 0.
    QDialog::accept();
}

// Leaves the merge mode alone, so the caller must go by the dialog's result and not by the mode.
void CCheckResultDialog::reject() {
    m_bMarkRegistered = m_pMarkBox->isChecked() ? 1 : 0;
    m_bSkipDropCopies = m_pSkipCopiesBox->isChecked() ? 1 : 0;
    QDialog::reject();
}

// QDialog's accept() and reject() both end here, so the size and the divider are stored however
// the dialog is closed. They are read before the base call hides the dialog, and OnInitDialog uses
// them the next time.
void CCheckResultDialog::done(int result) {
    if (m_pOptions != nullptr) {
        m_pOptions->m_nCheckResultWidth = width();
        m_pOptions->m_nCheckResultHeight = height();
        m_pOptions->m_nCheckResultSplit = m_pSplitter->sizes().value(0);
    }
    QDialog::done(result);
}

// Answers the model's request to change a check box by writing the registered table, from which
// the model reads its boxes. The record index is checked against the table before the write.
void CCheckResultDialog::OnItemChanged(int row, bool checked) {
    if (m_bFilling != 0 || row < 0 || m_pDoc == nullptr) {
        return;
    }
    if (m_pModel->IsOtherRow(row)) {
        return;  // another catalog's record: only read
    }
    const std::size_t record = m_pModel->RecordOfRow(row);
    if (record < m_pDoc->m_fileInfo.m_aChecked.size()) {
        m_pDoc->m_fileInfo.m_aChecked[record] = checked ? 1 : 0;
        // The page keeps no check states of its own, so it has to be told to repaint.
        m_pModel->NotifyChecksChanged();
    }
}

// Numbers are record indices + 1, so record 7 becomes 8. A twin in another catalog yields 0, which
// is no record's number.
std::vector<int> CCheckResultDialog::SelectedNumbers() const {
    if (m_pModel == nullptr) {
        return {};
    }
    return CListRows::SelectedNumbers(*m_list,
                                      [this](int row) { return m_pModel->RowNumber(row); });
}

// Refreshes only after a deletion that was carried out. m_nCurrent stays valid, as it counts
// pending files and not records. If the filter now hides the current file while others remain, its
// page still stays up, and FollowInOverview just clears the highlight.
void CCheckResultDialog::OnDeleteItems() {
    if (m_pDoc == nullptr) {
        return;
    }
    if (CDeleteCommand::Run(*m_pDoc, SelectedNumbers(), m_prompts, m_files) ==
        CDeleteCommand::EResult::Done) {
        // The records after those removed have moved up, and a new file whose
        // only twin went has no match now: the counts are made afresh.
        Recount();
        if (m_pOverviewModel->MatchedOnly() && m_pOverviewModel->rowCount() == 0) {
            ShowNoPage();
        } else {
            FillPage(m_nCurrent);
        }
        UpdateArrows();
        FollowInOverview();
    }
}

// Gives the file's place if exactly one row is selected and it is a twin in another catalog. With
// several rows, or one of the catalog's own, it gives none, and the callers go on with the record
// numbers. The count is tested first, as front() needs a row.
std::optional<std::string> CCheckResultDialog::SelectedOtherPlace() const {
    const QModelIndexList rows =
        m_list->selectionModel() != nullptr ? m_list->selectionModel()->selectedRows()
                                            : QModelIndexList();
    if (rows.size() != 1 || !m_pModel->IsOtherRow(rows.front().row())) {
        return std::nullopt;
    }
    return m_pModel->PlaceOfRow(rows.front().row());
}

void CCheckResultDialog::OnOpenFile() {
    if (m_pDoc == nullptr) {
        return;
    }
    // A twin in another catalog is opened where it is now, as a record of
    // this one would be.
    if (const auto place = SelectedOtherPlace()) {
        CItemCommands::OpenPlace(*place, m_prompts, m_files);
        return;
    }
    CItemCommands::Open(m_pDoc->m_fileInfo, SelectedNumbers(), m_prompts, m_files);
}

void CCheckResultDialog::OnShowInFolder() {
    if (m_pDoc == nullptr) {
        return;
    }
    // As in OnOpenFile, a single twin from elsewhere is handled by its place, because it has no
    // number in this catalog.
    if (const auto place = SelectedOtherPlace()) {
        CItemCommands::ShowPlace(*place, m_prompts, m_files);
        return;
    }
    CItemCommands::ShowInFolder(m_pDoc->m_fileInfo, SelectedNumbers(), m_prompts, m_files);
}

void CCheckResultDialog::OnSelectAll() {
    CListRows::SelectAll(*m_list);
}

// Also false before the list has a model, so the check handlers that test it may use m_pModel
// afterwards.
bool CCheckResultDialog::OnUpdateCheckItems() const {
    return m_list->selectionModel() != nullptr && m_list->selectionModel()->hasSelection();
}

void CCheckResultDialog::OnCheckItems() {
    if (m_pDoc == nullptr || !OnUpdateCheckItems()) {
        return;
    }
    CItemCommands::SetChecks(*m_pDoc, SelectedNumbers(), 1);
    // SetChecks writes to the document and not through the model, so the rows have to be repainted
    // from here.
    m_pModel->NotifyChecksChanged();
}

void CCheckResultDialog::OnUncheckItems() {
    if (m_pDoc == nullptr || !OnUpdateCheckItems()) {
        return;
    }
    CItemCommands::SetChecks(*m_pDoc, SelectedNumbers(), 0);
    m_pModel->NotifyChecksChanged();
}

void CCheckResultDialog::OnCopy() {
    if (m_pDoc == nullptr) {
        return;
    }
    CListRows::CopyPaths(m_pDoc->m_fileInfo, SelectedNumbers());
}

void CCheckResultDialog::ShowContextMenu(const QPoint& globalPos) {
    activateWindow();
    m_pContextMenu->exec(globalPos);
}

void CCheckResultDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done here and not in OnInitDialog, because the splitter has its real heights only when the
    // dialog is being shown.
    if (m_nSplitToRestore > 0) {
        // The overview's height as it was, the page taking the rest.
        const QList<int> sizes = m_pSplitter->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        // Leaves the page at least one pixel. A stored 300 with heights 200 and 350 gives 300 and
        // 250; a stored 600 is cut to 549 of 550, and the splitter then keeps to the minimum
        // heights.
        const int top = std::min(m_nSplitToRestore, total - 1);
        if (top > 0) {
            m_pSplitter->setSizes({top, total - top});
        }
        // Used up, so that showing the window again does not undo a divider the user has moved.
        m_nSplitToRestore = 0;
    }
}

// Sees the key presses of both lists before they do. Returning true keeps a key from the list;
// everything else goes on to the base class and then to the list's own handling.
bool CCheckResultDialog::eventFilter(QObject* watched, QEvent* event) {
    // Space ticks or clears the check box of the row with the focus mark;
    // Ctrl+C copies the selected records.
    // The menu key and Shift+F10 open a list's menu at its current row.
    if ((watched == m_list || watched == m_pOverview) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier) ||
            (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            if (watched == m_list) {
                ShowContextMenu(MenuPointOf(m_list));
            } else {
                ShowNewFileMenu(MenuPointOf(m_pOverview));
            }
            return true;
        }
        if (watched == m_pOverview && key->matches(QKeySequence::Copy)) {
            OnCopyNewFiles();
            return true;
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress && m_pModel != nullptr) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            OnCopy();
            return true;
        }
        const QModelIndex current = m_list->currentIndex();
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
            current.isValid()) {
            // The check box sits in the number column, whichever cell of the row has the focus.
            const QModelIndex box = m_pModel->index(current.row(), CCheckPageModel::ColNo);
            const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // Goes through the model, as a click on the box does, so the checks in OnItemChanged
            // apply to the keyboard as well.
            m_pModel->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
