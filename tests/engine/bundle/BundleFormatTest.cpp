#include "engine/bundle/BundleFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/bundle/BundleWriter.h"
#include "engine/io/Files.h"
#include "support/TempDir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Offsets in the sample bundle below (see the layout in BundleFormat.h).
constexpr size_t kCount = 12, kTotal = 16, kTableLength = 24;
constexpr size_t kRecord0 = 32;                           // "Assets/A/one.txt", short "one", one sub-object
constexpr size_t kRecord1 = kRecord0 + 32 + 16 + 3 + 4;  // "sub.txt", short "sub"
constexpr size_t kSubIndex0 = kRecord1 - 4;               // entry 0's sub-object index

// A text asset with a sub-object, then a few unnamed bytes.
std::string Sample() {
    BundleWriter writer;
    const auto owner = writer.Add("Assets/A/one.txt", BundleEntryType::TextAsset, "payload one");
    writer.AddSubObject(owner, "sub.txt", BundleEntryType::TextAsset, "payload sub");
    return writer.Bytes("tail");
}

std::string OneText() {
    BundleWriter writer;
    writer.Add("Assets/A/a.txt", BundleEntryType::TextAsset, "a");
    return writer.Bytes();
}

// Two assets without sub-objects; the second record starts at kSecond.
constexpr size_t kSecond = 32 + 32 + 14 + 1;
std::string TwoTexts() {
    BundleWriter writer;
    writer.Add("Assets/A/a.txt", BundleEntryType::TextAsset, "a");
    writer.Add("Assets/A/b.txt", BundleEntryType::TextAsset, "b");
    return writer.Bytes();
}

void PutLe(std::string& bytes, size_t at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xff);
}

std::optional<BundleTable> Read(std::string bytes, std::string* error) {
    auto source = BundleSource::FromMemory(std::make_shared<const std::string>(std::move(bytes)));
    return ReadBundleTable(*source, error);
}

TEST(BundleFormatTest, TheWrittenTableReadsBack) {
    const std::string bytes = Sample();
    std::string error;
    auto table = Read(bytes, &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->totalLength, bytes.size());
    ASSERT_EQ(table->entries.size(), 2u);
    const BundleEntry& one = table->entries[0];
    EXPECT_EQ(table->Path(one), "Assets/A/one.txt");
    EXPECT_EQ(table->ShortName(one), "one");
    EXPECT_FALSE(one.isSubObject);
    EXPECT_EQ(bytes.substr(one.payloadOffset, one.payloadSize), "payload one");
    ASSERT_EQ(one.subObjectCount, 1u);
    EXPECT_EQ(table->subObjects[one.firstSubObject], 1u);
    EXPECT_TRUE(table->entries[1].isSubObject);
    EXPECT_EQ(bytes.substr(table->entries[1].payloadOffset, table->entries[1].payloadSize), "payload sub");
}

struct Broken {
    const char* name;
    std::function<void(std::string&)> edit;
    const char* reason;  // a part of the refusal
};

class BrokenBundleTest : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenBundleTest, IsRefusedWithItsReason) {
    std::string bytes = Sample();
    GetParam().edit(bytes);
    std::string error;
    EXPECT_FALSE(Read(bytes, &error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenBundleTest,
    ::testing::Values(
        Broken{"Empty", [](std::string& b) { b.clear(); }, "no bundle header"},
        Broken{"HeaderCut", [](std::string& b) { b.resize(31); }, "no bundle header"},
        Broken{"Garbage", [](std::string& b) { b.assign(200, '\x5a'); }, "no bundle header here"},
        Broken{"OtherVersion", [](std::string& b) { PutLe(b, 8, 2, 4); }, "version 2 is not supported"},
        Broken{"Truncated", [](std::string& b) { b.pop_back(); }, "runs past the"},
        Broken{"LengthPastTheEnd", [](std::string& b) { PutLe(b, kTotal, kMax, 8); }, "runs past the"},
        Broken{"LengthInsideTheTable", [](std::string& b) { PutLe(b, kTotal, 40, 8); }, "table runs past"},
        Broken{"TableTooLong", [](std::string& b) { PutLe(b, kTableLength, kMax - 16, 8); }, "table is too long"},
        Broken{"TooManyEntries", [](std::string& b) { PutLe(b, kCount, 0xffffffff, 4); }, "more entries"},
        Broken{"BytesAfterTheRecords", [](std::string& b) { b = OneText(), PutLe(b, kCount, 0, 4); },
               "after its last record"},
        Broken{"TypeZero", [](std::string& b) { b[kRecord0] = 0; }, "unknown type 0"},
        Broken{"TypeFive", [](std::string& b) { b[kRecord1] = 5; }, "unknown type 5"},
        Broken{"UnknownFlag", [](std::string& b) { b[kRecord0 + 1] = 2; }, "unknown flags"},
        Broken{"ReservedNotZero", [](std::string& b) { b[kRecord0 + 3] = 1; }, "unknown flags"},
        Broken{"PathPastTheTable", [](std::string& b) { PutLe(b, kRecord0 + 4, 0xffffffff, 4); }, "run past the table"},
        Broken{"SubObjectsPastTheTable", [](std::string& b) { PutLe(b, kRecord0 + 12, 0xffffffff, 4); },
               "run past the table"},
        Broken{"EmptyPath", [](std::string& b) { PutLe(b, kRecord1 + 4, 0, 4), PutLe(b, kRecord1 + 8, 10, 4); },
               "empty name"},
        Broken{"NulInThePath", [](std::string& b) { b[kRecord0 + 32 + 3] = '\0'; }, "NUL"},
        Broken{"PayloadInTheHeader", [](std::string& b) { PutLe(b, kRecord0 + 16, 0, 8); }, "payload lies outside"},
        Broken{"PayloadPastTheLength", [](std::string& b) { PutLe(b, kRecord0 + 24, 1000, 8); }, "payload lies outside"},
        Broken{"PayloadSizeWraps", [](std::string& b) { PutLe(b, kRecord0 + 24, kMax, 8); }, "payload lies outside"},
        Broken{"PayloadOffsetWraps",
               [](std::string& b) { PutLe(b, kRecord0 + 16, kMax - 4, 8), PutLe(b, kRecord0 + 24, 16, 8); },
               "payload lies outside"},
        Broken{"OwnsItself", [](std::string& b) { PutLe(b, kSubIndex0, 0, 4); }, "index out of range"},
        Broken{"OwnsAnUnknownEntry", [](std::string& b) { PutLe(b, kSubIndex0, 7, 4); }, "index out of range"},
        Broken{"OwnsANonSubObject", [](std::string& b) { b[kRecord1 + 1] = 0; }, "no sub-object"},
        Broken{"ASceneOwnedByNone", [](std::string& b) { b = TwoTexts(), b[kSecond] = 4, b[kSecond + 1] = 1; },
               "scene cannot be a sub-object"},
        Broken{"ASceneOwningSubObjects", [](std::string& b) { b[kRecord0] = 4; }, "only an asset may own"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every cut-off prefix and every single flipped byte is refused or read, never read out of bounds (this suite also
// runs under the address sanitizer).
TEST(BundleFormatTest, CutAndFlippedBundlesNeverReadOutOfBounds) {
    const std::string bytes = Sample();
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::string error;
        EXPECT_FALSE(Read(bytes.substr(0, length), &error)) << length;
        EXPECT_FALSE(error.empty());
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string flipped = bytes;
        flipped[at] = static_cast<char>(~flipped[at]);
        if (auto table = Read(flipped, nullptr)) {
            for (const BundleEntry& entry : table->entries)
                EXPECT_LE(entry.payloadOffset + entry.payloadSize, table->totalLength) << at;
        }
    }
}

TEST(BundleFormatTest, ABundleReadsInPlaceAtItsOffsetAndNowhereElse) {
    support::TempDir dir;
    const std::string bundle = Sample();
    const std::string lead(33, 'L');
    const std::string after = BundleWriter().Bytes();  // another bundle follows, as in a pack
    ASSERT_TRUE(WriteFileAtomically(dir / "pack", lead + bundle + after));

    std::string error;
    auto source = BundleSource::OpenFile(dir / "pack", lead.size(), &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->available(), bundle.size() + after.size());
    auto table = ReadBundleTable(*source, &error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->totalLength, bundle.size());
    std::string payload;
    ASSERT_TRUE(source->Read(table->entries[0].payloadOffset, table->entries[0].payloadSize, payload, &error));
    EXPECT_EQ(payload, "payload one");
    EXPECT_FALSE(source->Read(bundle.size() + after.size() - 2, 3, payload, &error));

    auto second = BundleSource::OpenFile(dir / "pack", lead.size() + bundle.size(), &error);
    ASSERT_TRUE(second);
    EXPECT_TRUE(ReadBundleTable(*second, &error)) << error;

    for (std::uint64_t misplaced : {std::uint64_t{0}, std::uint64_t{32}, std::uint64_t{34}}) {
        auto wrong = BundleSource::OpenFile(dir / "pack", misplaced, &error);
        ASSERT_TRUE(wrong);
        EXPECT_FALSE(ReadBundleTable(*wrong, &error)) << misplaced;
    }
    EXPECT_FALSE(BundleSource::OpenFile(dir / "pack", 1u << 20, &error));
    EXPECT_NE(error.find("fewer than the offset"), std::string::npos) << error;
    EXPECT_FALSE(BundleSource::OpenFile(dir / "missing", 0, &error));
    EXPECT_FALSE(BundleSource::OpenFile(dir.path(), 0, &error));  // a folder
}

TEST(BundleFormatTest, AFileReplacedAfterOpeningIsNoLongerRead) {
    support::TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir / "b", Sample()));
    std::string error;
    auto source = BundleSource::OpenFile(dir / "b", 0, &error);
    ASSERT_TRUE(source);
    source->Close();
    std::string bytes;
    EXPECT_TRUE(source->Read(0, 8, bytes, &error)) << error;
    std::string other = Sample();
    other.back() = 'X';
    ASSERT_TRUE(WriteFileAtomically(dir / "b", other));
    EXPECT_FALSE(source->Read(0, 8, bytes, &error));
    EXPECT_NE(error.find("changed"), std::string::npos) << error;
}

// Parts are filled one after another from where the read starts, from a file kept open, one opened again for the
// read, and memory alike; more parts than one system call takes (IOV_MAX, 1024 here) and empty ones among them
// change nothing. A read that would pass the end is refused.
TEST(BundleFormatTest, PartsAreFilledOneAfterAnotherFromWhereTheReadStarts) {
    support::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
    ASSERT_TRUE(WriteFileAtomically(dir / "f", "lead" + bytes));
    std::string error;
    std::shared_ptr<BundleSource> kept = BundleSource::OpenFile(dir / "f", 4, &error);
    std::shared_ptr<BundleSource> reopened = BundleSource::OpenFile(dir / "f", 4, &error);
    ASSERT_TRUE(kept && reopened) << error;
    reopened->Close();
    const std::shared_ptr<BundleSource> memory = BundleSource::FromMemory(std::make_shared<const std::string>(bytes));
    const std::pair<const char*, std::shared_ptr<BundleSource>> sources[] = {
        {"kept", kept}, {"reopened", reopened}, {"memory", memory}};
    for (const auto& [name, source] : sources) {
        SCOPED_TRACE(name);
        std::string out(2000, '?');
        std::vector<BundleSource::Part> parts;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i % 100 == 0) parts.push_back({nullptr, 0});
            parts.push_back({out.data() + i, 1});
        }
        EXPECT_TRUE(source->ReadParts(7, parts, &error)) << error;
        EXPECT_EQ(out, bytes.substr(7, out.size()));
        std::string tail(10, '?');
        const BundleSource::Part pastTheEnd{tail.data(), tail.size()};
        EXPECT_FALSE(source->ReadParts(bytes.size() - 5, {&pastTheEnd, 1}, &error));
    }
}

TEST(BundleFormatTest, ShortNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Assets/UI/Main.prefab", "Main"}, {"Assets/a.b.png", "a.b"}, {"plain", "plain"},
        {"Assets/.hidden", ".hidden"},     {"dir.x/file", "file"},    {"", ""},
    };
    for (auto [path, shortName] : cases) EXPECT_EQ(BundleShortName(path), shortName) << path;
}

}  // namespace
