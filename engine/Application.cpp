/*
 * Forwards the questions about the environment to the current Player, which holds the options, the
 * reachability and the quit state; nothing is stored here. A reachability set through this class
 * is written to that same player, so later readers see it.
 */
#include "engine/Application.h"

#include "engine/Player.h"

namespace engine {

const std::string& Application::persistentDataPath() { return Player::Current().options().persistentDataPath; }
const std::string& Application::streamingAssetsPath() { return Player::Current().options().streamingAssetsPath; }
const std::string& Application::temporaryCachePath() { return Player::Current().options().temporaryCachePath; }
const std::string& Application::dataPath() { return Player::Current().options().dataPath; }
RuntimePlatform Application::platform() { return Player::Current().options().platform; }
bool Application::isEditor() { return Player::Current().options().isEditor; }
// The existence test comes first so that, with no player, the answer is false and Current() is not
// reached.
bool Application::isPlaying() { return Player::Exists() && !Player::Current().stopped(); }

NetworkReachability Application::internetReachability() { return Player::Current().reachability; }
void Application::SetInternetReachability(NetworkReachability reachability) {
    Player::Current().reachability = reachability;
}

void Application::Quit() { Player::Current().RequestQuit(); }
bool Application::isQuitting() { return Player::Exists() && Player::Current().quitRequested(); }
void Application::AddQuittingHandler(std::function<void()> handler) {
    Player::Current().AddQuittingHandler(std::move(handler));
}

}  // namespace engine
