#include "engine/host/RuntimeApi.h"

#include <cstring>

#include "engine/Player.h"

namespace engine {
namespace {

std::vector<std::string>& Registered() {
    static std::vector<std::string> registered;
    return registered;
}

// Each player's run starts with no registrations.
const PlayerTeardown teardown([] { Registered().clear(); });

template <class T>
T ReadLittle(const char* bytes) {
    T value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | static_cast<unsigned char>(bytes[i]));
    return value;
}

template <class T>
void WriteLittle(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::string_view LoadImageErrorCodeName(LoadImageErrorCode code) {
    switch (code) {
        case LoadImageErrorCode::OK: return "OK";
        case LoadImageErrorCode::BAD_IMAGE_FORMAT: return "BAD_IMAGE_FORMAT";
        case LoadImageErrorCode::UNSUPPORTED_FORMAT_VERSION: return "UNSUPPORTED_FORMAT_VERSION";
        case LoadImageErrorCode::IMAGE_LENGTH_MISMATCH: return "IMAGE_LENGTH_MISMATCH";
        case LoadImageErrorCode::UNKNOWN_IMAGE_MODE: return "UNKNOWN_IMAGE_MODE";
    }
    return "UNKNOWN";
}

LoadImageErrorCode RuntimeApi::LoadMetadataForAOTAssembly(std::string_view bytes, HomologousImageMode mode) {
    if (mode != HomologousImageMode::Consistent && mode != HomologousImageMode::SuperSet)
        return LoadImageErrorCode::UNKNOWN_IMAGE_MODE;
    if (bytes.size() < HeaderSize || bytes.substr(0, MetadataMagic.size()) != MetadataMagic)
        return LoadImageErrorCode::BAD_IMAGE_FORMAT;
    if (ReadLittle<std::uint32_t>(bytes.data() + 4) != MetadataFormat) return LoadImageErrorCode::UNSUPPORTED_FORMAT_VERSION;
    if (ReadLittle<std::uint64_t>(bytes.data() + 8) != bytes.size() - HeaderSize)
        return LoadImageErrorCode::IMAGE_LENGTH_MISMATCH;
    Registered().emplace_back(bytes.substr(HeaderSize));
    return LoadImageErrorCode::OK;
}

const std::vector<std::string>& RuntimeApi::RegisteredMetadata() { return Registered(); }

std::string RuntimeApi::MakeMetadataImage(std::string_view payload, std::uint32_t format) {
    std::string image(MetadataMagic);
    WriteLittle(image, format);
    WriteLittle(image, static_cast<std::uint64_t>(payload.size()));
    image.append(payload);
    return image;
}

}  // namespace engine
