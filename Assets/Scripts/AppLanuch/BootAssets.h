#pragma once
// Synchronous loads of the text assets that the boot driver reads at the entry (the base libraries' metadata and the
// entry module), from the bundle that the current version set lists for each: the downloaded copy, or the packed one
// for a build-in bundle. A bundle stays loaded for the rest of the run. With `verify`, the bundle file's MD5 is
// computed in this call and must equal the manifest's: a right size alone is not enough for bundles that carry code.
// Main thread only.
#include <string>
#include <string_view>

namespace engine {
class TextAsset;
}

namespace tazu {

// The asset, or null with the reason in `error` (not listed, no local file, wrong MD5, no such text asset).
engine::TextAsset* LoadBootTextAsset(std::string_view path, bool verify, std::string* error = nullptr);

}  // namespace tazu
