#pragma once
// Builds real content sets for tests, benchmarks and the demo: describe builds, bundles (with their asset paths and
// payload bytes), packs, dependencies and the build-in list in code (or in a JSON description), then write them as
// the content server's folder and/or as the application's packed content. Every written file carries its correct
// size and MD5 in the manifests and in "versions.json".
//
// A bundle file is a real resource bundle (engine/bundle/BundleFormat.h) holding every asset the manifest lists for it,
// under its path: a template for ".prefab", a scene for ".vantor", a PNG texture for ".png" and a text asset (exact
// bytes) for anything else. What an asset holds is made from its path unless `contents` gives it, with sub-objects
// if wanted. A bundle is padded to `size` bytes when it is smaller. Raw files, the files of "sonvar" builds (sound
// banks) and bundles with a `payload` are opaque bytes instead. Packs hold their bundles' files one after another.
//
//     content::ContentSet set;
//     auto& base = set.Build("BuildInPack");
//     base.Bundle("ui/main.bundle").assets = {"Assets/UI/Main.prefab"};
//     base.Bundle("ui/main.bundle").deps = {"shared.bundle"};
//     base.Bundle("shared.bundle").buildIn = true;
//     auto server = set.WriteServer(dir / "cdn");         // version 1 on the server
//     set.WritePacked(dir / "packed");                     // and shipped in the application
//     set.timestamp = 2;
//     ++base.Bundle("ui/main.bundle").revision;            // new bytes, new hash
//     auto v2 = set.WriteServer(dir / "cdn");              // version 2 next to version 1
//
// A name that would leave its folder is listed in the manifest as it is, but its file is not written, so tests can
// serve hostile manifests safely.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/bundle/BundleFormat.h"
#include "engine/io/Json.h"

namespace content {

// A sub-object of an asset in its bundle; its name's extension gives its type as for an asset (no scenes).
struct SubObjectSpec {
    std::string name;     // "icon_a.png"
    std::string content;  // its bytes; empty: made from the name
};
ENGINE_JSON_RECORD(SubObjectSpec, name, content)

// What one listed asset holds, when not what is made from its path.
struct AssetSpec {
    std::string path;     // a path of the bundle's `assets` or `autoAssets`
    std::string content;  // template or scene JSON, PNG bytes or a text asset's bytes; empty: made from the path
    std::vector<SubObjectSpec> subObjects;
};
ENGINE_JSON_RECORD(AssetSpec, path, content, subObjects)

// The entry type of an asset path in a bundle, by its extension.
engine::BundleEntryType EntryTypeOf(const std::string& path);
// What a bundle holds for an asset when nothing else is given: a template whose root is named after the asset, a
// scene with one root so named, a 4x4 PNG made from the path, or the text "text asset " + path.
std::string MadeContent(const std::string& path);

struct BundleSpec {
    std::string name;                     // "ui/main.bundle"; the file name gets the hash (or not: raw, sonvar)
    std::vector<std::string> assets;      // asset paths, "Assets/UI/Main.prefab"
    std::vector<std::string> autoAssets;  // asset paths whose "auto" flag is set
    std::vector<std::string> deps;        // names of bundles of the same build
    std::vector<AssetSpec> contents;      // what some of the listed assets hold
    std::string payload;                  // opaque bytes in place of a bundle (or of a raw file's made bytes)
    std::uint64_t size = 64;              // the least size of a bundle; the size of a raw file's made bytes
    std::int32_t revision = 0;  // changes the made bytes (a bundle's padding), and so the hash
    bool raw = false;
    bool buildIn = false;  // shipped in the packed content
    // With `encryption`: the length of this build-in bundle's leading block, which the build-in list gives as its
    // offset; negative: Assets::WriteOffset.
    std::int64_t offset = -1;

    // The content entry of a listed asset, added when missing.
    AssetSpec& Asset(const std::string& path);
};
ENGINE_JSON_RECORD(BundleSpec, name, assets, autoAssets, deps, contents, payload, size, revision, raw, buildIn, offset)

struct PackSpec {
    std::string name;
    std::string file;  // default: name + ".assets"
    std::string desc;
    bool packed = true;  // the pack file holds its bundles' files, one after another
    std::vector<std::string> bundles;
};
ENGINE_JSON_RECORD(PackSpec, name, file, desc, packed, bundles)

struct BuildSpec {
    std::string build;
    std::int32_t ver = 1;
    std::string file;                  // the manifest's file name; default: build + "_" + its MD5 + ".json"
    std::vector<std::string> changes;  // names of the bundles that changed in this build
    std::vector<BundleSpec> bundles;
    std::vector<PackSpec> packs;

    // The bundle or pack of that name, added when missing.
    BundleSpec& Bundle(const std::string& name);
    PackSpec& Pack(const std::string& name);
};
ENGINE_JSON_RECORD(BuildSpec, build, ver, file, changes, bundles, packs)

struct FileInfo {
    std::string name;  // relative to the folder it was written to
    std::uint64_t size = 0;
    std::string hash;
};

// What a write produced.
struct Published {
    std::filesystem::path folder;
    std::int64_t timestamp = 0;
    FileInfo versions;                        // "versions.json"
    std::vector<FileInfo> manifests;          // in build order
    std::map<std::string, FileInfo> bundles;  // by plain bundle name (the first build that has it)
    std::map<std::string, FileInfo> packs;    // by pack name
    std::vector<std::string> written;         // every file written

    // The file of a bundle by its plain name; throws std::out_of_range for an unknown one.
    const FileInfo& Bundle(const std::string& name) const { return bundles.at(name); }
    std::filesystem::path PathOf(const std::string& bundle) const { return folder / Bundle(bundle).name; }
};

// One file of a compiled set, with its bytes.
struct ContentFile {
    FileInfo info;
    std::string bytes;
    bool buildIn = false;
    std::uint64_t offset = 0;  // a bundle's leading block: where the bundle starts in its file
};

struct CompiledBuild {
    std::string build;
    ContentFile manifest;
    std::vector<ContentFile> bundles;  // in manifest order
    std::vector<ContentFile> packs;    // packed packs only
    std::vector<std::string> bundleNames;
    std::vector<std::string> packNames;
};

struct CompiledSet {
    std::vector<CompiledBuild> builds;
    ContentFile versions;
    ContentFile playerAssets;
};

struct ContentSet {
    std::int64_t timestamp = 1;
    std::string versionCode;
    bool encryption = false;  // every bundle file starts with a leading block of Assets::WriteOffset bytes
    std::vector<std::string> preloadAssetPacks;
    std::vector<BuildSpec> builds;

    BuildSpec& Build(const std::string& build);

    // The files in memory; throws std::invalid_argument for a description that does not hold together (an
    // unknown dependency or pack bundle, an asset path without a folder).
    CompiledSet Compile() const;
    // The content server's folder: every bundle file and packed pack file under its name with hash, the manifests
    // and "versions.json".
    Published WriteServer(const std::filesystem::path& folder) const;
    // The packed content: under folder/"Bundles", the build-in bundles, the manifests, "versions.json" and
    // "playerassets.json".
    Published WritePacked(const std::filesystem::path& folder) const;
};
ENGINE_JSON_RECORD(ContentSet, timestamp, versionCode, encryption, preloadAssetPacks, builds)

}  // namespace content
