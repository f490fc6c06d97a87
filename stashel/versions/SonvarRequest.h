#pragma once
// The sound banks of the audio middleware, fetched on demand: for folders (or single assets) of the current version
// set it collects the bundles that hold their assets and those bundles' direct dependencies, checks bundle by
// bundle within the scheduler's time slice which of them the device lacks and how many bytes they amount to, and
// starts one download batch for the missing ones. Nothing in the start-up sends it; the game code does, through
// Assets::LoadSonvarAsync. The request itself always ends with Success. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "stashel/core/Request.h"

namespace stashel {

class DownloadContent;
class DownloadContentRequestBatch;
class Manifest;
struct ManifestBundle;

class SonvarRequest : public Request {
    STASHEL_REQUEST(SonvarRequest)
public:
    std::vector<std::string> sonvarPaths;  // folders or asset paths
    std::uint64_t downloadSize = 0;        // bytes still missing over the contents not present; valid once done
    std::uint64_t downloadedSize = 0;      // bytes of the contents present; valid once done

    std::vector<const ManifestBundle*> _bundles;  // collected, first found first; examined from the front
    std::vector<std::shared_ptr<DownloadContent>> _contents;  // one per bundle examined, in that order
    std::int32_t _max = 0;  // bundles collected at the start

    // A new batch of every content examined so far that is not downloaded, sent; logs "SonvarRequest-url = " and
    // the address of each at error level.
    std::shared_ptr<DownloadContentRequestBatch> DownloadAsync();
    // The same without the log lines.
    std::shared_ptr<DownloadContentRequestBatch> Download();

protected:
    void OnStart() override;
    void OnUpdated() override;

private:
    std::shared_ptr<DownloadContentRequestBatch> Batch(bool log);

    std::size_t next_ = 0;  // the first bundle of _bundles not yet examined
    // The current set's manifests, held while their bundles are examined (the set may be replaced meanwhile).
    std::vector<std::shared_ptr<Manifest>> manifests_;
};

}  // namespace stashel
