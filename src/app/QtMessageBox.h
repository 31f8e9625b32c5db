#pragma once

#include "app/MessageBox.h"

// The message boxes the user sees: caption "Velmora", plain text, the
// exclamation icon for OK-only boxes and the question icon for questions.
// Each box is modal to the active window, or free-standing when there is none.
class CQtMessageBox final : public CMessageBox {
public:
    void Message(const QString& text) override;
    bool YesNo(const QString& text) override;
    EAnswer YesNoCancel(const QString& text) override;
};
