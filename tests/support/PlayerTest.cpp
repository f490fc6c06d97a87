#include "support/PlayerTest.h"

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
    std::filesystem::create_directories(dir / "packed");
    log = std::make_unique<LogCapture>(/*echo=*/false);
    player_ = std::make_unique<engine::Player>(Options());
}

void PlayerTest::TearDown() {
    player_.reset();
    log.reset();
}

void PlayerTest::RestartPlayer() {
    player_.reset();
    player_ = std::make_unique<engine::Player>(Options());
}

}  // namespace support
