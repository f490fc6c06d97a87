/*
 * Switches file logging on and off by creating, starting and disposing one LogHandler at a time,
 * and passes settings and file queries on to it. The flag and the handler change together: each
 * way of switching off clears the flag and then disposes the handler. That can come from a caller,
 * the quitting handler, the editor object's destruction or the teardown.
 */
#include "Assets/Scripts/AppLanuch/Log/Logger.h"

#include "Assets/Scripts/AppLanuch/Log/LogClock.h"
#include "Assets/Scripts/AppLanuch/Log/LogHandler.h"
#include "engine/Application.h"
#include "engine/scene/GameObject.h"

namespace tazu {
namespace {

std::shared_ptr<LogHandler> _currentLogHandler;
bool _isOn = false;
engine::Ref<engine::GameObject> _go;
// Whether the running player already has the quitting handler that switches the logger off: one per player, however
// often the logger is switched on. Cleared as each player ends (ResetStatics), so that the next player gets its own.
bool _quitHandlerAdded = false;

// Dispose writes out what is pending and gives the engine log back; the reset drops only this
// reference, so a caller of currentLogHandler may still hold the object.
void DisposeHandler() {
    if (_currentLogHandler) _currentLogHandler->Dispose();
    _currentLogHandler.reset();
}

}  // namespace

bool Logger::isOn() { return _isOn; }

void Logger::SetIsOn(bool on) {
    // Outside a playing application this changes nothing, in either direction.
    if (!engine::Application::isPlaying() || on == _isOn) return;
    if (on)
        TurnOn();
    else
        TurnOff();
}

void Logger::TurnOn() {
    if (_isOn || !engine::Application::isPlaying()) return;
    _isOn = true;
    // Must come before Create: disposing puts the earlier engine handler back, which would
    // otherwise displace the new one.
    DisposeHandler();
    _currentLogHandler = LogHandler::Create();
    _currentLogHandler->Start();
    // The last lines before the player ends (a "killApp" among them) must reach the file.
    if (!_quitHandlerAdded) {
        _quitHandlerAdded = true;
        // Captures no handler, so one registration serves every later switch-on, and it does
        // nothing when the logger is already off.
        engine::Application::AddQuittingHandler([] { TurnOff(); });
    }
    // In the editor, an object that outlives scene loads ties the logger to its own end through
    // OnDestroy.
    if (engine::Application::isEditor() && !_go) {
        _go = engine::GameObject::Create("Logger");
        _go->AddComponent<LoggerComponent>();
        engine::Object::DontDestroyOnLoad(_go.get());
    }
}

void Logger::TurnOff() {
    if (!_isOn) return;
    _isOn = false;
    DisposeHandler();
}

void Logger::ResetStatics() {
    _isOn = false;
    DisposeHandler();
    _go = nullptr;
    _quitHandlerAdded = false;
    // Comes last, since the shared settings may be reset only once no handler is left installed in
    // the engine log.
    LogHandler::ResetStatics();
}

void Logger::LoggerComponent::OnDestroy() {
    _isOn = false;
    DisposeHandler();
    // Forgotten so that the next TurnOn in the editor makes a new object.
    _go = nullptr;
}

std::string Logger::logDir() { return LogHandler::logDir(); }
void Logger::SetLogDir(std::string value) { LogHandler::SetLogDir(std::move(value)); }
std::string Logger::logExtension() { return LogHandler::logExtension(); }
void Logger::SetLogExtension(std::string value) { LogHandler::SetLogExtension(std::move(value)); }
std::string Logger::prefixName() { return LogHandler::prefixName(); }
void Logger::SetPrefixName(std::string value) { LogHandler::SetPrefixName(std::move(value)); }
bool Logger::isPrintToConsole() { return LogHandler::isPrintToConsole(); }
void Logger::SetIsPrintToConsole(bool value) { LogHandler::SetIsPrintToConsole(value); }
std::string Logger::logPath() { return LogHandler::logPath(); }

// No value while the logger is off, because the path goes with the handler.
std::optional<std::string> Logger::currentLogFile() {
    if (!_currentLogHandler) return std::nullopt;
    return _currentLogHandler->currentLogFile();
}

// Gives the files of one calendar day, not of all days since: 0 is today, 1 yesterday. Counting in
// sys_days carries over month ends, so 1 on 1 March 2023 gives 28 February.
std::vector<std::string> Logger::GetLastDayLogFiles(int day, std::error_code* error) {
    auto today = std::chrono::sys_days(LocalDate(LogClock::Now()));
    return GetDateLogFiles(std::chrono::year_month_day(today - std::chrono::days(day)), error);
}

std::vector<std::string> Logger::GetDateLogFiles(std::chrono::year_month_day date, std::error_code* error) {
    return LogHandler::GetDateLogFiles(date, error);
}

std::vector<std::string> Logger::GetAllLogFiles(std::error_code* error) { return LogHandler::GetAllLogFiles(error); }

// No value means there is no handler, while an empty list means one that has kept no lines.
std::optional<std::vector<std::string>> Logger::GetLocalLogs() {
    if (!_currentLogHandler) return std::nullopt;
    return _currentLogHandler->GetLocalLogs();
}

void Logger::ClearLocalLogs() {
    if (_currentLogHandler) _currentLogHandler->ClearLocalLogs();
}

std::shared_ptr<LogHandler> Logger::currentLogHandler() { return _currentLogHandler; }

}  // namespace tazu
