/*
 * Runs app::ReadSettings over a table of command lines and checks either the accepted settings or
 * the text of the refusal. A row passes through Read, which turns its strings into an argc/argv
 * pair. A row that names a refusal must give no settings and an error that contains that text; the
 * others must give settings, which the row's check then inspects. The expected default endpoints
 * are taken from a default-constructed stashel::ConfigState, so the rows follow those defaults
 * when they change.
 */
#include "app/PlayerSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/io/Files.h"
#include "stashel/config/ConfigState.h"
#include "support/TempDir.h"

namespace {

std::optional<app::PlayerSettings> Read(std::vector<std::string> args, std::string* error) {
    // ReadSettings expects the program's name first, so {"--packed", "p"} becomes an argc of 3.
    // The insertion has to come before the pointers are gathered, because it can move the strings
    // they point into.
    args.insert(args.begin(), "tazu-player");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    return app::ReadSettings(static_cast<int>(argv.size()), argv.data(), error);
}

// Empty settings keep their defaults (the configuration service's loopback endpoints among them); an endpoint that
// is no http(s) address, and a start without a packed folder, are refused with a line that names the setting.
TEST(PlayerSettingsTest, EmptyMeansTheDefaultAndEndpointsMustBeWebAddresses) {
    support::TempDir dir;
    const stashel::ConfigState defaults;
    // An empty text and a null in the file must both count as "not set", just as an empty argument
    // does.
    ASSERT_TRUE(engine::WriteFileAtomically(dir / "empty.json", R"({"config-prod": "", "config-test": null, "data": ""})"));
    const std::string file = (dir / "empty.json").string();
    struct Case {
        std::vector<std::string> args;
        std::string refusal;  // a part of the error; empty: accepted
        std::function<void(const app::PlayerSettings&)> check;
    };
    auto endpoints = [&](std::string production, std::string test) {
        // The check copies both addresses, since the parameters are gone once endpoints has
        // returned.
        return [=](const app::PlayerSettings& s) {
            EXPECT_EQ(s.productionEndpoint, production);
            EXPECT_EQ(s.testEndpoint, test);
        };
    };
    const auto loopback = endpoints(defaults.productionEndpoint, defaults.testEndpoint);
    const std::vector<Case> cases = {
        {{"--packed", "p"}, "", loopback},
        {{"--packed", "p", "--config-prod", "", "--config-test", ""}, "", loopback},
        {{"--packed", "p", "--settings", file}, "", [&](const app::PlayerSettings& s) {
             loopback(s);
             EXPECT_EQ(s.player.persistentDataPath, "tazu-data");
         }},
        {{"--packed", "p", "--config-prod", "https://config.example:9443", "--config-test", "http://127.0.0.1:9"}, "",
         endpoints("https://config.example:9443", "http://127.0.0.1:9")},
        {{"--packed", "p", "--config-prod", "/configuration"}, "\"config-prod\"", nullptr},
        {{"--packed", "p", "--config-test", "file:///etc"}, "\"config-test\"", nullptr},
        {{"--packed", "p", "--config-prod", "ftp://127.0.0.1/"}, "\"config-prod\"", nullptr},
        {{"--packed", "p", "--config-test", "127.0.0.1:8444"}, "\"config-test\"", nullptr},
        {{"--packed", "p", "--config-prod", "https://"}, "\"config-prod\"", nullptr},
        {{}, "no packed folder: give --packed DIR", nullptr},
        {{"--packed", ""}, "no packed folder: give --packed DIR", nullptr},
        {{"--packed", "p", "--data", "", "--uuid", ""}, "", [](const app::PlayerSettings& s) {
             EXPECT_EQ(s.player.persistentDataPath, "tazu-data");
             EXPECT_EQ(s.player.deviceUuid, std::optional<std::string>(""));  // a device field: empty is a value
         }},
        {{"--packed", "p"}, "", [](const app::PlayerSettings& s) { EXPECT_EQ(s.retries, 5); }},
        {{"--packed", "p", "--retries", "0"}, "", [](const app::PlayerSettings& s) { EXPECT_EQ(s.retries, 0); }},
        {{"--packed", "p", "--retries", "-1"}, "\"retries\"", nullptr},
        {{"--packed", "p", "--retries", "1001"}, "\"retries\"", nullptr},
    };
    for (const auto& c : cases) {
        std::string name;
        // Brackets keep an empty argument visible in a failure: {"--packed", ""} reads "[--packed]
        // [] ".
        for (const auto& arg : c.args) name += "[" + arg + "] ";
        SCOPED_TRACE(name);
        std::string error;
        const std::optional<app::PlayerSettings> settings = Read(c.args, &error);
        if (!c.refusal.empty()) {
            EXPECT_FALSE(settings) << name;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << name << ": " << error;
            // A refused row has no settings to look into.
            continue;
        }
        // ASSERT ends the whole test here, because the check below dereferences the settings.
        ASSERT_TRUE(settings) << name << ": " << error;
        if (c.check) c.check(*settings);
    }
}

}  // namespace
