/*
 * Selection and clipboard helpers for list views. SelectedNumbers turns the selected rows into
 * record numbers, the form CopyPaths takes to look up paths in a table.
 */
#include "shared/ListRows.h"

#include <algorithm>
#include <string>
#include <utility>

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>

#include "format/FileInfo.h"
#include "shared/UrlPaths.h"

std::vector<int> CListRows::SelectedNumbers(const QAbstractItemView& list,
                                            const std::function<int(int)>& rowNumber) {
    std::vector<int> rows;
    if (list.selectionModel() == nullptr) {
        return rows;
    }
    for (const QModelIndex& index : list.selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    // Sorted while these are still row positions, because selectedRows promises no order and the
    // numbers need not rise down the list.
    std::sort(rows.begin(), rows.end());
    for (int& row : rows) {
        row = rowNumber(row);
    }
    return rows;
}

int CListRows::SelectedRowCount(const QAbstractItemView& list) {
    if (list.selectionModel() == nullptr) {
        return 0;
    }
    // Ranges may overlap (a row selected twice by two drags): merged first.
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : list.selectionModel()->selection()) {
        if (range.isValid()) {
            spans.emplace_back(range.top(), range.bottom());
        }
    }
    // With the spans ordered by top row, one pass counts each row once. Rows 2 to 5 and 4 to 8
    // give 4, then only 6 to 8 add 3, making 7.
    std::sort(spans.begin(), spans.end());
    int count = 0;
    int coveredTo = -1;  // the last row counted
    for (const auto& [top, bottom] : spans) {
        const int from = std::max(top, coveredTo + 1);
        if (bottom >= from) {
            count += bottom - from + 1;
            coveredTo = bottom;
        }
    }
    return count;
}

void CListRows::SelectAll(QAbstractItemView& list) {
    const QAbstractItemModel* model = list.model();
    if (model == nullptr || model->rowCount() == 0) {
        return;
    }
    list.selectAll();
    // NoUpdate moves the current index without disturbing the selection just made.
    list.selectionModel()->setCurrentIndex(model->index(model->rowCount() - 1, 0),
                                           QItemSelectionModel::NoUpdate);
}

void CListRows::CopyPaths(const CFileInfo& table, const std::vector<int>& numbers) {
    std::vector<std::string> paths;
    for (const int number : numbers) {
        // A number without a record is skipped.
        if (const auto record = table.RecordOfNumber(number)) {
            paths.emplace_back(table.PlaceOf(*record));
        }
    }
    // With no path found, the clipboard keeps its content. setMimeData takes ownership of the new
    // object.
    if (!paths.empty()) {
        QGuiApplication::clipboard()->setMimeData(CUrlPaths::ToMimeData(paths));
    }
}
