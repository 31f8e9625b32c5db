/*
 * Puts the program's questions to the user as modal dialogs and turns the button pressed into the
 * caller's answer type. The three message prompts share one helper, which blocks until the box is
 * closed; the delete options go through a dialog of their own, which is handed this object as
 * well.
 */
#include "shared/QtUserPrompts.h"

#include <QApplication>
#include <QMessageBox>

#include "shared/DeleteOptionDialog.h"
#include "shared/UrlPaths.h"
#include "texts/Messages.h"

namespace {

QMessageBox::StandardButton run(QMessageBox::Icon icon, const std::string& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QString::fromUtf8(Msg::kAppTitle), CUrlPaths::Display(text), buttons,
                    QApplication::activeWindow());
    // File names may hold "<" or "&"; never let them be taken for markup.
    box.setTextFormat(Qt::PlainText);
    // The default button is the one Enter presses.
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void CQtUserPrompts::Message(const std::string& text) {
    run(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool CQtUserPrompts::YesNo(const std::string& text) {
    // Closing the box or pressing Escape counts as No, so only an explicit Yes returns true.
    return run(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

CUserPrompts::EAnswer CQtUserPrompts::YesNoCancel(const std::string& text, EAnswer byDefault) {
    const QMessageBox::StandardButton pressed = byDefault == EAnswer::Yes ? QMessageBox::Yes
                                                : byDefault == EAnswer::No ? QMessageBox::No
                                                                           : QMessageBox::Cancel;
    switch (run(QMessageBox::Question, text,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, pressed)) {
        case QMessageBox::Yes:
            return EAnswer::Yes;
        case QMessageBox::No:
            return EAnswer::No;
        // Cancel, which Escape also gives, ends up here.
        default:
            return EAnswer::Cancel;
    }
}

bool CQtUserPrompts::AskDeleteOptions(SDeleteOptions& options) {
    // The dialog starts from the caller's options, and they are written back only on acceptance;
    // after a cancel `options` is unchanged.
    CDeleteOptionDialog dialog(*this, QApplication::activeWindow());
    dialog.SetOptions(options);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    options = dialog.Options();
    return true;
}
