// Reading a large manifest (100,000 assets, 20,000 bundles) made with the content builder: simdjson's plain DOM
// parse of the bytes against our full read into the records (after-read steps and lookup tables included), both
// with their parsers kept warm (and both with fresh parsers, for comparison), the peak memory of one read in a fresh
// process (as resident memory), and the cost of one lookup of each kind on a small and on the large manifest.
#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "stashel/core/Utility.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/FormatReaderScope.h"
#include "stashel/versions/Manifest.h"
#include "stashel/versions/Versions.h"
#include "tools/content/ContentSet.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// MakeSet picks from this list with `group % 8`, so the number of entries and that 8 have to
// change together.
const char* const kCategories[] = {"UI", "Characters", "Effects", "Scenes", "Audio", "Textures", "Models", "Configs"};
// With 100,000 assets these four shapes give 20,000 bundles, 2,000 leaf directories, 400 groups
// and 500 packs; with 1,000 assets they give 200, 20, 4 and 5.
constexpr int kAssetsPerBundle = 5;
constexpr int kAssetsPerDirectory = 50;
constexpr int kDirectoriesPerGroup = 5;
constexpr int kBundlesPerPack = 8;

// Pads with zeros on the left: 42 at width 6 becomes "000042". A number wider than the width is
// kept whole, because the max with 0 stops a negative count from turning into a huge size_t.
std::string Padded(long value, int width) {
    std::string text = std::to_string(value);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(text.size()))), '0') + text;
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, and a plain char can be negative,
    // hence the detour through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A manifest shaped like a large game's: directories of 50 assets in groups of five, five assets per bundle,
// templates and scenes among them, a few dependencies per bundle, a fifth of the bundles in packed packs.
content::ContentSet MakeSet(int assets) {
    // The asset count has to be a multiple of kAssetsPerBundle. With 1,003 assets there would be
    // 200 bundles, and asset 1,000 would index bundle 200, one past the end.
    content::ContentSet set;
    auto& build = set.Build("Arts");
    const int bundles = assets / kAssetsPerBundle;
    build.bundles.resize(static_cast<size_t>(bundles));
    for (int a = 0; a < assets; ++a) {
        // Asset 1234, for example, is in leaf 24 and group 4, so its directory is
        // Assets/Arts/Audio/g4/s4. It goes into bundle 246, named arts/audio/g4_246.bundle, as
        // audio_item_001234.png.
        const int leaf = a / kAssetsPerDirectory;
        const int group = leaf / kDirectoriesPerGroup;
        const std::string category = kCategories[group % 8];
        const std::string dir = "Assets/Arts/" + category + "/g" + std::to_string(group) + "/s" +
                                std::to_string(leaf % kDirectoriesPerGroup);
        // The order of the tests matters: asset 51 is divisible by 3 but becomes a .vantor,
        // because the `% 50` test comes before the `% 3` one. A directory of 50 gets five .prefab
        // files and one .vantor; the rest are .png or .mat.
        const char* extension = a % 10 == 0 ? ".prefab" : a % 50 == 1 ? ".vantor" : a % 3 ? ".png" : ".mat";
        content::BundleSpec& bundle = build.bundles[static_cast<size_t>(a / kAssetsPerBundle)];
        // The first of a bundle's five assets names it. All five lie in the same directory, since
        // 50 is a multiple of 5, so the category and group in the name hold for the others too.
        if (bundle.name.empty())
            bundle.name = "arts/" + Lower(category) + "/g" + std::to_string(group) + "_" +
                          std::to_string(a / kAssetsPerBundle) + ".bundle";
        bundle.assets.push_back(dir + "/" + Lower(category) + "_item_" + Padded(a, 6) + extension);
    }
    // A second pass, because a dependency can point to a bundle further on, whose name must exist
    // by then: bundle 4 depends on bundles 28 and 52, bundle 5 on bundle 35, bundle 6 on none.
    for (int b = 0; b < bundles; ++b) {
        auto& bundle = build.bundles[static_cast<size_t>(b)];
        bundle.size = 1000 + static_cast<std::uint64_t>(b * 37 % 4000);
        if (b % 3 != 0) bundle.deps = {build.bundles[static_cast<size_t>(b * 7 % bundles)].name};
        if (b % 3 == 1) bundle.deps.push_back(build.bundles[static_cast<size_t>(b * 13 % bundles)].name);
        // The two picks, b * 7 and b * 13, meet when b * 6 is a multiple of the bundle count; the
        // repeated name is then dropped.
        if (bundle.deps.size() == 2 && bundle.deps[0] == bundle.deps[1]) bundle.deps.pop_back();
    }
    // Packs take consecutive runs of eight from the front, so pack 2 holds bundles 16 to 23 and no
    // bundle is in two packs. Integer division leaves out a last pack that could not be filled.
    for (int p = 0; p < bundles / 5 / kBundlesPerPack; ++p) {
        auto& pack = build.Pack("pack" + std::to_string(p));
        for (int k = 0; k < kBundlesPerPack; ++k)
            pack.bundles.push_back(build.bundles[static_cast<size_t>(p * kBundlesPerPack + k)].name);
    }
    return set;
}

// The text with the zeroed padding that our reader and simdjson may read past its end.
std::string PaddedText(const std::string& bytes) {
    // Allocating the longer string and then shrinking it gives the caller the true length while
    // the buffer keeps the extra room. A later copy of the string may be allocated without that
    // room, so pass the result on by reference or by move.
    std::string text(bytes.size() + stashel::Utility::kJsonPadding, '\0');
    std::memcpy(text.data(), bytes.data(), bytes.size());
    text.resize(bytes.size());
    return text;
}

// Takes a copy, since it sorts. The list must not be empty; for an even count this gives the upper
// of the two middle values.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The field is given with its colon, as in "VmRSS:", and must start the line. stol skips the
// blanks after it and stops before the "kB" unit. A field that is not found gives -1.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// In a fresh process: resident memory before the read, the peak during it, and what stays while it is held.
int MeasureRead(const char* file) {
    // The order is the measurement: the baseline first, then the peak reset, then the read, and
    // both figures taken while `manifest` is still alive. Printing comes last so that its own
    // memory is not counted.
    const long before = StatusKb("VmRSS:");
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // restart the peak here where the kernel allows it
    auto manifest = stashel::Utility::LoadFromFile<stashel::Manifest>(file);
    const long peak = StatusKb("VmHWM:");
    const long held = StatusKb("VmRSS:");
    // MeasureInChild scans these three numbers in this order, so the two formats must change
    // together. The status file counts in kB, and the factor 1024 makes bytes of it.
    std::printf("%ld %ld %zu\n", (peak - before) * 1024, (held - before) * 1024, manifest->assets.size());
    return 0;
}

struct Memory {
    double peak = 0, held = 0;
};

// Runs this same program again with --measure, so that the baseline is free of the content, texts
// and parsers the parent already holds. If fewer than three numbers come back, an error is
// printed, the values not read stay 0 and the benchmark goes on.
Memory MeasureInChild(const std::string& self, const fs::path& file) {
    const std::string command = self + " --measure " + file.string();
    FILE* pipe = popen(command.c_str(), "r");
    Memory memory;
    size_t assets = 0;
    if (!pipe || std::fscanf(pipe, "%lf %lf %zu", &memory.peak, &memory.held, &assets) != 3) std::perror("measure");
    if (pipe) pclose(pipe);
    return memory;
}

// Calls `lookup` with the indices 0 to keys - 1, 20 times over, and returns the mean time of a
// call. Counting the hits gives the results a use, so that the calls cannot be optimised away, and
// shows when a row has timed nothing but misses. `keys` must not be 0, as the time is divided by
// it.
template <class Lookup>
double NsPerLookup(size_t keys, const Lookup& lookup) {
    size_t hits = 0;
    const int rounds = 20;
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < keys; ++k) hits += lookup(k) ? 1 : 0;
    const double ns = Seconds(start) * 1e9 / static_cast<double>(keys * rounds);
    if (hits == 0) std::printf("  (no lookup hit)\n");
    return ns;
}

// The rows are in the order TimeLookups adds them, and main pairs the small and the large
// manifest's rows by index.
struct LookupTimes {
    std::vector<std::pair<std::string, double>> rows;
};

LookupTimes TimeLookups(const std::shared_ptr<stashel::Manifest>& manifest) {
    using namespace stashel;
    const Manifest& m = *manifest;
    Versions versions;
    versions.data.push_back(std::make_shared<Version>(Version{"Arts", "arts.json", 0, "", 1, manifest}));
    // The version list is filled by hand here instead of being read from text, so this step is
    // called explicitly, after `data` has its entry.
    versions.OnDeserialize();

    std::vector<std::string> paths, shortNames, leafDirs, groupDirs, packNames, packBundles;
    // The stride spreads the sample over the manifest: 100 for 100,000 assets and 1 for 1,000,
    // which gives 1,000 paths both times. Below 1,000 assets the stride would be 0 and the loop
    // would not end.
    for (size_t i = 0; i < m.assets.size(); i += m.assets.size() / 1000) paths.emplace_back(m.assets[i].path);
    for (size_t i = 0; i < m.assets.size() && shortNames.size() < 1000; i += 10) {
        std::string_view name = m.assets[i].name;
        // Cuts the extension off at the last dot; a name without a dot is kept whole, since rfind
        // then gives npos.
        shortNames.emplace_back(name.substr(0, name.rfind('.')));
    }
    for (const auto& directory : m.directoryWithAssets()) {
        // The number of slashes tells the levels apart: Assets/Arts/UI/g0/s0 has four and holds
        // assets itself, while its group Assets/Arts/UI/g0 has three and serves the recursive
        // lookups.
        const auto depth = std::count(directory.path.begin(), directory.path.end(), '/');
        if (depth == 4) leafDirs.emplace_back(directory.path);
        if (depth == 3 && directory.path.find("/g") != std::string_view::npos) groupDirs.emplace_back(directory.path);
    }
    for (const auto& pack : m.packs) {
        packNames.emplace_back(pack.name);
        // Keeps one bundle that is known to be in the pack, at the same index as the pack in
        // `m.packs`; the AssetPack.TryGetAsset row relies on that match. The pack must not be
        // empty.
        packBundles.emplace_back(m.bundles[static_cast<size_t>(pack.assets[0].id)].name);
    }
    // The output variables are shared by the lambdas below, so creating them is not part of the
    // timed calls.
    const ManifestAsset* asset = nullptr;
    const AssetLocation* location = nullptr;
    const AssetPack* pack = nullptr;
    std::vector<const AssetPack*> packs;
    std::vector<const ManifestAsset*> assets;
    std::shared_ptr<Version> version;
    LookupTimes times;
    auto row = [&](const char* name, double ns) { times.rows.emplace_back(name, ns); };
    row("Manifest.TryGetAsset(path)", NsPerLookup(paths.size(), [&](size_t k) { return m.TryGetAsset(paths[k], asset); }));
    row("Manifest.TryGetAsset(short name)",
        NsPerLookup(shortNames.size(), [&](size_t k) { return m.TryGetAsset(shortNames[k], asset); }));
    row("Manifest.IsDirectory", NsPerLookup(leafDirs.size(), [&](size_t k) { return m.IsDirectory(leafDirs[k]); }));
    row("Manifest.GetAssets(dir)",
        NsPerLookup(leafDirs.size(), [&](size_t k) { return !m.GetAssets(leafDirs[k], false).empty(); }));
    row("Manifest.GetAssets(dir, recursion)",
        NsPerLookup(groupDirs.size(), [&](size_t k) { return !m.GetAssets(groupDirs[k], true).empty(); }));
    row("Manifest.GetBundle", NsPerLookup(paths.size(), [&](size_t k) { return m.GetBundle(paths[k]) != nullptr; }));
    // This row includes the GetBundle call that finds the bundle, so compare it with the row
    // above. MakeSet names at most two dependencies per bundle, and a list of fewer than three
    // counts as a hit.
    row("Manifest.GetDependencies", NsPerLookup(paths.size(), [&](size_t k) {
            return m.GetDependencies(*m.GetBundle(paths[k])).size() < 3;
        }));
    row("Manifest.TryGetAssetPacks",
        NsPerLookup(packNames.size(), [&](size_t k) { return m.TryGetAssetPacks(packNames[k], packs); }));
    row("AssetPack.TryGetAsset", NsPerLookup(packNames.size(), [&](size_t k) {
            return m.packs[k].TryGetAsset(packBundles[k], location);
        }));
    // Four fifths of the bundles are in no pack, so "not found" is a valid answer and counts as a
    // hit; a success that leaves `pack` null does not. The GetBundle call is timed here as well.
    row("Assets.TryGetAssetPack", NsPerLookup(paths.size(), [&](size_t k) {
            return !Assets::TryGetAssetPack(*m.GetBundle(paths[k]), pack) || pack;
        }));
    row("Versions.TryGetVersion", NsPerLookup(1000, [&](size_t) { return versions.TryGetVersion("Arts", version); }));
    row("Versions.TryGetAsset", NsPerLookup(paths.size(), [&](size_t k) { return versions.TryGetAsset(paths[k], asset); }));
    row("Versions.TryGetAssets(dir)",
        NsPerLookup(groupDirs.size(), [&](size_t k) { return versions.TryGetAssets(groupDirs[k], assets); }));
    row("Versions.TryGetAssetPacks",
        NsPerLookup(packNames.size(), [&](size_t k) { return versions.TryGetAssetPacks(packNames[k], packs); }));
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before anything else: the child would otherwise build the content itself, spoil
    // its baseline and start a child of its own.
    if (argc == 3 && std::string(argv[1]) == "--measure") return MeasureRead(argv[2]);

    constexpr int kAssets = 100000;
    // The time printed below covers the making of both sets, the large and the small one.
    const auto generateStart = Clock::now();
    const content::CompiledSet large = MakeSet(kAssets).Compile();
    const content::CompiledSet small = MakeSet(1000).Compile();
    const std::string& bytes = large.builds[0].manifest.bytes;
    std::printf("manifest: %d assets, %zu bundles, %zu packs, %.1f MB of JSON (made in %.1f s)\n", kAssets,
                large.builds[0].bundles.size(), large.builds[0].packNames.size(), static_cast<double>(bytes.size()) / 1e6,
                Seconds(generateStart));

    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("stashel-bench-manifest-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "manifest.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the child opens it.
    std::ofstream(file, std::ios::binary) << bytes;

    // Both padded copies are made before any clock starts, so neither side's time includes copying
    // the input.
    const std::string text = PaddedText(bytes);
    const simdjson::padded_string padded(bytes);
    // The element returned points into the parser's document, so it is valid only until that
    // parser parses again or is destroyed.
    auto domParse = [&](simdjson::dom::parser& parser) {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root) != simdjson::SUCCESS) std::printf("simdjson: parse failed\n");
        return root;
    };
    auto ourRead = [&] {
        auto manifest = stashel::Utility::LoadFromJson<stashel::Manifest>(text);
        if (!manifest || (*manifest)->assets.size() != kAssets) std::printf("our read: wrong result\n");
        return manifest;
    };
    // What the work gives is freed after the clock has stopped (the peer's document stays in its parser).
    auto timed = [](std::vector<double>& into, const auto& work) {
        const auto start = Clock::now();
        [[maybe_unused]] const auto result = work();
        into.push_back(Seconds(start));
    };
    // Warm, the headline: the peer keeps one DOM parser across its parses, and our reads run inside a reader scope,
    // as the start-up's run of manifest reads does. Fresh: a new parser for each parse and each read, for comparison.
    std::vector<double> dom, ours, domFresh, oursFresh;
    {
        simdjson::dom::parser parser;
        stashel::FormatReaderScope scope;
        // The two sides take turns, so a change in the machine's speed during the run touches
        // both. The first pass still has to grow the DOM parser's buffers; the median of 15 keeps
        // that outlier out of the figure.
        for (int run = 0; run < 15; ++run) {
            timed(dom, [&] { return domParse(parser); });
            timed(ours, ourRead);
        }
    }
    // The reader scope ended with the block above, so these reads run without one.
    for (int run = 0; run < 9; ++run) {
        simdjson::dom::parser fresh;  // freed after the clock has stopped, as our fresh parser is
        timed(domFresh, [&] { return domParse(fresh); });
        timed(oursFresh, ourRead);
    }
    const double domSeconds = Median(dom), ourSeconds = Median(ours);
    const double ratio = ourSeconds / domSeconds;
    std::printf("simdjson DOM parse, warm parser:     %8.2f ms  (%.2f GB/s)\n", domSeconds * 1e3,
                static_cast<double>(bytes.size()) / domSeconds / 1e9);
    std::printf("our read (records + tables), warm:   %8.2f ms  ratio %.2f\n", ourSeconds * 1e3, ratio);
    std::printf("simdjson DOM parse, fresh parser:    %8.2f ms\n", Median(domFresh) * 1e3);
    std::printf("our read, fresh parser:              %8.2f ms  ratio %.2f\n", Median(oursFresh) * 1e3,
                Median(oursFresh) / Median(domFresh));

    // The link gives the path of the running binary itself, whatever argv[0] says and whatever the
    // current directory is.
    const Memory memory = MeasureInChild(fs::read_symlink("/proc/self/exe").string(), file);
    // The peak is already net of the child's baseline: 50,000,000 bytes over 100,000 assets would
    // be 500 per asset.
    const double bytesPerAsset = memory.peak / kAssets;
    std::printf("our read from the file: peak %.1f MB resident (%.0f bytes per asset), %.1f MB held after it\n",
                memory.peak / 1e6, bytesPerAsset, memory.held / 1e6);

    auto largeManifest = *stashel::Utility::LoadFromJson<stashel::Manifest>(text);
    auto smallManifest = *stashel::Utility::LoadFromJson<stashel::Manifest>(PaddedText(small.builds[0].manifest.bytes));
    const LookupTimes smallTimes = TimeLookups(smallManifest), largeTimes = TimeLookups(largeManifest);
    std::printf("lookups, ns each:                     1,000 assets  100,000 assets\n");
    for (size_t i = 0; i < largeTimes.rows.size(); ++i)
        std::printf("  %-36s %10.0f %14.0f\n", largeTimes.rows[i].first.c_str(), smallTimes.rows[i].second,
                    largeTimes.rows[i].second);

    // The child is done with the file by now, as pclose waits for it to exit.
    fs::remove_all(folder);
    // This is the ratio of the warm medians; the one for fresh parsers is only in the text above.
    std::printf("FIGURE ratio %.2f\n", ratio);
    std::printf("FIGURE bytes_per_asset %.0f\n", bytesPerAsset);
    return 0;
}
