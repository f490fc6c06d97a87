/*
 * Checks that the static screen queries report the running player's options, once with the
 * fixture's defaults and once with a portrait setup that overrides them.
 */
#include "engine/Screen.h"

#include <gtest/gtest.h>

#include "support/PlayerTest.h"

namespace {

class ScreenTest : public support::PlayerTest {};

TEST_F(ScreenTest, DefaultsToALandscapePhoneScreen) {
    EXPECT_EQ(engine::Screen::width(), 1920);
    EXPECT_EQ(engine::Screen::height(), 1080);
    EXPECT_EQ(engine::Screen::currentResolution().width, 1920);
    EXPECT_EQ(engine::Screen::currentResolution().height, 1080);
}

class PortraitScreenTest : public support::PlayerTest {
protected:
    engine::PlayerOptions Options() override {
        auto options = PlayerTest::Options();
        // The screen size differs from the display size here, so mixing them up fails the test;
        // the defaults give 1920 by 1080 for both and would hide it.
        options.screenWidth = 1080;
        options.screenHeight = 2400;
        options.displayWidth = 1440;
        options.displayHeight = 3200;
        return options;
    }
};

TEST_F(PortraitScreenTest, ReportsThePlayersOptions) {
    EXPECT_EQ(engine::Screen::width(), 1080);
    EXPECT_EQ(engine::Screen::height(), 2400);
    EXPECT_EQ(engine::Screen::currentResolution().width, 1440);
    EXPECT_EQ(engine::Screen::currentResolution().height, 3200);
}

}  // namespace
