#include "engine/DownloadHandler.h"

#include "engine/FileSink.h"
#include "engine/Texture2D.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// Bytes a file receiver may have waiting for the disk before it holds the transfer.
constexpr size_t kMaxQueued = 8 * 1024 * 1024;

}  // namespace

bool DownloadHandler::ReceiveResponse(long, const HttpHeaders&) { return true; }

bool DownloadHandlerBuffer::ReceiveData(const char* data, size_t size) {
    bytes_.append(data, size);
    return true;
}

bool DownloadHandlerTexture::Complete() {
    auto image = std::make_shared<Texture2D>();
    if (!image->LoadImage(bytes_, &error)) return false;
    image->readable = readable_;
    texture = std::move(image);
    return true;
}

DownloadHandlerFile::DownloadHandlerFile(fs::path path, bool append) : path_(std::move(path)), append_(append) {}

DownloadHandlerFile::~DownloadHandlerFile() = default;  // the sink abandons what it still holds

bool DownloadHandlerFile::ReceiveResponse(long status, const HttpHeaders& headers) {
    if (status < 200 || status >= 300) {
        discard_ = true;  // the body of an error answer is never taken for the file's content
        return true;
    }
    if (status != 206) {
        Open(false);
        return true;
    }
    std::error_code ec;
    uint64_t present = append_ ? fs::file_size(path_, ec) : 0;
    if (ec) present = 0;
    auto range = headers.find("Content-Range");
    auto start = range == headers.end() ? std::nullopt : ContentRangeStart(range->second);
    if (!start || *start != present) {
        error = "Partial answer starts at byte " + (start ? std::to_string(*start) : std::string("?")) +
                ", the file holds " + std::to_string(present) + " bytes";
        return false;
    }
    Open(present > 0);
    length_ = present;
    return true;
}

void DownloadHandlerFile::Open(bool keepBytes) {
    sink_ = std::make_unique<FileSink>(path_, keepBytes, computeMd5);
    appended_ = keepBytes;
    length_ = 0;
}

bool DownloadHandlerFile::ReceiveData(const char* data, size_t size) {
    if (discard_) return true;
    if (!sink_) Open(false);  // a body without a head (a local read) replaces the file
    bool tooLong = maxLength && length_ + size > *maxLength;
    if (tooLong) size = static_cast<size_t>(*maxLength - length_);
    sink_->Write(data, size);
    length_ += size;
    if (tooLong) {
        error = "Received more than the expected " + std::to_string(*maxLength) + " bytes";
        return false;
    }
    return true;
}

bool DownloadHandlerFile::Complete() {
    if (discard_) return true;
    if (!sink_) Open(false);  // an empty successful body still makes (or empties) the file
    sink_->Finish();
    return true;
}

bool DownloadHandlerFile::Pending() {
    if (!sink_ || discard_) return false;
    if (!sink_->finished()) return true;
    if (error.empty()) error = sink_->error();
    if (!md5_) md5_ = sink_->md5();
    return false;
}

bool DownloadHandlerFile::Busy() const { return sink_ && sink_->queuedBytes() > kMaxQueued; }

void DownloadHandlerFile::Abort() {
    if (sink_) sink_->Abandon();
}

}  // namespace engine
