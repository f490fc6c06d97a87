// The demo's entry module: the "game" that the start-up hands over to. It takes over the launcher's canvas with a
// short scene of its own for a few seconds and then ends the player. Built as a code module: it calls the engine
// through the symbols that the player executable exports.
#include <string>

#include "engine/Application.h"
#include "engine/host/CodeModuleAbi.h"
#include "engine/Debug.h"
#include "engine/scene/GameObject.h"
#include "engine/Player.h"
#include "engine/Time.h"
#include "engine/ui/Text.h"

namespace {

constexpr double kPlaySeconds = 3;
constexpr int kSteps = 12;  // places of the star, one every quarter of a second

void LoadHotDll() {
    engine::Debug::Log("HotDllDownload.LoadHotDll: the game takes over");
    engine::GameObject* canvas = engine::GameObject::Find("Camera/Canvas");
    if (!canvas) return;
    for (int i = 0; i < canvas->childCount(); ++i) canvas->GetChild(i)->SetActive(false);
    engine::GameObject* game = engine::GameObject::Create("Game", canvas);
    engine::Text* title = engine::GameObject::Create("Title", game)->AddComponent<engine::Text>();
    title->text = "TAZU  -  the game is running";
    engine::Text* field = engine::GameObject::Create("Field", game)->AddComponent<engine::Text>();
    const double start = engine::Time::realtimeSinceStartup();
    engine::Ref<engine::Text> shown = field;
    engine::Player::Current().AddFrameHook([shown, start] {
        if (!shown) return;
        const double played = engine::Time::realtimeSinceStartup() - start;
        const int star = static_cast<int>(played * 4) % kSteps;
        std::string row(kSteps, ' ');
        row[static_cast<std::size_t>(star)] = '*';
        const std::string text = "|" + row + "|  " + std::to_string(static_cast<int>(kPlaySeconds - played) + 1) + " s";
        if (played >= kPlaySeconds) {
            shown->text = "thanks for playing";
            engine::Application::Quit();
        } else if (shown->text != text) {
            shown->text = text;
        }
    });
}

}  // namespace

ENGINE_MODULE_TABLE {
    static const EngineModuleMethod methods[] = {{"HotDllDownload", "LoadHotDll", &LoadHotDll}};
    static const EngineModuleTable table{EngineModuleAbiVersion, 1, methods};
    return &table;
}
