/*
 * Builds the whole dialog in its constructor: a fixed-size window whose children are placed in
 * dialog units and owned by it through Qt's parent link.
 */
#include "app/AboutDialog.h"

#include <QLabel>
#include <QPushButton>

#include "res/Resources.h"
#include "shared/DialogUnits.h"

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("バージョン情報 Velmora"));
    setFont(CDialogUnits::DialogFont());
    // The units are measured from font(), so the dialog font has to be set before this line.
    const CDialogUnits du(font());
    setFixedSize(du.Size(235, 55));

    auto* icon = new QLabel(this);
    du.Place(icon, 11, 17, 20, 20);
    icon->setPixmap(CResources::AppIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setAccessibleName(QStringLiteral("Velmora"));

    const auto text = [this, &du](const QString& line, int y, int cx) {
        auto* label = new QLabel(line, this);
        // Stops QLabel from guessing that a line is rich text and reading it as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAccessibleName(line);
        du.Place(label, 40, y, cx, 8);
        return label;
    };
    text(QStringLiteral("Velmora Version 1.1.1"), 10, 119);
    text(QStringLiteral("Copyright (C) Velmora developers"), 25, 158);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    du.Place(ok, 178, 7, 50, 16);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    ok->setAccessibleName(ok->text());
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    du.FitTexts(this);
}
