#pragma once
// How a call that can fail hands back its reason, written once: the outcome is a `bool` or a `std::optional<T>`,
// and the reason goes into `std::string* error` when the caller asks for it (it may pass nullptr):
//     if (size > limit) return Fail(error, "zip entry " + Quoted(name) + " is too large");
// Functions without shared state: any thread.
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// What Fail gives back: false to a call that answers `bool`, no value to one that answers `std::optional<T>`.
struct Failure {
    template <class T>
        requires std::same_as<T, bool>
    constexpr operator T() const noexcept {
        return false;
    }
    template <class T>
    constexpr operator std::optional<T>() const noexcept {
        return std::nullopt;
    }
};

// Gives `reason` to the caller who asked for it, and fails.
inline Failure Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return {};
}

// `text` between double quotes, as reasons name an entry, a file or an address.
inline std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '"').append(text).append(1, '"');
    return quoted;
}

}  // namespace engine
