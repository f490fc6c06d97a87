#pragma once
// The asset system's own log front. Only the error level writes: it goes to the engine's log at warning level,
// tagged "[stashel] <Error>", so that the asset system's failures stand out without counting as engine errors.
// Main thread only.
#include <string_view>

namespace engine {
class Object;
}

namespace stashel {

class Logger {
public:
    // Information and warnings are kept quiet on purpose: the asset system is chatty while it scans content.
    static void I(std::string_view message, const engine::Object* context = nullptr);
    static void W(std::string_view message, const engine::Object* context = nullptr);
    // "[stashel] <Error> " + message, at the engine's warning level.
    static void E(std::string_view message, const engine::Object* context = nullptr);
};

}  // namespace stashel
