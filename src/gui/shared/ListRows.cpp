#include "shared/ListRows.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QItemSelectionModel>

std::vector<int> CListRows::SelectedNumbers(const QAbstractItemView& list,
                                            const std::function<int(int)>& rowNumber) {
    std::vector<int> rows;
    if (list.selectionModel() == nullptr) {
        return rows;
    }
    for (const QModelIndex& index : list.selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    for (int& row : rows) {
        row = rowNumber(row);
    }
    return rows;
}

void CListRows::SelectAll(QAbstractItemView& list) {
    const QAbstractItemModel* model = list.model();
    if (model == nullptr || model->rowCount() == 0) {
        return;
    }
    list.selectAll();
    list.selectionModel()->setCurrentIndex(model->index(model->rowCount() - 1, 0),
                                           QItemSelectionModel::NoUpdate);
}
