#pragma once
// Composite formatting of texts, as the platform's string formatting does it: numbered placeholders "{0}", with an
// optional width "{0,8}" / "{0,-8}" and format "{0:N0}"; "{{" and "}}" stand for single braces.
// Formats: N<d> (d decimals, default 2, with "," grouping the thousands), F<d> (d decimals, no grouping), D<d>
// (integers only, at least d digits); without a format a number is written in its shortest form that reads back as
// the same value. Rounding is half away from zero on the number's exact value. Texts ignore the format.
// Any thread.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

using FormatArg = std::variant<std::string, long long, double, float>;

// The formatted text; nothing, with the reason, for a malformed format, a placeholder beyond the arguments or a
// format that does not apply to its value.
std::optional<std::string> FormatText(std::string_view format, std::span<const FormatArg> args,
                                      std::string* error = nullptr);

}  // namespace engine
