#include "tools/content/ContentSet.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include "engine/bundle/BundleWriter.h"
#include "stashel/core/SafeName.h"
#include "stashel/core/Utility.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/Manifest.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/Versions.h"
#include "tools/content/Png.h"

namespace fs = std::filesystem;
using stashel::Utility;

namespace content {
namespace {

template <class List>
auto& FindOrAdd(List& list, const std::string& name, std::string List::value_type::*key) {
    for (auto& item : list)
        if (item.*key == name) return item;
    auto& item = list.emplace_back();
    item.*key = name;
    return item;
}

std::string Md5(const std::string& bytes) { return Utility::ComputeHash(Utility::Bytes(bytes)); }

std::uint64_t Seed(const std::string& text) {
    std::uint64_t state = 1469598103934665603ull;
    for (unsigned char c : text) state = (state ^ c) * 1099511628211ull;
    return state;
}

// Bytes that depend only on the seed text and the length, so that a rebuilt set is identical.
std::string MadeBytes(const std::string& seed, std::uint64_t length) {
    std::uint64_t state = Seed(seed);
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state);
    }
    return bytes;
}

std::string MadeBytes(const BundleSpec& bundle) { return MadeBytes(bundle.name + "#" + std::to_string(bundle.revision), bundle.size); }

std::string LeadingBlock(std::uint64_t length) {
    std::string block = "STASHEL-LEADING-BLOCK";
    block.resize(length, '.');
    return block;
}

// Least padding of a bundle, so that its revision always changes its bytes.
constexpr std::uint64_t kMinPadding = 16;

ContentFile MakeFile(std::string name, std::string bytes) {
    ContentFile file;
    file.info = {std::move(name), bytes.size(), Md5(bytes)};
    file.bytes = std::move(bytes);
    return file;
}

void Fail(const std::string& build, const std::string& what) {
    throw std::invalid_argument("content set, build " + build + ": " + what);
}

class BuildCompiler {
public:
    BuildCompiler(const BuildSpec& spec, bool encryption) : spec_(spec), encryption_(encryption) {}

    CompiledBuild Compile() {
        CompiledBuild out;
        out.build = spec_.build;
        IndexBundles();
        MakeBundleFiles(out);
        MakePacks(out);
        engine::OrderedJson manifest = {{"build", spec_.build}, {"changes", Changes()}};
        AddAssets(manifest);
        manifest["bundles"] = Bundles(out);
        manifest["packs"] = packs_;
        std::string text = manifest.dump();
        std::string name = spec_.file.empty() ? spec_.build + "_" + Md5(text) + ".json" : spec_.file;
        out.manifest = MakeFile(std::move(name), std::move(text));
        return out;
    }

private:
    void IndexBundles() {
        for (std::size_t i = 0; i < spec_.bundles.size(); ++i)
            if (!index_.emplace(spec_.bundles[i].name, static_cast<std::int32_t>(i)).second)
                Fail(spec_.build, "bundle " + spec_.bundles[i].name + " is listed twice");
    }

    std::int32_t IndexOf(const std::string& bundle, const char* where) const {
        auto it = index_.find(bundle);
        if (it == index_.end()) Fail(spec_.build, std::string(where) + " names the unknown bundle " + bundle);
        return it->second;
    }

    void MakeBundleFiles(CompiledBuild& out) {
        const bool plainNames = spec_.build.starts_with("sonvar");
        for (const BundleSpec& bundle : spec_.bundles) {
            if (bundle.offset >= 0 && !bundle.buildIn)
                Fail(spec_.build, "bundle " + bundle.name + " has an offset but is not build-in");
            std::string bytes = encryption_ ? LeadingBlock(LeadingLength(bundle)) : std::string();
            if (!bundle.payload.empty())
                bytes += bundle.payload;
            else if (bundle.raw || plainNames)
                bytes += MadeBytes(bundle);
            else
                bytes += BundleBytes(bundle);
            const std::string hash = Md5(bytes);
            ContentFile file = MakeFile(stashel::Manifest::BundleFileName(bundle.name, hash, plainNames || bundle.raw),
                                        std::move(bytes));
            file.buildIn = bundle.buildIn;
            file.offset = encryption_ ? LeadingLength(bundle) : 0;
            out.bundles.push_back(std::move(file));
            out.bundleNames.push_back(bundle.name);
        }
    }

    std::string BundleBytes(const BundleSpec& bundle) const {
        engine::BundleWriter writer;
        std::vector<const AssetSpec*> used;
        auto add = [&](const std::string& path) {
            const AssetSpec* spec = nullptr;
            for (const AssetSpec& content : bundle.contents)
                if (content.path == path) spec = &content;
            const std::uint32_t entry = writer.Add(path, EntryTypeOf(path), spec && !spec->content.empty() ? spec->content : MadeContent(path));
            if (!spec) return;
            used.push_back(spec);
            for (const SubObjectSpec& sub : spec->subObjects) {
                if (EntryTypeOf(sub.name) == engine::BundleEntryType::Scene || EntryTypeOf(path) == engine::BundleEntryType::Scene)
                    Fail(spec_.build, "the scene sub-object " + sub.name + " of " + path);
                writer.AddSubObject(entry, sub.name, EntryTypeOf(sub.name), sub.content.empty() ? MadeContent(sub.name) : sub.content);
            }
        };
        for (const std::string& path : bundle.assets) add(path);
        for (const std::string& path : bundle.autoAssets) add(path);
        for (const AssetSpec& content : bundle.contents)
            if (std::count(used.begin(), used.end(), &content) != 1)
                Fail(spec_.build, "the content of " + content.path + " is not of one asset of bundle " + bundle.name);
        const std::uint64_t natural = writer.Length();
        const std::uint64_t padding = bundle.size > natural + kMinPadding ? bundle.size - natural : kMinPadding;
        return writer.Bytes(MadeBytes(bundle.name + "#" + std::to_string(bundle.revision), padding));
    }

    std::uint64_t LeadingLength(const BundleSpec& bundle) const {
        return bundle.offset >= 0 ? static_cast<std::uint64_t>(bundle.offset) : stashel::Assets::WriteOffset;
    }

    void MakePacks(CompiledBuild& out) {
        packOf_.assign(spec_.bundles.size(), -1);
        packs_ = engine::OrderedJson::array();
        for (std::size_t p = 0; p < spec_.packs.size(); ++p) {
            const PackSpec& pack = spec_.packs[p];
            std::string bytes;
            engine::OrderedJson locations = engine::OrderedJson::array();
            for (const std::string& bundle : pack.bundles) {
                const std::int32_t id = IndexOf(bundle, ("pack " + pack.name).c_str());
                if (packOf_[static_cast<std::size_t>(id)] < 0) packOf_[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(p);
                const std::string& file = out.bundles[static_cast<std::size_t>(id)].bytes;
                locations.push_back({{"id", id}, {"size", file.size()}, {"offset", bytes.size()}});
                bytes += file;
            }
            const std::string file = pack.file.empty() ? pack.name + std::string(stashel::AssetPack::Extension) : pack.file;
            const std::string hash = pack.packed ? Md5(bytes) : std::string();
            const std::uint64_t size = pack.packed ? bytes.size() : 0;
            packs_.push_back({{"name", pack.name}, {"file", file}, {"desc", pack.desc}, {"hash", hash},
                              {"size", size}, {"packed", pack.packed}, {"assets", std::move(locations)}});
            if (!pack.packed) continue;
            out.packs.push_back(MakeFile(stashel::Manifest::PackFileName(file, hash), std::move(bytes)));
            out.packNames.push_back(pack.name);
        }
    }

    engine::OrderedJson Changes() const {
        engine::OrderedJson changes = engine::OrderedJson::array();
        for (const std::string& bundle : spec_.changes) changes.push_back(IndexOf(bundle, "changes"));
        return changes;
    }

    void AddAssets(engine::OrderedJson& manifest) const {
        engine::OrderedJson dirs = engine::OrderedJson::array();
        engine::OrderedJson assets = engine::OrderedJson::array();
        std::unordered_map<std::string, std::int32_t> dirIndex;
        auto add = [&](const std::string& path, std::int32_t bundle, bool isAuto) {
            const auto slash = path.rfind('/');
            if (slash == std::string::npos) Fail(spec_.build, "asset path " + path + " has no folder");
            const std::string dir = path.substr(0, slash);
            auto [it, added] = dirIndex.emplace(dir, static_cast<std::int32_t>(dirIndex.size()));
            if (added) dirs.push_back(dir);
            const auto id = static_cast<std::int32_t>(assets.size());
            assets.push_back({{"name", path.substr(slash + 1)}, {"bundle", bundle}, {"id", id}, {"dir", it->second},
                              {"auto", isAuto}});
        };
        for (std::size_t b = 0; b < spec_.bundles.size(); ++b) {
            for (const std::string& path : spec_.bundles[b].assets) add(path, static_cast<std::int32_t>(b), false);
            for (const std::string& path : spec_.bundles[b].autoAssets) add(path, static_cast<std::int32_t>(b), true);
        }
        manifest["dirs"] = std::move(dirs);
        manifest["assets"] = std::move(assets);
    }

    engine::OrderedJson Bundles(const CompiledBuild& out) const {
        engine::OrderedJson bundles = engine::OrderedJson::array();
        for (std::size_t b = 0; b < spec_.bundles.size(); ++b) {
            const BundleSpec& bundle = spec_.bundles[b];
            engine::OrderedJson deps = engine::OrderedJson::array();
            for (const std::string& dep : bundle.deps) deps.push_back(IndexOf(dep, ("deps of " + bundle.name).c_str()));
            bundles.push_back({{"deps", std::move(deps)}, {"hash", out.bundles[b].info.hash}, {"name", bundle.name},
                               {"raw", bundle.raw}, {"size", out.bundles[b].info.size}, {"pack", packOf_[b]}});
        }
        return bundles;
    }

    const BuildSpec& spec_;
    bool encryption_;
    std::unordered_map<std::string, std::int32_t> index_;
    std::vector<std::int32_t> packOf_;
    engine::OrderedJson packs_;
};

void WriteBytes(const fs::path& folder, const FileInfo& info, const std::string& bytes, Published& published) {
    if (!stashel::SafeName::IsValid(info.name)) return;  // listed, never written outside the folder
    const fs::path path = folder / info.name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("content set: cannot write " + path.string());
    published.written.push_back(info.name);
}

void Write(const fs::path& folder, const ContentFile& file, Published& published) {
    WriteBytes(folder, file.info, file.bytes, published);
}

}  // namespace

engine::BundleEntryType EntryTypeOf(const std::string& path) {
    if (path.ends_with(".prefab")) return engine::BundleEntryType::Template;
    if (path.ends_with(".vantor")) return engine::BundleEntryType::Scene;
    if (path.ends_with(".png")) return engine::BundleEntryType::Texture;
    return engine::BundleEntryType::TextAsset;
}

std::string MadeContent(const std::string& path) {
    const std::string name(engine::BundleShortName(path));
    switch (EntryTypeOf(path)) {
        case engine::BundleEntryType::Template:
            return engine::OrderedJson{{"name", name}}.dump();
        case engine::BundleEntryType::Scene:
            return engine::OrderedJson{{"roots", {{{"name", name}}}}}.dump();
        case engine::BundleEntryType::Texture:
            return MadePng(4, 4, Seed(path));
        case engine::BundleEntryType::TextAsset:
            break;
    }
    return "text asset " + path;
}

AssetSpec& BundleSpec::Asset(const std::string& path) { return FindOrAdd(contents, path, &AssetSpec::path); }

BundleSpec& BuildSpec::Bundle(const std::string& name) { return FindOrAdd(bundles, name, &BundleSpec::name); }

PackSpec& BuildSpec::Pack(const std::string& name) { return FindOrAdd(packs, name, &PackSpec::name); }

BuildSpec& ContentSet::Build(const std::string& build) { return FindOrAdd(builds, build, &BuildSpec::build); }

CompiledSet ContentSet::Compile() const {
    CompiledSet set;
    stashel::Versions versions;
    versions.timestamp = timestamp;
    versions.versionCode = versionCode;
    versions.encryption = encryption;
    versions.preloadAssetPacks = preloadAssetPacks;
    stashel::PlayerAssets playerAssets;
    for (const BuildSpec& spec : builds) {
        CompiledBuild build = BuildCompiler(spec, encryption).Compile();
        const FileInfo& manifest = build.manifest.info;
        versions.data.push_back(std::make_shared<stashel::Version>(
            stashel::Version{spec.build, manifest.name, manifest.size, manifest.hash, spec.ver, nullptr}));
        for (const ContentFile& bundle : build.bundles)
            if (bundle.buildIn) playerAssets.data.push_back({bundle.info.name, encryption ? bundle.offset : 0});
        set.builds.push_back(std::move(build));
    }
    set.versions = MakeFile(std::string(stashel::Versions::Filename), Utility::ConvertJsonString(versions.ToJson()));
    set.playerAssets = MakeFile(std::string(stashel::PlayerAssets::Filename), playerAssets.ToJson(4));
    return set;
}

Published ContentSet::WriteServer(const fs::path& folder) const {
    const CompiledSet set = Compile();
    Published published{folder, timestamp, set.versions.info, {}, {}, {}, {}};
    for (const CompiledBuild& build : set.builds) {
        for (std::size_t b = 0; b < build.bundles.size(); ++b) {
            Write(folder, build.bundles[b], published);
            published.bundles.emplace(build.bundleNames[b], build.bundles[b].info);
        }
        for (std::size_t p = 0; p < build.packs.size(); ++p) {
            Write(folder, build.packs[p], published);
            published.packs.emplace(build.packNames[p], build.packs[p].info);
        }
        Write(folder, build.manifest, published);
        published.manifests.push_back(build.manifest.info);
    }
    Write(folder, set.versions, published);
    return published;
}

Published ContentSet::WritePacked(const fs::path& folder) const {
    const CompiledSet set = Compile();
    const fs::path bundles = folder / std::string(stashel::Assets::Bundles);
    Published published{bundles, timestamp, set.versions.info, {}, {}, {}, {}};
    for (const CompiledBuild& build : set.builds) {
        for (std::size_t b = 0; b < build.bundles.size(); ++b) {
            if (!build.bundles[b].buildIn) continue;
            Write(bundles, build.bundles[b], published);
            published.bundles.emplace(build.bundleNames[b], build.bundles[b].info);
        }
        Write(bundles, build.manifest, published);
        published.manifests.push_back(build.manifest.info);
    }
    Write(bundles, set.versions, published);
    Write(bundles, set.playerAssets, published);
    return published;
}

}  // namespace content
