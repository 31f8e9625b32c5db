#pragma once

#include <QColor>

// Text colours that stay readable on their background: the contrast ratio of
// the Web Content Accessibility Guidelines (relative luminance of sRGB), and a
// colour moved just far enough towards black or white to reach a ratio.
class CReadableColor {
public:
    // The least contrast of normal text (WCAG 2, level AA).
    static constexpr double kMinimumContrast = 4.5;

    // (L1 + 0.05) / (L2 + 0.05), the lighter colour's luminance first: 1 for
    // equal colours, 21 for black on white. Alpha is not looked at.
    [[nodiscard]] static double Contrast(const QColor& a, const QColor& b);
    // `wanted` when it has `minimum` contrast on `background`; otherwise the
    // colour of its hue nearest to it that has, mixed towards black (on a light
    // background) or white (on a dark one). Black or white always reach 4.5.
    [[nodiscard]] static QColor On(const QColor& wanted, const QColor& background,
                                   double minimum = kMinimumContrast);
};
