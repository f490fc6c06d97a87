#include "Assets/Scripts/AppLanuch/MobileResponse.h"

#include "Assets/Scripts/AppLanuch/JsonFields.h"

namespace tazu {

void from_json(const engine::Json& json, MobileResponse& response) {
    if (!json.is_object()) throw std::invalid_argument("a host message must be a JSON object, not " + json.dump());
    if (auto it = json.find("isSuccess"); it != json.end() && !it->is_null()) response.isSuccess = it->get<int>();
    response.data = OptionalText(json, "data");
    response.funcName = OptionalText(json, "funcName");
}

}  // namespace tazu
