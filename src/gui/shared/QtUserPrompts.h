#pragma once

#include "commands/UserPrompts.h"

// The message boxes the user sees: caption "Velmora", plain text, the
// exclamation icon for OK-only boxes and the question icon for questions, and
// the delete options dialog. Each is modal to the active window, or
// free-standing when there is none.
class CQtUserPrompts final : public CUserPrompts {
public:
    void Message(const std::string& text) override;
    [[nodiscard]] bool YesNo(const std::string& text) override;
    [[nodiscard]] EAnswer YesNoCancel(const std::string& text,
                                      EAnswer byDefault = EAnswer::Yes) override;
    [[nodiscard]] bool AskDeleteOptions(SDeleteOptions& options) override;
};
