#include "stashel/download/VerifiedFiles.h"

#include <cstdint>
#include <map>

#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "stashel/core/AssetSettings.h"
#include "stashel/core/Logger.h"
#include "stashel/core/Runtime.h"
#include "stashel/core/SafeName.h"
#include "stashel/core/Utility.h"

namespace stashel {
namespace {

// The record holds a few plain-named files; anything much larger is not ours.
constexpr std::uint64_t kMaxRecordBytes = 4u << 20;

struct State {
    std::string folder;  // the download folder the entries belong to; empty until the record is read
    std::map<std::string, VerifiedFiles::Entry, std::less<>> entries;
};

State& state() { return Runtime::Area<State>(); }

std::string RecordPath(const std::string& folder) { return folder + "/" + std::string(VerifiedFiles::Filename); }

// The entries of the record on disk whose files are still there. A record that is missing, too large or does not
// read is no record: the files it would have named are then hashed once.
std::map<std::string, VerifiedFiles::Entry, std::less<>> Read(const std::string& folder) {
    std::map<std::string, VerifiedFiles::Entry, std::less<>> entries;
    const std::string path = RecordPath(folder);
    const auto text = engine::ReadFileWithin(path, kMaxRecordBytes);
    if (!text) return entries;
    const engine::Json json = engine::Json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("files") || !json["files"].is_object()) return entries;
    for (const auto& [name, value] : json["files"].items()) {
        if (!value.is_object() || !value.contains("hash") || !value["hash"].is_string()) continue;
        const auto file = SafeName::Join(folder, name);
        if (!file || !engine::FileLength(*file)) continue;  // the file is gone: so is what the record knew of it
        const bool whole = value.contains("whole") && value["whole"].is_boolean() && value["whole"].get<bool>();
        entries[name] = {value["hash"].get<std::string>(), whole};
    }
    return entries;
}

bool Write(const std::string& folder, const std::map<std::string, VerifiedFiles::Entry, std::less<>>& entries,
           std::string* error) {
    engine::Json files = engine::Json::object();
    for (const auto& [name, entry] : entries) files[name] = {{"hash", entry.hash}, {"whole", entry.whole}};
    const engine::Json record{{"files", files}};
    return engine::WriteFileAtomically(
        RecordPath(folder), record.dump(-1, ' ', false, engine::Json::error_handler_t::replace), error);
}

// The entries of the current download folder, read on first use.
State& Loaded() {
    State& s = state();
    const std::string& folder = AssetSettings::DownloadDataPath();
    if (s.folder != folder) {
        s.entries = Read(folder);
        s.folder = folder;
    }
    return s;
}

}  // namespace

bool VerifiedFiles::Tracks(std::string_view name, std::string_view hash) {
    return !hash.empty() && name.find(hash) == std::string_view::npos;
}

std::optional<std::string> VerifiedFiles::NameOf(std::string_view path) {
    const std::string& folder = AssetSettings::DownloadDataPath();
    const bool inside = path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
    if (!inside) return std::nullopt;
    return std::string(path.substr(folder.size() + 1));
}

std::optional<VerifiedFiles::Entry> VerifiedFiles::Find(std::string_view name) {
    const State& s = Loaded();
    auto found = s.entries.find(name);
    if (found == s.entries.end()) return std::nullopt;
    return found->second;
}

bool VerifiedFiles::Set(std::string_view name, const Entry& entry, std::string* error) {
    State& s = Loaded();
    auto found = s.entries.find(name);
    if (found != s.entries.end() && found->second == entry) return true;
    auto entries = s.entries;
    entries[std::string(name)] = entry;
    std::string why;
    if (!Write(s.folder, entries, &why)) {
        Logger::E("Cannot record " + SafeName::Printable(name) + ": " + why);
        if (error) *error = "Cannot record " + std::string(name) + ": " + why;
        return false;
    }
    s.entries = std::move(entries);
    return true;
}

std::string VerifiedFiles::HashOf(std::string_view name, const std::string& path) {
    if (auto entry = Find(name); entry && entry->whole) return entry->hash;
    std::string hash = Utility::ComputeHash(path);
    // What could not be recorded is hashed again next time, which is slower but just as sound.
    if (!hash.empty()) Set(name, {hash, true});
    return hash;
}

}  // namespace stashel
