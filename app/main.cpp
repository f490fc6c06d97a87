// tazu-player: the start-up client on the desktop. Reads its settings, installs the desktop host, loads the first
// scene from the packed resources and runs frames on the real clock, drawn in the terminal.
//
// Exit codes: 0 the game was entered; 3 the device record was refused or did not come; 4 an application update is
// forced; 5 ended by the player (a declined dialog, unattended retries used up, or a quit key) before the game;
// 1 the start could not run, or the game's entry failed (a library or the entry module missing, no entry, an entry
// that failed); 2 bad settings; 128 + N stopped by signal N (SIGINT, SIGTERM, ...) before the game.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Assets/Scripts/AppLanuch/GameStart.h"
#include "Assets/Scripts/AppLanuch/Log/Logger.h"
#include "Assets/Scripts/AppLanuch/MobileAPI.h"
#include "app/PlayerSettings.h"
#include "app/StopSignals.h"
#include "app/TerminalView.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/host/DesktopHost.h"
#include "engine/scene/GameObject.h"
#include "engine/net/NetworkSettings.h"
#include "engine/Player.h"
#include "engine/scene/SceneFile.h"
#include "stashel/config/ConfigService.h"

namespace {

enum ExitCode { Entered = 0, Failed = 1, BadSettings = 2, DeviceFailure = 3, ForcedUpdate = 4, EndedByPlayer = 5 };

// On a terminal the console's lines would tear the drawn screen: errors go to the view instead. The file logger,
// which forwards to the handler it finds, still writes every line to the log file.
class ViewLogHandler final : public engine::ILogHandler {
public:
    explicit ViewLogHandler(app::TerminalView& view) : view_(view) {}
    void LogFormat(engine::LogType type, const engine::Object*, const std::string& message) override {
        if (type == engine::LogType::Error || type == engine::LogType::Exception) view_.NoteError(message);
    }
    void LogException(const std::exception& exception, const engine::Object*) override {
        view_.NoteError(exception.what());
    }

private:
    app::TerminalView& view_;
};

// How the start ended, once the player stops.
int Outcome(const tazu::GameStart* boot) {
    if (boot && boot->entered()) return boot->entryFailed() ? Failed : Entered;
    if (const int signal = app::StopSignal()) return 128 + signal;
    if (boot && boot->deviceFailed()) return DeviceFailure;
    if (boot && boot->forceUpdateShown()) return ForcedUpdate;
    return EndedByPlayer;
}

std::string Meaning(int code) {
    static const char* names[] = {"entered the game", "failed (the game was not entered)", "bad settings",
                                  "device failure",   "forced update", "ended by the player"};
    if (code >= 0 && code <= EndedByPlayer) return names[code];
    return "stopped by signal " + std::to_string(code - 128) + " (" + ::strsignal(code - 128) + ")";
}

// An address as the log may show it: a user name and password in it are not written out.
std::string Shown(const std::string& address) {
    const std::size_t start = address.find("://");
    const std::size_t at = address.find('@', start == std::string::npos ? 0 : start + 3);
    const std::size_t end = address.find('/', start == std::string::npos ? 0 : start + 3);
    if (start == std::string::npos || at == std::string::npos || (end != std::string::npos && at > end)) return address;
    return address.substr(0, start + 3) + "***" + address.substr(at);
}

// The lines that say, at the top of the log file, what this start talks to and where it keeps its files.
void LogStartSettings(const app::PlayerSettings& settings) {
    engine::Debug::Log("tazu-player: configuration service: production " + Shown(settings.productionEndpoint) +
                       ", test " + Shown(settings.testEndpoint));
    engine::Debug::Log("tazu-player: packed folder " + settings.player.streamingAssetsPath + ", data folder " +
                       settings.player.persistentDataPath + ", dialogs answered " +
                       (settings.answer == app::Answer::Retry  ? "retry (at most " + std::to_string(settings.retries) +
                                                                     " times)"
                        : settings.answer == app::Answer::Quit ? std::string("quit")
                                                               : std::string("by keys on a terminal, else quit")));
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<app::PlayerSettings> settings = app::ReadSettings(argc, argv, &error);
    if (!settings) {
        if (!error.empty()) std::fprintf(stderr, "tazu-player: %s\n", error.c_str());
        std::fputs(app::SettingsUsage(), stderr);
        return error.empty() ? Entered : BadSettings;
    }
    stashel::ConfigService::ProductionEndpoint() = settings->productionEndpoint;
    stashel::ConfigService::TestEndpoint() = settings->testEndpoint;
    engine::NetworkSettings::caFile = settings->caFile;

    app::InstallStopSignals(&app::TerminalView::RestoreTerminal);
    const bool terminal = ::isatty(STDOUT_FILENO);
    app::TerminalView view(settings->answer, settings->retries, terminal);
    if (terminal) engine::Debug::SetLogHandler(std::make_shared<ViewLogHandler>(view));

    int code = Failed;
    {
        engine::Player player(settings->player);
        engine::DesktopHost::Install(tazu::MobileAPI::androidClassPath);
        if (!engine::SceneFile::Load("Launch")) {
            std::fprintf(stderr, "tazu-player: the first scene \"Launch\" is not in %s/Resources\n",
                         settings->player.streamingAssetsPath.c_str());
            return Failed;
        }
        engine::GameObject* object = engine::GameObject::Find("GameStart");
        engine::Ref<tazu::GameStart> boot = object ? object->GetComponent<tazu::GameStart>() : nullptr;
        if (!boot) {
            std::fprintf(stderr, "tazu-player: the first scene has no GameStart\n");
            return Failed;
        }
        boot->deviceTimeout = settings->deviceTimeout;
        // Added before the file logger's own, so that the last line reaches the log file before it closes.
        engine::Application::AddQuittingHandler([&] {
            code = Outcome(boot.get());
            engine::Debug::Log("tazu-player: exit " + std::to_string(code) + ": " + Meaning(code));
        });
        bool logShown = false;
        player.AddFrameHook([&] {
            if (!logShown && tazu::Logger::currentLogFile()) {
                logShown = true;
                LogStartSettings(*settings);
                const std::string line = "log file: " + *tazu::Logger::currentLogFile();
                if (terminal)
                    view.SetFooter(line);
                else
                    std::printf("%s\n", line.c_str());
            }
            if (app::StopSignal()) engine::Application::Quit();
            view.Frame();
            // The start-up stops for good at these two; without someone at the keys there is nothing to wait for.
            if (boot && (boot->deviceFailed() || boot->entryFailed())) engine::Application::Quit();
            if (boot && boot->forceUpdateShown() && !(terminal && settings->answer == app::Answer::Ask))
                engine::Application::Quit();
        });
        player.Run();
        view.Frame();
    }
    engine::Debug::ResetLog();
    std::printf("tazu-player: %s (exit %d)\n", Meaning(code).c_str(), code);
    return code;
}
