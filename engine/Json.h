#pragma once
// JSON for typed records, on nlohmann-json. Records declare their fields with ENGINE_JSON_RECORD: keys missing from
// a text keep the record's defaults, 64-bit integers stay exact. ParseRecord never yields a partly filled record:
// a text that does not parse, or a value of the wrong type, gives no record and the reason.
// Functions without shared state: any thread.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

#define ENGINE_JSON_RECORD(Type, ...) NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Type, __VA_ARGS__)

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

template <class T>
std::string ToJson(const T& record, int indent = -1) {
    return Json(record).dump(indent);
}

}  // namespace engine
