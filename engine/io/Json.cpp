/*
 * Runs the library's event parser over a text with a handler that lets every value pass and counts
 * only the open objects and arrays, then turns the way the parse ended into a yes or a reason.
 */
#include "engine/io/Json.h"

namespace engine {
namespace {

// Counts nesting while the library parses, and stops it past the limit.
class DepthCheck final : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Returning false ends the parse at once, without a call to parse_error: 256 open levels pass,
    // the 257th stops it.
    bool start_object(std::size_t) override { return ++depth_ <= kMaxJsonDepth; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override { return ++depth_ <= kMaxJsonDepth; }
    bool end_array() override { return --depth_, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        reason = e.what();
        return false;
    }
    // Stays empty unless the parser itself met an error, which is how CheckJsonDepth tells bad
    // syntax from excess depth.
    std::string reason;

private:
    int depth_ = 0;
};

}  // namespace

bool CheckJsonDepth(std::string_view text, std::string* error) {
    DepthCheck check;
    // Strict by default, so text left over after the first value fails too.
    if (Json::sax_parse(text, &check)) return true;
    if (error)
        *error = check.reason.empty() ? "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                                      : "not JSON: " + check.reason;
    return false;
}

}  // namespace engine
