#pragma once
// The persistent preference store: integers and texts by key, kept as JSON in the data folder. Save writes a
// temporary file and renames it over the store, so a crash never leaves a half-written store; a corrupt store file
// is reported in the log and treated as empty.
// Main thread only.
#include <cstdint>
#include <string>

namespace engine {

class PlayerPrefs {
public:
    static bool HasKey(const std::string& key);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static void Save();
};

}  // namespace engine
