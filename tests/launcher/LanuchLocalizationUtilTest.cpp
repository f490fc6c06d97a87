/*
 * Checks how launcher text is looked up in a static table and put into a label. SetLocalText
 * prepares the table on first use, which empties it, and writes the result to the label;
 * GetLocalText returns the text and leaves the table as it is. Entries that SetLocalText has to
 * find are therefore added after the table is prepared.
 */
#include "Assets/Scripts/AppLanuch/LanuchLocalizationUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "support/PlayerTest.h"

using tazu::LanuchLocalizationUtil;

namespace {

class LanuchLocalizationUtilTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        label = engine::GameObject::Create("Label")->AddComponent<engine::Text>();
    }
    engine::Text* label = nullptr;
};

TEST_F(LanuchLocalizationUtilTest, SetLocalTextShowsTheKeyAsWrittenOrAsAFormat) {
    LanuchLocalizationUtil::LocalDict["stale"] = "emptied by the first use";
    LanuchLocalizationUtil::SetLocalText(label, "进度{0:N0}%");
    EXPECT_EQ(label->text, "进度{0:N0}%");  // no arguments: braces included
    EXPECT_TRUE(LanuchLocalizationUtil::IsInit);
    EXPECT_TRUE(LanuchLocalizationUtil::LocalDict.empty());

    // N0 rounds to a whole number and groups by thousands, so 12345.5 becomes 12,346.
    const std::vector<engine::FormatArg> args{12345.5f};
    LanuchLocalizationUtil::SetLocalText(label, "进度{0:N0}%", args);
    EXPECT_EQ(label->text, "进度12,346%");
}

TEST_F(LanuchLocalizationUtilTest, TheTablesTextReplacesTheKey) {
    // Without this call SetLocalText would prepare the table itself and wipe the entry added
    // below.
    LanuchLocalizationUtil::Init();
    LanuchLocalizationUtil::LocalDict["loading"] = "Loading {0}";
    const std::vector<engine::FormatArg> args{std::string("assets")};
    LanuchLocalizationUtil::SetLocalText(label, "loading", args);
    EXPECT_EQ(label->text, "Loading assets");
}

TEST_F(LanuchLocalizationUtilTest, AFormatThatDoesNotFitItsArgumentsIsShownAsWritten) {
    const std::vector<engine::FormatArg> args{1.0f};
    // Index 1 needs a second argument and one is given, so the text stays unformatted and one
    // error is logged.
    LanuchLocalizationUtil::SetLocalText(label, "{1}", args);
    EXPECT_EQ(label->text, "{1}");
    EXPECT_EQ(log->messages(engine::LogType::Error).size(), 1u);
}

TEST_F(LanuchLocalizationUtilTest, GetLocalText) {
    LanuchLocalizationUtil::LocalDict["blank"] = "";
    LanuchLocalizationUtil::LocalDict["size"] = "{0:N0}MB";
    const std::vector<engine::FormatArg> args{2048.0f};
    struct Case {
        std::string key;
        bool withArgs;
        std::string text;
    };
    // "{0}KB" has no entry, so the key itself is the format; without N0 the number 2048 stays
    // ungrouped.
    for (const auto& c : {Case{"", true, ""}, Case{"blank", true, "blank"}, Case{"size", true, "2,048MB"},
                          Case{"size", false, "{0:N0}MB"}, Case{"{0}KB", true, "2048KB"}}) {
        EXPECT_EQ(LanuchLocalizationUtil::GetLocalText(c.key, c.withArgs ? args : std::vector<engine::FormatArg>{}),
                  c.text)
            << c.key;
    }
    EXPECT_FALSE(LanuchLocalizationUtil::IsInit);  // it does not prepare the table
}

}  // namespace
