#pragma once

#include <QStyledItemDelegate>

// Draws the main list's cells as a report list does: the selection shows only
// while the list has the keyboard focus, and a row's own text colour (the red of
// a search hit) is kept when the selection is not drawn. The focus mark is the
// view's, around the whole row; no cell draws one of its own.
//
// A row's own colour is drawn on the list's background and on the selection
// alike, each time as near to it as keeps a contrast of 4.5:1 (CReadableColor),
// whatever the palette: a red hit on white is a slightly darker red, a selected
// hit a dark red on the selection's blue.
class CCatalogItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // `list` is the view the delegate paints for; it is asked for its focus.
    explicit CCatalogItemDelegate(QWidget* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QWidget* m_pList;
};
