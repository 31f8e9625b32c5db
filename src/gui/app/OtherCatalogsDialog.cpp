/*
 * Edits a working copy of a list of catalog paths, shown one per row. Adding and removing change
 * m_entries first and then call Refill to rebuild the rows from it, so row i always stands for
 * m_entries[i]. OK and Cancel only set the dialog's result. Cancel does not roll m_entries back,
 * so a caller takes Entries() over only after the dialog was accepted.
 */
#include "app/OtherCatalogsDialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/OtherCatalogList.h"
#include "shared/UrlPaths.h"

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

COtherCatalogsDialog::COtherCatalogsDialog(std::vector<std::string> entries, QWidget* parent)
    : QDialog(parent), m_entries(std::move(entries)) {
    setWindowTitle(tr("照合する他のカタログ"));
    auto* intro = new QLabel(
        tr("チェックでは、開いているカタログのほかに、次のカタログとも新しいファイルを照合します"
           "（読むだけで、書き換えません）。バックアップ用ドライブごとのカタログなどを指定します。"),
        this);
    intro->setWordWrap(true);
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setAccessibleName(tr("照合する他のカタログ"));
    intro->setBuddy(m_pList);
    m_pAdd = new QPushButton(tr("追加(&A)..."), this);
    m_pRemove = new QPushButton(tr("削除(&R)"), this);
    m_pAdd->setAccessibleName(tr("カタログを追加"));
    m_pRemove->setAccessibleName(tr("選択したカタログを一覧から削除"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pAdd, &QPushButton::clicked, this, &COtherCatalogsDialog::OnAdd);
    connect(m_pRemove, &QPushButton::clicked, this, &COtherCatalogsDialog::RemoveSelected);
    connect(m_pList, &QListWidget::itemSelectionChanged, this,
            [this] { m_pRemove->setEnabled(!m_pList->selectedItems().isEmpty()); });

    auto* side = new QVBoxLayout;
    side->addWidget(m_pAdd);
    side->addWidget(m_pRemove);
    side->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pList, 1);
    row->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(row, 1);
    layout->addWidget(buttons);
    // However small the dialog is made, its text stays whole: it is at least
    // about forty characters wide, and as high as its contents need at that width.
    const QMargins margins = layout->contentsMargins();
    // The larger of two widths wins: with a 7-pixel average character and margins of 9 on both
    // sides, the text asks for 7 * 40 + 18 = 298 pixels, and a wider layout minimum replaces that.
    // The height is derived from this width because the wrapped intro needs more lines the
    // narrower it gets.
    const int narrowest =
        std::max(layout->totalMinimumSize().width(),
                 intro->fontMetrics().averageCharWidth() * 40 + margins.left() + margins.right());
    setMinimumSize(narrowest, layout->totalMinimumHeightForWidth(narrowest));
    resize(560, 320);
    Refill();
}

void COtherCatalogsDialog::Refill() {
    m_pList->clear();
    for (const std::string& path : m_entries) {
        m_pList->addItem(CUrlPaths::Display(path));
    }
    // The new rows start unselected, so there is nothing to remove until the selection changes.
    m_pRemove->setEnabled(false);
}

// Old and new paths pass in order through a fresh COtherCatalogList, so its rules for entries
// decide what the merged list holds. The results of Add are dropped: a path it does not take goes
// unreported.
void COtherCatalogsDialog::AddPaths(const std::vector<std::string>& paths) {
    COtherCatalogList list;
    for (const std::string& path : m_entries) {
        (void)list.Add(path);
    }
    for (const std::string& path : paths) {
        (void)list.Add(path);
    }
    m_entries = list.Entries();
    Refill();
}

void COtherCatalogsDialog::RemoveSelected() {
    std::vector<int> rows;
    for (const QListWidgetItem* item : m_pList->selectedItems()) {
        rows.push_back(m_pList->row(item));
    }
    // Sorting through reverse iterators gives descending order, so each erase leaves the smaller
    // row numbers valid. With rows 1 and 3 selected, 3 goes first; erasing 1 first would shift the
    // entries, and 3 would then hit the former row 4.
    std::sort(rows.rbegin(), rows.rend());
    for (const int row : rows) {
        m_entries.erase(m_entries.begin() + row);
    }
    Refill();
}

void COtherCatalogsDialog::OnAdd() {
    QFileDialog dialog(this, tr("照合するカタログを追加"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({u8("Velmora Files (*.vlm)"), u8("All Files (*)")});
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    std::vector<std::string> paths;
    for (const QUrl& url : dialog.selectedUrls()) {
        // A URL that yields no path is skipped, and the others are still added.
        if (const auto path = CUrlPaths::FromUrl(url)) {
            paths.push_back(*path);
        }
    }
    AddPaths(paths);
}
