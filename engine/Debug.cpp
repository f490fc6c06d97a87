/*
 * Sends log messages from any thread through an on/off switch and a per-type bit mask to one
 * replaceable handler. The switch and the mask are atomics read without a lock, while the handler
 * pointer is copied under a mutex and called after it is released.
 */
#include "engine/Debug.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {

// The handler in force; any thread logs. A plain mutex rather than an atomic shared pointer: the standard library's
// lock-free form is one that race detectors cannot follow, and an uncontended lock costs about as much.
struct HandlerSlot {
    std::mutex mutex;
    std::shared_ptr<ILogHandler> handler = std::make_shared<ConsoleLogHandler>();  // guarded by `mutex`
};

// Built on first use, so logging already works while other static objects are being constructed.
HandlerSlot& Handler() {
    static HandlerSlot slot;
    return slot;
}

// One bit for each of the five log types, 0 to 4.
constexpr unsigned kAllTypes = 0x1f;
std::atomic<unsigned> allowedTypes{kAllTypes};
std::atomic<bool> logEnabled{true};

unsigned Bit(LogType type) { return 1u << static_cast<int>(type); }

}  // namespace

// The views cover string literals, so their data() ends in a null byte, which the console
// handler's %s needs.
std::string_view LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "Log";
}

std::string LogExcerpt(std::string_view text, std::size_t most) {
    if (text.size() <= most) return std::string(text);
    // For the three bytes of "aé" and a limit of 2, text[2] is a continuation byte, so the cut
    // moves back to 1 and the result is "a... (3 bytes)".
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

void ConsoleLogHandler::LogFormat(LogType type, const Object* context, const std::string& message) {
    // Shared by all instances, so lines from an old and a new console handler do not mix during a
    // swap.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (context)
        std::fprintf(stderr, "[%s] %s (%s)\n", LogTypeName(type).data(), message.c_str(),
                     LogContextName(*context).c_str());
    else
        std::fprintf(stderr, "[%s] %s\n", LogTypeName(type).data(), message.c_str());
}

void ConsoleLogHandler::LogException(const std::exception& exception, const Object* context) {
    LogFormat(LogType::Exception, context, exception.what());
}

void Debug::Log(const std::string& message, const Object* context) { Log(LogType::Log, message, context); }
void Debug::LogWarning(const std::string& message, const Object* context) {
    Log(LogType::Warning, message, context);
}
void Debug::LogError(const std::string& message, const Object* context) { Log(LogType::Error, message, context); }

void Debug::Log(LogType type, const std::string& message, const Object* context) {
    if (!IsLogTypeAllowed(type)) return;
    // The local shared pointer keeps the handler alive through the call even if another thread
    // replaces it. With no lock held, a handler may itself log or set a handler; a null handler
    // drops the message.
    if (auto handler = logHandler()) handler->LogFormat(type, context, message);
}

void Debug::LogException(const std::exception& exception, const Object* context) {
    if (!logEnabled.load(std::memory_order_relaxed)) return;
    if (auto handler = logHandler()) handler->LogException(exception, context);
}

std::shared_ptr<ILogHandler> Debug::logHandler() {
    HandlerSlot& slot = Handler();
    std::lock_guard lock(slot.mutex);
    return slot.handler;
}

void Debug::SetLogHandler(std::shared_ptr<ILogHandler> handler) {
    HandlerSlot& slot = Handler();
    std::lock_guard lock(slot.mutex);
    slot.handler.swap(handler);  // the old handler ends with the parameter, after the lock is released
}

void Debug::ResetLog() {
    SetLogHandler(std::make_shared<ConsoleLogHandler>());
    allowedTypes = kAllTypes;
    logEnabled = true;
}

bool Debug::IsLogTypeAllowed(LogType type) {
    if (!logEnabled.load(std::memory_order_relaxed)) return false;
    // The mask is not consulted here, so clearing the Exception bit has no effect; only the main
    // switch silences exceptions.
    if (type == LogType::Exception) return true;
    return (allowedTypes.load(std::memory_order_relaxed) & Bit(type)) != 0;
}

void Debug::SetLogTypeAllowed(LogType type, bool allowed) {
    if (allowed)
        allowedTypes |= Bit(type);
    else
        allowedTypes &= ~Bit(type);
}

void Debug::SetFilterLogType(LogType type) {
    // Threshold order of the engine: Error < Assert < Warning < Log; Exception always passes.
    unsigned mask = Bit(LogType::Exception);
    const LogType order[] = {LogType::Error, LogType::Assert, LogType::Warning, LogType::Log};
    // Warning gives 16 + 1 + 2 + 4 = 23, which leaves out only Log (8). Exception matches no
    // entry, so the loop runs through and allows every type.
    for (LogType t : order) {
        mask |= Bit(t);
        if (t == type) break;
    }
    allowedTypes = mask;
}

// The mask is left alone, so switching the log back on restores the earlier filter.
void Debug::SetLogEnabled(bool enabled) { logEnabled = enabled; }

}  // namespace engine
