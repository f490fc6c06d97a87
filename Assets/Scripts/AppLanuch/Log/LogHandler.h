#pragma once
// The engine log's handler while the file logger is on: lets through what the engine's filter allows, counts
// immediate repeats instead of writing them, queues each line to the writer of the current log file, keeps the
// last 5000 lines in memory and passes every message on to the handler that was installed before the first one.
// Also holds the logger's settings (shared by all handlers, safe to change while others log) and the file queries.
// Any thread logs through a handler: its state is guarded by `mutex_`; switching the logger on and off is main
// thread only.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Assets/Scripts/AppLanuch/Log/LogMutex.h"
#include "Assets/Scripts/AppLanuch/Log/LoggerThread.h"
#include "engine/Debug.h"

namespace tazu {

class LogHandler final : public engine::ILogHandler, public std::enable_shared_from_this<LogHandler> {
public:
    // A new handler, already installed as the engine log's handler.
    static std::shared_ptr<LogHandler> Create();
    ~LogHandler() override;

    void LogFormat(engine::LogType type, const engine::Object* context, const std::string& message) override;
    void LogException(const std::exception& exception, const engine::Object* context) override;

    // Stops the current file and begins a new one named by the current time.
    void Start();
    // Reports a pending repeat count, writes out and stops the writer.
    void Stop();
    // Stop, then gives the engine log back to the handler that was there before.
    void Dispose();
    void Flush();
    std::vector<std::string> GetLocalLogs() const;
    void ClearLocalLogs();
    std::string currentLogFile() const;

    // Settings shared by all handlers.
    static std::string logDir();
    static void SetLogDir(std::string value);
    static std::string logExtension();
    static void SetLogExtension(std::string value);
    static std::string prefixName();
    static void SetPrefixName(std::string value);
    static bool isPrintToConsole();
    static void SetIsPrintToConsole(bool value);
    static uint32_t maxLogDayCount();
    static void SetMaxLogDayCount(uint32_t value);
    static std::string dateTimeFormat();
    static void SetDateTimeFormat(std::string value);
    static std::string dateFormat();
    static void SetDateFormat(std::string value);

    // The log folder, worked out at its first use and kept from then on.
    static std::string logPath();
    // The log files in the log folder: names with the log extension that hold prefixName and a run of digits as
    // long as the file-name pattern. Empty, with `error` set, when the folder cannot be listed.
    static std::vector<std::string> GetAllLogFiles(std::error_code* error = nullptr);
    // Of those, the files whose names hold prefixName and the date in dateFormat.
    static std::vector<std::string> GetDateLogFiles(std::chrono::year_month_day date, std::error_code* error = nullptr);

    // The shared state back to the start of a run (the logger's teardown): the settings at their defaults, the log
    // folder worked out again at its next use, and the engine log's handler remembered again by the next Create.
    // Main thread only, with no handler of this run left installed in the engine log.
    static void ResetStatics();

    static constexpr int kLogsCount = 5000;

private:
    explicit LogHandler(std::shared_ptr<engine::ILogHandler> previous) : previous_(std::move(previous)) {}
    void Log(engine::LogType type, const std::string& message);
    void LogRepeat(LogClock::TimePoint now);
    void StopWriter();
    void AddLocalLog(std::string& line);

    // Guards everything below; taken before the writer's queue lock, never held while logging.
    mutable LogMutex mutex_;
    std::optional<std::string> _lastLog;
    int _repeat = 0;
    std::unique_ptr<LoggerThread> _thread;
    // The memory lines as a ring whose strings keep their storage, so that a full list costs no allocation.
    std::vector<std::string> _logs;
    size_t logsHead_ = 0;   // index of the oldest line once the ring is full
    int _logsCount = kLogsCount;
    std::string _logFile;
    // The handler that was installed before the first LogHandler of this run: the console echo goes to it and
    // Dispose gives the engine log back to it. Set at creation and never changed, so logging threads read it freely.
    const std::shared_ptr<engine::ILogHandler> previous_;
};

}  // namespace tazu
