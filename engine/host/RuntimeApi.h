#pragma once
// The hot-update runtime's registration of supplementary metadata: the bytes of an ahead-of-time compiled library,
// checked against our own image header and recorded for the rest of the player's run. Answers with a result code
// that has a name ("OK" on success). Main thread only; the records end with the player.
//
// Image header, little-endian: the magic "TZMD", a 32-bit format number (MetadataFormat), a 64-bit payload length,
// then exactly that many payload bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class HomologousImageMode : int { Consistent = 0, SuperSet = 1 };

enum class LoadImageErrorCode : int {
    OK = 0,
    BAD_IMAGE_FORMAT,             // too short for the header, or another magic
    UNSUPPORTED_FORMAT_VERSION,   // a format number we do not read
    IMAGE_LENGTH_MISMATCH,        // the payload is not as long as the header says
    UNKNOWN_IMAGE_MODE,
};

std::string_view LoadImageErrorCodeName(LoadImageErrorCode code);

class RuntimeApi {
public:
    static constexpr std::string_view MetadataMagic = "TZMD";
    static constexpr std::uint32_t MetadataFormat = 1;
    static constexpr std::size_t HeaderSize = 16;

    static LoadImageErrorCode LoadMetadataForAOTAssembly(std::string_view bytes, HomologousImageMode mode);
    // The payloads registered in this run, in registration order.
    static const std::vector<std::string>& RegisteredMetadata();
    // An image of `payload` in the header's form, for content builders and tests.
    static std::string MakeMetadataImage(std::string_view payload, std::uint32_t format = MetadataFormat);
};

}  // namespace engine
