#pragma once
// The rules that the remote loads (images, avatar-part atlases, bytes) share for the address a caller gives: only an
// address that begins with "https://" is remote, fetched once and cached; any other is read directly on every load.
// Refused are only addresses that name nothing to fetch (no scheme and no absolute path) or are unsafe (a control
// character); an address of a scheme the player does not fetch goes to the transfer, which fails with its own
// error. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace stashel {

struct RemoteAddress {
    // Begins with "https://" exactly (case-sensitive).
    static bool IsRemote(std::string_view address) { return address.starts_with("https://"); }
    // Ends with ".zip" exactly (case-sensitive).
    static bool IsZip(std::string_view address) { return address.ends_with(".zip"); }
    // The form in which the player reads the address: an address with a scheme as given, an absolute path as its
    // file:// address, a file packed into the application ("jar:file://…!/entry") as given. Nothing, with the reason
    // in `error`, for anything else (a relative path, a control character, a malformed address).
    static std::optional<std::string> Absolute(std::string_view address, std::string* error = nullptr);
    // Whether a load of `address` may begin; otherwise logs at error level `type` + " Error Url:" + the address + ","
    // + the reason, or, with `emptyLine`, `type` + " Error Url == null" for an empty address.
    static bool Accept(const std::string& address, std::string_view type, bool emptyLine);
};

}  // namespace stashel
