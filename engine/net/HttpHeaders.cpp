/*
 * Supplies the comparison that lets header lookups ignore ASCII case, the strict number parsing
 * for header values, and the check on request headers.
 */
#include "engine/net/HttpHeaders.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace engine {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsTokenChar(char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // strchr also finds the NUL that ends its list, so NUL needs a refusal of its own.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

std::optional<uint64_t> ParseUInt64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit: "12a" gives 12 with `end` short of the text's end,
    // and is refused.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<uint64_t> ContentRangeStart(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    // The length is checked first because std::equal reads as many characters of `value` as the
    // unit has.
    if (value.size() <= unit.size() || !std::equal(unit.begin(), unit.end(), value.begin(),
                                                   [](char a, char b) { return Lower(a) == Lower(b); }))
        return std::nullopt;
    value.remove_prefix(unit.size());
    auto dash = value.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    return ParseUInt64(value.substr(0, dash));
}

bool IsValidRequestHeader(std::string_view name, std::string_view value) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) return false;
    // The explicit length 3 keeps the NUL in the set; without it the literal would end there.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace engine
