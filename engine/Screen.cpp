/*
 * The window size lives in a service of the current player that starts from the player's options
 * and that SetResolution overwrites; the options themselves stay as they were, so
 * currentResolution does not follow a window change.
 */
#include "engine/Screen.h"

#include <algorithm>

#include "engine/Player.h"

namespace engine {
namespace {

struct ScreenSize {
    ScreenSize() : width(Player::Current().options().screenWidth), height(Player::Current().options().screenHeight) {}
    int width;
    int height;
};

}  // namespace

int Screen::width() { return Player::Current().Service<ScreenSize>().width; }

int Screen::height() { return Player::Current().Service<ScreenSize>().height; }

Resolution Screen::currentResolution() {
    const auto& options = Player::Current().options();
    return {options.displayWidth, options.displayHeight};
}

void Screen::SetResolution(int width, int height) {
    auto& size = Player::Current().Service<ScreenSize>();
    size.width = std::max(0, width);
    size.height = std::max(0, height);
}

}  // namespace engine
