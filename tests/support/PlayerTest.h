#pragma once
// The usual test fixture: a fresh temporary folder holding the player's data, packed-content and cache folders, and
// a player on the manual clock (1/60 s per frame). Log lines are captured for assertions.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Player.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace support {

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Options for the player made in SetUp; override to change them.
    virtual engine::PlayerOptions Options();
    // Ends the current player and starts a new one on the same folders (a restart of the application).
    void RestartPlayer();

    engine::Player& player() { return *player_; }

    TempDir dir;
    std::unique_ptr<LogCapture> log;

private:
    std::unique_ptr<engine::Player> player_;
};

}  // namespace support
