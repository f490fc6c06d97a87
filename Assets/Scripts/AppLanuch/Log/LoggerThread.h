#pragma once
// The writer of one log file. Any thread queues records under the queue lock; the writer's own thread takes the
// whole queue about every 60 milliseconds (sooner when a lot is waiting) and writes it as lines "HH:mm:ss.fff",
// a type tag and the message, then flushes. Once per writer it deletes the log files of days no longer kept.
// Dispose writes out what is queued, closes the file and joins the thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Assets/Scripts/AppLanuch/Log/LogClock.h"
#include "Assets/Scripts/AppLanuch/Log/LogMutex.h"
#include "engine/io/AppendFile.h"
#include "engine/Debug.h"

namespace tazu {

class LoggerThread {
public:
    // One queued record.
    struct LogData {
        LogClock::TimePoint time;
        engine::LogType type = engine::LogType::Log;
        std::string message;
        bool isRepeat = false;  // a bare line: the message alone, without time and tag
    };

    LoggerThread();
    ~LoggerThread();
    LoggerThread(const LoggerThread&) = delete;
    LoggerThread& operator=(const LoggerThread&) = delete;

    // Opens the file and starts the writer thread; does nothing on a writer that was started or stopped before.
    void Start(const std::string& logFile, uint32_t maxLogDayCount);
    void Log(LogClock::TimePoint time, engine::LogType type, std::string_view str);
    void LogRepeat(std::string_view str);
    // Queues `message` by taking its text; `message` comes back holding storage to reuse (its content unspecified).
    void Take(LogClock::TimePoint time, engine::LogType type, std::string& message, bool isRepeat = false);
    // Writes the queue out now, on the caller's thread.
    void Flush();
    // Writes the queue out, closes the file and joins the writer thread. Records queued afterwards are dropped.
    void Dispose();

    // The passes that the writer thread has finished (the first one with its retention pass), for observers.
    int passes() const { return passes_.load(); }

    // The text of a line as the file holds it (without its line feed), for one record.
    static void AppendLine(std::string& out, const LogData& record);

    struct Batch;

private:
    void WriteLog();
    void Wake();
    void WriteBatch(Batch& batch);
    void CheckMaxDayCount();
    void ThreadMethod();
    void ReportFailure(const std::string& what);

    // Taken before _lockObj; guards the file and the write buffer, so passes never interleave.
    std::mutex fileMutex_;
    engine::AppendFile _fileStream;
    std::string buffer_;
    bool closed_ = false;
    bool reportedFailure_ = false;

    // Guards the queue.
    LogMutex _lockObj;
    // The writer thread's sleep between passes, which a full queue or the stop ends early.
    std::mutex sleepMutex_;
    std::condition_variable wake_;
    bool wakeRequested_ = false;
    std::unique_ptr<Batch> _logList;  // producers append here
    std::unique_ptr<Batch> spare_;    // the writer's side of the swap, kept to reuse its storage
    bool accepting_ = true;

    std::string _logFile;
    uint32_t _maxLogDayCount = 0;
    std::atomic<bool> _isAbort{false};
    std::atomic<bool> _isCheckMaxDayCount{false};
    std::atomic<int> passes_{0};
    std::thread thread_;
};

}  // namespace tazu
