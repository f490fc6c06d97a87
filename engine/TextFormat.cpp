/*
 * Expands placeholders in one pass from left to right: FormatText copies plain text, splits each
 * item into index, width and format, and lets FormatArgument and FormatNumber write the value
 * before padding it. Numbers with a format go through FixedDigits, which rounds on decimal text
 * rather than in floating point, and the sign is added last. The first error ends the call and
 * discards the text built so far.
 */
#include "engine/TextFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace engine {
namespace {

// The number's exact digits with `decimals` decimals, rounded half away from zero; no sign.
std::string FixedDigits(double magnitude, int decimals) {
    // 25 more digits than needed, all exact in practice: a binary fraction has a finite decimal expansion, and no
    // double's distance from a true half is as small as 10^-25 of its units at the rounding place.
    constexpr int kExtra = 25;
    // A double has at most 309 digits before the point, so 400 also leaves room for the point and
    // the terminator.
    std::vector<char> buffer(400 + decimals + kExtra);
    int length = std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals + kExtra, magnitude);
    std::string digits(buffer.data(), static_cast<size_t>(length));
    // For 2.5 with 0 decimals the text is "2." and 25 digits, so cut is 2; the digit there is '5',
    // what stays is "2", and the carry below makes it "3".
    size_t cut = digits.size() - kExtra;
    bool up = digits[cut] >= '5';
    digits.resize(cut);
    if (decimals == 0) digits.pop_back();  // the decimal point
    if (up) {
        size_t i = digits.size();
        // Carries from the right through the nines: 9.996 with 2 decimals is cut to "9.99" and
        // turns into "0.00" here.
        while (i-- > 0) {
            if (digits[i] == '.') continue;
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
        // The index wraps only when the loop ran off the front, meaning all digits were nines; the
        // new leading 1 turns "0.00" into "10.00".
        if (i == static_cast<size_t>(-1)) digits.insert(digits.begin(), '1');
    }
    return digits;
}

std::string GroupThousands(const std::string& digits) {
    size_t point = digits.find('.');
    size_t whole = point == std::string::npos ? digits.size() : point;
    std::string out;
    for (size_t i = 0; i < whole; ++i) {
        // A comma goes in where the whole digits still to come are a multiple of three: 1234567
        // has whole = 7, so commas precede i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (whole - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    out += digits.substr(whole);
    return out;
}

// Keeps the minus off a value that rounded to nothing: -0.001 as F2 is written 0.00.
bool IsZero(const std::string& digits) { return digits.find_first_not_of("0.,") == std::string::npos; }

std::string Shortest(double value, bool single) {
    char buffer[64];
    // The cast back to float matters: 0.1f is written 0.1, while the same value as a double needs
    // 0.10000000149011612.
    auto result = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                         : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<std::string> FormatNumber(double value, bool single, bool integer, std::string_view spec,
                                        std::string& error) {
    // These have no digits to format, so they are written before the format is looked at, even an
    // unsupported one.
    if (std::isnan(value)) return std::string("NaN");
    if (std::isinf(value)) return std::string(value < 0 ? "-Infinity" : "Infinity");
    if (spec.empty()) return integer ? std::to_string(static_cast<long long>(value)) : Shortest(value, single);
    char kind = static_cast<char>(spec[0] & ~0x20);  // upper case
    int precision = -1;
    if (spec.size() > 1) {
        auto digits = spec.substr(1);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), precision);
        // The number must fill the rest of the format, so "N2x" fails; a letter alone leaves
        // precision at -1, which selects the default.
        if (ec != std::errc() || end != digits.data() + digits.size() || precision > 99) {
            error = "unsupported format \"" + std::string(spec) + "\"";
            return std::nullopt;
        }
    }
    std::string digits;
    if (kind == 'N' || kind == 'F') {
        digits = FixedDigits(std::fabs(value), precision < 0 ? 2 : precision);
        if (kind == 'N') digits = GroupThousands(digits);
    } else if (kind == 'D' && integer) {
        digits = FixedDigits(std::fabs(value), 0);
        // D5 writes 42 as 00042; as the sign is added afterwards, -42 becomes -00042.
        if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
    } else {
        error = "unsupported format \"" + std::string(spec) + "\"";
        return std::nullopt;
    }
    return (value < 0 && !IsZero(digits) ? "-" : "") + digits;
}

std::optional<std::string> FormatArgument(const FormatArg& arg, std::string_view spec, std::string& error) {
    if (auto* text = std::get_if<std::string>(&arg)) return *text;
    if (auto* number = std::get_if<long long>(&arg)) {
        // Whole numbers beyond a double's exact range keep their digits when written without a format.
        if (spec.empty()) return std::to_string(*number);
        return FormatNumber(static_cast<double>(*number), false, true, spec, error);
    }
    if (auto* number = std::get_if<float>(&arg)) return FormatNumber(*number, true, false, spec, error);
    return FormatNumber(std::get<double>(arg), false, false, spec, error);
}

}  // namespace

std::optional<std::string> FormatText(std::string_view format, std::span<const FormatArg> args, std::string* error) {
    std::string reason;
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            return fail("a lone '}' at " + std::to_string(i));
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        size_t close = format.find('}', i);
        if (close == std::string_view::npos) return fail("a '{' without its '}' at " + std::to_string(i));
        std::string_view item = format.substr(i + 1, close - i - 1);
        std::string_view spec;
        // The format is split off before the width, so "{0,8:N2}" first gives N2 and "0,8", then
        // width 8 and index 0; a comma after the colon belongs to the format.
        if (size_t colon = item.find(':'); colon != std::string_view::npos) {
            spec = item.substr(colon + 1);
            item = item.substr(0, colon);
        }
        int width = 0;
        if (size_t comma = item.find(','); comma != std::string_view::npos) {
            auto text = item.substr(comma + 1);
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), width);
            // The limit bounds the padding one placeholder can add. from_chars skips no spaces, so
            // "{0, 8}" is malformed.
            if (ec != std::errc() || end != text.data() + text.size() || width > 1000 || width < -1000)
                return fail("a malformed width in {" + std::string(format.substr(i + 1, close - i - 1)) + "}");
            item = item.substr(0, comma);
        }
        size_t index = 0;
        auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), index);
        if (item.empty() || ec != std::errc() || end != item.data() + item.size())
            return fail("a malformed placeholder {" + std::string(format.substr(i + 1, close - i - 1)) + "}");
        if (index >= args.size())
            return fail("the placeholder {" + std::to_string(index) + "} has no argument (" +
                        std::to_string(args.size()) + " given)");
        auto text = FormatArgument(args[index], spec, reason);
        if (!text) return fail(reason);
        // Width 8 puts six spaces before "42" and width -8 puts them after it; a longer text is
        // never cut. The length is counted in bytes.
        size_t pad = static_cast<size_t>(std::abs(width)) > text->size() ? std::abs(width) - text->size() : 0;
        if (width > 0) out.append(pad, ' ');
        out += *text;
        if (width < 0) out.append(pad, ' ');
        // Continues at the closing brace, which the loop's own increment then steps over.
        i = close;
    }
    return out;
}

}  // namespace engine
