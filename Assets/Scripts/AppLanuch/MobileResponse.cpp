#include "Assets/Scripts/AppLanuch/MobileResponse.h"

#include <cstdint>

#include "Assets/Scripts/AppLanuch/JsonFields.h"

namespace tazu {
namespace {

// The flag as a 32-bit integer. The reader's own conversion would make 1 of true, 1.9 and 4294967297; only the
// integer 1 is success, so a boolean, a fraction or a number outside 32 bits reads as a failure (0). A text or
// another kind of value still throws.
int32_t ReadSuccessFlag(const engine::Json& value) {
    if (value.is_boolean() || value.is_number_float()) return 0;
    if (value.is_number_unsigned()) return value.get<uint64_t>() <= INT32_MAX ? value.get<int32_t>() : 0;
    if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        return number >= INT32_MIN && number <= INT32_MAX ? static_cast<int32_t>(number) : 0;
    }
    return value.get<int32_t>();
}

}  // namespace

void from_json(const engine::Json& json, MobileResponse& response) {
    if (!json.is_object()) throw std::invalid_argument("a host message must be a JSON object, not " + json.dump());
    if (auto it = json.find("isSuccess"); it != json.end() && !it->is_null()) response.isSuccess = ReadSuccessFlag(*it);
    response.data = OptionalText(json, "data");
    response.funcName = OptionalText(json, "funcName");
}

}  // namespace tazu
