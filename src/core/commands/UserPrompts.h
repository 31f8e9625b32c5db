#pragma once

#include <cstdint>
#include <string>

// How the program tells the user something or asks a question. Texts are UTF-8
// and may hold paths whose bytes are not valid UTF-8; an implementation shows
// them as best it can and never changes the caller's bytes. The desktop program
// shows modal message boxes (caption "Velmora"); tests put a fake in its place
// that records the texts and gives scripted answers.
//
// Called on the user-interface thread only.
class CUserPrompts {
public:
    enum class EAnswer { Yes, No, Cancel };

    // The three choices of the delete options, 0 or 1 each. A run starts from
    // the values given here.
    struct SDeleteOptions {
        std::int32_t m_bRemoveFromList = 1;
        std::int32_t m_bMoveToRecycleBin = 0;
        std::int32_t m_bDeleteCompletely = 0;
    };

    virtual ~CUserPrompts() = default;

    // A message with the exclamation icon and one OK button.
    virtual void Message(const std::string& text) = 0;
    // A question with Yes and No and the question icon; true for Yes.
    [[nodiscard]] virtual bool YesNo(const std::string& text) = 0;
    // A question with Yes, No and Cancel; `byDefault` is the button that Enter
    // presses (Cancel where Yes would lose something).
    [[nodiscard]] virtual EAnswer YesNoCancel(const std::string& text,
                                              EAnswer byDefault = EAnswer::Yes) = 0;
    // The delete options, starting from `options`. True when the user confirmed
    // (at least one option is then 1, and never both file actions); false on
    // Cancel, with `options` unchanged.
    [[nodiscard]] virtual bool AskDeleteOptions(SDeleteOptions& options) = 0;
};
