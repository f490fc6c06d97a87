/*
 * Sets a two-number field of a small component from JSON by its name, then copies it to a second
 * component. The table belongs to the type, so the object to change is passed to each call.
 */
#include "engine/scene/FieldTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

class Pair : public Component {
    ENGINE_COMPONENT(Pair)
public:
    Vector2 size{3, 4};
    const FieldTable* Fields() const override {
        static const FieldTable table{{MakeField("size", &Pair::size)}};
        return &table;
    }
};

class FieldTableTest : public support::PlayerTest {};

TEST_F(FieldTableTest, TwoNumbersAreReadFromAListOfTwoAndCopied) {
    Pair pair, copy;
    ReferenceResolver none = [](const Json&, std::string& error) -> GameObject* {
        error = "no references here";
        return nullptr;
    };
    std::string error;
    ASSERT_TRUE(pair.Fields()->Set(pair, "size", Json::parse("[1920, 1080.5]"), none, error)) << error;
    EXPECT_EQ(pair.size, (Vector2{1920, 1080.5f}));

    // Wrong length, wrong element type and wrong JSON kind are each refused with a message, and
    // the field keeps its last good value.
    for (const char* bad : {"[1]", "[1, 2, 3]", "[\"1\", 2]", "{\"x\": 1, \"y\": 2}", "12", "null"}) {
        error.clear();
        EXPECT_FALSE(pair.Fields()->Set(pair, "size", Json::parse(bad), none, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(pair.size, (Vector2{1920, 1080.5f})) << bad;
    }

    // The copy still holds its default of 3 and 4 before this.
    pair.Fields()->CopyAll(pair, copy, {});
    EXPECT_EQ(copy.size, pair.size);
}

}  // namespace
