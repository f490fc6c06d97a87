// Replays inputs through the bundle fuzz harness without the fuzzer, so that the kept corpus and crashers run as an
// ordinary test (and under the sanitizers of the build).
//   bundle_fuzz_replay PATH...            every file given, and every file below every folder given
//   bundle_fuzz_replay --write-seeds DIR  writes the seed bundles the corpus starts from
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BundleFuzz.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/io/Files.h"
#include "tools/content/ContentSet.h"
#include "tools/content/Png.h"

namespace fs = std::filesystem;
using engine::BundleEntryType;
using engine::BundleWriter;

namespace {

// Small bundles of every kind of entry, for the fuzzer to start from.
std::vector<std::pair<std::string, std::string>> Seeds() {
    std::vector<std::pair<std::string, std::string>> seeds;
    seeds.emplace_back("empty.bundle", BundleWriter().Bytes());

    BundleWriter all;
    all.Add("Assets/UI/Main.prefab", BundleEntryType::Template,
            R"({"name": "Main", "active": false, "children": [{"name": "Child", "children": [{"name": "Leaf"}]}]})");
    all.Add("Assets/Data/Main.bytes", BundleEntryType::TextAsset, "shares the short name");
    const auto icon = all.Add("Assets/Tex/icon.png", BundleEntryType::Texture, content::MadePng(3, 2, 7));
    all.AddSubObject(icon, "icon_small.png", BundleEntryType::Texture, content::MadePng(1, 1, 8));
    all.AddSubObject(icon, "icon.txt", BundleEntryType::TextAsset, "about the icon");
    all.Add("Assets/Lvl/level.vantor", BundleEntryType::Scene, content::MadeContent("Assets/Lvl/level.vantor"));
    seeds.emplace_back("all-types.bundle", all.Bytes("tail"));

    BundleWriter prefab;
    const auto root = prefab.Add("Assets/UI/Panel.prefab", BundleEntryType::Template,
                                 R"({"name": "Panel", "components": [], "children": [{"name": "A"}, {"name": "B"}]})");
    prefab.AddSubObject(root, "Panel.txt", BundleEntryType::TextAsset, "");
    seeds.emplace_back("template.bundle", prefab.Bytes());
    return seeds;
}

int WriteSeeds(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& [name, bytes] : Seeds()) {
        if (!engine::WriteFileAtomically(folder / name, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}

bool Replay(const fs::path& file) {
    auto bytes = engine::ReadFile(file);
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    fuzz::ReadBundle(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") return WriteSeeds(argv[2]);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path path = argv[i];
        std::vector<fs::path> files;
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file() && entry.path().filename() != "README.md") files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
        for (const fs::path& file : files) {
            if (!Replay(file)) return 1;
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 1;
}
