/*
 * Turns the locale variables into one of two languages. FromEnvironment hands their values to
 * Choose, which first settles on a locale. It then tries list entries through Known until one
 * matches, and falls back to Japanese.
 */
#include "texts/Language.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// The language part of a locale name: "en" of "en_US.UTF-8@euro".
std::string_view LanguagePart(std::string_view locale) {
    const auto end = locale.find_first_of("_.@");
    return end == std::string_view::npos ? locale : locale.substr(0, end);
}

std::optional<ELanguage> Known(std::string_view locale) {
    const std::string_view language = LanguagePart(locale);
    if (language == "en") {
        return ELanguage::English;
    }
    if (language == "ja") {
        return ELanguage::Japanese;
    }
    return std::nullopt;
}

}  // namespace

namespace Language {

ELanguage Choose(const char* lcAll, const char* lcMessages, const char* lang,
                 const char* language) {
    const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
    if (!IsSet(locale)) {
        return ELanguage::Japanese;
    }
    // "C.UTF-8" is cut to "C" and returns here, before LANGUAGE is looked at, so LANGUAGE="en" has
    // no effect then.
    const std::string_view name = LanguagePart(locale);
    if (name == "C" || name == "POSIX") {
        return ELanguage::Japanese;
    }
    std::string_view list = IsSet(language) ? std::string_view(language) : std::string_view(locale);
    // For "fr:en_GB:ja", "fr" gives nullopt and is removed with its colon, then "en_GB" gives
    // English. With no colon left, substr takes the whole rest as the last entry.
    while (true) {
        const auto colon = list.find(':');
        if (const auto known = Known(list.substr(0, colon))) {
            return *known;
        }
        if (colon == std::string_view::npos) {
            return ELanguage::Japanese;
        }
        list.remove_prefix(colon + 1);
    }
}

ELanguage FromEnvironment() {
    return Choose(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
                  std::getenv("LANGUAGE"));
}

}  // namespace Language
