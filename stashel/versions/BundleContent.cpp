#include "stashel/versions/BundleContent.h"

#include <string>

#include "engine/io/Files.h"
#include "stashel/core/Logger.h"
#include "stashel/core/Utility.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/versions/Assets.h"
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
    content->plainName = VerifiedFiles::Tracks(name, content->hash);
    return content;
}

void BundleContent::Count(DownloadContent& content, bool present, std::uint64_t& downloadSize,
                          std::uint64_t& downloadedSize) {
    content.status = present ? DownloadContent::Status::Downloaded : DownloadContent::Status::Default;
    // The content's own remaining size, which never goes below nothing, in sums that never wrap.
    std::uint64_t& total = present ? downloadedSize : downloadSize;
    total = Utility::AddBytes(total, content.downloadSize());
}

// A missing file kept under a plain name may be another version of it. Its transfer then fetches it anew rather
// than continue it, so none of its bytes count as present; the file itself stays until then, for the set that may
// still use it. What the record does not know of such a file (one left by an older version of the asset system) is
// learnt first.
void BundleContent::SetAsideOtherVersion(const ManifestBundle& bundle, DownloadContent& content) {
    const std::string_view name = bundle.nameWithAppendHash;
    if (!VerifiedFiles::Tracks(name, bundle.hash) || content.savePath.empty()) return;
    if (!VerifiedFiles::Find(name) && engine::FileLength(content.savePath))
        VerifiedFiles::HashOf(name, content.savePath);
    const auto entry = VerifiedFiles::Find(name);
    if (entry && (entry->hash != bundle.hash || entry->whole)) content.downloadedBytes = 0;
}

std::shared_ptr<DownloadContent> BundleContent::Weigh(const ManifestBundle& bundle, std::uint64_t& downloadSize,
                                                      std::uint64_t& downloadedSize) {
    auto content = Of(bundle.nameWithAppendHash, bundle.hash, bundle.size);
    const bool present = Assets::IsDownloaded(bundle);
    Logger::I("AddBundle " + std::string(bundle.nameWithAppendHash) + " " + (present ? "True" : "False"));
    // A transfer that has begun on the file owns what is there.
    if (!present && content->status != DownloadContent::Status::Downloading) SetAsideOtherVersion(bundle, *content);
    Count(*content, present, downloadSize, downloadedSize);
    return content;
}

}  // namespace stashel
