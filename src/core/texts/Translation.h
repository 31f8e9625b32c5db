#pragma once

#include <string>

// Marks a text shown to the user for translation and gives it back unchanged:
// the text stays the Japanese source text, translated where it is shown by
// Translation::Translate (lupdate is told to read this macro as
// QT_TRANSLATE_NOOP, so the core needs no Qt for it).
#define VLM_TRANSLATE_NOOP(context, text) text

namespace Translation {

// Gives the translation of `source` (a marked text of `context`) in the
// language the program speaks, or `source` itself when there is none.
using Translator = std::string (*)(const char* context, const char* source);

// Installs the program's translator, once, before any other thread starts
// (the window's goes through Qt, the command-line tool's through its table);
// nullptr takes it away again. Without one every text stays as written.
void SetTranslator(Translator translator);

// `source` translated by the installed translator, or `source` unchanged.
std::string Translate(const char* context, const char* source);

}  // namespace Translation
