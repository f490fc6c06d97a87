#include "support/PlayerTest.h"

#include "engine/Debug.h"

namespace support {

engine::PlayerOptions PlayerTest::Options() {
    engine::PlayerOptions options;
    options.persistentDataPath = (dir / "data").string();
    options.streamingAssetsPath = (dir / "packed").string();
    options.temporaryCachePath = (dir / "cache").string();
    options.manualClock = true;
    options.fixedDeltaTime = 1.0 / 60.0;
    options.randomSeed = 1;
    return options;
}

void PlayerTest::SetUp() {
    engine::Debug::ResetLog();  // every log type allowed, whatever an earlier test of this process set
    std::filesystem::create_directories(dir / "packed");
    log = std::make_unique<LogCapture>(/*echo=*/false);
    player_ = std::make_unique<engine::Player>(Options());
}

// The player's end also empties the tables of the layers above the engine (their teardown hooks).
void PlayerTest::TearDown() {
    player_.reset();
    log.reset();
    engine::Debug::ResetLog();
}

void PlayerTest::RestartPlayer() {
    player_.reset();
    player_ = std::make_unique<engine::Player>(Options());
}

}  // namespace support
