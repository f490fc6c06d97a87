#pragma once
// JSON for typed records, on nlohmann-json. Records declare their fields with ENGINE_JSON_RECORD: keys missing from
// a text keep the record's defaults, 64-bit integers stay exact. ParseRecord never yields a partly filled record:
// a text that does not parse, or a value of the wrong type, gives no record and the reason. Records that come from
// outside and whose integers must fit their fields read each field with ReadField instead.
// Functions without shared state: any thread.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

#define ENGINE_JSON_RECORD(Type, ...) NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Type, __VA_ARGS__)

// The deepest nesting a text read from a file or a bundle may have. The readers of object trees (and the library's
// own writer, which error texts use) go one call deeper per level, so a text nested deeper than any content is
// refused before they see it.
inline constexpr int kMaxJsonDepth = 256;
// Whether `text` is JSON nested no deeper than kMaxJsonDepth; false with the reason ("not JSON: ..." or "JSON
// nested deeper than 256 levels") otherwise. Reads the text once, building nothing.
bool CheckJsonDepth(std::string_view text, std::string* error = nullptr);

template <class T>
std::optional<T> ParseRecord(std::string_view text, std::string* error = nullptr) {
    try {
        Json json = Json::parse(text);
        if (json.is_null()) {
            if (error) *error = "empty document";
            return std::nullopt;
        }
        return json.get<T>();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

// The integer `value` as a T, only when T holds it exactly; nothing for a boolean, a fraction or a number outside
// T's range. The reader's own conversion cuts numbers short (4294967297 and 1.9 become 1 in 32 bits, -1 becomes
// 2^64-1 unsigned, true becomes 1).
template <class T>
std::optional<T> IntegerIn(const Json& value) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    if (value.is_number_unsigned() && std::in_range<T>(value.get<std::uint64_t>()))
        return static_cast<T>(value.get<std::uint64_t>());
    if (value.is_number_integer() && !value.is_number_unsigned() && std::in_range<T>(value.get<std::int64_t>()))
        return static_cast<T>(value.get<std::int64_t>());
    return std::nullopt;
}

// The same, throwing (naming `key`) where it gives nothing.
template <class T>
T ExactInteger(const Json& value, std::string_view key) {
    if (auto exact = IntegerIn<T>(value)) return *exact;
    throw std::out_of_range("\"" + std::string(key) + "\": " + value.dump() + " does not fit its field");
}

// Reads one field of a record by hand, for records from outside whose numbers must fit their fields: an absent key
// or a JSON null leaves `field` as it is (its default); a value of another kind throws, and so does an integer field
// (or a list of integers) whose value does not fit, so that a bad value refuses the whole record.
template <class T>
void ReadField(const Json& object, std::string_view key, T& field) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        field = ExactInteger<T>(*it, key);
    } else {
        it->get_to(field);
    }
}

template <class T>
void ReadField(const Json& object, std::string_view key, std::vector<T>& field) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return;
    if (!it->is_array()) throw std::invalid_argument("\"" + std::string(key) + "\" must be a list, not " + it->dump());
    std::vector<T> values;
    values.reserve(it->size());
    for (const Json& value : *it) {
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
            values.push_back(ExactInteger<T>(value, key));
        else
            values.push_back(value.get<T>());
    }
    field = std::move(values);
}

template <class T>
std::string ToJson(const T& record, int indent = -1) {
    return Json(record).dump(indent);
}

}  // namespace engine
