// Zip archives read from memory: every entry in archive order, repeated names reported, and the caps on entry count,
// entry size and total size, declared or inflated.
#include "engine/io/Zip.h"

#include <gtest/gtest.h>

#include "support/Archives.h"

using engine::ReadZip;
using engine::ZipLimits;
using support::MakeZip;

namespace {

// Lets a test compare the whole listing, order included, in one assertion that prints both lists
// when they differ.
std::vector<std::string> Names(const engine::ZipContents& contents) {
    std::vector<std::string> names;
    for (const auto& entry : contents.entries) names.push_back(entry.name);
    return names;
}

TEST(ZipTest, ReadsEveryEntryInArchiveOrder) {
    // The length is given because the bytes hold zeros: made from the literal alone, the string
    // would end at the first one and be empty. All six bytes must come back, here from an entry
    // stored without deflating.
    std::string binary("\x00\x01\xff\x00zz", 6);
    std::string big(200000, 'x');
    std::string zip = MakeZip({{"b.png", "second"},
                               {"a.png", binary, /*deflate=*/false},
                               {"parts/", ""},
                               {"parts/hat.png", big},
                               {"empty.txt", ""}});
    std::string error;
    auto contents = ReadZip(zip, {}, &error);
    ASSERT_TRUE(contents) << error;
    // The folder entry "parts/" is listed like a file, with empty bytes.
    EXPECT_EQ(Names(*contents),
              (std::vector<std::string>{"b.png", "a.png", "parts/", "parts/hat.png", "empty.txt"}));
    EXPECT_EQ(contents->entries[0].bytes, "second");
    EXPECT_EQ(contents->entries[1].bytes, binary);
    EXPECT_EQ(contents->entries[2].bytes, "");
    EXPECT_EQ(contents->entries[3].bytes, big);
    EXPECT_EQ(contents->entries[4].bytes, "");
    EXPECT_TRUE(contents->duplicateNames.empty());
}

TEST(ZipTest, ARepeatedNameIsReportedAndBothEntriesAreKept) {
    // libzip will not write a name twice, so the second and third names are renamed in the bytes.
    std::string zip = MakeZip({{"a.png", "first"}, {"b.png", "second"}, {"c.png", "third"}, {"d.png", "fourth"}});
    // Old and new names are both five bytes, so the lengths and offsets recorded in the archive
    // stay true. The loop changes the name wherever it occurs, in the entry's own header and in
    // the directory at the end, and can search on from the same position because the bytes there
    // no longer match.
    for (size_t at = zip.find("b.png"); at != std::string::npos; at = zip.find("b.png", at)) zip.replace(at, 5, "a.png");
    for (size_t at = zip.find("d.png"); at != std::string::npos; at = zip.find("d.png", at)) zip.replace(at, 5, "c.png");
    std::string error;
    auto contents = ReadZip(zip, {}, &error);
    ASSERT_TRUE(contents) << error;
    EXPECT_EQ(Names(*contents), (std::vector<std::string>{"a.png", "a.png", "c.png", "c.png"}));
    EXPECT_EQ(contents->entries[0].bytes, "first");
    EXPECT_EQ(contents->entries[1].bytes, "second");
    // A name held by two entries is reported once, and the reported names follow archive order.
    EXPECT_EQ(contents->duplicateNames, (std::vector<std::string>{"a.png", "c.png"}));
}

// One archive and the limits it is read under. Limits that a row leaves out keep their defaults,
// so a row tests the one cap it sets.
struct CapCase {
    std::string name;
    std::vector<support::ZipItem> items;
    ZipLimits limits;
    bool reads;
    std::string errorPart;  // a fragment of the error when it fails
};
// GoogleTest finds this by argument lookup and prints the case's name instead of a dump of the
// struct's bytes.
void PrintTo(const CapCase& c, std::ostream* os) { *os << c.name; }

class ZipCapTest : public testing::TestWithParam<CapCase> {};

TEST_P(ZipCapTest, ReadsWithinTheCapsAndFailsBeyondThem) {
    const CapCase& c = GetParam();
    std::string error;
    auto contents = ReadZip(MakeZip(c.items), c.limits, &error);
    EXPECT_EQ(contents.has_value(), c.reads) << error;
    // The fragment ties a refusal to the cap under test; a failure for another reason would not
    // contain it.
    if (!c.reads) {
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

// With 100 bytes, caps of 100 and 99 lie on either side of the limit, and two such entries do the
// same for totals of 200 and 199.
const std::string k100(100, 'q');

// Caps are inclusive: a size equal to the cap reads and one more fails. Folders count as entries,
// so "a", "b" and "c/" make three. The case names become test names and must therefore be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Caps, ZipCapTest,
    testing::Values(
        CapCase{"EntriesAtTheCap", {{"a", "1"}, {"b", "2"}, {"c/", ""}}, {.maxEntries = 3}, true, ""},
        CapCase{"OneEntryTooMany", {{"a", "1"}, {"b", "2"}, {"c/", ""}}, {.maxEntries = 2}, false, "3 entries"},
        CapCase{"EntryAtTheCap", {{"a", k100}}, {.maxEntrySize = 100}, true, ""},
        CapCase{"EntryOneByteTooLarge", {{"a", k100}}, {.maxEntrySize = 99}, false, "more than 99"},
        CapCase{"StoredEntryTooLarge", {{"a", k100, false}}, {.maxEntrySize = 99}, false, "more than 99"},
        CapCase{"TotalAtTheCap", {{"a", k100}, {"b", k100}}, {.maxTotalSize = 200}, true, ""},
        CapCase{"TotalOneByteTooLarge", {{"a", k100}, {"b", k100}}, {.maxTotalSize = 199}, false, "more than 199"},
        // 32 MiB of zeros deflate to a few dozen kilobytes: refused by its declared size, before inflating.
        CapCase{"HonestBomb", {{"zeros", std::string(std::size_t{33} << 20, '\0')}}, {}, false, "more than 33554432"}),
    [](const auto& info) { return info.param.name; });

TEST(ZipTest, ABombThatUnderstatesItsSizeFailsWhileInflating) {
    // 8 MiB of zeros that claim to be 1000 bytes: within every cap by their header.
    std::string zip = support::WithDeclaredSize(MakeZip({{"zeros", std::string(std::size_t{8} << 20, '\0')}}), 1000);
    std::string error;
    // The declared 1000 bytes pass both caps of 4096, so the refusal can come only from counting
    // what inflating yields. The error quotes the declared size, not the cap.
    EXPECT_FALSE(ReadZip(zip, {.maxEntrySize = 4096, .maxTotalSize = 4096}, &error));
    EXPECT_NE(error.find("\"zeros\" holds more than the 1000 bytes it declares"), std::string::npos) << error;
}

TEST(ZipTest, AnEntryShorterThanDeclaredFails) {
    // The text has 12 bytes and the header claims 20: running out of data early is an error, not a
    // shorter entry.
    std::string zip = support::WithDeclaredSize(MakeZip({{"short", "twelve bytes"}}), 20);
    std::string error;
    EXPECT_FALSE(ReadZip(zip, {}, &error));
    EXPECT_NE(error.find("\"short\""), std::string::npos) << error;
}

TEST(ZipTest, BytesThatAreNoArchiveFail) {
    // The last input keeps only the first 30 bytes of a real archive, so it begins like a zip but
    // has lost the directory at its end.
    for (const std::string& bytes : {std::string(), std::string("not a zip at all"), MakeZip({{"a", "1"}}).substr(0, 30)}) {
        std::string error;
        EXPECT_FALSE(ReadZip(bytes, {}, &error)) << bytes.size();
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
