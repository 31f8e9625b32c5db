/*
 * Finds English texts by binary search in a table fixed at compile time, and gives the core that
 * lookup as its translator when the environment chooses English.
 */
#include "cli/CliTexts.h"

#include <algorithm>
#include <string_view>

#include "texts/Language.h"
#include "texts/Translation.h"

namespace {

struct SEnglish {
    std::string_view context;
    std::string_view source;
    const char* english;
};

// Sorted by context, then source, byte for byte.
constexpr SEnglish kEnglish[] = {
#include "velmora_en_texts.inc"
};

}  // namespace

namespace CliTexts {

// Both arguments must be non-null, null-terminated strings, since their lengths are measured here.
std::string English(const char* context, const char* source) {
    const std::string_view wantedContext(context);
    const std::string_view wantedSource(source);
    const auto* end = std::end(kEnglish);
    const auto* found = std::lower_bound(
        std::begin(kEnglish), end, std::pair(wantedContext, wantedSource),
        [](const SEnglish& entry, const std::pair<std::string_view, std::string_view>& key) {
            // Must compare in the table's sort order, or the search can miss entries.
            return std::pair(entry.context, entry.source) < key;
        });
    // For an absent key the search stops at the next greater entry or the end.
    if (found != end && found->context == wantedContext && found->source == wantedSource) {
        return found->english;
    }
    return std::string(source);
}

void Install() {
    if (Language::FromEnvironment() == ELanguage::English) {
        Translation::SetTranslator(&English);
    }
}

}  // namespace CliTexts
