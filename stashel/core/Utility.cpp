#include "stashel/core/Utility.h"

#include <openssl/evp.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/Application.h"
#include "engine/io/DataFolders.h"
#include "engine/io/Files.h"
#include "stashel/core/Runtime.h"

namespace fs = std::filesystem;

namespace stashel {
namespace {

struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

// The hash cache (in the runtime) is shared with the downloader's worker threads, which verify their files through it.
std::mutex& HashMutex() { return Runtime::Get().hashes.mutex; }
std::unordered_map<std::string, Utility::FileMetadata>& HashData() { return Runtime::Get().hashes.files; }

struct FileStamp {
    fs::file_time_type lastWriteTime;
    std::int64_t size = 0;
};

// Nothing for a path that holds no regular file, or only through a symbolic link: a link is never hashed.
std::optional<FileStamp> StampOf(const std::string& filename) {
    auto status = engine::DataFolders::Status(filename);
    if (!status || !S_ISREG(status->st_mode)) return std::nullopt;
    const auto written = std::chrono::sys_seconds(std::chrono::seconds(status->st_mtim.tv_sec)) +
                         std::chrono::nanoseconds(status->st_mtim.tv_nsec);
    FileStamp stamp;
    stamp.lastWriteTime = std::chrono::file_clock::from_sys(written);
    stamp.size = static_cast<std::int64_t>(status->st_size);
    return stamp;
}

bool ChangedLocked(const std::string& filename, const std::optional<FileStamp>& stamp) {
    if (!stamp) return true;
    auto it = HashData().find(filename);
    if (it == HashData().end()) return true;
    return it->second.LastWriteTime != stamp->lastWriteTime || it->second.Size != stamp->size;
}

// MD5 of the whole file, read in large chunks; nothing when it cannot be read to the end.
std::optional<std::string> HashFile(const std::string& filename) {
    std::ifstream in(filename, std::ios::binary);
    if (!in) return std::nullopt;
    Digest digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) != 1) return std::nullopt;
    std::vector<char> chunk(1 << 20);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        auto got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(digest.get(), chunk.data(), static_cast<size_t>(got)) != 1) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> out{};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(digest.get(), out.data(), &length) != 1) return std::nullopt;
    return Utility::ToHash({out.data(), length});
}

void StoreLocked(const std::string& filename, const std::string& hash, const FileStamp& stamp) {
    HashData()[filename] = Utility::FileMetadata{hash, stamp.lastWriteTime, stamp.size};
}

}  // namespace

std::string_view PlatformName(Platform platform) {
    switch (platform) {
        case Platform::iOS: return "iOS";
        case Platform::Android: return "Android";
        case Platform::OSX: return "OSX";
        case Platform::Windows: return "Windows";
        case Platform::WebGL: return "WebGL";
        case Platform::Linux: return "Linux";
        case Platform::Default: return "Default";
    }
    return "Default";
}

std::string Utility::FormatBytes(std::uint64_t bytes) {
    if (bytes == 0) return "0 B";
    std::size_t index = 0;
    while (static_cast<std::uint64_t>(byteUnits[index]) > bytes) ++index;
    const auto unit = static_cast<std::uint64_t>(byteUnits[index]);
    // Hundredths of the unit, rounded half up; the remainder is below 2^30, so nothing overflows.
    const std::uint64_t remainder = bytes % unit;
    const std::uint64_t hundredths = bytes / unit * 100 + (remainder * 100 + unit / 2) / unit;
    std::string text = std::to_string(hundredths / 100);
    const std::uint64_t fraction = hundredths % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    text += ' ';
    text += byteUnitsNames[index];
    return text;
}

void Utility::CreateDirectoryIfNecessary(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) return;
    // Made without following a link on the way, so no folder is ever made elsewhere through one.
    auto status = engine::DataFolders::Status(folder);
    if (!status || !S_ISDIR(status->st_mode)) engine::DataFolders::MakeFolders(folder);
}

std::string Utility::ToHash(std::span<const std::uint8_t> data) { return engine::ToHex(data.data(), data.size()); }

std::string Utility::ComputeHash(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> out{};
    unsigned length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_md5(), nullptr) != 1) return {};
    return ToHash({out.data(), length});
}

std::string Utility::ComputeHash(const std::string& filename) {
    // The stamp is taken before reading: a file that changes while it is hashed gets a stamp that no longer
    // matches, so its next hash is computed anew.
    const auto stamp = StampOf(filename);
    if (!stamp) return {};
    {
        std::lock_guard lock(HashMutex());
        if (!ChangedLocked(filename, stamp)) return HashData()[filename].Hash;
    }
    auto hash = HashFile(filename);
    if (!hash) return {};
    std::lock_guard lock(HashMutex());
    StoreLocked(filename, *hash, *stamp);
    return *hash;
}

std::string Utility::GetCachedHash(const std::string& filename) {
    std::lock_guard lock(HashMutex());
    auto it = HashData().find(filename);
    return it == HashData().end() ? std::string() : it->second.Hash;
}

bool Utility::HasChanged(const std::string& filename) {
    const auto stamp = StampOf(filename);
    std::lock_guard lock(HashMutex());
    return ChangedLocked(filename, stamp);
}

void Utility::UpdateMetadata(const std::string& filename, const std::string& hash) {
    const auto stamp = StampOf(filename);
    std::lock_guard lock(HashMutex());
    if (stamp)
        StoreLocked(filename, hash, *stamp);
    else
        HashData().erase(filename);  // nothing on disk to tie the hash to
}

std::string Utility::GetProtocol() {
    using engine::RuntimePlatform;
    switch (engine::Application::platform()) {
        case RuntimePlatform::OSXEditor:
        case RuntimePlatform::OSXPlayer:
        case RuntimePlatform::IPhonePlayer: return "file://";
        case RuntimePlatform::WindowsEditor:
        case RuntimePlatform::WindowsPlayer: return "file:///";
        default: return {};
    }
}

Platform Utility::GetPlatform() {
    using engine::RuntimePlatform;
    switch (engine::Application::platform()) {
        case RuntimePlatform::OSXPlayer: return Platform::OSX;
        case RuntimePlatform::WindowsPlayer: return Platform::Windows;
        case RuntimePlatform::IPhonePlayer: return Platform::iOS;
        case RuntimePlatform::Android: return Platform::Android;
        case RuntimePlatform::LinuxPlayer: return Platform::Linux;
        case RuntimePlatform::WebGLPlayer: return Platform::WebGL;
        default: return Platform::Default;
    }
}

std::string Utility::ConvertJsonString(const std::string& text) {
    auto json = engine::OrderedJson::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_null() || json.is_discarded()) return text;
    return json.dump(4, ' ', false, engine::OrderedJson::error_handler_t::replace);
}

std::optional<std::string> Utility::ReadJsonFile(const std::string& filename) {
    // A link (at the file or on its way) is no file of ours: it reads as missing, and the next save replaces it.
    const auto length = engine::FileLength(filename);
    if (!length) return std::nullopt;
    if (*length > kMaxJsonFileBytes) {
        Logger::E("Cannot read " + filename + ": it is larger than " + std::to_string(kMaxJsonFileBytes) + " bytes");
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(*length);
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
        Logger::E("Cannot read " + filename);
        return std::nullopt;
    }
    std::string text(size + kJsonPadding, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::uint64_t>(in.gcount()) != size) {
        Logger::E("Cannot read " + filename);
        return std::nullopt;
    }
    text.resize(size);  // keeps the zeroed padding allocated behind the text
    return text;
}

void Utility::RejectFile(const std::string& filename, const std::string& error) {
    Logger::E(error);
    DeleteFileIfExists(filename);
}

void Utility::DeleteFileIfExists(const std::string& filename) {
    std::error_code ec;
    fs::remove(filename, ec);
}

}  // namespace stashel
