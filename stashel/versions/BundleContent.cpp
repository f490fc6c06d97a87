#include "stashel/versions/BundleContent.h"

#include <string>

#include "stashel/core/Assets.h"
#include "stashel/core/Logger.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/versions/Manifest.h"

namespace stashel {

std::shared_ptr<DownloadContent> BundleContent::Of(std::string_view name, std::string_view hash, std::uint64_t size) {
    return DownloadContent::Get(Assets::GetDownloadURL(name), Assets::GetDownloadDataPath(name).value_or(""),
                                std::string(hash), size, false);
}

void BundleContent::Count(DownloadContent& content, bool present, std::uint64_t& downloadSize,
                          std::uint64_t& downloadedSize) {
    content.status = present ? DownloadContent::Status::Downloaded : DownloadContent::Status::Default;
    // The content's own remaining size, which never goes below nothing.
    (present ? downloadedSize : downloadSize) += content.downloadSize();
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
