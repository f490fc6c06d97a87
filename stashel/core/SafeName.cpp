#include "stashel/core/SafeName.h"

namespace stashel {

bool SafeName::IsValid(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    std::size_t from = 0;
    while (from <= name.size()) {
        std::size_t end = name.find('/', from);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(from, end - from);
        if (part == "." || part == "..") return false;
        from = end + 1;
    }
    return true;
}

std::optional<std::string> SafeName::Join(std::string_view folder, std::string_view name) {
    if (!IsValid(name)) return std::nullopt;
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append("/").append(name);
    return path;
}

std::string SafeName::Printable(std::string_view name) {
    constexpr std::size_t kMax = 200;
    std::string text = "\"";
    for (std::size_t i = 0; i < name.size() && i < kMax; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        text += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (name.size() > kMax) text += "...";
    text += '"';
    return text;
}

}  // namespace stashel
