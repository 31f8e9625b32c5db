#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/StringColumn.h"

namespace {

void ExpectSame(const CStringColumn& column, const std::vector<std::string>& model) {
    ASSERT_EQ(column.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(column[i], model[i]) << "element " << i;
    }
}

// Random edits against a vector of strings, including texts taken from the
// column itself (which must survive the arena moving) and enough erasing to
// trigger compaction.
TEST(StringColumnTest, RandomEditsAgreeWithVectorOfStrings) {
    std::mt19937 rng(7);
    CStringColumn column;
    std::vector<std::string> model;
    for (int step = 0; step < 20000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        if (op < 4 || model.empty()) {
            std::string text(rng() % 40, static_cast<char>('a' + rng() % 26));
            column.push_back(text);
            model.push_back(text);
        } else if (op == 4) {
            const std::size_t from = rng() % model.size();
            column.push_back(column[from]);  // self-reference
            model.push_back(model[from]);
        } else if (op < 7) {
            const std::size_t i = rng() % model.size();
            std::string text(rng() % 60, static_cast<char>('A' + rng() % 26));
            column.set(i, text);
            model[i] = text;
        } else if (op < 9) {
            const std::size_t i = rng() % model.size();
            column.erase(i);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            std::vector<std::size_t> picks;
            for (std::size_t i = 0; i < model.size(); ++i) {
                if (rng() % 5 == 0)
                    picks.push_back(i);
            }
            column.eraseSorted(picks);
            for (auto it = picks.rbegin(); it != picks.rend(); ++it) {
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(*it));
            }
        }
    }
    ExpectSame(column, model);
    CStringColumn copy = column;
    ExpectSame(copy, model);
    EXPECT_LE(copy.memoryBytes(), column.memoryBytes());
    EXPECT_TRUE(copy == column);
}

// Texts of 16 MiB and more keep their length in the arena; they must read back
// whole through every way in.
TEST(StringColumnTest, HugeTextsKeepTheirLength) {
    const std::string huge(17u << 20, 'h');
    CStringColumn column;
    column.push_back("a");
    column.push_back(huge);
    column.push_back("b");
    EXPECT_EQ(column[1].size(), huge.size());
    EXPECT_EQ(column[1], huge);
    EXPECT_EQ(column[2], "b");

    column.set(0, huge);     // grows into a long one
    column.set(1, "short");  // a long one shrinks in place
    EXPECT_EQ(column[0], huge);
    EXPECT_EQ(column[1], "short");

    // Written straight into the column: long, and reserved long but short.
    char* out = column.beginAppend(huge.size());
    std::memcpy(out, huge.data(), huge.size());
    column.commitAppended(huge.size());
    out = column.beginAppend(huge.size());
    std::memcpy(out, "tiny", 4);
    column.commitAppended(4);
    ASSERT_EQ(column.size(), 5u);
    EXPECT_EQ(column[3], huge);
    EXPECT_EQ(column[4], "tiny");

    column.erase(0);
    EXPECT_EQ(column[0], "short");
    EXPECT_EQ(column[2], huge);
    const CStringColumn copy = column;
    EXPECT_TRUE(copy == column);
}

}  // namespace
