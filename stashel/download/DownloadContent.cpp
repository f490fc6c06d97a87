#include "stashel/download/DownloadContent.h"

#include "engine/io/DataFolders.h"
#include "engine/io/Files.h"
#include "stashel/core/Runtime.h"
#include "stashel/download/Downloader.h"

namespace stashel {

std::unordered_map<std::string, std::shared_ptr<DownloadContent>>& DownloadContent::Contents() {
    return Downloader::State().Contents;
}

std::shared_ptr<DownloadContent> DownloadContent::Get(const std::string& url, const std::string& savePath,
                                                      const std::string& hash, uint64_t size, bool clear) {
    auto& contents = Contents();
    if (auto found = contents.find(url); found != contents.end()) return found->second;
    auto content = std::make_shared<DownloadContent>();
    content->url = url;
    content->savePath = savePath;
    content->hash = hash;
    content->size = size;
    if (clear && !Downloader::Resumable) content->Clear();
    contents.emplace(url, content);
    return content;
}

void DownloadContent::Clear() {
    if (!savePath.empty()) engine::DataFolders::Remove(savePath);
    downloadedBytes = 0;
    status = Status::Default;
}

std::optional<uint64_t> DownloadContent::MeasureFile() {
    // A link at the path (or on its way) is no file of ours: it counts as nothing present.
    auto length = engine::FileLength(savePath);
    downloadedBytes = length.value_or(0);
    return length;
}

}  // namespace stashel
