#pragma once

#include <QAbstractTableModel>

// A report list's model whose rows carry a check box in column 0: rows are
// selectable, never edited in place, and a click on a check box is reported
// through CheckStateRequested for the owner to decide; the model itself
// changes nothing.
class CCheckRowsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The user ticked (true) or cleared (false) the check box of a row.
    void CheckStateRequested(int row, bool checked);
};
