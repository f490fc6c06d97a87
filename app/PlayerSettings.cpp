#include "app/PlayerSettings.h"

#include <cstdlib>
#include <functional>
#include <map>

#include "engine/net/AbsoluteAddress.h"
#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "stashel/config/ConfigService.h"

namespace app {
namespace {

using Setter = std::function<bool(PlayerSettings&, const std::string&)>;

bool ToInt(const std::string& text, int& out, long least = 1, long most = 100000) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < least || value > most) return false;
    out = static_cast<int>(value);
    return true;
}

Setter Text(std::string PlayerSettings::*field) {
    return [field](PlayerSettings& s, const std::string& v) { return (s.*field = v, true); };
}
// The configuration service's base address must be an http(s) address: the web request would read any other
// address from the local disk.
Setter Endpoint(std::string PlayerSettings::*field) {
    return [field](PlayerSettings& s, const std::string& v) {
        const auto address = engine::ParseAbsoluteAddress(v);
        if (!address || address->isFile()) return false;
        s.*field = v;
        return true;
    };
}
Setter PlayerText(std::string engine::PlayerOptions::*field) {
    return [field](PlayerSettings& s, const std::string& v) { return (s.player.*field = v, true); };
}
Setter Device(std::optional<std::string> engine::PlayerOptions::*field) {
    return [field](PlayerSettings& s, const std::string& v) { return (s.player.*field = v, true); };
}
Setter Number(int engine::PlayerOptions::*field) {
    return [field](PlayerSettings& s, const std::string& v) { return ToInt(v, s.player.*field); };
}

// One table for the settings file's keys and the command line's options ("--" + key).
const std::map<std::string, Setter>& Setters() {
    static const std::map<std::string, Setter> table = {
        {"data", PlayerText(&engine::PlayerOptions::persistentDataPath)},
        {"packed", PlayerText(&engine::PlayerOptions::streamingAssetsPath)},
        {"cache", PlayerText(&engine::PlayerOptions::temporaryCachePath)},
        {"device-file", PlayerText(&engine::PlayerOptions::deviceFile)},
        {"environment", Device(&engine::PlayerOptions::deviceEnvironment)},
        {"uuid", Device(&engine::PlayerOptions::deviceUuid)},
        {"version", Device(&engine::PlayerOptions::deviceVersion)},
        {"platform", Device(&engine::PlayerOptions::devicePlatform)},
        {"mobile", Device(&engine::PlayerOptions::deviceMobile)},
        {"store", PlayerText(&engine::PlayerOptions::storeAddress)},
        {"fps", Number(&engine::PlayerOptions::targetFrameRate)},
        {"width", Number(&engine::PlayerOptions::screenWidth)},
        {"height", Number(&engine::PlayerOptions::screenHeight)},
        {"seed", [](PlayerSettings& s, const std::string& v) {
             int seed = 0;
             return ToInt(v, seed) && (s.player.randomSeed = static_cast<unsigned>(seed), true);
         }},
        {"config-prod", Endpoint(&PlayerSettings::productionEndpoint)},
        {"config-test", Endpoint(&PlayerSettings::testEndpoint)},
        {"ca-file", Text(&PlayerSettings::caFile)},
        {"device-timeout", [](PlayerSettings& s, const std::string& v) {
             int seconds = 0;
             return ToInt(v, seconds) && (s.deviceTimeout = seconds, true);
         }},
        {"answer", [](PlayerSettings& s, const std::string& v) {
             if (v == "retry") s.answer = Answer::Retry;
             else if (v == "quit") s.answer = Answer::Quit;
             else return false;
             return true;
         }},
        {"retries", [](PlayerSettings& s, const std::string& v) {
             return ToInt(v, s.retries, 0, 1000);
         }},
    };
    return table;
}

// The device's fields, where an empty text is a value of its own (a device with an empty uuid).
bool EmptyIsAValue(const std::string& key) {
    return key == "environment" || key == "uuid" || key == "version" || key == "platform" || key == "mobile";
}

// An empty value keeps the setting's default.
bool Set(PlayerSettings& settings, const std::string& key, const std::string& value, std::string* error) {
    auto it = Setters().find(key);
    if (it == Setters().end()) return (*error = "unknown setting \"" + key + "\"", false);
    if (value.empty() && !EmptyIsAValue(key)) return true;
    if (!it->second(settings, value)) {
        *error = "a bad value for \"" + key + "\": \"" + value + "\"";
        if (key.rfind("config-", 0) == 0) *error += " (the configuration service's address: http:// or https://)";
        return false;
    }
    return true;
}

bool ReadFileSettings(PlayerSettings& settings, const std::string& file, std::string* error) {
    auto text = engine::ReadFile(file);
    if (!text) return (*error = "cannot read the settings file " + file, false);
    engine::Json json = engine::Json::parse(*text, nullptr, false);
    if (!json.is_object()) return (*error = "the settings file " + file + " is no JSON object", false);
    for (const auto& [key, value] : json.items()) {
        if (value.is_null()) continue;  // a missing value: the default
        const std::string v = value.is_string() ? value.get<std::string>() : value.dump();
        if (!Set(settings, key, v, error)) return false;
    }
    return true;
}

}  // namespace

const char* SettingsUsage() {
    return "usage: tazu-player [--settings FILE] [--data DIR] [--packed DIR] [--cache DIR]\n"
           "       [--device-file FILE | --environment E --uuid U --version V --platform P --mobile M]\n"
           "       [--store URL] [--fps N] [--width N] [--height N] [--seed N]\n"
           "       [--config-prod URL] [--config-test URL] [--ca-file PEM] [--device-timeout S]\n"
           "       [--answer retry|quit] [--retries N]\n"
           "  --packed DIR       the application's packed content (the first scene in DIR/Resources); needed\n"
           "  --config-prod URL  the configuration service's production endpoint (http or https; default: loopback)\n"
           "  --config-test URL  its test endpoint, for devices whose environment is not \"prod\"\n"
           "  --answer retry|quit  how dialogs are answered without someone at the keys (default: quit)\n"
           "  --retries N        unattended retries in a run, each after a wait of 1 s doubling to 30 s; then the\n"
           "                     dialog is declined (default 5)\n";
}

std::optional<PlayerSettings> ReadSettings(int argc, char** argv, std::string* error) {
    PlayerSettings settings;
    settings.productionEndpoint = stashel::ConfigService::ProductionEndpoint();
    settings.testEndpoint = stashel::ConfigService::TestEndpoint();
    settings.player.manualClock = false;
    settings.player.persistentDataPath = "tazu-data";
    settings.player.temporaryCachePath = "tazu-data/cache";
    // The settings file first, so that the command line wins wherever it stands.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--settings" && !ReadFileSettings(settings, argv[i + 1], error)) return std::nullopt;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") return (error->clear(), std::nullopt);
        if (flag.rfind("--", 0) != 0) return (*error = "unexpected argument " + flag, std::nullopt);
        if (i + 1 >= argc) return (*error = "no value after " + flag, std::nullopt);
        const std::string value = argv[++i];
        if (flag == "--settings") continue;
        if (!Set(settings, flag.substr(2), value, error)) return std::nullopt;
    }
    if (settings.player.streamingAssetsPath.empty())
        return (*error = "no packed folder: give --packed DIR, the application's packed content with the first scene "
                         "in DIR/Resources",
                std::nullopt);
    if (settings.player.dataPath.empty()) settings.player.dataPath = settings.player.streamingAssetsPath;
    return settings;
}

}  // namespace app
