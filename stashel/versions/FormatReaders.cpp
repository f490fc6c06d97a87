// Readers of the version set, the manifest and the build-in asset list: simdjson's on-demand parser, straight into
// the records in one pass. A field of the wrong type or a number out of range throws inside the reader; the entry
// catches it and the half-read record is thrown away, so callers get a whole record or none.
// This file is compiled for the SIMD level that simdjson's on-demand kernels need (see CMakeLists.txt).
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "stashel/versions/FormatReaderScope.h"
#include "stashel/versions/Manifest.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/Versions.h"

// The readers' small helpers are forced inline: called once per field, a call each would cost more than the parse.
// A field's value that is handed to a helper out of line has to be built in memory, field by field, and is then
// read back whole, which the processor cannot forward from the smaller writes: every helper that a record's fields
// are passed to is inlined for that reason too.
#define STASHEL_INLINE [[gnu::always_inline]] inline

namespace stashel {

struct FormatReaderScope::Parser {
    simdjson::ondemand::parser parser;
};

namespace {

// The parser of this thread's scopes, while one is alive.
thread_local std::weak_ptr<FormatReaderScope::Parser> keptParser;

namespace json {

namespace od = simdjson::ondemand;

[[noreturn]] void Fail(simdjson::error_code code) { throw simdjson::simdjson_error(code); }

// Texts, lists and records may be null (a writer's way of saying "none"), which leaves the field at its default.
// The null is only looked for when a value is not of the expected type, so the common case pays nothing for it.
// Numbers and flags are never null.
template <class T>
STASHEL_INLINE bool Get(simdjson::simdjson_result<T> result, od::value& value, T& out) {
    if (result.error() == simdjson::SUCCESS) {
        out = std::move(result.value_unsafe());
        return true;
    }
    if (result.error() == simdjson::INCORRECT_TYPE && value.is_null().value()) return false;
    Fail(result.error());
}

template <class Number>
STASHEL_INLINE void Integer(od::value& value, Number& field) {
    if constexpr (std::is_unsigned_v<Number>) {
        field = value.get_uint64().value();
    } else {
        const std::int64_t number = value.get_int64().value();
        if (number < std::numeric_limits<Number>::min() || number > std::numeric_limits<Number>::max())
            Fail(simdjson::NUMBER_OUT_OF_RANGE);
        field = static_cast<Number>(number);
    }
}

STASHEL_INLINE void Bool(od::value& value, bool& field) { field = value.get_bool().value(); }

// The text of a string value, or nothing for a null. A string without escapes is taken straight from the input,
// so the view lives as long as the text being read (`*fromInput` says so); one with escapes is unescaped into the
// parser's buffer, so the view lives only as long as the parser.
STASHEL_INLINE std::string_view Text(od::value& value, bool* fromInput = nullptr) {
    const std::string_view token = value.raw_json_token();
    if (token.size() >= 2 && token.front() == '"') {
        const std::size_t close = token.find_last_of('"');
        const std::string_view inner = token.substr(1, close - 1);
        if (close > 0 && inner.find('\\') == std::string_view::npos) {
            if (fromInput) *fromInput = true;
            return inner;
        }
    }
    if (fromInput) *fromInput = false;
    std::string_view text;
    Get(value.get_string(), value, text);
    return text;
}

STASHEL_INLINE void Text(od::value& value, std::string& field) { field = Text(value); }

// Calls `each(element)` for every element, after `reserve(count)` with the number of elements (counted on the
// parser's index, without parsing them).
template <class Each, class Reserve>
STASHEL_INLINE void ForEachElement(od::value& value, const Each& each, const Reserve& reserve) {
    od::array array;
    if (!Get(value.get_array(), value, array)) return;
    reserve(array.count_elements().value());
    for (auto element : array) each(element.value());
}

template <class Each>
STASHEL_INLINE void ForEachElement(od::value& value, const Each& each) {
    od::array array;
    if (!Get(value.get_array(), value, array)) return;
    for (auto element : array) each(element.value());
}

// The first character of a key (its closing quote when it is empty): the records' keys differ in it, so a switch on
// it leaves one comparison per field instead of a chain of them.
STASHEL_INLINE char KeyStart(od::raw_json_string key) { return *key.raw(); }

// Calls `each(key, value)` for every member; keys are compared raw (the formats never escape their keys).
template <class Each>
STASHEL_INLINE void ForEachField(od::object object, const Each& each) {
    for (auto member : object) {
        od::raw_json_string key = member.key().value();
        od::value value = member.value().value();
        each(key, value);
    }
}

template <class Each>
STASHEL_INLINE void ForEachField(od::value& value, const Each& each) {
    od::object object;
    if (Get(value.get_object(), value, object)) ForEachField(object, each);
}

// Parses `text` (in place when its buffer has room for the parser's padding) and reads its root object with
// `read(root)`, with the parser of a live FormatReaderScope or else one of its own. False with the parser's message
// when the text is not such a document.
template <class Read>
bool ReadDocument(const std::string& text, std::string& error, const Read& read) {
    try {
        const std::shared_ptr<FormatReaderScope::Parser> kept = keptParser.lock();
        std::optional<od::parser> own;
        od::parser& parser = kept ? kept->parser : own.emplace();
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

Version ReadVersion(value& object) {
    Version version;
    json::ForEachField(object, [&](raw_json_string key, value& field) {
        if (key == "build") json::Text(field, version.build);
        else if (key == "file") json::Text(field, version.file);
        else if (key == "size") json::Integer(field, version.size);
        else if (key == "hash") json::Text(field, version.hash);
        else if (key == "ver") json::Integer(field, version.ver);
    });
    return version;
}

class ManifestReader {
public:
    // `textEnd`: the end of the text being read.
    ManifestReader(Manifest& manifest, const char* textEnd) : m_(manifest), textEnd_(textEnd) {}

    void ReadRoot(json::od::object root) {
        json::ForEachField(root, [&](raw_json_string key, value& field) {
            if (key == "build") json::Text(field, m_.build);
            else if (key == "changes") ReadIndices(field, m_.changes);
            else if (key == "dirs") ReadList(field, m_.dirs, [&](value& v, std::string_view& dir) { dir = Copy(v); });
            else if (key == "assets")
                ReadLongList(field, m_.assets, [&](value& v, ManifestAsset& a) { ReadAsset(v, a); });
            else if (key == "bundles")
                ReadLongList(field, m_.bundles, [&](value& v, ManifestBundle& b) { ReadBundle(v, b); });
            else if (key == "packs") ReadList(field, m_.packs, [&](value& v, AssetPack& p) { ReadPack(v, p); });
        });
    }

private:
    // Texts that the manifest keeps go to its own storage.
    STASHEL_INLINE std::string_view Copy(value& field) { return m_.texts().Copy(json::Text(field)); }

    template <class List, class Read>
    static void ReadList(value& field, List& list, const Read& read) {
        json::ForEachElement(
            field, [&](value& element) { read(element, list.emplace_back()); },
            [&](std::size_t count) { list.reserve(list.size() + count); });
    }

    // The same for the manifest's long lists (assets, bundles), sized without a walk over the array ahead of the
    // read, which costs as much as a good part of the read itself:
    // 1. the first kSample elements are read into the list as it grows;
    // 2. then it reserves room for as many more as the rest of the text would hold at their average length (at most
    //    one per kLeastBytes of it). The rest of the text holds the other lists too, so this is mostly too many;
    //    room that is reserved and never written is not taken from memory, only from the address space, and an
    //    estimate that falls short lets the list grow as it would.
    template <class List, class Read>
    void ReadLongList(value& field, List& list, const Read& read) {
        constexpr std::size_t kSample = 64, kLeastBytes = 16;
        std::size_t count = 0;
        const char* first = nullptr;
        json::ForEachElement(field, [&](value& element) {
            if (count == 0 || count == kSample) {
                const char* at = element.raw_json_token().data();
                if (count == 0) {
                    first = at;
                } else if (first < at && at < textEnd_) {
                    const auto sampled = static_cast<std::size_t>(at - first);
                    const std::size_t average = std::max<std::size_t>(sampled / kSample, kLeastBytes);
                    list.reserve(list.size() + static_cast<std::size_t>(textEnd_ - at) / average);
                }
            }
            read(element, list.emplace_back());
            ++count;
        });
    }

    STASHEL_INLINE static void ReadIndices(value& field, std::vector<std::int32_t>& out) {
        json::ForEachElement(field, [&](value& index) { json::Integer(index, out.emplace_back()); });
    }

    // The bundles' dependency lists go one after another into one list of the manifest. A repeated key adds to
    // the bundle's list, which is still the last one there.
    STASHEL_INLINE void ReadDependencies(value& field, IndexList& deps) {
        std::vector<std::int32_t>& all = m_.dependencies();
        const std::size_t begin = deps.empty() ? all.size() : deps.offset();
        ReadIndices(field, all);
        deps = IndexList(all, begin, all.size() - begin);
    }

    // A plain name stays in the text being read, which outlives the after-read step: that step copies it once, as
    // the tail of the asset's path. A name with escapes lives in the parser's buffer, so it is copied now.
    void ReadAsset(value& object, ManifestAsset& asset) {
        bool fromInput = false;
        json::ForEachField(object, [&](raw_json_string key, value& field) {
            switch (json::KeyStart(key)) {
                case 'n':
                    if (key == "name") asset.name = json::Text(field, &fromInput);
                    break;
                case 'b':
                    if (key == "bundle") json::Integer(field, asset.bundle);
                    break;
                case 'i':
                    if (key == "id") json::Integer(field, asset.id);
                    break;
                case 'd':
                    if (key == "dir") json::Integer(field, asset.dir);
                    break;
                case 'a':
                    if (key == "auto") json::Bool(field, asset.auto_);
                    break;
            }
        });
        if (!fromInput) asset.name = m_.texts().Copy(asset.name);
        m_.NoteAsset(asset);
    }

    void ReadBundle(value& object, ManifestBundle& bundle) {
        json::ForEachField(object, [&](raw_json_string key, value& field) {
            switch (json::KeyStart(key)) {
                case 'd':
                    if (key == "deps") ReadDependencies(field, bundle.deps);
                    break;
                case 'h':
                    if (key == "hash") bundle.hash = Copy(field);
                    break;
                case 'n':
                    if (key == "name") bundle.name = Copy(field);
                    break;
                case 'r':
                    if (key == "raw") json::Bool(field, bundle.raw);
                    break;
                case 's':
                    if (key == "size") json::Integer(field, bundle.size);
                    break;
                case 'p':
                    if (key == "pack") json::Integer(field, bundle.pack);
                    break;
            }
        });
    }

    void ReadPack(value& object, AssetPack& pack) {
        json::ForEachField(object, [&](raw_json_string key, value& field) {
            if (key == "name") pack.name = Copy(field);
            else if (key == "file") pack.file = Copy(field);
            else if (key == "desc") pack.desc = Copy(field);
            else if (key == "hash") pack.hash = Copy(field);
            else if (key == "size") json::Integer(field, pack.size);
            else if (key == "packed") json::Bool(field, pack.packed);
            else if (key == "assets") ReadList(field, pack.assets, [&](value& v, AssetLocation& l) { ReadLocation(v, l); });
        });
    }

    static void ReadLocation(value& object, AssetLocation& location) {
        json::ForEachField(object, [&](raw_json_string key, value& field) {
            switch (json::KeyStart(key)) {
                case 'i':
                    if (key == "id") json::Integer(field, location.id);
                    break;
                case 's':
                    if (key == "size") json::Integer(field, location.size);
                    break;
                case 'o':
                    if (key == "offset") json::Integer(field, location.offset);
                    break;
            }
        });
    }

    Manifest& m_;
    const char* textEnd_;
};

}  // namespace

FormatReaderScope::FormatReaderScope() : parser_(keptParser.lock()) {
    if (parser_) return;
    parser_ = std::make_shared<Parser>();
    keptParser = parser_;
}

FormatReaderScope::~FormatReaderScope() = default;

bool FormatReaderScope::Active() { return !keptParser.expired(); }

std::optional<Versions> JsonFormat<Versions>::Parse(const std::string& text, std::string& error) {
    Versions versions;
    bool ok = json::ReadDocument(text, error, [&](json::od::object root) {
        json::ForEachField(root, [&](raw_json_string key, value& field) {
            if (key == "timestamp") json::Integer(field, versions.timestamp);
            else if (key == "versionCode") json::Text(field, versions.versionCode);
            else if (key == "encryption") json::Bool(field, versions.encryption);
            else if (key == "preloadAssetPacks")
                json::ForEachElement(field, [&](value& name) { versions.preloadAssetPacks.emplace_back(json::Text(name)); });
            else if (key == "data")
                json::ForEachElement(field, [&](value& entry) {
                    if (versions.data.size() == Versions::kMaxEntries)
                        throw simdjson::simdjson_error(simdjson::CAPACITY);  // read no further
                    versions.data.push_back(std::make_shared<Version>(ReadVersion(entry)));
                });
        });
    });
    if (!ok && versions.data.size() == Versions::kMaxEntries)
        error = "The set lists more than " + std::to_string(Versions::kMaxEntries) + " entries";
    if (!ok) return std::nullopt;
    versions.OnDeserialize();
    return versions;
}

std::optional<PlayerAssets> JsonFormat<PlayerAssets>::Parse(const std::string& text, std::string& error) {
    PlayerAssets list;
    bool ok = json::ReadDocument(text, error, [&](json::od::object root) {
        json::ForEachField(root, [&](raw_json_string key, value& field) {
            if (key != "data") return;
            json::ForEachElement(field, [&](value& entry) {
                PlayerAsset& asset = list.data.emplace_back();
                json::ForEachField(entry, [&](raw_json_string name, value& v) {
                    if (name == "key") json::Text(v, asset.key);
                    else if (name == "offset") json::Integer(v, asset.offset);
                });
            });
        });
    });
    if (!ok) return std::nullopt;
    list.OnDeserialize();
    return list;
}

std::optional<std::shared_ptr<Manifest>> JsonFormat<Manifest>::Parse(const std::string& text, std::string& error) {
    // Texts taken straight from the input must outlive the after-read step: a text without room for the
    // parser's padding is copied here, not inside the read.
    std::string copy;
    const std::string* input = &text;
    if (text.capacity() < text.size() + simdjson::SIMDJSON_PADDING) {
        copy.reserve(text.size() + simdjson::SIMDJSON_PADDING);
        copy = text;
        input = &copy;
    }
    auto manifest = std::make_shared<Manifest>();
    ManifestReader reader(*manifest, input->data() + input->size());
    if (!json::ReadDocument(*input, error, [&](json::od::object root) { reader.ReadRoot(root); })) return std::nullopt;
    // Without a scope the parser's memory is gone by now, which keeps the peak low; `input` still holds the plain
    // asset names.
    manifest->OnDeserialize();
    return manifest;
}

}  // namespace stashel

#undef STASHEL_INLINE
