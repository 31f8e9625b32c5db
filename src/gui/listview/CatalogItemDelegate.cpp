#include "listview/CatalogItemDelegate.h"

#include <QWidget>

CCatalogItemDelegate::CCatalogItemDelegate(QWidget* list)
    : QStyledItemDelegate(list), m_pList(list) {}

void CCatalogItemDelegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!m_pList->hasFocus()) {
        option->state &= ~QStyle::State_Selected;
    }
}
