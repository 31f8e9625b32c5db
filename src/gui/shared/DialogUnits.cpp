#include "shared/DialogUnits.h"

#include <algorithm>
#include <vector>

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

QRect CDialogUnits::Rect(int x, int y, int cx, int cy) const {
    // Each edge is converted on its own, so that a control placed to start
    // where another ends starts on the pixel after the other's last one.
    return {QPoint(X(x), Y(y)), QPoint(X(x + cx) - 1, Y(y + cy) - 1)};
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

    // What each text lacks, measured before anything moves.
    struct SGrowth {
        QWidget* widget;
        QRect placed;
        int x;
        int y;
    };
    std::vector<SGrowth> growths;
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
        growths.push_back({widget, old, std::max(0, hint.width() - old.width()),
                           std::max(0, hint.height() - old.height())});
    }
    // Texts placed as one column (the same left edge and width, such as the
    // labels in front of a column of fields) widen together, so that what
    // stands to their right stays in line.
    for (SGrowth& g : growths) {
        for (const SGrowth& other : growths) {
            if (other.placed.left() == g.placed.left() &&
                other.placed.width() == g.placed.width()) {
                g.x = std::max(g.x, other.x);
            }
        }
    }

    for (const SGrowth& g : growths) {
        if (g.x == 0 && g.y == 0) {
            continue;
        }
        const QRect old = g.widget->geometry();
        for (QWidget* other : children) {
            const QRect r = other->geometry();
            if (other == g.widget) {
                continue;
            }
            const bool sameRow = r.top() <= old.bottom() && r.bottom() >= old.top();
            const bool sameColumn = r.left() <= old.right() && r.right() >= old.left();
            if (g.x > 0 && sameRow && r.left() > old.right()) {
                other->move(r.left() + g.x, r.top());
            } else if (g.y > 0 && sameColumn && r.top() > old.bottom()) {
                other->move(r.left(), r.top() + g.y);
            }
        }
        g.widget->resize(old.width() + g.x, old.height() + g.y);
    }
    const QRect now = dialog->childrenRect();
    dialog->setFixedSize(std::max(before.width(), now.right() + marginRight),
                         std::max(before.height(), now.bottom() + marginBottom));
}
