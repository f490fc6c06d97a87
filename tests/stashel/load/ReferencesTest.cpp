// Reference counts by asset path: a path counts with the paths it depends on; releases never create entries.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "stashel/core/Runtime.h"
#include "stashel/load/References.h"

using namespace stashel;

namespace {

class ReferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        References::GetFunc = [this](const std::string& path) {
            ++asked[path];
            return path == "hero" ? std::vector<std::string>{"sword", "shield"} : std::vector<std::string>{};
        };
    }
    void TearDown() override { Runtime::Reset(); }
    static std::map<std::string, int32_t> Table() {
        return {References::assetWithReferences.begin(), References::assetWithReferences.end()};
    }
    std::map<std::string, int> asked;
};

TEST_F(ReferencesTest, APathCountsWithTheOnesItDependsOn) {
    using Counts = std::map<std::string, int32_t>;
    References::Retain("hero");
    References::Retain("sword");
    EXPECT_EQ(Table(), (Counts{{"hero", 1}, {"shield", 1}, {"sword", 2}}));
    EXPECT_EQ(References::Release("hero"), 0);
    EXPECT_EQ(References::Release("hero"), -1);  // counts may fall below zero; entries stay
    EXPECT_EQ(Table(), (Counts{{"hero", -1}, {"shield", -1}, {"sword", 0}}));
    EXPECT_EQ(asked, (std::map<std::string, int>{{"hero", 1}, {"sword", 1}}));  // asked once per path
}

// A handle counts as the path does, keeps where the counts are, and finds them anew once the runtime was reset.
TEST_F(ReferencesTest, AHandleCountsAsItsPathDoesAcrossAReset) {
    using Counts = std::map<std::string, int32_t>;
    References::Handle hero, sword;
    EXPECT_EQ(hero.Release("hero"), 0);  // never retained: creates nothing
    EXPECT_TRUE(References::assetWithReferences.empty());
    hero.Retain("hero");
    hero.Retain("hero");
    sword.Retain("sword");
    References::Retain("hero");  // the path's own calls share the counts
    EXPECT_EQ(Table(), (Counts{{"hero", 3}, {"shield", 3}, {"sword", 4}}));
    EXPECT_EQ(hero.Release("hero"), 2);
    EXPECT_EQ(sword.Release("sword"), 2);
    EXPECT_EQ(Table(), (Counts{{"hero", 2}, {"shield", 2}, {"sword", 2}}));
    EXPECT_EQ(asked, (std::map<std::string, int>{{"hero", 1}, {"sword", 1}}));

    Runtime::Reset();  // the tables are new; the handles must not touch the old entries
    EXPECT_EQ(hero.Release("hero"), 0);
    EXPECT_TRUE(References::assetWithReferences.empty());
    hero.Retain("hero");
    EXPECT_EQ(Table(), (Counts{{"hero", 1}}));  // the default GetFunc of the reset runtime: no dependencies
    References::Enabled = false;
    hero.Retain("hero");
    EXPECT_EQ(hero.Release("hero"), 1);
    EXPECT_EQ(Table(), (Counts{{"hero", 1}}));
}

TEST_F(ReferencesTest, ReleasingAPathNeverRetainedCreatesNothing) {
    EXPECT_EQ(References::Release("hero"), 0);
    EXPECT_TRUE(References::assetWithReferences.empty());
}

TEST_F(ReferencesTest, SwitchedOffCountsNothing) {
    References::Enabled = false;
    References::Retain("hero");
    EXPECT_EQ(References::Release("hero"), 1);
    EXPECT_TRUE(References::assetWithReferences.empty());
}

// An answer that GetFunc could not give is not kept: the next count of the path asks again.
TEST_F(ReferencesTest, APathWhoseDependenciesFailedIsAskedAgain) {
    bool fail = true;
    References::GetFunc = [&](const std::string& path) {
        ++asked[path];
        if (fail) throw std::runtime_error("no answer");
        return std::vector<std::string>{"sword"};
    };
    EXPECT_THROW(References::Get("hero"), std::runtime_error);
    EXPECT_EQ(References::assetWithDependencies.count("hero"), 0u);
    fail = false;
    EXPECT_EQ(References::Get("hero"), std::vector<std::string>{"sword"});
    EXPECT_EQ(References::Get("hero"), std::vector<std::string>{"sword"});
    EXPECT_EQ(asked["hero"], 2);
}

TEST_F(ReferencesTest, TheDefaultDependenciesAreNone) {
    Runtime::Reset();
    EXPECT_TRUE(References::GetFunc("hero").empty());
    References::Retain("hero");
    EXPECT_EQ(References::assetWithReferences.size(), 1u);
}

}  // namespace
