/*
 * Covers the key and the folder behind cached bundles. A hash is parsed from hex text, a folder is
 * registered as a cache, and an entry is a file found by bundle name and hash. The tests write
 * that file themselves and then ask the cache to find and load it.
 */
#include "engine/bundle/BundleCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/io/Files.h"
#include "engine/bundle/TextAsset.h"
#include "support/PlayerTest.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The second half is in upper case so that the parse tests also show that case is accepted and
// that ToString gives lower case.
constexpr const char* kHex = "0123456789abcdef0123456789ABCDEF";

TEST(Hash128Test, ParsesThirtyTwoHexDigitsAlsoAsAnEntityTag) {
    // The rows with a g and with a leading space still have 32 characters, so they are refused for
    // what they contain and not for their length.
    const std::pair<std::string, bool> cases[] = {
        {kHex, true},
        {std::string("\"") + kHex + "\"", true},
        {std::string("W/\"") + kHex + "\"", true},
        {std::string(kHex).substr(0, 31), false},
        {std::string(kHex) + "0", false},
        {std::string(kHex).replace(5, 1, "g"), false},
        {std::string("\"") + kHex, false},
        {std::string(" ") + std::string(kHex).substr(1), false},
        {"", false},
        {"\"\"", false},
    };
    for (const auto& [text, valid] : cases) {
        auto hash = Hash128::Parse(text);
        EXPECT_EQ(hash.has_value(), valid) << text;
        if (hash) {
            EXPECT_EQ(hash->ToString(), "0123456789abcdef0123456789abcdef") << text;
        }
    }
    // Two failed parses would also compare equal; the table above has already shown that both of
    // these spellings parse.
    EXPECT_EQ(Hash128::Parse(kHex), Hash128::Parse(std::string("\"") + kHex + "\""));
    EXPECT_FALSE(Hash128::Parse(kHex) == Hash128::Parse(std::string(32, '0')));
}

class BundleCacheTest : public support::PlayerTest {};

TEST_F(BundleCacheTest, AFolderIsOneCacheHoweverItIsSpelt) {
    EXPECT_FALSE(BundleCache::Get(dir / "cache"));
    std::string error;
    BundleCache* cache = BundleCache::Add(dir / "cache", &error);
    ASSERT_TRUE(cache) << error;
    EXPECT_TRUE(fs::is_directory(dir / "cache"));
    EXPECT_EQ(BundleCache::Add(dir / "cache/"), cache);
    // This test never creates the folder x, so the lookup has to resolve the path without it being
    // there.
    EXPECT_EQ(BundleCache::Get(dir / "x" / ".." / "cache"), cache);
    EXPECT_NE(BundleCache::Add(dir / "other"), cache);

    // A plain file already holds the name, so no folder can be made there and Add must fail with a
    // reason.
    ASSERT_TRUE(WriteFileAtomically(dir / "a-file", "x"));
    EXPECT_FALSE(BundleCache::Add(dir / "a-file", &error));
    EXPECT_NE(error.find("cannot make"), std::string::npos) << error;

    EXPECT_FALSE(BundleCache::currentCacheForWriting());
    BundleCache::SetCurrentCacheForWriting(cache);
    EXPECT_EQ(BundleCache::currentCacheForWriting(), cache);
    RestartPlayer();  // the caches belong to the player that registered them
    EXPECT_FALSE(BundleCache::Get(dir / "cache"));
    EXPECT_FALSE(BundleCache::currentCacheForWriting());
}

TEST_F(BundleCacheTest, EntriesAreNameAndHashAndNamesNeverLeaveTheFolder) {
    BundleCache* cache = BundleCache::Add(dir / "cache");
    ASSERT_TRUE(cache);
    const Hash128 hash = *Hash128::Parse(kHex);
    // Two dots are refused as a whole name, but ..bundle is an ordinary file name that merely
    // begins with them.
    const std::pair<const char*, bool> names[] = {
        {"ui_main.bundle", true}, {"..", false}, {".", false},      {"", false},
        {"a/b", false},           {"a\\b", false}, {"..bundle", true},
    };
    for (auto [name, valid] : names) {
        EXPECT_EQ(BundleCache::IsValidName(name), valid) << name;
        // PathOf must agree with IsValidName, giving no path for a refused name, so a caller has
        // to check the result before using it.
        EXPECT_EQ(cache->PathOf(name, hash).has_value(), valid) << name;
    }
    // The explicit length keeps the zero byte and the b; without it the string would end at "a"
    // and the case would not be tested.
    EXPECT_FALSE(BundleCache::IsValidName(std::string("a\0b", 3)));
    // The expected folder is canonicalised because the cache's path may be spelt differently from
    // dir, for example through a symbolic link.
    EXPECT_EQ(*cache->PathOf("ui_main.bundle", hash), fs::weakly_canonical(dir / "cache") / "ui_main.bundle" /
                                                           "0123456789abcdef0123456789abcdef");

    std::string error;
    EXPECT_FALSE(cache->IsCached("ui_main.bundle", hash));
    EXPECT_FALSE(cache->Load("ui_main.bundle", hash, &error));
    EXPECT_NE(error.find("no bundle ui_main.bundle"), std::string::npos) << error;
    EXPECT_FALSE(cache->IsCached("../escape", hash));

    BundleWriter writer;
    writer.Add("Assets/A/a.txt", BundleEntryType::TextAsset, "cached");
    // No call registers the entry: once the file lies at the path for its name and hash, IsCached
    // turns true and Load can open it.
    ASSERT_TRUE(WriteFileAtomically(*cache->PathOf("ui_main.bundle", hash), writer.Bytes()));
    EXPECT_TRUE(cache->IsCached("ui_main.bundle", hash));
    EXPECT_FALSE(cache->IsCached("ui_main.bundle", *Hash128::Parse(std::string(32, '0'))));
    AssetBundle* bundle = cache->Load("ui_main.bundle", hash, &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("a")->bytes, "cached");
}

}  // namespace
