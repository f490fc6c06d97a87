#pragma once
// The text assets that the boot driver reads at the entry (the base libraries' metadata and the entry module),
// loaded within the call through the asset system and kept loaded for the rest of the run. With `verify`, the file
// that the asset's bundle was read from is hashed in this call: its MD5 must be the manifest's for that bundle, and
// the asset's bytes must lie in it; a right size alone is not enough for bundles that carry code.
// Main thread only.
#include <string>
#include <string_view>

namespace engine {
class TextAsset;
}

namespace tazu {

// The asset, or null with the reason in `error` (not listed, not loaded, no such text asset, wrong MD5).
engine::TextAsset* LoadBootTextAsset(std::string_view path, bool verify, std::string* error = nullptr);

}  // namespace tazu
