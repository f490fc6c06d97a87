#include "stashel/core/Logger.h"

#include <string>

#include "engine/Debug.h"

namespace stashel {

void Logger::I(std::string_view, const engine::Object*) {}

void Logger::W(std::string_view, const engine::Object*) {}

void Logger::E(std::string_view message, const engine::Object* context) {
    std::string line = "[stashel] <Error> ";
    line += message;
    engine::Debug::LogWarning(line, context);
}

}  // namespace stashel
