#include "stashel/remote/SandboxStorage.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/io/DataFolders.h"
#include "engine/io/Files.h"
#include "engine/PlayerPrefs.h"
#include "stashel/core/Runtime.h"
#include "stashel/core/Utility.h"
#include "stashel/remote/SaveCacheRequest.h"
#include "stashel/versions/Assets.h"

namespace fs = std::filesystem;

namespace stashel {
namespace {

struct CacheFile {
    fs::path path;
    std::uint64_t length;
    fs::file_time_type written;
    bool saved = false;  // the file a save has just written
};

// The regular files that lie directly in the folder; nothing when it cannot be listed.
std::vector<CacheFile> ListFiles(const std::string& folder) {
    std::vector<CacheFile> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const std::uintmax_t length = it->file_size(entryError);
        if (entryError) continue;
        const fs::file_time_type written = it->last_write_time(entryError);
        files.push_back({it->path(), length, entryError ? fs::file_time_type::min() : written});
    }
    return files;
}

}  // namespace

SandboxStorage::State& SandboxStorage::GetState() { return Runtime::Area<State>(); }

std::string& SandboxStorage::SandboxPath() {
    State& state = GetState();
    if (!state.sandboxPath) state.sandboxPath = engine::Application::persistentDataPath() + "/RemoteCache";
    return *state.sandboxPath;
}

std::uint64_t& SandboxStorage::LimitSize() { return GetState().limitSize; }
std::uint64_t& SandboxStorage::ReduceSize() { return GetState().reduceSize; }
std::uint64_t& SandboxStorage::CurSize() { return GetState().curSize; }

void SandboxStorage::Init() {
    if (Assets::Versions.versionCode == ClearVersionCode && engine::PlayerPrefs::GetInt(std::string(ClearKey), 0) == 0)
        ClearAllCache();
    // A link in the folder's place (or on its way) is replaced by a real folder before anything is listed, counted
    // or trimmed: the clean-up would otherwise delete files wherever the link points.
    if (std::string error; !engine::DataFolders::MakeFolders(SandboxPath(), &error))
        engine::Debug::LogError("SandboxStorage:" + SandboxPath() + "," + error);
    RemoveLeftovers();
    CurSize() = GetDirectorySize(SandboxPath());
    GetState().initialized = true;
}

void SandboxStorage::ClearAllCache() {
    std::error_code ec;
    if (fs::exists(SandboxPath(), ec)) {
        fs::remove_all(SandboxPath(), ec);
        if (ec) engine::Debug::LogError(ec.message());
    }
    // Saved at once: the wipe runs at most once per installation, also when this start ends without a normal quit.
    engine::PlayerPrefs::SetInt(std::string(ClearKey), 1);
    engine::PlayerPrefs::Save();
    // An active cache stays active: its folder is made again, empty.
    if (GetState().initialized) engine::DataFolders::MakeFolders(SandboxPath());
    CurSize() = GetDirectorySize(SandboxPath());
}

std::uint64_t SandboxStorage::GetDirectorySize(const std::string& path) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const std::uintmax_t length = it->file_size(entryError);
        if (!entryError) total += length;
    }
    return total;
}

std::string SandboxStorage::GetSandboxPath(std::string_view filename) {
    std::string path = SandboxPath();
    path.append("/").append(filename);
    return path;
}

std::string SandboxStorage::GetCacheFilePath(std::string_view address) {
    return GetSandboxPath(Utility::ComputeHash(Utility::Bytes(address)));
}

std::shared_ptr<SaveCacheRequest> SandboxStorage::DownLoadFinish(std::uint64_t size, std::string path,
                                                                 std::string bytes) {
    auto request = std::make_shared<SaveCacheRequest>(size, std::move(path), std::move(bytes));
    request->AddCompletedAs<SaveCacheRequest>([](SaveCacheRequest& saved) { OnSaved(saved); });
    request->SendRequest();
    return request;
}

void SandboxStorage::DeleteFile(const std::string& filename) {
    std::error_code ec;
    if (!fs::is_regular_file(filename, ec)) return;
    const std::uintmax_t length = fs::file_size(filename, ec);
    if (ec) return;
    if (fs::remove(filename, ec) && !ec) Subtract(length);
}

void SandboxStorage::CheckSize() {
    bool unused = false;
    Trim(nullptr, unused);
}

// 1. The file the save replaced is gone from the disk: its length leaves the total.
// 2. Trim, as the total stands before the new file is counted; the new file may itself be trimmed.
// 3. Count the new file when it is still there.
void SandboxStorage::OnSaved(SaveCacheRequest& request) {
    if (request.result != SaveCacheRequest::Result::Success) return;
    Subtract(request.replacedSize());
    bool savedDeleted = false;
    Trim(&request._path, savedDeleted);
    if (!savedDeleted) CurSize() += request.writtenSize();
}

// 1. Nothing while the total is below LimitSize.
// 2. List the files directly in the folder (a folder that cannot be listed gives none), oldest first, a file just
//    saved last.
// 3. Delete them in turn; a file that cannot be deleted is skipped. After each deletion, stop once the total is
//    below ReduceSize.
void SandboxStorage::Trim(const std::string* saved, bool& savedDeleted) {
    if (CurSize() < LimitSize()) return;
    std::vector<CacheFile> files = ListFiles(SandboxPath());
    if (saved) {
        const fs::path savedPath = fs::path(*saved).lexically_normal();
        for (CacheFile& file : files) file.saved = file.path.lexically_normal() == savedPath;
    }
    // The file just saved goes last: it is the one its load reads next.
    std::sort(files.begin(), files.end(), [](const CacheFile& a, const CacheFile& b) {
        if (a.saved != b.saved) return b.saved;
        return a.written != b.written ? a.written < b.written : a.path < b.path;
    });
    for (const CacheFile& file : files) {
        std::error_code ec;
        if (!fs::remove(file.path, ec) || ec) continue;
        if (file.saved)
            savedDeleted = true;
        else
            Subtract(file.length);
        if (CurSize() < ReduceSize()) return;
    }
}

void SandboxStorage::Subtract(std::uint64_t length) { CurSize() -= std::min(CurSize(), length); }

// Temporary siblings left by writes that a kill or a full disk interrupted.
void SandboxStorage::RemoveLeftovers() {
    for (const CacheFile& file : ListFiles(SandboxPath())) {
        if (!file.path.filename().string().ends_with(engine::kAtomicWriteSuffix)) continue;
        std::error_code ec;
        fs::remove(file.path, ec);
    }
}

}  // namespace stashel
