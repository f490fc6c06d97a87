/*
 * Each call works directly on the current player's JSON preference object; setters and deletions
 * change it in memory, and Save asks the player to store it.
 */
#include "engine/PlayerPrefs.h"

#include "engine/Player.h"

namespace engine {
namespace {
Json& Store() { return Player::Current().prefs(); }
}  // namespace

bool PlayerPrefs::HasKey(const std::string& key) { return Store().contains(key); }

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
    auto it = Store().find(key);
    // A value of another type counts as absent: after SetString("n", "5"), GetInt("n", 7) returns
    // 7 rather than converting or throwing.
    return it != Store().end() && it->is_number_integer() ? it->get<int>() : defaultValue;
}

void PlayerPrefs::SetInt(const std::string& key, int value) { Store()[key] = value; }

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue) {
    auto it = Store().find(key);
    return it != Store().end() && it->is_string() ? it->get<std::string>() : defaultValue;
}

void PlayerPrefs::SetString(const std::string& key, const std::string& value) { Store()[key] = value; }

void PlayerPrefs::DeleteKey(const std::string& key) { Store().erase(key); }

void PlayerPrefs::DeleteAll() { Store() = Json::object(); }

void PlayerPrefs::Save() { Player::Current().SavePrefs(); }

}  // namespace engine
