#pragma once
// The content of the demo, the start-up tests and the start-up benchmark: version sets whose "BuildInPack" carries
// the three base libraries' metadata and the entry module, and whose "sonvarBanks" carries a sound bank. Two
// versions differ in both: the metadata, a changing bundle and the bank. Optional filler bundles in "BuildInPack"
// make large manifests and many files to update. Also the bytes of a downloadable update panel bundle.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/content/ContentSet.h"

namespace content {

struct DemoOptions {
    std::int64_t version = 1;     // 1 or more: the set's timestamp and what its changing files hold
    std::string entryModule;      // the entry module's bytes; empty: not listed
    std::size_t fillerBundles = 0;     // bundles of "BuildInPack" that change with every version
    std::size_t assetsPerFiller = 1;   // listed assets of each filler bundle
    std::uint64_t fillerSize = 256;    // least bytes of each filler bundle
    bool buildIn = false;  // every bundle of "BuildInPack" is shipped in the packed content
};

ContentSet DemoSet(const DemoOptions& options);

// A panel bundle holding the template "AppHotUpdatePanel" (the given template JSON) under
// "Assets/Arts/UpdatePanel/AppHotUpdatePanel.prefab".
std::string DemoPanelBundle(const std::string& templateJson);

}  // namespace content
