#include "Assets/Scripts/AppLanuch/Log/LoggerThread.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Assets/Scripts/AppLanuch/Log/LogHandler.h"

namespace fs = std::filesystem;

namespace tazu {
namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(60);
// A queue holding this much text wakes the writer before its interval is up, which bounds the queue's memory.
constexpr size_t kEarlyWakeBytes = 1u << 20;
// The write buffer goes to the file whenever it holds this much.
constexpr size_t kWriteChunk = 1u << 20;
// Queue records kept, with their text storage, across passes.
constexpr size_t kKeptRecords = 16384;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Tag(engine::LogType type) {
    switch (type) {
        case engine::LogType::Error: return "|E|";
        case engine::LogType::Assert: return "|A|";
        case engine::LogType::Warning: return "|W|";
        case engine::LogType::Log: return "|L|";
        case engine::LogType::Exception: return "|Ex|";
    }
    return {};
}

void TwoDigits(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// "HH:mm:ss." of the second that a record falls in; local-time conversion happens once per second of records.
class SecondCache {
public:
    std::string_view Prefix(std::chrono::sys_seconds second) {
        if (second != second_) {
            second_ = second;
            LocalTime t = ToLocalTime(second);
            TwoDigits(text_, t.hour);
            text_[2] = ':';
            TwoDigits(text_ + 3, t.minute);
            text_[5] = ':';
            TwoDigits(text_ + 6, t.second);
            text_[8] = '.';
        }
        return {text_, 9};
    }

private:
    std::chrono::sys_seconds second_ = std::chrono::sys_seconds::min();
    char text_[9] = {};
};

thread_local SecondCache secondCache;

}  // namespace

// The queue: records whose strings keep their storage from pass to pass, so that a producer swaps its text in
// (and gets storage back for its next message) instead of allocating or copying under the lock.
struct LoggerThread::Batch {
    std::vector<LogData> records;
    size_t count = 0;
    size_t bytes = 0;

    LogData& Next() {
        if (count == records.size()) records.emplace_back();
        return records[count++];
    }
    void Clear() {
        // After a burst, storage beyond the usual is given back.
        if (records.size() > kKeptRecords) records.resize(kKeptRecords);
        count = 0;
        bytes = 0;
    }
};

LoggerThread::LoggerThread() : _logList(std::make_unique<Batch>()), spare_(std::make_unique<Batch>()) {}

LoggerThread::~LoggerThread() { Dispose(); }

void LoggerThread::Start(const std::string& logFile, uint32_t maxLogDayCount) {
    {
        std::lock_guard file(fileMutex_);
        if (closed_ || thread_.joinable()) return;
        _logFile = logFile;
        _maxLogDayCount = maxLogDayCount;
        _isCheckMaxDayCount = true;
        _isAbort = false;
        std::string error;
        if (!_fileStream.Open(logFile, &error))
            ReportFailure(error);
        else if (_fileStream.wasEmpty())
            buffer_.assign(kByteOrderMark);
    }
    thread_ = std::thread([this] { ThreadMethod(); });
}

void LoggerThread::Log(LogClock::TimePoint time, engine::LogType type, std::string_view str) {
    std::string text(str);
    Take(time, type, text, false);
}

void LoggerThread::LogRepeat(std::string_view str) {
    std::string text(str);
    Take(LogClock::TimePoint{}, engine::LogType::Log, text, true);
}

void LoggerThread::Take(LogClock::TimePoint time, engine::LogType type, std::string& message, bool isRepeat) {
    std::lock_guard lock(_lockObj);
    if (!accepting_) return;
    Batch& batch = *_logList;
    LogData& record = batch.Next();
    record.time = time;
    record.type = type;
    record.isRepeat = isRepeat;
    record.message.swap(message);
    size_t before = batch.bytes;
    batch.bytes += record.message.size();
    if (before < kEarlyWakeBytes && batch.bytes >= kEarlyWakeBytes) Wake();
}

void LoggerThread::Flush() { WriteLog(); }

// Ends the writer's sleep early (a full queue, or the stop).
void LoggerThread::Wake() {
    {
        std::lock_guard lock(sleepMutex_);
        wakeRequested_ = true;
    }
    wake_.notify_one();
}

void LoggerThread::Dispose() {
    _isAbort = true;
    {
        std::lock_guard file(fileMutex_);
        if (!closed_) {
            {
                std::lock_guard lock(_lockObj);
                std::swap(_logList, spare_);
                accepting_ = false;
            }
            WriteBatch(*spare_);
            _fileStream.Close();
            closed_ = true;
        }
    }
    Wake();
    if (thread_.joinable()) thread_.join();
}

void LoggerThread::WriteLog() {
    std::lock_guard file(fileMutex_);
    if (closed_) return;
    {
        std::lock_guard lock(_lockObj);
        std::swap(_logList, spare_);
    }
    WriteBatch(*spare_);
}

// Under fileMutex_: formats the batch into the write buffer, writes it out in large pieces and empties the batch.
void LoggerThread::WriteBatch(Batch& batch) {
    if (!_fileStream.isOpen()) {
        buffer_.clear();
        batch.Clear();
        return;
    }
    std::string error;
    bool ok = true;
    for (size_t i = 0; i < batch.count; ++i) {
        AppendLine(buffer_, batch.records[i]);
        buffer_ += '\n';
        if (buffer_.size() >= kWriteChunk) {
            ok = ok && _fileStream.Write(buffer_, &error);
            buffer_.clear();
        }
    }
    if (!buffer_.empty()) ok = ok && _fileStream.Write(buffer_, &error);
    buffer_.clear();
    if (!ok) ReportFailure(error);
    batch.Clear();
}

void LoggerThread::AppendLine(std::string& out, const LogData& record) {
    if (!record.isRepeat) {
        auto second = std::chrono::floor<std::chrono::seconds>(record.time);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record.time - second).count();
        char millis[3] = {static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                          static_cast<char>('0' + ms % 10)};
        out += secondCache.Prefix(second);
        out.append(millis, 3);
        out += Tag(record.type);
    }
    out += record.message;
}

// The writer thread must not log through the engine (that would come back here), so a failing file is reported
// once on standard error; the records of failed passes are dropped so the queue cannot grow without end.
void LoggerThread::ReportFailure(const std::string& what) {
    if (reportedFailure_) return;
    reportedFailure_ = true;
    std::fprintf(stderr, "log writer: %s: %s; its lines are dropped\n", _logFile.c_str(), what.c_str());
}

void LoggerThread::CheckMaxDayCount() {
    _isCheckMaxDayCount = false;
    std::string current = fs::path(_logFile).filename().string();
    std::vector<std::string> kept;
    auto today = std::chrono::sys_days(LocalDate(LogClock::Now()));
    std::string format = LogHandler::dateFormat();
    for (uint32_t i = 0; i < _maxLogDayCount; ++i)
        kept.push_back(FormatDateTime(format, ToLocalTime(std::chrono::year_month_day(today - std::chrono::days(i)))));
    std::error_code ec;
    for (const std::string& file : LogHandler::GetAllLogFiles(&ec)) {
        std::string name = fs::path(file).filename().string();
        if (name == current) continue;
        bool keep = false;
        for (const std::string& date : kept) keep = keep || name.find(date) != std::string::npos;
        if (!keep) fs::remove(file, ec);
    }
}

void LoggerThread::ThreadMethod() {
    while (!_isAbort) {
        WriteLog();
        if (_isCheckMaxDayCount) CheckMaxDayCount();
        ++passes_;
        std::unique_lock lock(sleepMutex_);
        wake_.wait_for(lock, kPassInterval, [this] { return wakeRequested_; });
        wakeRequested_ = false;
    }
}

}  // namespace tazu
