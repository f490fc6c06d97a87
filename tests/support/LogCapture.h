#pragma once
// Records every console log message while installed (and still echoes to the previous handler when asked).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Debug.h"

namespace support {

class LogCapture {
public:
    struct Line {
        engine::LogType type;
        std::string message;
    };
    explicit LogCapture(bool echo = false);
    ~LogCapture();

    std::vector<Line> lines() const;
    // Messages of one type, in order.
    std::vector<std::string> messages(engine::LogType type) const;
    bool Contains(const std::string& fragment) const;
    void Clear();

private:
    class Handler;
    std::shared_ptr<Handler> handler_;
    std::shared_ptr<engine::ILogHandler> previous_;
};

}  // namespace support
