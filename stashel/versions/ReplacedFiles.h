#pragma once
// The files of a version set being replaced that the new set no longer lists, kept in the download folder from
// before the new set is saved until they have been deleted. A clean-up that a kill cut short (or one that the update
// leaves to the next start) is then finished by the next start's initialisation, which deletes every listed file
// that the set it chose does not use. The list is written through a temporary sibling and renamed, so that a kill
// leaves the old list or the new one; names read back from it are outside input and stay in their folder.
// Main thread only.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace stashel {

class Versions;

class ReplacedFiles {
public:
    static constexpr std::string_view Filename = ".replaced.json";

    // Adds names of the download folder to the list, after those listed already (a name that would leave the folder
    // is left out); false with the reason when the list cannot be written.
    static bool Keep(const std::vector<std::string>& names, std::string* error = nullptr);
    // The names listed, in order; empty when there is no list or it does not read.
    static std::vector<std::string> Names();
    // Takes names off the list; the list goes when nothing is left on it.
    static void Drop(const std::vector<std::string>& names);

    // The names of the download folder's files that `set` uses: its manifests, bundles and pack files, and the files
    // the asset system keeps there itself (the saved set, this list, the record of plain-named files).
    static std::unordered_set<std::string> FilesOf(const Versions& set);
};

}  // namespace stashel
