#pragma once
// Fetches a published version set from the content server: the version file (checked by its MD5), the manifests
// of the set that the download folder lacks, and then every manifest of the set, so that the caller receives a
// complete set with each entry's manifest loaded. It does not make the set current.
//
// Version requests run one at a time, in the order they started: a later one does nothing, not even its first
// transfer, until the earlier ones have completed, so it never touches the temporary version file of one that
// runs. A request publishes `versions` only when it ends with Success.
// Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stashel/core/Request.h"
#include "stashel/versions/FormatReaderScope.h"
#include "stashel/versions/Versions.h"

namespace stashel {

class DownloadContentRequest;
class DownloadContentRequestBatch;

class VersionsRequest : public Request {
    STASHEL_REQUEST(VersionsRequest)
public:
    enum class Step : int32_t { DownloadHeader = 0, DownloadContents = 1, LoadContents = 2 };

    // Live version requests, in the order they started; only the first one advances.
    static std::vector<std::shared_ptr<VersionsRequest>>& AllRequests();

    std::string url;   // address of the version file
    std::string hash;  // its expected MD5; empty: no check
    std::uint64_t size = 0;
    // The fetched set with its manifests loaded; null unless the request ended with Success after fetching.
    std::shared_ptr<Versions> versions;

    Step _step = Step::DownloadHeader;
    std::int32_t _retryTimes = 0;
    std::deque<std::shared_ptr<Version>> queue;  // entries whose manifests remain to be loaded
    std::shared_ptr<DownloadContentRequest> _downloadContent;
    std::shared_ptr<DownloadContentRequestBatch> _contents;

protected:
    void OnStart() override;
    void OnUpdated() override;
    void OnCompleted() override;

private:
    void StartHeader();
    void UpdateHeader();
    void UpdateContents();
    void UpdateLoading();
    void DownloadMissingManifests();
    void QueueEveryEntry();
    // Links the entry's manifest; false (and the request failed) when the file is missing, wrong or damaged.
    bool LoadManifest(Version& entry);
    void Fail(std::string error);

    std::shared_ptr<Versions> fetched_;  // published into `versions` on Success only
    bool started_ = false;               // the version file's transfer has begun
    std::optional<FormatReaderScope> readerScope_;  // while the manifests are loaded
};

}  // namespace stashel
