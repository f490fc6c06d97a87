#pragma once
// One message of the host activity: the host function it answers, whether that succeeded, and its payload.
// A plain record, read and made on the main thread, where host messages arrive.
#include <optional>
#include <string>

#include "engine/io/Json.h"

namespace tazu {

struct MobileResponse {
    int isSuccess = 0;  // 1 for success, anything else is a failure
    std::optional<std::string> data;
    std::optional<std::string> funcName;
};

// Keys that are absent (or null) leave the defaults; a value of the wrong type throws, as the JSON reader does.
void from_json(const engine::Json& json, MobileResponse& response);

}  // namespace tazu
