#include "engine/net/DownloadHandler.h"

#include "engine/io/FileSink.h"
#include "engine/net/NetworkSettings.h"
#include "engine/Player.h"
#include "engine/image/Texture2D.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// Bytes a file receiver may have waiting for the disk before it holds the transfer.
constexpr size_t kMaxQueued = 8 * 1024 * 1024;

}  // namespace

bool DownloadHandler::ReceiveResponse(long, const HttpHeaders&) { return true; }

DownloadHandlerBuffer::DownloadHandlerBuffer() : setting_(NetworkSettings::maxBodyBytes) {}

bool DownloadHandlerBuffer::ReceiveResponse(long, const HttpHeaders& headers) {
    auto length = headers.find("Content-Length");
    if (length != headers.end()) announced_ = ParseUInt64(length->second);
    return true;
}

// 1. The bound: the listed size, else the setting.
// 2. An answer that announces more than the bound is refused at its first byte; one that announced less than the
//    bound may not send more than it announced (a "Content-Length" beside a chunked body, or a growing file).
// 3. Bytes beyond the bound are never kept.
bool DownloadHandlerBuffer::ReceiveData(const char* data, size_t size) {
    const uint64_t bound = maxLength.value_or(setting_);
    if (announced_ && *announced_ > bound) {
        tooLarge = true;
        error = "The answer announces " + std::to_string(*announced_) + " bytes, more than the " +
                std::to_string(bound) + " allowed";
        return false;
    }
    const uint64_t limit = announced_ ? *announced_ : bound;
    if (size > limit - std::min<uint64_t>(bytes_.size(), limit)) {
        tooLarge = true;
        error = "Received more than the " + std::to_string(limit) + " bytes " +
                (announced_ ? std::string("announced") : std::string("allowed"));
        return false;
    }
    bytes_.append(data, size);
    return true;
}

bool DownloadHandlerTexture::Complete() {
    int width = 0, height = 0;
    if (!Texture2D::ReadImageSize(bytes_, width, height, &error)) return false;
    if (auto refusal = Texture2D::SizeRefusal(width, height, Texture2D::kMaxImageSide)) {
        tooLarge = true;
        error = std::move(*refusal);
        return false;
    }
    auto image = std::make_shared<Texture2D>();
    if (!image->LoadImage(bytes_, &error)) return false;
    image->readable = readable_;
    texture = std::move(image);
    return true;
}

DownloadHandlerFile::DownloadHandlerFile(fs::path path, std::optional<uint64_t> continueFrom)
    : path_(std::move(path)),
      continueFrom_(continueFrom),
      writers_(Player::Current().fileWriters()),
      settingLimit_(NetworkSettings::maxFileBodyBytes) {}

DownloadHandlerFile::~DownloadHandlerFile() = default;  // the sink still writes out what it holds

bool DownloadHandlerFile::ReceiveResponse(long status, const HttpHeaders& headers) {
    if (status < 200 || status >= 300) {
        discard_ = true;  // the body of an error answer is never taken for the file's content
        return true;
    }
    if (status != 206) {
        Open(std::nullopt);
        return true;
    }
    auto range = headers.find("Content-Range");
    auto start = range == headers.end() ? std::nullopt : ContentRangeStart(range->second);
    if (!continueFrom_ || !start || *start != *continueFrom_) {
        error = "Partial answer starts at byte " + (start ? std::to_string(*start) : std::string("?")) +
                ", the file is continued from " + std::to_string(continueFrom_.value_or(0));
        return false;
    }
    Open(*start);
    return true;
}

void DownloadHandlerFile::Open(std::optional<uint64_t> keep) {
    sink_ = std::make_unique<FileSink>(writers_, path_, keep, computeMd5, wake);
    appended_ = keep && *keep > 0;
    length_ = keep.value_or(0);
}

bool DownloadHandlerFile::ReceiveData(const char* data, size_t size) {
    if (discard_) return true;
    if (!sink_) Open(std::nullopt);  // a body without a head (a local read) replaces the file
    const uint64_t limit = maxLength.value_or(settingLimit_);
    const bool tooLong = length_ + size > limit;
    if (tooLong) size = static_cast<size_t>(limit - std::min(length_, limit));
    sink_->Write(data, size);
    length_ += size;
    if (!tooLong) return true;
    error = maxLength ? "Received more than the expected " + std::to_string(limit) + " bytes"
                      : "Received more than " + std::to_string(limit) + " bytes, the most a file may take";
    return false;
}

bool DownloadHandlerFile::Complete() {
    if (discard_) return true;
    if (!sink_) Open(std::nullopt);  // an empty successful body still makes (or empties) the file
    whole_ = true;
    sink_->Finish();
    return true;
}

bool DownloadHandlerFile::Pending() {
    if (!sink_ || discard_) return false;
    if (!sink_->finished()) return true;
    if (error.empty()) error = sink_->error();
    if (!md5_ && whole_) md5_ = sink_->md5();
    return false;
}

bool DownloadHandlerFile::Busy() const { return sink_ && sink_->queuedBytes() > kMaxQueued; }

// What arrived is written out; the transfer can be continued from there.
void DownloadHandlerFile::Abort() {
    if (sink_) sink_->Finish();
}

}  // namespace engine
