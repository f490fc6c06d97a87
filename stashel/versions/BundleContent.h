#pragma once
// The download contents of a download-size check: the content of a file under the download address and the download
// folder with its hash and size, marked Downloaded when the file is present and Default otherwise, its remaining
// size counted on the matching side. Shared by the download-size request and the sound-bank set. Main thread only.
#include <cstdint>
#include <memory>
#include <string_view>

namespace stashel {

class DownloadContent;
struct ManifestBundle;

struct BundleContent {
    // The shared content of the file `name` (not cleared).
    static std::shared_ptr<DownloadContent> Of(std::string_view name, std::string_view hash, std::uint64_t size);
    // Marks the content and adds its remaining size to `downloadedSize` when present, else to `downloadSize`.
    static void Count(DownloadContent& content, bool present, std::uint64_t& downloadSize,
                      std::uint64_t& downloadedSize);
    // The content of a bundle, weighed and counted; logs "AddBundle <name> True|False" at information level. A
    // missing file kept under its plain name (a bundle of a "sonvar" group) may be another version of it: it stays
    // where it is until its transfer fetches it anew (rather than continue it), and none of its bytes count.
    static std::shared_ptr<DownloadContent> Weigh(const ManifestBundle& bundle, std::uint64_t& downloadSize,
                                                  std::uint64_t& downloadedSize);

private:
    static void SetAsideOtherVersion(const ManifestBundle& bundle, DownloadContent& content);
};

}  // namespace stashel
