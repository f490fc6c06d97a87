#pragma once
// The check of an address handed in by game code or a server before anything is read from it: an absolute http or
// https address, a file:// address, or an absolute local path. Anything else (a relative path, another scheme, a
// malformed address) is refused with a text that says why; the check never throws. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct AbsoluteAddress {
    enum class Scheme { Http, Https, File, Other };
    Scheme scheme = Scheme::File;
    // The address in absolute form: an address as given; a local path as its file:// address (percent-encoded).
    std::string absolute;
    // A file: its local path (decoded); empty for http and https.
    std::string path;

    bool isFile() const { return scheme == Scheme::File; }
};

// The checked form of `text`; nothing, with the reason in `error`, when it is not an absolute address or path.
std::optional<AbsoluteAddress> ParseAbsoluteAddress(std::string_view text, std::string* error = nullptr);

// As ParseAbsoluteAddress, but an absolute address of any other scheme is taken too (Scheme::Other, as given), for a
// caller that leaves it to the transport to refuse what it cannot fetch. A text without a scheme still has to be an
// absolute path.
std::optional<AbsoluteAddress> ParseAddressOfAnyScheme(std::string_view text, std::string* error = nullptr);

// The file:// address of an absolute local path, each path segment percent-encoded.
std::string FileAddressOf(std::string_view absolutePath);

}  // namespace engine
