#pragma once
// The check of an address handed in by game code or a server before anything is read from it: an absolute http or
// https address, a file:// address, or an absolute local path. Anything else (a relative path, another scheme, a
// malformed address) is refused with a text that says why; the check never throws. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct AbsoluteAddress {
    enum class Scheme { Http, Https, File };
    Scheme scheme = Scheme::File;
    // The address in absolute form: an address as given; a local path as its file:// address (percent-encoded).
    std::string absolute;
    // A file: its local path (decoded); empty for http and https.
    std::string path;

    bool isFile() const { return scheme == Scheme::File; }
};

// The checked form of `text`; nothing, with the reason in `error`, when it is not an absolute address or path.
std::optional<AbsoluteAddress> ParseAbsoluteAddress(std::string_view text, std::string* error = nullptr);

// The file:// address of an absolute local path, each path segment percent-encoded.
std::string FileAddressOf(std::string_view absolutePath);

}  // namespace engine
