/*
 * Records the engine's log messages by putting its own handler in place of the current one, which
 * it puts back at the end. Messages may arrive on any thread, so the handler's mutex guards the
 * lines and readers get copies.
 */
#include "support/LogCapture.h"

namespace support {

class LogCapture::Handler final : public engine::ILogHandler {
public:
    Handler(std::shared_ptr<engine::ILogHandler> previous, bool echo) : previous_(std::move(previous)), echo_(echo) {}
    void LogFormat(engine::LogType type, const engine::Object* context, const std::string& message) override {
        {
            // The lock ends before the message is passed on, so the previous handler may log or
            // read the lines without a deadlock.
            std::lock_guard lock(mutex);
            lines.push_back({type, message});
        }
        if (echo_ && previous_) previous_->LogFormat(type, context, message);
    }
    // Goes through `LogFormat`, so exceptions are recorded and echoed like other messages.
    void LogException(const std::exception& exception, const engine::Object* context) override {
        LogFormat(engine::LogType::Exception, context, exception.what());
    }
    mutable std::mutex mutex;
    std::vector<Line> lines;

private:
    std::shared_ptr<engine::ILogHandler> previous_;
    bool echo_;
};

LogCapture::LogCapture(bool echo) : previous_(engine::Debug::logHandler()) {
    handler_ = std::make_shared<Handler>(previous_, echo);
    engine::Debug::SetLogHandler(handler_);
}

LogCapture::~LogCapture() {
    // Restores only while its own handler is still installed, so a handler set later is not
    // displaced.
    if (engine::Debug::logHandler() == handler_) engine::Debug::SetLogHandler(previous_);
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    std::lock_guard lock(handler_->mutex);
    return handler_->lines;
}

std::vector<std::string> LogCapture::messages(engine::LogType type) const {
    std::vector<std::string> out;
    for (auto& line : lines())
        if (line.type == type) out.push_back(line.message);
    return out;
}

bool LogCapture::Contains(const std::string& fragment) const {
    for (auto& line : lines())
        if (line.message.find(fragment) != std::string::npos) return true;
    return false;
}

void LogCapture::Clear() {
    std::lock_guard lock(handler_->mutex);
    handler_->lines.clear();
}

}  // namespace support
