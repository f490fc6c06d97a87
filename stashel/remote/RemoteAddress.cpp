#include "stashel/remote/RemoteAddress.h"

#include <algorithm>

#include "engine/net/AbsoluteAddress.h"
#include "engine/Debug.h"
#include "engine/net/PackageFiles.h"

namespace stashel {
namespace {

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::optional<std::string> RemoteAddress::Absolute(std::string_view address, std::string* error) {
    if (std::any_of(address.begin(), address.end(), IsControl)) {
        if (error) *error = "the address holds a control character";
        return std::nullopt;
    }
    if (engine::IsPackageAddress(address)) {
        if (!engine::ParsePackageAddress(address, error)) return std::nullopt;
        return std::string(address);
    }
    auto parsed = engine::ParseAddressOfAnyScheme(address, error);
    if (!parsed) return std::nullopt;
    return std::move(parsed->absolute);
}

bool RemoteAddress::Accept(const std::string& address, std::string_view type, bool emptyLine) {
    if (address.empty() && emptyLine) {
        engine::Debug::LogError(std::string(type) + " Error Url == null");
        return false;
    }
    std::string why;
    if (Absolute(address, &why)) return true;
    engine::Debug::LogError(std::string(type) + " Error Url:" + address + "," + why);
    return false;
}

}  // namespace stashel
