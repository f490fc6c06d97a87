#pragma once
// The file logger's switch and queries. Switching it on installs a LogHandler that writes one log file per start;
// switching it off (also done when the player quits, and when it ends) writes out what is queued and gives the engine
// log back. Used from the main thread.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/scene/Component.h"

namespace tazu {

class LogHandler;

class Logger {
public:
    static bool isOn();
    // Ignored when the player is not playing or the value is the current one.
    static void SetIsOn(bool on);
    static void TurnOn();
    static void TurnOff();

    static std::string logDir();
    static void SetLogDir(std::string value);
    static std::string logExtension();
    static void SetLogExtension(std::string value);
    static std::string prefixName();
    static void SetPrefixName(std::string value);
    static bool isPrintToConsole();
    static void SetIsPrintToConsole(bool value);
    static std::string logPath();

    // None while off.
    static std::optional<std::string> currentLogFile();
    // The log files of today less `day` days (0 today, 1 yesterday).
    static std::vector<std::string> GetLastDayLogFiles(int day, std::error_code* error = nullptr);
    static std::vector<std::string> GetDateLogFiles(std::chrono::year_month_day date, std::error_code* error = nullptr);
    static std::vector<std::string> GetAllLogFiles(std::error_code* error = nullptr);
    // None while off.
    static std::optional<std::vector<std::string>> GetLocalLogs();
    static void ClearLocalLogs();

    // The current handler, none while off.
    static std::shared_ptr<LogHandler> currentLogHandler();

    // Back to the start of a run (the launcher's teardown, LauncherRuntime.h): switched off, no keeper, no quitting
    // handler, and the handlers' shared settings and state at their start values.
    static void ResetStatics();

    // Kept in the editor only: switches the logger off when it is destroyed.
    class LoggerComponent : public engine::Component {
        ENGINE_COMPONENT(LoggerComponent)
    protected:
        void OnDestroy() override;
    };
};

}  // namespace tazu
