#pragma once

#include <QDialog>

// Help > About: the program's icon, "Velmora Version 1.1.1", the maker's line and
// an OK button, laid out in dialog units of the dialog font.
class CAboutDialog final : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};
