#include "stashel/download/DownloadContent.h"

#include <filesystem>

#include "stashel/core/Runtime.h"
#include "stashel/download/Downloader.h"

namespace fs = std::filesystem;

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
    std::error_code ec;
    if (!savePath.empty()) fs::remove(savePath, ec);
    downloadedBytes = 0;
    status = Status::Default;
}

uint64_t DownloadContent::GetDownloadedBytes() {
    std::error_code ec;
    uint64_t length = 0;
    if (!savePath.empty() && fs::is_regular_file(savePath, ec)) {
        auto size = fs::file_size(savePath, ec);
        if (!ec) length = size;
    }
    downloadedBytes = length;
    return length;
}

}  // namespace stashel
