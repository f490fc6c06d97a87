#pragma once
// Input on the screen UI. A click is raised here, on the main thread, by tests and by the terminal front-end, and it
// reaches a button the way the engine's input handling delivers one: only an active, enabled, interactable button
// reacts, and its listeners run at once.
#include <string_view>

namespace engine {

class Button;

class EventSystem {
public:
    // True when the click reached the button and its listeners ran.
    static bool Click(Button* button);
    // Clicks the button on the active scene object found by this name or path (GameObject::Find).
    static bool Click(std::string_view objectPath);
};

}  // namespace engine
