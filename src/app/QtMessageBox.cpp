/*
 * Shows each kind of message through one helper that builds a modal box, waits for the click and
 * returns the button pressed. The methods differ in icon, buttons and how they turn that button
 * into their own answer.
 */
#include "app/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include "catalog/Messages.h"

namespace {

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QString::fromUtf8(Msg::kAppTitle), text, buttons,
                    QApplication::activeWindow());
    // File names may hold "<" or "&"; never let them be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void CQtMessageBox::Message(const QString& text) {
    run(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool CQtMessageBox::YesNo(const QString& text) {
    return run(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

CMessageBox::EAnswer CQtMessageBox::YesNoCancel(const QString& text) {
    switch (run(QMessageBox::Question, text,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            return EAnswer::Yes;
        case QMessageBox::No:
            return EAnswer::No;
        // Cancel, which is also what Escape or closing the window gives, lands here, so a
        // dismissed question is not taken for Yes or No.
        default:
            return EAnswer::Cancel;
    }
}
