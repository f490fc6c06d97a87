#include "stashel/versions/BundleContent.h"

#include <string>

#include "stashel/core/Assets.h"
#include "stashel/core/Logger.h"
#include "stashel/core/Utility.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/versions/Manifest.h"

namespace stashel {

// The registered content of the file, holding this set's hash and size. An address registered earlier in the run
// (a file kept under its plain name, fetched or counted for an older set) may still expect the old ones, and a
// transfer would then verify the new file against them and fail on every retry. A transfer that is running on the
// content keeps what it started with.
std::shared_ptr<DownloadContent> BundleContent::Of(std::string_view name, std::string_view hash, std::uint64_t size) {
    auto content = DownloadContent::Get(Assets::GetDownloadURL(name), Assets::GetDownloadDataPath(name).value_or(""),
                                        std::string(hash), size, false);
    if (content->status != DownloadContent::Status::Downloading && (content->hash != hash || content->size != size)) {
        content->hash = hash;
        content->size = size;
    }
    return content;
}

void BundleContent::Count(DownloadContent& content, bool present, std::uint64_t& downloadSize,
                          std::uint64_t& downloadedSize) {
    content.status = present ? DownloadContent::Status::Downloaded : DownloadContent::Status::Default;
    // The content's own remaining size, which never goes below nothing, in sums that never wrap.
    std::uint64_t& total = present ? downloadedSize : downloadSize;
    total = Utility::AddBytes(total, content.downloadSize());
}

std::shared_ptr<DownloadContent> BundleContent::Weigh(const ManifestBundle& bundle, std::uint64_t& downloadSize,
                                                      std::uint64_t& downloadedSize) {
    auto content = Of(bundle.nameWithAppendHash, bundle.hash, bundle.size);
    const bool present = Assets::IsDownloaded(bundle);
    Logger::I("AddBundle " + std::string(bundle.nameWithAppendHash) + " " + (present ? "True" : "False"));
    // A transfer would continue the old bytes of a plain-named file into a corrupt file, so it goes first. A
    // transfer that has begun on it owns what is there.
    const bool plainName = bundle.nameWithAppendHash == bundle.name;
    if (!present && plainName && content->status != DownloadContent::Status::Downloading) content->Clear();
    Count(*content, present, downloadSize, downloadedSize);
    return content;
}

}  // namespace stashel
