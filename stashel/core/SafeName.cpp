/*
 * Judges a name purely as text, first by its shape and then by its length, and never asks the
 * disk. IsValid and Join both go through Refusal, so a rule added there reaches both. Printable
 * stands apart and also takes names that were refused.
 */
#include "stashel/core/SafeName.h"

#include <climits>

namespace stashel {

namespace {

// The parts of `name` between its "/"; false at the first that `each` refuses.
template <class Each>
bool AllParts(std::string_view name, const Each& each) {
    // The `<=` lets an empty last part reach `each`: "a/" gives "a", then `from` is 2, equal to
    // the size, and gives "".
    for (std::size_t from = 0; from <= name.size();) {
        std::size_t end = name.find('/', from);
        if (end == std::string_view::npos) end = name.size();
        if (!each(name.substr(from, end - from))) return false;
        from = end + 1;
    }
    return true;
}

bool StaysInside(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    return AllParts(name, [](std::string_view part) { return part != "." && part != ".."; });
}

// NAME_MAX bytes for a component; PATH_MAX for a whole path, its terminating NUL included.
bool FitsTheFileSystem(std::string_view folder, std::string_view name) {
    // The 1 is the joining slash, and `>=` keeps a byte for the NUL. With a PATH_MAX of 4096 and a
    // folder of 10 bytes, a name of 4084 passes this test and 4085 does not.
    if (folder.size() + 1 + name.size() >= PATH_MAX) return false;
    return AllParts(name, [](std::string_view part) { return part.size() <= NAME_MAX; });
}

}  // namespace

bool SafeName::IsValid(std::string_view name) { return Refusal("", name).empty(); }

std::string_view SafeName::Refusal(std::string_view folder, std::string_view name) {
    if (!StaysInside(name)) return "it would leave its folder";
    if (!FitsTheFileSystem(folder, name)) return "it is longer than a file system allows";
    return {};
}

std::optional<std::string> SafeName::Join(std::string_view folder, std::string_view name) {
    if (!Refusal(folder, name).empty()) return std::nullopt;
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append("/").append(name);
    return path;
}

std::string SafeName::Printable(std::string_view name) {
    constexpr std::size_t kMax = 200;
    std::string text = "\"";
    for (std::size_t i = 0; i < name.size() && i < kMax; ++i) {
        // Unsigned, since a signed char would make bytes from 0x80 up negative and turn UTF-8 text
        // into "?".
        const auto c = static_cast<unsigned char>(name[i]);
        text += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    }
    if (name.size() > kMax) text += "...";
    text += '"';
    return text;
}

}  // namespace stashel
