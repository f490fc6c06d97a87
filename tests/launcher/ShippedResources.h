#pragma once
// Copies the application's shipped scene and template files into a test's packed-content folder, where the player
// finds its resources. Any thread: it only copies files.
#include <filesystem>

namespace launchertest {

inline void InstallShippedResources(const std::filesystem::path& packedFolder) {
    namespace fs = std::filesystem;
    const fs::path shipped = fs::path(__FILE__).parent_path().parent_path().parent_path() / "Assets" / "Resources";
    const fs::path resources = packedFolder / "Resources";
    fs::create_directories(resources);
    for (const auto& entry : fs::directory_iterator(shipped))
        if (entry.path().extension() == ".json")
            fs::copy_file(entry.path(), resources / entry.path().filename(), fs::copy_options::overwrite_existing);
}

}  // namespace launchertest
