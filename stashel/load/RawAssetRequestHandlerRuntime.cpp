/*
 * Settles a raw-file load from a local copy if one fits, else through a download. OnStart tries
 * the candidates in order and completes the request at the first hit; only when all miss does it
 * queue a transfer, which Update then follows until it is done and turns into the request's
 * result.
 */
#include "stashel/load/RawAssetRequestHandlerRuntime.h"

#include <filesystem>
#include <string>

#include "engine/Application.h"
#include "engine/io/Files.h"
#include "stashel/core/SafeName.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/Downloader.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/load/RawAssetRequest.h"
#include "stashel/versions/Assets.h"

namespace fs = std::filesystem;

namespace stashel {
namespace {

// The asset's own path as a file of the working folder, where the editor keeps the project's assets.
bool ExistsInWorkingFolder(std::string_view assetPath) {
    // The name is checked before the disk is touched, and the error code overload makes a file
    // system error count as "no such file" instead of throwing.
    if (!engine::Application::isEditor() || !SafeName::IsValid(assetPath)) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(std::string(assetPath)), ec);
}

}  // namespace

std::unique_ptr<RawAssetRequestHandler> RawAssetRequestHandlerRuntime::CreateInstance(RawAssetRequest& request) {
    return std::make_unique<RawAssetRequestHandlerRuntime>(request);
}

bool RawAssetRequestHandlerRuntime::UseCopy(const std::optional<std::string>& file, std::uint64_t size) {
    // The length must match exactly: for a size of 1000, a file of 999 bytes is passed over and
    // the search goes on.
    if (!file || engine::FileLength(*file) != size) return false;
    request.path = *file;
    request.SetResult(Request::Result::Success);
    return true;
}

bool RawAssetRequestHandlerRuntime::UseDownloadedCopy(const ManifestBundle& bundle,
                                                      const std::optional<std::string>& file) {
    // The cheap length test comes first, so TrustsLength, which may have to hash the file, is
    // asked only about a file of the right size.
    if (!file || engine::FileLength(*file) != bundle.size ||
        !Assets::TrustsLength(bundle.nameWithAppendHash, *file, bundle.hash))
        return false;
    request.path = *file;
    request.SetResult(Request::Result::Success);
    return true;
}

void RawAssetRequestHandlerRuntime::OnStart() {
    const ManifestAsset& info = *request.info;
    if (ExistsInWorkingFolder(info.path)) {
        request.path = std::string(info.path);
        request.SetResult(Request::Result::Success);
        return;
    }
    const ManifestBundle* bundle = info.mainBundle();
    if (!bundle) {  // the manifest registers no asset whose bundle index is out of range; kept as a guard
        request.SetResult(Request::Result::Failed, "bundle == null");
        return;
    }
    const std::string_view file = bundle->nameWithAppendHash;
    // UseCopy has already set path and result when it returns true, so nothing is left to do here.
    if (UseCopy(Assets::GetPlayerDataPath(file), bundle->size)) return;
    const auto downloaded = Assets::GetDownloadDataPath(file);
    if (UseDownloadedCopy(*bundle, downloaded)) return;

    // Only the source differs; both kinds of file are saved to the same download path.
    const auto url = Assets::IsPlayerAsset(file) ? Assets::GetPlayerDataURl(file)
                                                 : std::optional<std::string>(Assets::GetDownloadURL(file));
    if (!downloaded || !url) {  // a name that would leave its folder: there is nowhere to put the file
        request.SetResult(Request::Result::Failed,
                          "Refused file name " + SafeName::Printable(file) + ": it would leave its folder");
        return;
    }
    // Set before the file is complete: while the transfer runs, path names the destination, so a
    // caller may use it only after Success.
    request.path = *downloaded;
    auto content = DownloadContent::Get(*url, *downloaded, std::string(bundle->hash), bundle->size, true);
    // Set before the content is handed to the downloader, so the transfer has the flag from the
    // start.
    content->plainName = VerifiedFiles::Tracks(file, content->hash);
    _downloadContent = Downloader::DownloadAsync(content);
}

void RawAssetRequestHandlerRuntime::Update() {
    // No transfer exists when OnStart settled the request by itself.
    if (!_downloadContent) return;
    request.progress = _downloadContent->progress;
    if (!_downloadContent->isDone()) return;
    std::string error = _downloadContent->error();
    if (error.empty())
        request.SetResult(Request::Result::Success);
    else
        request.SetResult(Request::Result::Failed, std::move(error));
}

}  // namespace stashel
