// velmora-cli's compiled-in English texts (made from translations/velmora_en.ts
// at build time): every text of the core it shows is found in the table.

#include <string>

#include <gtest/gtest.h>

#include "cli/CliTexts.h"
#include "export/ListColumns.h"
#include "texts/Messages.h"

// A lookup that finds no entry gives the text back unchanged, so a result equal to its key means
// the entry is missing from the table.
TEST(CliTextsTest, EveryCoreTextHasItsEnglish) {
    // A list kept by hand: a new message is covered here only once it is added.
    const char* const messages[] = {
        Msg::kError,
        Msg::kNotFound,
        Msg::kAccessDenied,
        Msg::kSharingViolation,
        Msg::kBadFormat,
        Msg::kOpenFailed,
        Msg::kSaveFailed,
        Msg::kSaveChanges,
        Msg::kOutOfMemory,
        Msg::kUntitled,
        Msg::kSelectToDelete,
        Msg::kAskMoveToTrash,
        Msg::kAskDeleteCompletely,
        Msg::kTickOne,
        Msg::kSelectItem,
        Msg::kSelectOnlyOne,
        Msg::kSelectFile,
        Msg::kFileMissing,
        Msg::kAskRemoveGone,
        Msg::kNotAnInteger,
        Msg::kIntakeBusy,
        Msg::kCatalogBusy,
        Msg::kChangedOnDisk,
        Msg::kNotConnected,
        Msg::kConnected,
        Msg::kUnknownDrive,
        Msg::kDrivesNotConnected,
        Msg::kOthersLeftOut,
        Msg::kDriveRecords,
    };
    for (const char* text : messages) {
        const std::string english = CliTexts::English("Msg", text);
        EXPECT_NE(english, text);
        EXPECT_FALSE(english.empty()) << text;
        // The same places for what is put in.
        EXPECT_EQ(english.find("%1") != std::string::npos, std::string(text).find("%1") != std::string::npos) << text;
        // Checked both ways: a translation that drops a placeholder loses the value put in, and
        // one that adds a placeholder would show it unfilled.
        EXPECT_EQ(english.find("%2") != std::string::npos, std::string(text).find("%2") != std::string::npos) << text;
    }
    // Exact wordings for a few entries, since the loop above would also accept an English text
    // that belongs to another message.
    EXPECT_EQ(CliTexts::English("Msg", Msg::kError), "An error occurred.");
    EXPECT_EQ(CliTexts::English("Msg", Msg::kNotFound), "%1 was not found.");
    for (const SListColumn& column : ListColumns::kColumns) {
        EXPECT_FALSE(CliTexts::English("ListColumns", column.title).empty());
    }
    // Index 1 ties this to the order of kColumns: moving the columns means changing this line.
    EXPECT_EQ(CliTexts::English("ListColumns", ListColumns::kColumns[1].title), "File name");
    EXPECT_EQ(CliTexts::English("ListColumns", ListColumns::kCheckTitle), "Check");
}

// A text of no entry, or of another context, stays as it is.
TEST(CliTextsTest, UnknownTextsStay) {
    EXPECT_EQ(CliTexts::English("Msg", "velmora-cli: no such text"), "velmora-cli: no such text");
    // kError does have an entry under "Msg", as the test above shows, so here and in the next line
    // only the context makes the lookup miss.
    EXPECT_EQ(CliTexts::English("NoContext", Msg::kError), Msg::kError);
    EXPECT_EQ(CliTexts::English("ListColumns", Msg::kError), Msg::kError);
}
