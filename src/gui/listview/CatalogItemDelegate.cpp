#include "listview/CatalogItemDelegate.h"

#include <QPainter>
#include <QWidget>

CCatalogItemDelegate::CCatalogItemDelegate(QWidget* list)
    : QStyledItemDelegate(list), m_pList(list) {}

void CCatalogItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    if (!m_pList->hasFocus() && cell.state.testFlag(QStyle::State_Selected)) {
        // The view has filled the cell with the selection colour already; the
        // list's own background goes back over it.
        cell.state &= ~QStyle::State_Selected;
        QPalette::ColorGroup group =
            cell.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !cell.state.testFlag(QStyle::State_Active)) {
            group = QPalette::Inactive;
        }
        painter->fillRect(cell.rect, cell.palette.brush(group, QPalette::Base));
    }
    cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);
}
