#pragma once
// The console log: log types numbered like the engine's (Error 0 ... Exception 4), a replaceable handler that may be
// swapped while other threads log, and a per-type filter. The default handler writes to standard error.
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Object;  // a scene object (engine/scene/Object.h), the context of a log line

enum class LogType : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

class ILogHandler {
public:
    virtual ~ILogHandler() = default;
    virtual void LogFormat(LogType type, const Object* context, const std::string& message) = 0;
    virtual void LogException(const std::exception& exception, const Object* context) = 0;
};

// The console's own handler: one line per message on standard error.
class ConsoleLogHandler final : public ILogHandler {
public:
    void LogFormat(LogType type, const Object* context, const std::string& message) override;
    void LogException(const std::exception& exception, const Object* context) override;
};

class Debug {
public:
    static void Log(const std::string& message, const Object* context = nullptr);
    static void LogWarning(const std::string& message, const Object* context = nullptr);
    static void LogError(const std::string& message, const Object* context = nullptr);
    static void LogException(const std::exception& exception, const Object* context = nullptr);
    static void Log(LogType type, const std::string& message, const Object* context = nullptr);

    // The current handler; safe to read and replace from any thread.
    static std::shared_ptr<ILogHandler> logHandler();
    static void SetLogHandler(std::shared_ptr<ILogHandler> handler);
    // Back to the console handler, every type allowed.
    static void ResetLog();

    // Per-type filter. Exceptions are always allowed while the log is enabled.
    static bool IsLogTypeAllowed(LogType type);
    static void SetLogTypeAllowed(LogType type, bool allowed);
    // Allows the types up to and including `type` in the order Error, Assert, Warning, Log (the engine's threshold).
    static void SetFilterLogType(LogType type);
    static void SetLogEnabled(bool enabled);
};

std::string_view LogTypeName(LogType type);

// What of an outside text (a server's reply) goes into a log line: the whole when it has at most `most` bytes, else
// its start, cut before a character, and how long the whole was. A reply of megabytes would otherwise be written
// whole with every retry, filling the log and the disk.
std::string LogExcerpt(std::string_view text, std::size_t most = 4096);
// The name that the console handler writes for a log line's context. Defined beside Object (engine/scene/Object.cpp),
// so that the log, below the scene, needs nothing of it but this.
const std::string& LogContextName(const Object& context);

}  // namespace engine
