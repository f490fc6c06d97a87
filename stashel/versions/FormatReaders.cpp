// Readers of the version set, the manifest and the build-in asset list: simdjson's on-demand parser, straight into
// the records in one pass. A field of the wrong type or a number out of range throws inside the reader; the entry
// catches it and the half-read record is thrown away, so callers get a whole record or none.
// This file is compiled for the SIMD level that simdjson's on-demand kernels need (see CMakeLists.txt).
#include <simdjson.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "stashel/versions/Manifest.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/Versions.h"

namespace stashel {
namespace {
namespace json {

namespace od = simdjson::ondemand;

void Fail(simdjson::error_code code) { throw simdjson::simdjson_error(code); }

// A JSON null leaves the field at its default.
bool IsNull(od::value& value) { return value.is_null().value(); }

std::int32_t Int32(od::value value) {
    const std::int64_t number = value.get_int64().value();
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        Fail(simdjson::NUMBER_OUT_OF_RANGE);
    return static_cast<std::int32_t>(number);
}
std::int64_t Int64(od::value value) { return value.get_int64().value(); }
std::uint64_t UInt64(od::value value) { return value.get_uint64().value(); }
bool Bool(od::value value) { return value.get_bool().value(); }
// The unescaped text; valid until the next text is read.
std::string_view Text(od::value value) { return value.get_string().value(); }

template <class Each>
void ForEachElement(od::value value, const Each& each) {
    if (IsNull(value)) return;
    for (auto element : value.get_array()) each(element.value());
}

// Calls `each(key, value)` for every member; keys are compared raw (the formats never escape their keys).
template <class Each>
void ForEachField(od::object object, const Each& each) {
    for (auto member : object) {
        od::raw_json_string key = member.key().value();
        each(key, member.value().value());
    }
}
template <class Each>
void ForEachField(od::value value, const Each& each) {
    ForEachField(value.get_object().value(), each);
}

// Parses `text` (in place when its buffer has room for the parser's padding) and reads its root object with
// `read(root)`. False with the parser's message when the text is not such a document.
template <class Read>
bool ReadDocument(const std::string& text, std::string& error, const Read& read) {
    try {
        od::parser parser;
        std::optional<simdjson::padded_string> copy;
        simdjson::padded_string_view view;
        if (text.capacity() >= text.size() + simdjson::SIMDJSON_PADDING) {
            view = simdjson::padded_string_view(text.data(), text.size(), text.capacity());
        } else {
            copy.emplace(text);
            view = *copy;
        }
        od::document document = parser.iterate(view).value();
        read(document.get_object().value());
        if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) Fail(simdjson::TRAILING_CONTENT);
        return true;
    } catch (const simdjson::simdjson_error& e) {
        error = e.what();
        return false;
    }
}

}  // namespace json

using json::od::raw_json_string;
using json::od::value;

Version ReadVersion(value object) {
    Version version;
    json::ForEachField(object, [&](raw_json_string key, value field) {
        if (json::IsNull(field)) return;
        if (key == "build") version.build = json::Text(field);
        else if (key == "file") version.file = json::Text(field);
        else if (key == "size") version.size = json::UInt64(field);
        else if (key == "hash") version.hash = json::Text(field);
        else if (key == "ver") version.ver = json::Int32(field);
    });
    return version;
}

class ManifestReader {
public:
    explicit ManifestReader(Manifest& manifest) : m_(manifest) {}

    void ReadRoot(json::od::object root) {
        json::ForEachField(root, [&](raw_json_string key, value field) {
            if (json::IsNull(field)) return;
            if (key == "build") m_.build = json::Text(field);
            else if (key == "changes") ReadIndices(field, m_.changes);
            else if (key == "dirs") json::ForEachElement(field, [&](value dir) { m_.dirs.push_back(Text(dir)); });
            else if (key == "assets") json::ForEachElement(field, [&](value v) { ReadAsset(v, m_.assets.emplace_back()); });
            else if (key == "bundles") json::ForEachElement(field, [&](value v) { ReadBundle(v, m_.bundles.emplace_back()); });
            else if (key == "packs") json::ForEachElement(field, [&](value v) { ReadPack(v, m_.packs.emplace_back()); });
        });
    }

private:
    std::string_view Text(value field) { return json::IsNull(field) ? std::string_view() : m_.texts().Copy(json::Text(field)); }

    static void ReadIndices(value field, std::vector<std::int32_t>& out) {
        json::ForEachElement(field, [&](value index) { out.push_back(json::Int32(index)); });
    }

    void ReadAsset(value object, ManifestAsset& asset) {
        json::ForEachField(object, [&](raw_json_string key, value field) {
            if (json::IsNull(field)) return;
            if (key == "name") asset.name = Text(field);
            else if (key == "bundle") asset.bundle = json::Int32(field);
            else if (key == "id") asset.id = json::Int32(field);
            else if (key == "dir") asset.dir = json::Int32(field);
            else if (key == "auto") asset.auto_ = json::Bool(field);
        });
    }

    void ReadBundle(value object, ManifestBundle& bundle) {
        json::ForEachField(object, [&](raw_json_string key, value field) {
            if (json::IsNull(field)) return;
            if (key == "deps") ReadIndices(field, bundle.deps);
            else if (key == "hash") bundle.hash = Text(field);
            else if (key == "name") bundle.name = Text(field);
            else if (key == "raw") bundle.raw = json::Bool(field);
            else if (key == "size") bundle.size = json::UInt64(field);
            else if (key == "pack") bundle.pack = json::Int32(field);
        });
    }

    void ReadPack(value object, AssetPack& pack) {
        json::ForEachField(object, [&](raw_json_string key, value field) {
            if (json::IsNull(field)) return;
            if (key == "name") pack.name = Text(field);
            else if (key == "file") pack.file = Text(field);
            else if (key == "desc") pack.desc = Text(field);
            else if (key == "hash") pack.hash = Text(field);
            else if (key == "size") pack.size = json::UInt64(field);
            else if (key == "packed") pack.packed = json::Bool(field);
            else if (key == "assets") json::ForEachElement(field, [&](value v) { ReadLocation(v, pack.assets.emplace_back()); });
        });
    }

    static void ReadLocation(value object, AssetLocation& location) {
        json::ForEachField(object, [&](raw_json_string key, value field) {
            if (json::IsNull(field)) return;
            if (key == "id") location.id = json::Int32(field);
            else if (key == "size") location.size = json::UInt64(field);
            else if (key == "offset") location.offset = json::UInt64(field);
        });
    }

    Manifest& m_;
};

}  // namespace

std::optional<Versions> JsonFormat<Versions>::Parse(const std::string& text, std::string& error) {
    Versions versions;
    bool ok = json::ReadDocument(text, error, [&](json::od::object root) {
        json::ForEachField(root, [&](json::od::raw_json_string key, json::od::value field) {
            if (json::IsNull(field)) return;
            if (key == "timestamp") versions.timestamp = json::Int64(field);
            else if (key == "versionCode") versions.versionCode = json::Text(field);
            else if (key == "encryption") versions.encryption = json::Bool(field);
            else if (key == "preloadAssetPacks")
                json::ForEachElement(field, [&](json::od::value name) {
                    versions.preloadAssetPacks.emplace_back(json::IsNull(name) ? "" : json::Text(name));
                });
            else if (key == "data")
                json::ForEachElement(field, [&](json::od::value entry) {
                    versions.data.push_back(std::make_shared<Version>(ReadVersion(entry)));
                });
        });
    });
    if (!ok) return std::nullopt;
    versions.OnDeserialize();
    return versions;
}

std::optional<PlayerAssets> JsonFormat<PlayerAssets>::Parse(const std::string& text, std::string& error) {
    PlayerAssets list;
    bool ok = json::ReadDocument(text, error, [&](json::od::object root) {
        json::ForEachField(root, [&](json::od::raw_json_string key, json::od::value field) {
            if (key != "data" || json::IsNull(field)) return;
            json::ForEachElement(field, [&](json::od::value entry) {
                PlayerAsset& asset = list.data.emplace_back();
                json::ForEachField(entry, [&](json::od::raw_json_string name, json::od::value value) {
                    if (json::IsNull(value)) return;
                    if (name == "key") asset.key = json::Text(value);
                    else if (name == "offset") asset.offset = json::UInt64(value);
                });
            });
        });
    });
    if (!ok) return std::nullopt;
    list.OnDeserialize();
    return list;
}

std::optional<std::shared_ptr<Manifest>> JsonFormat<Manifest>::Parse(const std::string& text, std::string& error) {
    auto manifest = std::make_shared<Manifest>();
    ManifestReader reader(*manifest);
    if (!json::ReadDocument(text, error, [&](json::od::object root) { reader.ReadRoot(root); })) return std::nullopt;
    manifest->OnDeserialize();
    return manifest;
}

}  // namespace stashel
