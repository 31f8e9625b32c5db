#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// Dialog units of a dialog font, converted to pixels the way dialog templates
// are laid out: a horizontal unit is a quarter of the font's average character
// width, a vertical unit an eighth of its character height. Laying the dialogs
// out in these units keeps their proportions whatever the font measures.
class CDialogUnits {
public:
    // Measures `font`.
    explicit CDialogUnits(const QFont& font);
    // Measures the dialog font.
    CDialogUnits();

    // The program's dialog font: a Japanese UI font at 9 points.
    [[nodiscard]] static QFont DialogFont();

    [[nodiscard]] int BaseX() const { return m_nBaseX; }
    [[nodiscard]] int BaseY() const { return m_nBaseY; }

    // Pixels for a horizontal or vertical length in dialog units (rounded).
    [[nodiscard]] int X(int units) const;
    [[nodiscard]] int Y(int units) const;
    [[nodiscard]] QSize Size(int cx, int cy) const { return {X(cx), Y(cy)}; }
    // The pixels of a rectangle at x, y of cx by cy units; its edges are the
    // converted edges of the rectangle in units.
    [[nodiscard]] QRect Rect(int x, int y, int cx, int cy) const;
    // Moves and sizes a child widget to a rectangle given in dialog units.
    void Place(QWidget* widget, int x, int y, int cx, int cy) const;

    // Makes room for texts that the layout in dialog units cuts: a button, check
    // box or label narrower or lower than its text grows to fit, the controls to
    // its right (or below it) move along, and the dialog grows to hold them with
    // the margins it had. Texts placed as one column (same left edge and width)
    // widen by the same amount, so that the fields beside them stay in line. Japanese texts need
    // it: the layouts were drawn for a narrower font than any this desktop offers. Call once, after
    // placing.
    void FitTexts(QWidget* dialog) const;

private:
    int m_nBaseX = 1;
    int m_nBaseY = 1;
};
