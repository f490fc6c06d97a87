/*
 * Does the whole save within OnStart: it measures the file already at the path, writes the bytes,
 * and leaves the result and sizes from which SandboxStorage::OnSaved adjusts the total.
 */
#include "stashel/remote/SaveCacheRequest.h"

#include <filesystem>

#include "engine/Debug.h"
#include "engine/io/Files.h"

namespace fs = std::filesystem;

namespace stashel {
namespace {

// The cache's folder must already exist; the atomic write would make it.
bool Write(const std::string& path, const std::string& bytes, std::string& why) {
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, ec)) {
        why = "the folder " + folder.string() + " does not exist";
        return false;
    }
    return engine::WriteFileAtomically(path, bytes, &why);
}

}  // namespace

void SaveCacheRequest::OnStart() {
    replacedSize_ = 0;
    std::error_code ec;
    if (fs::is_regular_file(_path, ec)) {
        const std::uintmax_t length = fs::file_size(_path, ec);
        // Only lengths are compared, so different content of equal length is not written either;
        // Failed makes OnSaved leave the total alone.
        if (!ec && length == _bytes.size()) return SetResult(Result::Failed);  // counts as cached already
        // Replacing 300 bytes with 500: OnSaved subtracts this 300, then adds writtenSize, 500.
        if (!ec) replacedSize_ = length;
    }
    std::string why;
    if (!Write(_path, _bytes, why)) {
        replacedSize_ = 0;
        engine::Debug::LogError("SaveCacheRequest:" + _path + "," + why);
        return SetResult(Result::Failed);
    }
    SetResult(Result::Success);
}

}  // namespace stashel
