/*
 * Checks that engine::LogExcerpt returns a text within the byte limit whole, and cuts a longer one
 * at a character boundary and adds its full size.
 */
#include "engine/Debug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DebugTest, ALogExcerptKeepsShortTextsAndCutsLongOnesBeforeACharacter) {
    struct Case {
        std::string text;
        std::size_t most;
        std::string expected;
    };
    const std::string han = "热更信息";  // three bytes a character
    const Case cases[] = {
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd... (5 bytes)"},
        {han, 12, han},
        {han, 7, "热更... (12 bytes)"},  // the third character would be cut: it goes whole
        {han, 6, "热更... (12 bytes)"},
        {han, 2, "... (12 bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::LogExcerpt(c.text, c.most), c.expected) << c.text << " " << c.most;
    // Without a second argument the limit is 4096 bytes; 1 << 20 is the 1048576 in the suffix.
    EXPECT_EQ(engine::LogExcerpt(std::string(1 << 20, 'x')).size(), 4096 + std::string("... (1048576 bytes)").size());
}

}  // namespace
