#pragma once

#include <QString>

// How the program asks the user something or tells a failure. The desktop
// program shows Qt message boxes (CQtMessageBox); tests put a fake in its place
// that records the texts and gives scripted answers.
class CMessageBox {
public:
    enum class EAnswer { Yes, No, Cancel };

    virtual ~CMessageBox() = default;

    // A box with the exclamation icon and one OK button.
    virtual void Message(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool YesNo(const QString& text) = 0;
    // A question with Yes, No and Cancel.
    virtual EAnswer YesNoCancel(const QString& text) = 0;
};
