/*
 * Maintains a JSON list of file names on disk, with no copy in memory between calls: Keep and Drop
 * each read it through Names, alter the result and hand the whole list to Write. Names pass the
 * SafeName check both when added and when read back. FilesOf touches no disk; it derives from a
 * version set the names that must not be deleted.
 */
#include "stashel/versions/ReplacedFiles.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "stashel/core/Logger.h"
#include "stashel/core/SafeName.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/Versions.h"

namespace stashel {
namespace {

// Room for the names of a hundred thousand files or so; a larger list is not ours and is not read.
constexpr std::uint64_t kMaxListBytes = 16u << 20;

std::string ListPath() { return Assets::DownloadDataPath() + "/" + std::string(ReplacedFiles::Filename); }

bool Write(const std::vector<std::string>& names, std::string* error) {
    if (names.empty()) {
        std::error_code ec;
        // Removing a file that does not exist sets no error, so emptying a list that was never
        // written succeeds too.
        std::filesystem::remove(ListPath(), ec);
        if (ec && error) *error = ListPath() + ": " + ec.message();
        return !ec;
    }
    const engine::Json list{{"files", names}};
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw.
    return engine::WriteFileAtomically(ListPath(), list.dump(-1, ' ', false, engine::Json::error_handler_t::replace),
                                       error);
}

}  // namespace

std::vector<std::string> ReplacedFiles::Names() {
    std::vector<std::string> names;
    const auto text = engine::ReadFileWithin(ListPath(), kMaxListBytes);
    if (!text) return names;
    // Without exceptions, malformed text yields a discarded value, which is not an object, so the
    // next check turns it into an empty list.
    const engine::Json json = engine::Json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("files") || !json["files"].is_array()) return names;
    for (const auto& name : json["files"])
        if (name.is_string() && SafeName::IsValid(name.get<std::string>())) names.push_back(name.get<std::string>());
    return names;
}

bool ReplacedFiles::Keep(const std::vector<std::string>& names, std::string* error) {
    std::vector<std::string> listed = Names();
    // Seeding `seen` with the listed names also removes repeats within `names`: with a, b listed,
    // adding b, c, c writes a, b, c.
    std::unordered_set<std::string> seen(listed.begin(), listed.end());
    for (const std::string& name : names)
        if (SafeName::IsValid(name) && seen.insert(name).second) listed.push_back(name);
    return Write(listed, error);
}

void ReplacedFiles::Drop(const std::vector<std::string>& names) {
    const std::unordered_set<std::string> dropped(names.begin(), names.end());
    std::vector<std::string> left;
    for (std::string& name : Names())
        if (!dropped.contains(name)) left.push_back(std::move(name));
    // A list that cannot be rewritten is finished again at the next start, which deletes nothing in use.
    if (std::string why; !Write(left, &why)) Logger::E("Cannot update " + ListPath() + ": " + why);
}

std::unordered_set<std::string> ReplacedFiles::FilesOf(const Versions& set) {
    std::unordered_set<std::string> files{std::string(Versions::Filename), std::string(Filename),
                                          std::string(VerifiedFiles::Filename)};
    for (const auto& entry : set.data) {
        files.insert(entry->file);
        // Without a loaded manifest an entry contributes only its manifest's file name, so the
        // result covers bundles and packs only for entries whose manifest is loaded.
        if (!entry->manifest) continue;
        for (const auto& bundle : entry->manifest->bundles) files.emplace(bundle.nameWithAppendHash);
        for (const auto& pack : entry->manifest->packs) files.emplace(pack.nameWithAppendHash);
    }
    return files;
}

}  // namespace stashel
