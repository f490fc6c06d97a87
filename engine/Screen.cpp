#include "engine/Screen.h"

#include "engine/Player.h"

namespace engine {

int Screen::width() { return Player::Current().options().screenWidth; }

int Screen::height() { return Player::Current().options().screenHeight; }

Resolution Screen::currentResolution() {
    const auto& options = Player::Current().options();
    return {options.displayWidth, options.displayHeight};
}

}  // namespace engine
