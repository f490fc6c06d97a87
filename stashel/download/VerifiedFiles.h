#pragma once
// The record, kept in the download folder, of what each file kept under a plain name holds (main thread only). A file
// named by its hash (a bundle's nameWithAppendHash) cannot hold another version's bytes, so its length tells enough. A
// plain name (a sound bank, a raw file, a pack or manifest listed without its hash) is reused by every version, so a
// file of the listed length may be another version's: for such a file the record keeps the hash that it was verified
// against, or the hash that a transfer began to write it towards. A length match counts only when the record confirms
// the listed hash; a file the record does not know as whole is hashed once and recorded.
//
// Every change is written at once through a temporary sibling and renamed, so that a process killed at any moment
// leaves the old record or the new one. A transfer records its target before it writes a byte, so a file whose
// transfer did not finish is never taken for a whole one. A folder without the record (written by an older version)
// still works: its plain-named files are hashed once. Names in the record only ever serve as keys.
#include <optional>
#include <string>
#include <string_view>

namespace stashel {

class VerifiedFiles {
public:
    static constexpr std::string_view Filename = ".verified.json";

    struct Entry {
        std::string hash;
        // True: the file's bytes hash to `hash` and nothing writes them. False: a transfer towards `hash` began to
        // write the file and may not have finished.
        bool whole = false;
        bool operator==(const Entry&) const = default;
    };

    // Whether the file `name`, listed with `hash`, is one the record keeps: a name that does not carry its
    // (non-empty) hash.
    static bool Tracks(std::string_view name, std::string_view hash);
    // The name below the download folder of a path there; nothing for a path elsewhere.
    static std::optional<std::string> NameOf(std::string_view path);

    static std::optional<Entry> Find(std::string_view name);
    // Records the entry (nothing is written when it is recorded already); false with the reason when the record
    // cannot be written, in which case nothing changes.
    static bool Set(std::string_view name, const Entry& entry, std::string* error = nullptr);

    // What the file at `path` (the file `name` of the download folder) holds: the hash the record gives for it as
    // whole, else its MD5, which is then recorded. Empty for a file that cannot be read.
    static std::string HashOf(std::string_view name, const std::string& path);
};

}  // namespace stashel
