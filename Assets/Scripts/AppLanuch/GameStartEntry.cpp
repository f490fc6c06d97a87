// The boot driver's entry: the supplementary metadata of the base libraries, then the entry module's entry, then
// the download of the next start's update panel.
#include "Assets/Scripts/AppLanuch/BootAssets.h"
#include "Assets/Scripts/AppLanuch/GameStart.h"
#include "engine/Application.h"
#include "engine/host/CodeModule.h"
#include "engine/Debug.h"
#include "engine/host/RuntimeApi.h"
#include "engine/bundle/TextAsset.h"

namespace tazu {
namespace {

std::string MetadataPath(std::string_view library) {
    std::string path(GameStart::MetadataPathFormat);
    path.replace(path.find("{0}"), 3, library);
    return path;
}

}  // namespace

bool GameStart::OnLoadAOTDllSuccess(const std::string& path, const engine::TextAsset* asset) {
    if (!asset) {
        engine::Debug::LogError("Vantor======= assetName= " + path);
        return false;
    }
    const engine::LoadImageErrorCode code =
        engine::RuntimeApi::LoadMetadataForAOTAssembly(asset->bytes, engine::HomologousImageMode::SuperSet);
    engine::Debug::Log("LoadMetadataForAOTAssembly:" + path + ". ret:" +
                       std::string(engine::LoadImageErrorCodeName(code)));
    return true;
}

void GameStart::StopEntry() { entryFailed_ = true; }

// 1. Once per run, and not while the application ends (a declined dialog has asked the host to end it).
// 2. The three libraries' metadata, in list order; a missing one ends the sequence.
// 3. The entry module, from a bundle whose MD5 was checked just now; its type must be there.
// 4. The entry runs; only when it returned normally, or the type has no such method (an error line, nothing
//    called), does the next panel's download start.
void GameStart::OnComplete() {
    if (entered_) return;
    if (engine::Application::isQuitting()) {
        engine::Debug::Log("GameStart: the application is ending; the game is not entered", this);
        return;
    }
    entered_ = true;
    engine::Debug::Log("QUAV updateVer.OnComplete", this);
    for (std::string_view library : AOTDllNames) {
        const std::string path = MetadataPath(library);
        std::string error;
        engine::TextAsset* asset = LoadBootTextAsset(path, false, &error);
        if (!asset && !error.empty()) engine::Debug::Log("GameStart: " + error, this);
        if (!OnLoadAOTDllSuccess(path, asset)) return StopEntry();
    }
    const std::string entryPath(EntryModulePath);
    std::string error;
    engine::TextAsset* entry = LoadBootTextAsset(entryPath, true, &error);
    if (!entry) {
        engine::Debug::LogError("GameStart: the entry module " + entryPath + " is not loaded: " + error, this);
        return StopEntry();
    }
    engine::CodeModule* module = engine::CodeModule::Load(entry->bytes, entryPath, &error);
    if (!module) {
        engine::Debug::LogError("GameStart: " + error, this);
        return StopEntry();
    }
    const std::string entryName = std::string(EntryType) + "." + std::string(EntryMethod);
    if (!module->HasType(EntryType)) {
        engine::Debug::LogError("GameStart: the entry module has no " + entryName, this);
        return StopEntry();
    }
    // A type without the entry method calls nothing, but the next start's panel is still fetched.
    engine::CodeModule::StaticMethod method = module->GetMethod(EntryType, EntryMethod);
    if (!method) {
        engine::Debug::LogError("GameStart: the entry module has no " + entryName, this);
        entryFailed_ = true;
    } else if (!engine::CodeModule::Invoke(method, &error)) {
        engine::Debug::LogError("GameStart: " + entryName + " failed: " + error, this);
        return StopEntry();
    }
    StartCoroutine(SaveUpdateAssetBundle());
}

}  // namespace tazu
