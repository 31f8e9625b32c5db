/*
 * Gives column 0 a check box and turns the view's attempt to set it into a signal, storing nothing
 * itself.
 */
#include "shared/CheckRowsModel.h"

Qt::ItemFlags CCheckRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

bool CCheckRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 ||
        index.row() >= rowCount()) {
        return false;
    }
    // A partially checked value counts as cleared, since only Qt::Checked compares equal.
    emit CheckStateRequested(index.row(), value.toInt() == Qt::Checked);
    return true;
}
