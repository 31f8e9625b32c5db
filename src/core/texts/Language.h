#pragma once

#include <string_view>

// The language the programs speak: Japanese (the texts as written in the
// source) or English (their translation).
enum class ELanguage { Japanese, English };

namespace Language {

// The language chosen the way gettext chooses a catalog, from the values of
// LC_ALL, LC_MESSAGES, LANG and LANGUAGE (nullptr for an unset variable; an
// empty value counts as unset). The locale is the first of LC_ALL,
// LC_MESSAGES, LANG that is set; when it is unset, "C" or "POSIX" (with or
// without ".codeset" or "@modifier"), the program speaks Japanese. Otherwise
// LANGUAGE, a colon-separated list, when it is set, else the locale itself,
// is read in order, and the first entry whose language is English ("en") or
// Japanese ("ja") wins; none of them: Japanese.
ELanguage Choose(const char* lcAll, const char* lcMessages, const char* lang,
                 const char* language);

// Choose() with this process's environment.
ELanguage FromEnvironment();

}  // namespace Language
