#include "Assets/Scripts/AppLanuch/VideoTools.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "Assets/Scripts/AppLanuch/VideoManager.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/net/DownloadHandler.h"
#include "engine/io/Files.h"
#include "engine/scene/GameObject.h"
#include "engine/image/ImageConversion.h"
#include "engine/scene/Object.h"
#include "engine/net/WebRequest.h"
#include "engine/ui/RawImage.h"
#include "stashel/load/RawAsset.h"
#include "stashel/versions/Assets.h"

namespace tazu {

namespace fs = std::filesystem;
using engine::Debug;

namespace {

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

bool IsFile(const fs::path& path) { return engine::FileLength(path).has_value(); }

// The render target that the player's raw image shows; none when it shows another texture or nothing.
std::shared_ptr<engine::RenderTexture> ShownTarget(VideoManager& manager) {
    auto* image = manager.gameObject()->GetComponent<engine::RawImage>();
    return image ? std::dynamic_pointer_cast<engine::RenderTexture>(image->texture) : nullptr;
}

}  // namespace

std::string VideoTools::imgPath() { return engine::Application::persistentDataPath() + "/Bundles/Video/temp.png"; }

std::string VideoTools::CopyPath() { return (fs::path(engine::Application::persistentDataPath()) / kCopyPath).string(); }

std::string VideoTools::PackageAddress() {
    return "jar:file://" + engine::Application::dataPath() + "!/" + kPackageEntry;
}

engine::Routine VideoTools::DoShowVideo() {
    Debug::Log("ShowCGVideo");
    const engine::Ref<VideoManager> videoManager = VideoManager::Inst();
    const std::string persistentPath = CopyPath();
    if (!videoManager) co_return;
    videoManager->gameObject()->SetActive(true);
    videoManager->InitRawImage();
    // The still of an earlier start fills the picture until the video's first frame.
    if (auto target = ShownTarget(*videoManager)) TextTuretoRt(*target, imgPath(), kStillWidth, kStillHeight);
    const std::string videoPath = PackageAddress();
    const bool copied = IsFile(persistentPath);
    Debug::Log("ShowCGVideo 111 videoPath=" + videoPath + ",File.exist=" + TrueFalse(copied));
    if (!copied) {
        Debug::Log("ShowCGVideo 222 videoPath=" + videoPath);
        std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(videoPath);
        request->timeout = 0;
        if (auto* buffer = dynamic_cast<engine::DownloadHandlerBuffer*>(request->downloadHandler()))
            buffer->maxLength = kMaxVideoBytes;
        request->SendWebRequest();
        while (!request->isDone()) co_await engine::NextFrame{};
        if (request->result() != engine::WebRequestResult::Success) {
            Debug::LogError(request->error());
            co_return;
        }
        Debug::Log("ShowCGVideo 333 persistentPath=" + persistentPath);
        // Written whole or not at all (its folder made when missing): a copy cut short by a kill would be played by
        // every later start.
        const engine::DownloadHandler* body = request->downloadHandler();
        std::string error;
        if (!engine::WriteFileAtomically(persistentPath, body ? body->data() : std::string_view(), &error)) {
            Debug::LogError("ShowCGVideo: " + error);
            co_return;
        }
    }
    // The player may have gone while the package was read.
    if (!videoManager) co_return;
    videoManager->_path = persistentPath;
    videoManager->_isLooping = true;
    Debug::Log("ShowCGVideo 444");
    videoManager->PrePareAndPlay(
        [videoManager](const std::any&) {
            Debug::Log("[Boot] ShowCGVideo PrePare");
            if (VideoManager* manager = videoManager.get())
                manager->StartCoroutine(SaveCGFrame(ShownTarget(*manager)));
        },
        true);
}

engine::Routine VideoTools::SaveCGFrame(std::shared_ptr<engine::RenderTexture> rt) {
    const std::string path = imgPath();
    auto saved = [&path] {
        if (!IsFile(path)) return false;
        Debug::Log("[Boot] SaveCGFrame File.Exists");
        return true;
    };
    if (saved()) co_return;
    co_await engine::WaitForSeconds{kStillDelaySeconds};
    // Another preparation may have saved it meanwhile; the first still stays.
    if (saved()) co_return;
    if (!rt) co_return;  // the player shows no render target
    const std::shared_ptr<engine::RenderTexture> previous = engine::RenderTexture::active();
    engine::RenderTexture::SetActive(rt);
    engine::Texture2D texture(rt->width, rt->height, engine::TextureFormat::ARGB4444);
    std::string error;
    const bool read = engine::ReadPixels(texture, 0, 0, rt->width, rt->height, 0, 0, &error);
    texture.Apply();
    engine::RenderTexture::SetActive(previous);
    if (!read) {
        Debug::LogError("SaveCGFrame: " + error);
        co_return;
    }
    const std::optional<std::string> png = engine::EncodeToPNG(texture, &error);
    // Written whole or not at all (its folder made when missing): a cut-short still would never be replaced.
    if (!png || !engine::WriteFileAtomically(path, *png, &error)) {
        Debug::LogError("SaveCGFrame: " + error);
        co_return;
    }
    Debug::Log("保存CGFrame成功！" + path);
}

void VideoTools::TextTuretoRt(engine::RenderTexture& targetRenderTexture, const std::string& path, int width,
                              int height) {
    if (!IsFile(path)) return;
    std::string error;
    const std::unique_ptr<engine::Texture2D> texture = LoadTextureFromPNG(path, width, height, &error);
    // A still that does not decode would paint the picture transparent: leave the target as it is.
    if (!error.empty()) {
        Debug::LogError("TextTuretoRt: " + path + ": " + error);
        return;
    }
    engine::Blit(*texture, targetRenderTexture);
    Debug::Log("[Loginsystem] TextTuretoRt");
}

std::unique_ptr<engine::Texture2D> VideoTools::LoadTextureFromPNG(const std::string& filePath, int width, int height,
                                                                  std::string* error) {
    auto texture = std::make_unique<engine::Texture2D>(width, height);
    const std::optional<std::string> bytes = engine::ReadFile(filePath);
    std::string reason;
    if (!bytes)
        reason = "cannot read the file";
    else
        texture->LoadImageWithin(*bytes, engine::Texture2D::kMaxImageSide, &reason);
    if (error) *error = reason;
    return texture;
}

void VideoTools::GetCGFilePath(const std::string& filePath, std::function<void(const std::string&)> cb) {
    Debug::Log("GetCGFilePath filePath:" + filePath);
    const std::string copy = (fs::path(stashel::Assets::DownloadDataPath()) / "Video/CgRes.mp4").string();
    const bool exists = IsFile(copy);
    Debug::Log("母包路径: " + copy + ",isExist=" + TrueFalse(exists));
    if (exists && cb) cb(copy);
    // Held until the player ends: never released.
    const std::shared_ptr<stashel::RawAssetRequest> request = stashel::RawAsset::LoadAsync(filePath);
    // The load's local path, or none when it failed.
    auto outcome = [filePath, cb](const stashel::RawAssetRequest* done) {
        if (done && done->result == stashel::Request::Result::Success) {
            Debug::Log("GetCGFilePath handle.path=" + done->path);
            if (cb) cb(done->path);
        } else {
            Debug::LogError("视频加载错误：" + filePath);
            if (cb) cb(std::string());
        }
    };
    if (!request) {
        outcome(nullptr);  // no manifest lists the path: a failure at once
        return;
    }
    // A load that another caller completed earlier runs no callbacks again: its outcome is given at once.
    if (request->isDone())
        outcome(request.get());
    else
        request->AddCompletedAs<stashel::RawAssetRequest>(
            [outcome](stashel::RawAssetRequest& done) { outcome(&done); });
}

}  // namespace tazu
