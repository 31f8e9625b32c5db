#include <string>

#include <gtest/gtest.h>

#include "export/ListColumns.h"
#include "texts/Language.h"
#include "texts/Messages.h"
#include "texts/Translation.h"

namespace {

// The environment of one case: nullptr for an unset variable.
struct SCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
    ELanguage expected;
};

constexpr ELanguage ja = ELanguage::Japanese;
constexpr ELanguage en = ELanguage::English;

}  // namespace

TEST(LanguageTest, ChosenAsGettextChooses) {
    const SCase cases[] = {
        // No locale at all, or C / POSIX: Japanese, whatever LANGUAGE says.
        {nullptr, nullptr, nullptr, nullptr, ja},
        {nullptr, nullptr, nullptr, "en", ja},
        {nullptr, nullptr, "", "en", ja},
        {nullptr, nullptr, "C", "en", ja},
        {nullptr, nullptr, "C.UTF-8", "en_US", ja},
        {nullptr, nullptr, "POSIX", "en", ja},
        {"C.UTF-8", nullptr, "en_US.UTF-8", nullptr, ja},
        // The locale's own language.
        {nullptr, nullptr, "en_US.UTF-8", nullptr, en},
        {nullptr, nullptr, "en_GB", nullptr, en},
        {nullptr, nullptr, "en", nullptr, en},
        {nullptr, nullptr, "en@quot", nullptr, en},
        {nullptr, nullptr, "ja_JP.UTF-8", nullptr, ja},
        {nullptr, nullptr, "ja_JP.eucJP", nullptr, ja},
        // No translation of that language: Japanese.
        {nullptr, nullptr, "de_DE.UTF-8", nullptr, ja},
        {nullptr, nullptr, "eng_XX", nullptr, ja},
        // LC_ALL before LC_MESSAGES before LANG; an empty one counts as unset.
        {"en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", nullptr, en},
        {"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", nullptr, ja},
        {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", nullptr, en},
        {"", "en_US.UTF-8", "ja_JP.UTF-8", nullptr, en},
        {"", "", "en_US.UTF-8", nullptr, en},
        {nullptr, "C", "en_US.UTF-8", nullptr, ja},
        // LANGUAGE, when set, is read in order instead of the locale.
        {nullptr, nullptr, "ja_JP.UTF-8", "en", en},
        {nullptr, nullptr, "en_US.UTF-8", "ja", ja},
        {nullptr, nullptr, "de_DE.UTF-8", "de:fr:en_GB:ja", en},
        {nullptr, nullptr, "de_DE.UTF-8", "de:ja:en", ja},
        {nullptr, nullptr, "en_US.UTF-8", "de:fr", ja},
        {nullptr, nullptr, "en_US.UTF-8", "", en},
        {nullptr, nullptr, "de_DE.UTF-8", "::en", en},
        {"de_DE.UTF-8", nullptr, nullptr, "en_US:", en},
    };
    for (const SCase& c : cases) {
        const auto show = [](const char* v) {
            std::string text = "(unset)";
            if (v != nullptr) {
                text.assign(1, '"').append(v).push_back('"');
            }
            return text;
        };
        EXPECT_EQ(Language::Choose(c.lcAll, c.lcMessages, c.lang, c.language), c.expected)
            << "LC_ALL=" << show(c.lcAll) << " LC_MESSAGES=" << show(c.lcMessages)
            << " LANG=" << show(c.lang) << " LANGUAGE=" << show(c.language);
    }
}

namespace {
std::string shout(const char* context, const char* source) {
    return std::string(context) + ":" + source;
}
}  // namespace

// The core's marked texts go through the installed translator, with their
// context; without one they stay the source texts, byte for byte.
TEST(LanguageTest, MarkedTextsGoThroughTheTranslator) {
    EXPECT_EQ(Msg::Tr(Msg::kError), "エラーが発生しました。");
    EXPECT_EQ(ListColumns::Tr(ListColumns::kCheckTitle), "チェック");
    Translation::SetTranslator(&shout);
    EXPECT_EQ(Msg::Tr(Msg::kError), "Msg:エラーが発生しました。");
    EXPECT_EQ(ListColumns::Tr(ListColumns::kCheckTitle), "ListColumns:チェック");
    Translation::SetTranslator(nullptr);
    EXPECT_EQ(Msg::Tr(Msg::kUntitled), "無題");
}
