// The update panel that the hot-update information names: downloaded after the entry, used from the next start on.
#include <cctype>
#include <filesystem>

#include "Assets/Scripts/AppLanuch/GameStart.h"
#include "Assets/Scripts/AppLanuch/ProgressSmooth.h"
#include "engine/Application.h"
#include "engine/Failure.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/Debug.h"
#include "engine/net/DownloadHandler.h"
#include "engine/io/Files.h"
#include "engine/PlayerPrefs.h"
#include "engine/net/WebRequest.h"
#include "engine/ui/Text.h"
#include "stashel/core/SafeName.h"

namespace fs = std::filesystem;

namespace tazu {
namespace {

using engine::Fail;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// A name that is one plain segment: it becomes a file directly inside the panel folder.
bool IsOneSegment(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) ==
                                                                   std::string_view::npos;
}

// What the update panel binds, with the component each child must carry.
struct PanelPart {
    const char* path;
    bool (*has)(const engine::GameObject&);
    const char* component;
};
const PanelPart kPanelParts[] = {
    {"UIContainer/Version", [](const engine::GameObject& o) { return o.GetComponent<engine::Text>() != nullptr; }, "Text"},
    {"UIContainer/Desc", [](const engine::GameObject& o) { return o.GetComponent<engine::Text>() != nullptr; }, "Text"},
    {"UIContainer/DownloadInfo", [](const engine::GameObject& o) { return o.GetComponent<engine::Text>() != nullptr; },
     "Text"},
    {"UIContainer/Progress", [](const engine::GameObject& o) { return o.GetComponent<ProgressSmooth>() != nullptr; },
     "ProgressSmooth"},
};

}  // namespace

std::string GameStart::PanelLocalPath() { return engine::Application::persistentDataPath() + "/TAZU/UpdatePanel/"; }

std::string GameStart::GetNeedUpdatePanelName() const {
    return engine::PlayerPrefs::GetString(std::string(PanelTag), "");
}

bool GameStart::IsNeedUpdateUI(std::string_view fileName) const {
    const std::string saved = GetNeedUpdatePanelName();
    return saved.empty() || saved != fileName;
}

// 1. Only http and https; the address's path is what follows the authority, without query and fragment.
// 2. Its last segment, percent-decoded, must be one plain segment.
std::optional<std::string> GameStart::PanelFileName(std::string_view url, std::string* error) {
    std::size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return Fail(error, "the panel address is no http or https address: " + stashel::SafeName::Printable(url)),
               std::nullopt;
    std::string_view address = url.substr(rest);
    address = address.substr(0, address.find_first_of("?#"));
    const std::size_t slash = address.find('/');
    if (slash == 0 || address.empty())
        return Fail(error, "the panel address has no host: " + stashel::SafeName::Printable(url)), std::nullopt;
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : address.substr(slash);
    const std::string_view segment = path.substr(path.empty() ? 0 : path.rfind('/') + 1);
    std::optional<std::string> name = PercentDecode(segment);
    if (!name) return Fail(error, "the panel address has a broken escape: " + stashel::SafeName::Printable(url)), std::nullopt;
    if (!IsOneSegment(*name))
        return Fail(error, "the panel address names no plain file: " + stashel::SafeName::Printable(url)), std::nullopt;
    return name;
}

bool GameStart::IsUsablePanel(const engine::GameObject& root, std::string* error) {
    for (const PanelPart& part : kPanelParts) {
        const engine::GameObject* child = root.FindChild(part.path);
        if (!child) return Fail(error, "the panel has no child \"" + std::string(part.path) + "\"");
        if (!part.has(*child))
            return Fail(error, "the panel's \"" + std::string(part.path) + "\" has no " + part.component);
    }
    return true;
}

// 1. The address and its file name; nothing to do when it is the saved panel's name.
// 2. A GET within panelTimeout; dropped when the body grows past panelMaxBytes.
// 3. On success: the folder emptied, the file written atomically, then the name stored and the store saved.
engine::Routine GameStart::SaveUpdateAssetBundle() {
    if (!info || info->panelURL.empty()) {
        engine::Debug::LogError("www download url is null", this);
        co_return;
    }
    const std::string url = info->panelURL;
    std::string error;
    const std::optional<std::string> name = PanelFileName(url, &error);
    if (!name) {
        engine::Debug::LogError(error, this);
        co_return;
    }
    if (!IsNeedUpdateUI(*name)) co_return;
    engine::Debug::Log("SaveUpdateAssetBundle=url===" + url, this);
    std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(url);
    request->timeout = static_cast<int>(panelTimeout);
    request->SendWebRequest();
    while (!request->isDone()) {
        if (request->downloadedBytes() > panelMaxBytes) {
            request->Abort();
            engine::Debug::LogError("www download had an error" + std::string("the panel is larger than ") +
                                        std::to_string(panelMaxBytes) + " bytes",
                                    this);
            co_return;
        }
        co_await engine::NextFrame{};
    }
    if (request->result() != engine::WebRequestResult::Success) {
        engine::Debug::LogError("www download had an error" + request->error(), this);
        co_return;
    }
    const engine::DownloadHandler* body = request->downloadHandler();
    const std::string bytes = body ? body->text() : std::string();
    if (bytes.size() > panelMaxBytes) {
        engine::Debug::LogError("www download had an errorthe panel is larger than " + std::to_string(panelMaxBytes) +
                                    " bytes",
                                this);
        co_return;
    }
    const fs::path folder = PanelLocalPath();
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (!engine::WriteFileAtomically(PanelLocalPath() + "/" + *name, bytes, &error)) {
        engine::Debug::LogError("SaveUpdateAssetBundle: " + error, this);
        co_return;
    }
    engine::PlayerPrefs::SetString(std::string(PanelTag), *name);
    engine::PlayerPrefs::Save();
}

void GameStart::ForgetSavedPanel(const std::string& filePath) {
    std::error_code ec;
    fs::remove(filePath, ec);
    engine::PlayerPrefs::DeleteKey(std::string(PanelTag));
    engine::PlayerPrefs::Save();
}

void GameStart::InitUpdateUI() {
    const std::string name = GetNeedUpdatePanelName();
    if (name.empty()) {
        engine::Debug::Log("panelName is null", this);
        return;
    }
    // The stored name is checked again: the store is a file on the device.
    if (!IsOneSegment(name)) {
        engine::Debug::LogError("GameStart: the saved panel name " + stashel::SafeName::Printable(name) +
                                    " is no plain file name",
                                this);
        engine::PlayerPrefs::DeleteKey(std::string(PanelTag));
        engine::PlayerPrefs::Save();
        return;
    }
    const std::string filePath = PanelLocalPath() + "/" + name;
    engine::Debug::Log(filePath, this);
    if (!engine::FileLength(filePath)) {
        engine::Debug::Log("filePath " + filePath + " is not exist", this);
        engine::PlayerPrefs::DeleteKey(std::string(PanelTag));
        engine::PlayerPrefs::Save();
        return;
    }
    std::string error;
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(filePath, 0, &error);
    engine::GameObject* panel =
        bundle ? bundle->LoadAsset<engine::GameObject>(PanelTemplateName, &error) : nullptr;
    if (panel && !IsUsablePanel(*panel, &error)) panel = nullptr;
    if (!panel) {
        engine::Debug::LogError("GameStart: the saved panel " + filePath + " is not used: " + error, this);
        if (bundle) bundle->Unload(true);
        ForgetSavedPanel(filePath);
        return;
    }
    LoadingResouce = panel;
    engine::PlayerPrefs::Save();
}

}  // namespace tazu
