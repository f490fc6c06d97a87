#pragma once
// File names that come from version files, manifests or a server are outside input. Before such a name becomes a
// local path it must be a plain relative name that stays inside its folder: not empty, not absolute, no "." or ".."
// component, no backslash and no NUL. Sub-folders separated by "/" are fine.
// Functions without shared state: any thread.
#include <optional>
#include <string>
#include <string_view>

namespace stashel {

class SafeName {
public:
    static bool IsValid(std::string_view name);
    // folder + "/" + name, or nothing when the name is not valid.
    static std::optional<std::string> Join(std::string_view folder, std::string_view name);
    // The name quoted for a log line, control characters shown as "?", cut after 200 characters.
    static std::string Printable(std::string_view name);
};

}  // namespace stashel
