#pragma once
// HTTP header fields as the network clients hand them out (names compared without regard to case), and the few
// header values that the clients themselves read.
// Plain values: any thread, one at a time per object.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

using HttpHeaders = std::map<std::string, std::string, CaseInsensitiveLess>;

// A whole text of decimal digits as an unsigned 64-bit number; nothing for anything else (sign, blanks, overflow).
std::optional<uint64_t> ParseUInt64(std::string_view text);

// The first byte of a "Content-Range" value of the form "bytes first-last/length".
std::optional<uint64_t> ContentRangeStart(std::string_view value);

// Whether a request header can be sent as given: a non-empty token for the name, and a value without CR, LF or NUL
// (either would let the caller forge further header lines).
bool IsValidRequestHeader(std::string_view name, std::string_view value);

}  // namespace engine
