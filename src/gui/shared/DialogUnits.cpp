#include "shared/DialogUnits.h"

#include <algorithm>

#include <QFontMetrics>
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
