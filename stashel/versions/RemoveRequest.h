#pragma once
// Deletes a list of downloaded files a few at a time: from the end of the list towards the front, within the
// frame's time slice, and only while no download waits or runs. A missing file counts as removed; a file that
// cannot be deleted, or an entry that names a folder (empty or not), is logged and dropped. It never fails.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "stashel/core/Request.h"

namespace stashel {

class RemoveRequest : public Request {
    STASHEL_REQUEST(RemoveRequest)
public:
    std::vector<std::string> files;  // full paths; filled before the request is sent
    int32_t max = 0;                 // entries of `files` when the request started

    int32_t current() const { return max - static_cast<int32_t>(files.size()); }

    // The downloaded files of the given asset paths or pack names, each once, in the order first found.
    static std::vector<std::string> DownloadedFilesOf(const std::vector<std::string>& assetPaths);
    // Deletes one file of such a list: a missing one counts as deleted; one that cannot be deleted is logged.
    static void Delete(const std::string& path);

protected:
    void OnStart() override;
    void OnUpdated() override;
};

}  // namespace stashel
