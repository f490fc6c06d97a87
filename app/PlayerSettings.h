#pragma once
// The player executable's settings: from a JSON settings file, then the command line, which wins. Folders, the
// device (a device file or its fields), the store address, frame rate, screen size, random seed, the configuration
// service's endpoints, the CA file, and how dialogs are answered when nobody is at the keyboard.
// An empty setting means its default (but for the device's fields, where an empty text is a value). The
// configuration service's endpoints default to the asset system's loopback ones, and each must be an http or https
// address; the packed folder has no default.
// Main thread only: read once at start, before the player runs.
#include <optional>
#include <string>

#include "engine/Player.h"

namespace app {

enum class Answer { Ask, Retry, Quit };  // Ask: keys on a terminal, else Quit

struct PlayerSettings {
    engine::PlayerOptions player;
    std::string productionEndpoint, testEndpoint;  // never empty once read
    std::string caFile;
    Answer answer = Answer::Ask;
    int retries = 5;  // unattended "retry" answers in a run, after which a dialog is declined
    double deviceTimeout = 10;
};

// The settings, or nothing with the reason in `error` (an unknown option, a missing value, a bad value, which names
// its setting, a settings file that cannot be read, no packed folder). `--help` gives nothing and an empty error.
std::optional<PlayerSettings> ReadSettings(int argc, char** argv, std::string* error);
const char* SettingsUsage();

}  // namespace app
