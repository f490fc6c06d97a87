#pragma once
// File names that come from version files, manifests or a server are outside input. Before such a name becomes a
// local path it must be a plain relative name that stays inside its folder: not empty, not absolute, no "." or ".."
// component, no backslash and no NUL. Sub-folders separated by "/" are fine. It must also fit the file system:
// no component longer than it allows, and the whole path within its limit, so that such a name is refused here
// rather than failing later as a transfer.
// Functions without shared state: any thread.
#include <optional>
#include <string>
#include <string_view>

namespace stashel {

class SafeName {
public:
    static bool IsValid(std::string_view name);
    // Why `name` cannot be a file below `folder` ("it would leave its folder", "it is longer than a file system
    // allows"), or the empty text when it can.
    static std::string_view Refusal(std::string_view folder, std::string_view name);
    // folder + "/" + name, or nothing when the name is refused.
    static std::optional<std::string> Join(std::string_view folder, std::string_view name);
    // The name quoted for a log line, control characters shown as "?", cut after 200 characters.
    static std::string Printable(std::string_view name);
};

}  // namespace stashel
