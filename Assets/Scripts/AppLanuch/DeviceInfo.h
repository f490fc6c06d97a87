#pragma once
// The device record that the host reports: five texts, each absent or present (an empty text is present), and the
// header map that the configuration service receives, built from the fields that hold a non-empty text.
// A plain record: any thread, one at a time per record.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/Json.h"

namespace tazu {

// Header name and value pairs, in the order they are sent.
using HeaderMap = std::vector<std::pair<std::string, std::string>>;

struct DeviceInfo {
    std::optional<std::string> version;
    std::optional<std::string> uuid;
    std::optional<std::string> platform;
    std::optional<std::string> mobile;
    std::optional<std::string> environment;

    // A new map on every call: the non-empty fields under their own names, in the order above.
    HeaderMap headerInfo() const;
};

void from_json(const engine::Json& json, DeviceInfo& info);
void to_json(engine::Json& json, const DeviceInfo& info);

}  // namespace tazu
