// The table by text under the load tables and the reference counts: entries keep their place through growth and
// erasures, lookups see exactly the live entries, and a value's destructor never finds a half-changed table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "stashel/core/TextMap.h"

using stashel::TextMap;

namespace {

std::string Key(int i) { return "Assets/Folder/asset_" + std::to_string(i) + ".bytes"; }

TEST(TextMapTest, EntriesKeepTheirPlaceWhileTheTableGrowsAndKeysComeAndGo) {
    TextMap<int> table;
    std::map<std::string, int*> places;
    for (int i = 0; i < 2000; ++i) places[Key(i)] = &table.try_emplace(Key(i), i).first->second;
    for (int i = 0; i < 2000; i += 2) EXPECT_EQ(table.erase(Key(i)), 1u);
    for (int i = 2000; i < 5000; ++i) places[Key(i)] = &table[Key(i)];
    for (int i = 2000; i < 5000; ++i) table.at(Key(i)) = i;

    std::map<std::string, int> expected, seen(table.begin(), table.end());
    for (int i = 1; i < 5000; ++i) {
        if (i < 2000 && i % 2 == 0) continue;
        expected[Key(i)] = i;
        EXPECT_EQ(&table.at(Key(i)), places[Key(i)]) << i;
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(table.size(), expected.size());
    EXPECT_EQ(table.count(Key(0)), 0u);
    EXPECT_EQ(table.find(Key(0)), table.end());
    EXPECT_EQ(table.erase(Key(0)), 0u);
    EXPECT_THROW(table.at(Key(0)), std::out_of_range);
}

TEST(TextMapTest, AKeyThatIsThereKeepsItsValue) {
    TextMap<std::string> table;
    EXPECT_TRUE(table.emplace("a", "first").second);
    EXPECT_FALSE(table.emplace("a", "second").second);
    EXPECT_FALSE(table.try_emplace("a", "third").second);
    EXPECT_EQ(table.at("a"), "first");
    EXPECT_EQ(table["b"], "");
    EXPECT_EQ(table.size(), 2u);
}

// Keys of any length, the empty one included, are held whole (long ones beyond the pooled sizes).
TEST(TextMapTest, KeysOfAnyLengthAreHeldWhole) {
    TextMap<int> table;
    const std::vector<std::string> keys{"", "a", std::string(255, 'x'), std::string(300, 'y'), std::string(5000, 'z')};
    for (size_t i = 0; i < keys.size(); ++i) table[keys[i]] = static_cast<int>(i);
    for (size_t i = 0; i < keys.size(); ++i) {
        auto found = table.find(keys[i]);
        ASSERT_NE(found, table.end()) << i;
        EXPECT_EQ(std::string(found->first), keys[i]);
        EXPECT_EQ(found->second, static_cast<int>(i));
    }
    for (const auto& key : keys) EXPECT_EQ(table.erase(key), 1u);
    EXPECT_TRUE(table.empty());
}

// Erasing and adding keys one at a time, many times over, reuses the erased slots.
TEST(TextMapTest, ManyKeysComingAndGoingKeepTheTableSmall) {
    TextMap<int> table;
    for (int i = 0; i < 100000; ++i) {
        table.emplace(Key(i), i);
        table.erase(Key(i));
    }
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.begin(), table.end());
}

// A value that looks at its table when it is destroyed, as a load request may.
struct Watcher {
    std::function<void()> onDestroy;
    ~Watcher() {
        if (onDestroy) onDestroy();
    }
};

TEST(TextMapTest, AValueDestroyedByAnEraseOrClearFindsItsEntryGone) {
    TextMap<Watcher> table;
    std::vector<std::string> seen;
    auto watch = [&](const std::string& key) {
        table.try_emplace(key).first->second.onDestroy = [&table, &seen, key] {
            seen.push_back(key + (table.count(key) ? " still there" : " gone") + ", " + std::to_string(table.size()));
        };
    };
    watch("a");
    watch("b");
    watch("c");
    table.erase("a");
    table.erase(table.find("b"));
    table.clear();
    EXPECT_EQ(seen, (std::vector<std::string>{"a gone, 2", "b gone, 1", "c gone, 0"}));
}

}  // namespace
