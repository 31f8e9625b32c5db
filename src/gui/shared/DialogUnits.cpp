#include "shared/DialogUnits.h"

#include <algorithm>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c) {
    const long long p = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded, as dialog templates measure it.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = std::max(1, (letters / 26 + 1) / 2);
    m_nBaseY = std::max(1, metrics.height());
}

CDialogUnits::CDialogUnits() : CDialogUnits(DialogFont()) {}

QFont CDialogUnits::DialogFont() {
    QFont font(QStringLiteral("Noto Sans CJK JP"), 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

int CDialogUnits::X(int units) const {
    return mulDiv(units, m_nBaseX, 4);
}

int CDialogUnits::Y(int units) const {
    return mulDiv(units, m_nBaseY, 8);
}

void CDialogUnits::Place(QWidget* widget, int x, int y, int cx, int cy) const {
    widget->setGeometry(Rect(x, y, cx, cy));
}

void CDialogUnits::FitTexts(QWidget* dialog) const {
    const QSize before = dialog->size();
    const QRect placed = dialog->childrenRect();
    const int marginRight = before.width() - placed.right();
    const int marginBottom = before.height() - placed.bottom();
    const QList<QWidget*> children =
        dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* widget : children) {
        if (qobject_cast<QAbstractButton*>(widget) == nullptr &&
            qobject_cast<QLabel*>(widget) == nullptr) {
            continue;
        }
        QSize hint = widget->sizeHint();
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // A push button's hint has a floor of its own; only its text counts.
            const QFontMetrics metrics(button->font());
            hint.setWidth(metrics.horizontalAdvance(button->text()) + 2 * X(4));
        }
        const QRect old = widget->geometry();
        const int growX = std::max(0, hint.width() - old.width());
        const int growY = std::max(0, hint.height() - old.height());
        if (growX == 0 && growY == 0) {
            continue;
        }
        for (QWidget* other : children) {
            const QRect r = other->geometry();
            if (other == widget) {
                continue;
            }
            const bool sameRow = r.top() <= old.bottom() && r.bottom() >= old.top();
            const bool sameColumn = r.left() <= old.right() && r.right() >= old.left();
            if (growX > 0 && sameRow && r.left() > old.right()) {
                other->move(r.left() + growX, r.top());
            } else if (growY > 0 && sameColumn && r.top() > old.bottom()) {
                other->move(r.left(), r.top() + growY);
            }
        }
        widget->resize(old.width() + growX, old.height() + growY);
    }
    const QRect now = dialog->childrenRect();
    dialog->setFixedSize(std::max(before.width(), now.right() + marginRight),
                         std::max(before.height(), now.bottom() + marginBottom));
}
