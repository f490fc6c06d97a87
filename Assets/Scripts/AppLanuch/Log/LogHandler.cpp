#include "Assets/Scripts/AppLanuch/Log/LogHandler.h"

#include <atomic>
#include <filesystem>
#include <regex>

#include "engine/Application.h"

namespace fs = std::filesystem;

namespace tazu {
namespace {

struct Settings {
    std::string logDir = "Logs";
    std::string logExtension = ".log";
    std::string prefixName;
    uint32_t maxLogDayCount = 5;
    std::string dateTimeFormat = "yyyyMMddHHmmss";
    std::string dateFormat = "yyyyMMdd";
    std::optional<std::string> logPath;
};

// The settings are written on the main thread and read by writer threads; the console flag is read on every message.
std::mutex settingsMutex;
Settings settings;
std::atomic<bool> printToConsole{true};

template <class T>
T Read(T Settings::*field) {
    std::lock_guard lock(settingsMutex);
    return settings.*field;
}

template <class T>
void Write(T Settings::*field, T value) {
    std::lock_guard lock(settingsMutex);
    settings.*field = std::move(value);
}

// The handler installed before the first LogHandler, remembered once for the run (until ResetStatics) and handed to
// every handler as it is made. Main thread only: threads that log read their handler's own copy.
std::optional<std::shared_ptr<engine::ILogHandler>> defaultLogHandler;

// The short date and long time of the invariant culture.
constexpr std::string_view kGeneralDateTime = "MM/dd/yyyy HH:mm:ss";
// Text storage that a logging thread keeps for its next message.
constexpr size_t kKeptCapacity = 16u << 10;

std::string EscapeForPattern(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The files of the log folder whose names (never their folders) end with the extension and contain `pattern`.
std::vector<std::string> ListLogFiles(const std::string& pattern, std::error_code* error) {
    std::vector<std::string> files;
    std::string folder = LogHandler::logPath();
    std::string extension = LogHandler::logExtension();
    std::regex match(pattern);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (EndsWith(name, extension) && std::regex_search(name, match)) files.push_back(it->path().string());
    }
    if (error) *error = ec;
    if (ec) files.clear();
    return files;
}

// The memory line of a message, "[date time] LogType : type---message]".
void FormatMemoryLine(std::string& line, LogClock::TimePoint now, engine::LogType type, const std::string& message) {
    thread_local std::chrono::sys_seconds second = std::chrono::sys_seconds::min();
    thread_local std::string time;
    auto nowSecond = std::chrono::floor<std::chrono::seconds>(now);
    if (nowSecond != second) {
        second = nowSecond;
        time = FormatDateTime(kGeneralDateTime, ToLocalTime(nowSecond));
    }
    std::string_view typeName = engine::LogTypeName(type);
    line.clear();
    line.reserve(time.size() + typeName.size() + message.size() + 18);
    line.append("[").append(time).append("] LogType : ").append(typeName).append("---").append(message).append("]");
}

}  // namespace

std::shared_ptr<LogHandler> LogHandler::Create() {
    if (!defaultLogHandler) defaultLogHandler = engine::Debug::logHandler();
    std::shared_ptr<LogHandler> handler(new LogHandler(*defaultLogHandler));
    engine::Debug::SetLogHandler(handler);
    return handler;
}

LogHandler::~LogHandler() = default;

void LogHandler::LogFormat(engine::LogType type, const engine::Object* context, const std::string& message) {
    if (!engine::Debug::IsLogTypeAllowed(type)) return;
    Log(type, message);
    if (printToConsole.load(std::memory_order_relaxed) && previous_) previous_->LogFormat(type, context, message);
}

void LogHandler::LogException(const std::exception& exception, const engine::Object* context) {
    // The engine's exceptions carry no stack trace, so the part after the line feed is empty.
    Log(engine::LogType::Exception, std::string(exception.what()) + "\n");
    if (printToConsole.load(std::memory_order_relaxed) && previous_) previous_->LogException(exception, context);
}

void LogHandler::Log(engine::LogType type, const std::string& message) {
    // Built before the lock and swapped in under it, so that the lock is held for little more than the queue append.
    // The strings that come back keep their storage for this thread's next message. The time is taken under the
    // lock, so that the file's times follow its order; the memory line, which shows whole seconds, is built again
    // only when a second began in between.
    auto early = LogClock::Now();
    thread_local std::string line, last, queued;
    FormatMemoryLine(line, early, type, message);
    last.assign(message);
    queued.assign(message);
    {
        std::lock_guard lock(mutex_);
        auto now = LogClock::Now();
        using std::chrono::floor, std::chrono::seconds;
        if (floor<seconds>(now) != floor<seconds>(early)) FormatMemoryLine(line, now, type, message);
        if (_lastLog && *_lastLog == message) {
            if (++_repeat >= 3) return;
        } else {
            LogRepeat(now);
            if (!_lastLog) _lastLog.emplace();
            _lastLog->swap(last);
        }
        if (_thread) _thread->Take(now, type, queued);
        AddLocalLog(line);
    }
    // Storage that came back from a very long message is not kept by the thread.
    for (std::string* kept : {&line, &last, &queued})
        if (kept->capacity() > kKeptCapacity) std::string().swap(*kept);
}

// Under the lock: the pending repeat count as one line of the file (never of the memory list).
void LogHandler::LogRepeat(LogClock::TimePoint now) {
    if (_repeat <= 0) return;
    if (_thread) _thread->Log(now, engine::LogType::Log, "[Repeat: " + std::to_string(_repeat) + "]");
    _repeat = 0;
}

// Under the lock: takes the line's text and gives back the storage of the line it replaces.
void LogHandler::AddLocalLog(std::string& line) {
    if (_logs.size() < static_cast<size_t>(_logsCount)) {
        _logs.emplace_back().swap(line);
        return;
    }
    // The oldest line gives its place to the newest.
    _logs[logsHead_].swap(line);
    logsHead_ = (logsHead_ + 1) % _logs.size();
}

void LogHandler::Start() {
    std::lock_guard lock(mutex_);
    StopWriter();
    auto now = LogClock::Now();
    std::string name;
    {
        std::lock_guard settingsLock(settingsMutex);
        name = settings.prefixName + FormatDateTime(settings.dateTimeFormat, ToLocalTime(now)) + settings.logExtension;
    }
    _logFile = (fs::path(logPath()) / name).string();
    _thread = std::make_unique<LoggerThread>();
    _thread->Start(_logFile, maxLogDayCount());
}

void LogHandler::Stop() {
    std::lock_guard lock(mutex_);
    StopWriter();
}

// Under the lock.
void LogHandler::StopWriter() {
    LogRepeat(LogClock::Now());
    if (_thread) _thread->Dispose();
    _thread.reset();
    _lastLog = std::string();
}

void LogHandler::Dispose() {
    Stop();
    engine::Debug::SetLogHandler(previous_);
}

void LogHandler::Flush() {
    std::lock_guard lock(mutex_);
    LogRepeat(LogClock::Now());
    if (_thread) _thread->Flush();
}

std::vector<std::string> LogHandler::GetLocalLogs() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    lines.reserve(_logs.size());
    for (size_t i = 0; i < _logs.size(); ++i) lines.push_back(_logs[(logsHead_ + i) % _logs.size()]);
    return lines;
}

void LogHandler::ClearLocalLogs() {
    std::lock_guard lock(mutex_);
    _logs.clear();
    logsHead_ = 0;
}

std::string LogHandler::currentLogFile() const {
    std::lock_guard lock(mutex_);
    return _logFile;
}

std::string LogHandler::logDir() { return Read(&Settings::logDir); }
void LogHandler::SetLogDir(std::string value) { Write(&Settings::logDir, std::move(value)); }
std::string LogHandler::logExtension() { return Read(&Settings::logExtension); }
void LogHandler::SetLogExtension(std::string value) { Write(&Settings::logExtension, std::move(value)); }
std::string LogHandler::prefixName() { return Read(&Settings::prefixName); }
void LogHandler::SetPrefixName(std::string value) { Write(&Settings::prefixName, std::move(value)); }
bool LogHandler::isPrintToConsole() { return printToConsole.load(); }
void LogHandler::SetIsPrintToConsole(bool value) { printToConsole.store(value); }
uint32_t LogHandler::maxLogDayCount() { return Read(&Settings::maxLogDayCount); }
void LogHandler::SetMaxLogDayCount(uint32_t value) { Write(&Settings::maxLogDayCount, value); }
std::string LogHandler::dateTimeFormat() { return Read(&Settings::dateTimeFormat); }
void LogHandler::SetDateTimeFormat(std::string value) { Write(&Settings::dateTimeFormat, std::move(value)); }
std::string LogHandler::dateFormat() { return Read(&Settings::dateFormat); }
void LogHandler::SetDateFormat(std::string value) { Write(&Settings::dateFormat, std::move(value)); }

void LogHandler::ResetStatics() {
    {
        std::lock_guard lock(settingsMutex);
        settings = Settings{};
    }
    printToConsole.store(true);
    defaultLogHandler.reset();
}

std::string LogHandler::logPath() {
    std::lock_guard lock(settingsMutex);
    if (!settings.logPath) {
        settings.logPath = engine::Application::isEditor()
                               ? settings.logDir
                               : (fs::path(engine::Application::persistentDataPath()) / settings.logDir).string();
    }
    return *settings.logPath;
}

std::vector<std::string> LogHandler::GetAllLogFiles(std::error_code* error) {
    std::string prefix = prefixName();
    size_t digits = dateTimeFormat().size();
    return ListLogFiles(EscapeForPattern(prefix) + "[0-9]{" + std::to_string(digits) + "}", error);
}

std::vector<std::string> LogHandler::GetDateLogFiles(std::chrono::year_month_day date, std::error_code* error) {
    std::string prefix = prefixName();
    std::string day = FormatDateTime(dateFormat(), ToLocalTime(date));
    std::vector<std::string> files;
    std::regex match(EscapeForPattern(prefix) + EscapeForPattern(day));
    for (std::string& file : GetAllLogFiles(error))
        if (std::regex_search(fs::path(file).filename().string(), match)) files.push_back(std::move(file));
    return files;
}

}  // namespace tazu
