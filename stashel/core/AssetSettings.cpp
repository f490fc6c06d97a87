#include "stashel/core/AssetSettings.h"

#include "engine/Application.h"
#include "stashel/core/Logger.h"
#include "stashel/core/SafeName.h"

namespace stashel {
namespace {

std::string PackedBundlesFolder() {
    return engine::Application::streamingAssetsPath() + "/" + std::string(AssetSettings::Bundles);
}

std::optional<std::string> WithProtocol(std::optional<std::string> path) {
    if (path) path->insert(0, AssetSettings::Protocol());
    return path;
}

}  // namespace

std::string AssetSettings::VersionNumber::ToString() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

std::optional<std::string> AssetSettings::Inside(std::string_view folder, std::string_view filename) {
    auto path = SafeName::Join(folder, filename);
    // An absent name (an entry without a file) is the empty name: no file, and nothing worth a line.
    if (!path && !filename.empty())
        Logger::E("Refused file name " + SafeName::Printable(filename) + ": " +
                  std::string(SafeName::Refusal(folder, filename)));
    return path;
}

std::optional<std::string> AssetSettings::InsideCreatingFolder(std::string_view folder, std::string_view filename) {
    auto path = Inside(folder, filename);
    if (path) Utility::CreateDirectoryIfNecessary(*path);
    return path;
}

::stashel::Platform& AssetSettings::Platform() {
    auto& platform = Runtime::Get().settings.platform;
    if (!platform) platform = Utility::GetPlatform();
    return *platform;
}

std::string& AssetSettings::PlayerDataPath() {
    auto& path = Runtime::Get().settings.playerDataPath;
    if (!path) path = PackedBundlesFolder();
    return *path;
}

std::string& AssetSettings::DownloadDataPath() {
    auto& path = Runtime::Get().settings.downloadDataPath;
    if (!path) path = engine::Application::persistentDataPath() + "/" + std::string(Bundles);
    return *path;
}

std::string AssetSettings::GetDownloadURL(std::string_view filename) {
    std::string url = DownloadURL;
    url.append("/").append(filename);
    return url;
}

std::optional<std::string> AssetSettings::GetPlayerDataPath(std::string_view filename) {
    return Inside(PlayerDataPath(), filename);
}

std::optional<std::string> AssetSettings::GetTopPlayerDataPath(std::string_view filename) {
    return Inside(PlayerDataPath(), filename);
}

std::optional<std::string> AssetSettings::GetBundlePath(std::string_view filename) {
    return Inside(PlayerDataPath(), filename);
}

std::optional<std::string> AssetSettings::GetPlayerDataURl(std::string_view filename) {
    return WithProtocol(GetPlayerDataPath(filename));
}

std::optional<std::string> AssetSettings::GetTopPlayerDataURl(std::string_view filename) {
    return WithProtocol(GetTopPlayerDataPath(filename));
}

std::optional<std::string> AssetSettings::GetDownloadDataPath(std::string_view filename) {
    return InsideCreatingFolder(DownloadDataPath(), filename);
}

std::optional<std::string> AssetSettings::GetTemporaryCachePath(std::string_view filename) {
    return InsideCreatingFolder(engine::Application::temporaryCachePath(), filename);
}

void AssetSettings::Dispose() { PlayerDataPath() = PackedBundlesFolder(); }

}  // namespace stashel
