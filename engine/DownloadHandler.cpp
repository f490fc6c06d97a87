#include "engine/DownloadHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <openssl/evp.h>

#include "engine/Texture2D.h"

namespace fs = std::filesystem;

namespace engine {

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

struct DownloadHandlerFile::Digest {
    Digest() : context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context, EVP_md5(), nullptr); }
    ~Digest() { EVP_MD_CTX_free(context); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    std::string Finish() {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(context, value, &length);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string text;
        for (unsigned i = 0; i < length; ++i) {
            text += kHex[value[i] >> 4];
            text += kHex[value[i] & 15];
        }
        return text;
    }
    EVP_MD_CTX* context;
};

DownloadHandlerFile::DownloadHandlerFile(fs::path path, bool append) : path_(std::move(path)), append_(append) {}

DownloadHandlerFile::~DownloadHandlerFile() { Close(); }

bool DownloadHandlerFile::ReceiveResponse(long status, const HttpHeaders& headers) {
    if (status < 200 || status >= 300) {
        discard_ = true;  // the body of an error answer is never taken for the file's content
        return true;
    }
    if (status != 206) return Open(false);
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
    return Open(present > 0);
}

bool DownloadHandlerFile::Open(bool keepBytes) {
    std::error_code ec;
    if (path_.has_parent_path()) fs::create_directories(path_.parent_path(), ec);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (keepBytes ? O_APPEND : O_TRUNC);
    fd_ = ::open(path_.c_str(), flags, 0644);
    if (fd_ < 0) {
        error = "Cannot open " + path_.string() + ": " + std::strerror(errno);
        return false;
    }
    length_ = keepBytes ? static_cast<uint64_t>(::lseek(fd_, 0, SEEK_END)) : 0;
    appended_ = keepBytes;
    if (computeMd5 && !keepBytes) digest_ = std::make_unique<Digest>();
    return true;
}

bool DownloadHandlerFile::ReceiveData(const char* data, size_t size) {
    if (discard_) return true;
    if (fd_ < 0 && !Open(false)) return false;  // a body without a head (a local read) replaces the file
    bool tooLong = maxLength && length_ + size > *maxLength;
    if (tooLong) size = static_cast<size_t>(*maxLength - length_);
    if (digest_) EVP_DigestUpdate(digest_->context, data, size);
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "Cannot write " + path_.string() + ": " + std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        length_ += static_cast<uint64_t>(n);
    }
    if (tooLong) {
        error = "Received more than the expected " + std::to_string(*maxLength) + " bytes";
        return false;
    }
    return true;
}

bool DownloadHandlerFile::Complete() {
    // An empty successful body still makes (or empties) the file.
    if (!discard_ && fd_ < 0 && !Open(false)) return false;
    Close();
    if (digest_) md5_ = digest_->Finish();
    digest_.reset();
    return true;
}

void DownloadHandlerFile::Abort() { Close(); }

void DownloadHandlerFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace engine
