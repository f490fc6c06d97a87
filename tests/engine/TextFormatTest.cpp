/*
 * Runs the text formatter over two tables, one of formats that must give an exact text and one of
 * calls that must be refused. A refusal shows as an empty result plus a message in the error
 * string, and both are checked.
 */
#include "engine/TextFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::FormatArg;
using engine::FormatText;

namespace {

struct Case {
    std::string format;
    std::vector<FormatArg> args;
    std::string expected;
};

TEST(TextFormatTest, PlaceholdersWidthsAndNumberFormats) {
    // The literal's type picks the argument's kind: 16.0f / 9.0f is a float, and 1.7777778 is
    // enough to read that float back, while the same quotient as a double would need more digits.
    const std::vector<Case> cases = {
        {"{0} of {1}", {std::string("a"), 2LL}, "a of 2"},
        {"{1}{0}{1}", {1LL, std::string("x")}, "x1x"},
        {"{{0}} {{{0}}}", {7LL}, "{0} {7}"},
        {"no placeholders", {}, "no placeholders"},
        // N0: rounded to a whole number, half away from zero, thousands grouped.
        {"{0:N0}", {0.4f}, "0"},
        {"{0:N0}", {0.5f}, "1"},
        {"{0:N0}", {2.5f}, "3"},
        {"{0:N0}", {1.49999f}, "1"},
        {"{0:N0}", {999.5f}, "1,000"},
        {"{0:N0}", {1234567.0}, "1,234,567"},
        {"{0:N0}", {-1234.5}, "-1,235"},
        {"{0:N0}", {-0.2}, "0"},
        {"{0:N0}", {12345678901LL}, "12,345,678,901"},
        {"{0:n2}", {1.005}, "1.00"},           // the double just below 1.005
        {"{0:N2}", {1234.005}, "1,234.01"},    // the double just above 1234.005
        {"{0:N2}", {0.125}, "0.13"},
        {"{0:N}", {1.0}, "1.00"},
        {"{0:F1}", {1234.25}, "1234.3"},
        {"{0:D5}", {42LL}, "00042"},
        // Without a format: the shortest text that reads back as the same number.
        {"{0}", {16.0f / 9.0f}, "1.7777778"},
        {"{0}", {2.0f}, "2"},
        {"{0}", {0.1}, "0.1"},
        {"{0,5}|{1,-4}|", {std::string("ab"), 7LL}, "   ab|7   |"},
        {"{0:N0}", {std::string("text")}, "text"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto text = FormatText(c.format, c.args, &error);
        // Stops the test at the first refused row, because the next line dereferences the result.
        ASSERT_TRUE(text) << c.format << ": " << error;
        EXPECT_EQ(*text, c.expected) << c.format;
    }
}

TEST(TextFormatTest, MalformedFormatsAndMissingArgumentsGiveNoText) {
    // Some rows are well formed but do not fit their arguments: {1} with one argument and {0} with
    // none point past the list, and D2 is refused for 1.5.
    const std::vector<std::pair<std::string, std::vector<FormatArg>>> cases = {
        {"{0", {1LL}}, {"0}", {1LL}}, {"{1}", {1LL}}, {"{}", {1LL}}, {"{x}", {1LL}}, {"{-1}", {1LL}},
        {"{0:Q}", {1.0}}, {"{0:D2}", {1.5}}, {"{0:N2x}", {1.0}}, {"{0,x}", {1LL}}, {"{0}", {}},
    };
    for (const auto& [format, args] : cases) {
        std::string error;
        EXPECT_FALSE(FormatText(format, args, &error)) << format;
        EXPECT_FALSE(error.empty()) << format;
    }
}

}  // namespace
