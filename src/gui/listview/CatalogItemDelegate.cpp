#include "listview/CatalogItemDelegate.h"

#include <QPainter>
#include <QWidget>

#include "shared/ReadableColor.h"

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

void CCatalogItemDelegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant own = index.data(Qt::ForegroundRole);
    if (!own.canConvert<QColor>()) {
        return;
    }
    const QColor wanted = own.value<QColor>();
    // The style draws a cell's text in Text on the list's background and in
    // HighlightedText on the selection.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QPalette& palette = option->palette;
        palette.setColor(group, QPalette::Text,
                         CReadableColor::On(wanted, palette.color(group, QPalette::Base)));
        palette.setColor(group, QPalette::HighlightedText,
                         CReadableColor::On(wanted, palette.color(group, QPalette::Highlight)));
    }
}
