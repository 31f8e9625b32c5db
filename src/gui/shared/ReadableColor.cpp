#include "shared/ReadableColor.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

// `from` moved the share `t` (0..1) of the way to `to`, in the whole channel
// values (0..255) a painted pixel has.
QColor mixed(const QColor& from, const QColor& to, double t) {
    const auto channel = [t](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * t));
    };
    return {channel(from.red(), to.red()), channel(from.green(), to.green()),
            channel(from.blue(), to.blue())};
}

}  // namespace

double CReadableColor::Contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor CReadableColor::On(const QColor& wanted, const QColor& background, double minimum) {
    const QColor from = wanted.toRgb();
    if (Contrast(from, background) >= minimum) {
        return wanted;
    }
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor to = Contrast(black, background) >= Contrast(white, background) ? black : white;
    // The luminance moves one way with the share: the least share that is
    // enough, to well within one step of a colour channel.
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 24; ++i) {
        const double t = (low + high) / 2;
        (Contrast(mixed(from, to, t), background) >= minimum ? high : low) = t;
    }
    // Rounding to whole channel values may lose a little: one step on then.
    QColor result = mixed(from, to, high);
    for (double t = high; Contrast(result, background) < minimum && t < 1.0;) {
        t = std::min(1.0, t + 1.0 / 255);
        result = mixed(from, to, t);
    }
    return result;
}
