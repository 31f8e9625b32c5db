#include "intake/CheckResultDialog.h"

#include <algorithm>
#include <initializer_list>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "catalog/VelmoraDoc.h"
#include "commands/DeleteCommand.h"
#include "commands/ItemCommands.h"
#include "intake/CheckPageModel.h"
#include "matching/DuplicateMatcher.h"
#include "shared/CommandIds.h"
#include "shared/DialogUnits.h"
#include "shared/ListRows.h"
#include "shared/UrlPaths.h"

namespace {

// The pending and registered tables of a dialog made without a document.
const CFileInfo& emptyTable() {
    static const CFileInfo table;
    return table;
}

}  // namespace

CCheckResultDialog::CCheckResultDialog(CUserPrompts& prompts, CFileActions& files, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_files(files) {
    setObjectName(QStringLiteral("CCheckResultDialog"));
    setWindowTitle(QStringLiteral("チェック結果"));
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    setFixedSize(du.Size(335, 270));

    const auto button = [this, &du](const char* text, int x, int y, int cx, int cy) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        du.Place(b, x, y, cx, cy);
        b->setAccessibleName(b->text());
        return b;
    };
    m_pOk = button("すべてを追加", 222, 246, 50, 14);
    m_pOk->setDefault(true);
    m_pCancel = button("終了", 277, 246, 50, 14);

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("CheckResultList"));
    m_list->setAccessibleName(QStringLiteral("チェック結果"));
    du.Place(m_list, 6, 24, 324, 216);

    m_pAddUnique = button("重複なしのファイルを追加", 138, 246, 80, 14);
    m_pPrev = button("←", 6, 6, 18, 14);
    m_pPrev->setAccessibleDescription(QStringLiteral("前のファイル"));
    m_pNext = button("→", 312, 6, 18, 14);
    m_pNext->setAccessibleDescription(QStringLiteral("次のファイル"));

    m_pNameEdit = new QLineEdit(this);
    m_pNameEdit->setReadOnly(true);
    m_pNameEdit->setAccessibleName(QStringLiteral("ファイル名"));
    du.Place(m_pNameEdit, 30, 6, 276, 14);

    m_pMarkBox = new QCheckBox(
        QStringLiteral("すでに登録されているファイルで\n重複があったものをチェックする"), this);
    du.Place(m_pMarkBox, 6, 246, 102, 18);
    m_pMarkBox->setAccessibleName(
        QStringLiteral("すでに登録されているファイルで重複があったものをチェックする"));

    // Room for the Japanese texts of the bottom row; the list, the name and the
    // right arrow then reach as far right as "終了".
    du.FitTexts(this);
    const int right = m_pCancel->geometry().right();
    m_list->resize(right - m_list->x() + 1, m_list->height());
    m_pNext->move(right - m_pNext->width() + 1, m_pNext->y());
    m_pNameEdit->resize(m_pNext->x() - du.X(6) - m_pNameEdit->x(), m_pNameEdit->height());

    QWidget* order[] = {m_pOk,   m_pCancel, m_list,      m_pAddUnique,
                        m_pPrev, m_pNext,   m_pNameEdit, m_pMarkBox};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }

    connect(m_pOk, &QPushButton::clicked, this, &CCheckResultDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CCheckResultDialog::reject);
    connect(m_pAddUnique, &QPushButton::clicked, this, &CCheckResultDialog::OnAddUnique);
    connect(m_pPrev, &QPushButton::clicked, this, &CCheckResultDialog::OnPrevPage);
    connect(m_pNext, &QPushButton::clicked, this, &CCheckResultDialog::OnNextPage);

    // A report list: whole rows, several selectable, a check box per row, a
    // header that does not sort, and nothing that would measure every row.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->setTabKeyNavigation(false);
    m_list->setCornerButtonEnabled(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowContextMenu(m_list->viewport()->mapToGlobal(at)); });
    m_list->installEventFilter(this);

    struct SItem {
        int command;  // 0: separator
        const char* text;
        void (CCheckResultDialog::*handler)();
    };
    static const SItem items[] = {
        {Cmd::CheckDelete, "削除", &CCheckResultDialog::OnDeleteItems},
        {Cmd::CheckOpen, "ファイルを開く", &CCheckResultDialog::OnOpenFile},
        {Cmd::CheckShowInFolder, "フォルダを開く", &CCheckResultDialog::OnShowInFolder},
        {0, nullptr, nullptr},
        {Cmd::CheckCheck, "チェックボックスをチェックする", &CCheckResultDialog::OnCheckItems},
        {Cmd::CheckUncheck, "チェックボックスのチェックをはずす",
         &CCheckResultDialog::OnUncheckItems},
        {0, nullptr, nullptr},
        {Cmd::CheckSelectAll, "すべて選択", &CCheckResultDialog::OnSelectAll},
    };
    for (const SItem& item : items) {
        auto* action = new QAction(this);
        if (item.command == 0) {
            action->setSeparator(true);
        } else {
            action->setText(QString::fromUtf8(item.text));
            action->setData(item.command);
            connect(action, &QAction::triggered, this, [this, item] { (this->*item.handler)(); });
        }
        m_contextActions.push_back(action);
    }
    // Made once and kept, as screen readers hold on to its items (see the
    // main list's menu).
    m_pContextMenu = new QMenu(QStringLiteral("ショートカットメニュー"), this);
    m_pContextMenu->addActions(QList<QAction*>(m_contextActions.begin(), m_contextActions.end()));
}

CCheckResultDialog::~CCheckResultDialog() = default;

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

int CCheckResultDialog::exec() {
    OnInitDialog();
    m_pOk->setFocus();
    return QDialog::exec();
}

void CCheckResultDialog::FitListToColumns() {
    // Every column in view, the FC marks included: the dialog grows by what is
    // missing, and what hangs on its right edge moves with it.
    const int needed = m_list->horizontalHeader()->length() + 2 * m_list->frameWidth() +
                       m_list->verticalScrollBar()->sizeHint().width();
    const int grow = needed - m_list->width();
    if (grow <= 0) {
        return;
    }
    setFixedSize(width() + grow, height());
    for (QWidget* w : std::initializer_list<QWidget*>{m_pAddUnique, m_pOk, m_pCancel, m_pNext}) {
        w->move(w->x() + grow, w->y());
    }
    m_list->resize(m_list->width() + grow, m_list->height());
    m_pNameEdit->resize(m_pNameEdit->width() + grow, m_pNameEdit->height());
}

void CCheckResultDialog::OnInitDialog() {
    const CFileInfo& pending = m_pDoc != nullptr ? m_pDoc->m_pending : emptyTable();
    const CFileInfo& registered = m_pDoc != nullptr ? m_pDoc->m_fileInfo : emptyTable();
    if (m_pModel == nullptr) {
        m_pModel = new CCheckPageModel(pending, registered, this);
        m_list->setModel(m_pModel);
        connect(m_pModel, &CCheckPageModel::CheckStateRequested, this,
                &CCheckResultDialog::OnItemChanged);
        for (int c = 0; c < CCheckPageModel::ColumnCount; ++c) {
            m_list->horizontalHeader()->resizeSection(c, CCheckPageModel::ColumnWidth(c));
        }
        FitListToColumns();
    }
    m_nCurrent = 0;
    if (pending.GetCount() > 0) {
        FillPage(m_nCurrent);
    }
    UpdateArrows();
}

void CCheckResultDialog::FillPage(int k) {
    if (m_pDoc == nullptr || m_pModel == nullptr || k < 0 ||
        static_cast<std::size_t>(k) >= m_pDoc->m_pending.GetCount()) {
        return;
    }
    const auto current = static_cast<std::size_t>(k);
    m_bFilling = 1;
    m_strName = CUrlPaths::Display(std::string(m_pDoc->m_pending.m_aName[current]));
    m_pNameEdit->setText(m_strName);
    m_pNameEdit->setCursorPosition(0);
    if (m_criteria.AnyCriterion()) {
        m_pModel->SetPage(current, CDuplicateMatcher::FindMatchesOf(
                                       m_pDoc->m_pending, current, m_pDoc->m_fileInfo, m_criteria));
    } else {
        m_pModel->SetPageOfAll(current, m_pDoc->m_fileInfo.GetCount());
    }
    m_bFilling = 0;
}

void CCheckResultDialog::UpdateArrows() {
    const std::size_t count = m_pDoc != nullptr ? m_pDoc->m_pending.GetCount() : 0;
    m_pPrev->setEnabled(m_nCurrent != 0);
    m_pNext->setEnabled(count > 0 && static_cast<std::size_t>(m_nCurrent) + 1 < count);
}

void CCheckResultDialog::OnPrevPage() {
    if (m_nCurrent == 0) {
        return;
    }
    // Only the name and the rows change: a tick in box 1016 stays.
    FillPage(--m_nCurrent);
    UpdateArrows();
}

void CCheckResultDialog::OnNextPage() {
    if (m_pDoc == nullptr ||
        static_cast<std::size_t>(m_nCurrent) + 1 >= m_pDoc->m_pending.GetCount()) {
        return;
    }
    FillPage(++m_nCurrent);
    UpdateArrows();
}

void CCheckResultDialog::accept() {
    m_bMarkRegistered = m_pMarkBox->isChecked() ? 1 : 0;
    m_nMergeMode = 0;
    QDialog::accept();
}

void CCheckResultDialog::OnAddUnique() {
    m_bMarkRegistered = m_pMarkBox->isChecked() ? 1 : 0;
    m_nMergeMode = 1;
    QDialog::accept();
}

void CCheckResultDialog::reject() {
    m_bMarkRegistered = m_pMarkBox->isChecked() ? 1 : 0;
    QDialog::reject();
}

void CCheckResultDialog::OnItemChanged(int row, bool checked) {
    if (m_bFilling != 0 || row < 0 || m_pDoc == nullptr) {
        return;
    }
    const std::size_t record = m_pModel->RecordOfRow(row);
    if (record < m_pDoc->m_fileInfo.m_aChecked.size()) {
        m_pDoc->m_fileInfo.m_aChecked[record] = checked ? 1 : 0;
        m_pModel->NotifyChecksChanged();
    }
}

std::vector<int> CCheckResultDialog::SelectedNumbers() const {
    if (m_pModel == nullptr) {
        return {};
    }
    return CListRows::SelectedNumbers(*m_list,
                                      [this](int row) { return m_pModel->RowNumber(row); });
}

void CCheckResultDialog::OnDeleteItems() {
    if (m_pDoc == nullptr) {
        return;
    }
    if (CDeleteCommand::Run(*m_pDoc, SelectedNumbers(), m_prompts, m_files) ==
        CDeleteCommand::EResult::Done) {
        FillPage(m_nCurrent);
    }
}

void CCheckResultDialog::OnOpenFile() {
    if (m_pDoc != nullptr) {
        CItemCommands::Open(*m_pDoc, SelectedNumbers(), m_prompts, m_files);
    }
}

void CCheckResultDialog::OnShowInFolder() {
    if (m_pDoc != nullptr) {
        CItemCommands::ShowInFolder(*m_pDoc, SelectedNumbers(), m_prompts, m_files);
    }
}

void CCheckResultDialog::OnSelectAll() {
    CListRows::SelectAll(*m_list);
}

bool CCheckResultDialog::OnUpdateCheckItems() const {
    return m_list->selectionModel() != nullptr && m_list->selectionModel()->hasSelection();
}

void CCheckResultDialog::OnCheckItems() {
    if (m_pDoc == nullptr || !OnUpdateCheckItems()) {
        return;
    }
    CItemCommands::SetChecks(*m_pDoc, SelectedNumbers(), 1);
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
    std::vector<std::string> paths;
    for (const int number : SelectedNumbers()) {
        if (const auto record = m_pDoc->m_fileInfo.RecordOfNumber(number)) {
            paths.emplace_back(m_pDoc->m_fileInfo.m_aPath[*record]);
        }
    }
    if (!paths.empty()) {
        QGuiApplication::clipboard()->setMimeData(CUrlPaths::ToMimeData(paths));
    }
}

void CCheckResultDialog::ShowContextMenu(const QPoint& globalPos) {
    activateWindow();
    m_pContextMenu->exec(globalPos);
}

bool CCheckResultDialog::eventFilter(QObject* watched, QEvent* event) {
    // Space ticks or clears the check box of the row with the focus mark;
    // Ctrl+C copies the selected records.
    if (watched == m_list && event->type() == QEvent::KeyPress && m_pModel != nullptr) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            OnCopy();
            return true;
        }
        const QModelIndex current = m_list->currentIndex();
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
            current.isValid()) {
            const QModelIndex box = m_pModel->index(current.row(), CCheckPageModel::ColNo);
            const bool checked = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            m_pModel->setData(box, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
