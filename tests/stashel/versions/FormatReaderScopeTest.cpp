// Reads that share one parser through a FormatReaderScope give exactly what reads with parsers of their own give,
// also for texts that went through the parser's buffer of an earlier read, and the parser lives only as long as
// its scopes on its own thread.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stashel/core/Utility.h"
#include "stashel/versions/FormatReaderScope.h"
#include "stashel/versions/Manifest.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/Versions.h"
#include "support/PlayerTest.h"

using namespace stashel;

namespace {

// Everything a reader fills in or derives, as one text.
std::string Describe(const Manifest& m) {
    std::string out = "build=" + m.build + "\n";
    for (auto dir : m.dirs) out.append("dir ").append(dir).append("\n");
    for (const auto& a : m.assets)
        out.append("asset ").append(a.name).append(" ").append(a.path).append(a.auto_ ? " auto\n" : "\n");
    for (const auto& b : m.bundles) {
        out.append("bundle ").append(b.name).append(" ").append(b.hash).append(" ").append(b.nameWithAppendHash);
        for (auto dep : b.deps) out.append(" ").append(std::to_string(dep));
        out.append(" ").append(std::to_string(b.size)).append("\n");
    }
    for (const auto& p : m.packs)
        out.append("pack ").append(p.name).append(" ").append(p.desc).append(" ").append(p.nameWithAppendHash)
            .append(" ").append(std::to_string(p.assets.size())).append("\n");
    return out;
}

std::string Describe(const Versions& v) {
    std::string out = std::to_string(v.timestamp) + " " + v.versionCode + "\n";
    for (const auto& name : v.preloadAssetPacks) out += "preload " + name + "\n";
    for (const auto& e : v.data) out += e->build + " " + e->file + " " + e->hash + "\n";
    return out;
}

// Escaped texts everywhere (they are unescaped into the parser's buffer) and lists of different lengths.
std::string ManifestText(int assets, const std::string& tag) {
    std::string text = R"({"build": "B\u00e9)" + tag + R"(", "dirs": ["Assets\/)" + tag + R"(", "Assets/Plain"],
        "bundles": [{"name": "b\"q)" + tag + R"(.bundle", "hash": "h\t)" + tag + R"(", "deps": [1], "size": 4},
                    {"name": "plain.bundle", "hash": "h2", "pack": 0}],
        "packs": [{"name": "p\\)" + tag + R"(", "file": "p.assets", "desc": "d\n", "assets": [{"id": 1}]}],
        "assets": [)";
    for (int i = 0; i < assets; ++i) {
        if (i > 0) text += ",";
        text += R"({"name": "n\u0041)" + tag + std::to_string(i) + R"(.prefab", "dir": )" + std::to_string(i % 2) +
                R"(, "bundle": )" + std::to_string(i % 2) + R"(, "id": )" + std::to_string(i) + "}";
    }
    return text + "]}";
}

std::string Padded(const std::string& text) {
    std::string padded;
    padded.reserve(text.size() + Utility::kJsonPadding);
    padded = text;
    return padded;
}

class FormatReaderScopeTest : public support::PlayerTest {};

TEST_F(FormatReaderScopeTest, ReadsInAScopeMatchReadsWithParsersOfTheirOwn) {
    // A large text first, so that the shared parser's buffers hold leftovers of it for the smaller reads after it.
    const std::vector<std::string> manifests = {ManifestText(400, "x"), ManifestText(3, "y"), ManifestText(0, "z")};
    const std::string versions = R"({"timestamp": 9, "versionCode": "v\u00e9", "preloadAssetPacks": ["a\/b"],
        "data": [{"build": "B\"1", "file": "f\\1.json", "hash": "h"}, {"build": "C", "file": "c.json"}]})";
    const std::string list = R"({"data": [{"key": "k\u0031_h", "offset": 3}, {"key": "plain", "offset": 4}]})";

    std::vector<std::string> expected;
    for (const auto& text : manifests) expected.push_back(Describe(**Utility::LoadFromJson<Manifest>(text)));
    const std::string expectedVersions = Describe(*Utility::LoadFromJson<Versions>(versions));
    EXPECT_FALSE(FormatReaderScope::Active());

    FormatReaderScope scope;
    ASSERT_TRUE(FormatReaderScope::Active());
    std::vector<std::shared_ptr<Manifest>> read;
    for (const auto& text : manifests) {
        read.push_back(*Utility::LoadFromJson<Manifest>(Padded(text)));  // read in place
        read.push_back(*Utility::LoadFromJson<Manifest>(text));          // copied for the padding
        EXPECT_FALSE(Utility::LoadFromJson<Manifest>(R"({"build": "X", "assets": [{"name": 5}]})"));
    }
    const auto set = Utility::LoadFromJson<Versions>(versions);
    const auto players = Utility::LoadFromJson<PlayerAssets>(list);
    ASSERT_TRUE(set && players);
    // Checked only after every read, when the parser's buffers have been reused many times over.
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(Describe(*read[i]), expected[i / 2]) << i;
    EXPECT_EQ(Describe(*set), expectedVersions);
    const PlayerAsset* asset = nullptr;
    ASSERT_TRUE(players->TryGetValue("k1_h", asset));
    EXPECT_EQ(asset->offset, 3u);
    const ManifestAsset* found = nullptr;
    EXPECT_TRUE(read[0]->TryGetAsset("Assets/Plain/nAx399.prefab", found));
    EXPECT_TRUE(read[0]->TryGetAsset("nAx0", found));
}

TEST_F(FormatReaderScopeTest, TheParserLivesWhileAScopeOfItsThreadDoes) {
    std::optional<FormatReaderScope> outer;
    outer.emplace();
    {
        FormatReaderScope inner;
        EXPECT_TRUE(FormatReaderScope::Active());
    }
    EXPECT_TRUE(FormatReaderScope::Active());  // the outer scope still holds it

    // Another thread has no parser of this thread's scopes and reads with its own.
    bool otherActive = true;
    std::string otherBuild;
    std::thread([&] {
        otherActive = FormatReaderScope::Active();
        otherBuild = (*Utility::LoadFromJson<Manifest>(ManifestText(2, "t")))->build;
    }).join();
    EXPECT_FALSE(otherActive);
    EXPECT_EQ(otherBuild, "B\xc3\xa9t");

    outer.reset();
    EXPECT_FALSE(FormatReaderScope::Active());
    EXPECT_EQ((*Utility::LoadFromJson<Manifest>(ManifestText(1, "a")))->assets.size(), 1u);
}

}  // namespace
