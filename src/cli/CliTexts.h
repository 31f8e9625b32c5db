#pragma once

#include <string>

// velmora-cli's translations: the English texts of the core's marked texts
// (Msg, the CSV's column titles), compiled in from translations/velmora_en.ts
// at build time, so the tool needs neither Qt nor a file at run time.
namespace CliTexts {

// The English text of `source` (a marked text of `context`), or `source`
// itself when the table has none.
std::string English(const char* context, const char* source);

// Speaks the language the environment chooses (Language::FromEnvironment):
// under English, installs English() as the core's translator.
void Install();

}  // namespace CliTexts
