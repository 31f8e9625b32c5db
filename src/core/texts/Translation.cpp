/*
 * Keeps one process-wide function pointer without a lock; SetTranslator replaces it and Translate
 * reads it on each call.
 */
#include "texts/Translation.h"

namespace {
Translation::Translator g_translator = nullptr;
}

namespace Translation {

void SetTranslator(Translator translator) { g_translator = translator; }

std::string Translate(const char* context, const char* source) {
    return g_translator != nullptr ? g_translator(context, source) : std::string(source);
}

}  // namespace Translation
