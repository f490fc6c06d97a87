#pragma once
// The application environment as the player was started: its folders, platform, editor and playing flags, network
// reachability, and quitting (which takes effect after the current frame).
// Main thread only.
#include <functional>
#include <string>

#include "engine/Player.h"  // the player carries the environment and declares its kinds

namespace engine {

class Application {
public:
    static const std::string& persistentDataPath();
    // The read-only folder of files packed into the application.
    static const std::string& streamingAssetsPath();
    static const std::string& temporaryCachePath();
    // The application package's own path.
    static const std::string& dataPath();
    static RuntimePlatform platform();
    static bool isEditor();
    static bool isPlaying();
    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability reachability);

    // Asks the player to end after the current frame; the quitting handlers run once, then the loop stops.
    static void Quit();
    static bool isQuitting();
    static void AddQuittingHandler(std::function<void()> handler);
};

}  // namespace engine
