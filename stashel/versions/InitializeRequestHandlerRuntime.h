#pragma once
// The steps of the initialisation on a device: read the build-in asset list, read the build-in version set and
// choose between it and the downloaded one, copy the build-in manifests the chosen set lacks into the download
// folder, then load every manifest of the chosen set within the frame's time slice, and finish the clean-up of the
// files of a replaced set that an earlier start left listed (ReplacedFiles). The chosen set becomes Assets::Versions
// only once all its manifests are loaded, so a failure leaves the current set as it was.
// Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/WebRequest.h"
#include "stashel/versions/FormatReaderScope.h"
#include "stashel/versions/InitializeRequest.h"
#include "stashel/versions/Versions.h"

namespace stashel {

class InitializeRequestHandlerRuntime : public InitializeRequestHandler {
public:
    // What the next update runs. The steps run in the order 1, 2, 0, 3.
    enum class Step : int32_t {
        LoadPlayerVersions = 0,   // wait for the manifest copies
        LoadPlayerAssets = 1,     // finish reading the build-in asset list
        LoadVersionsHeader = 2,   // finish reading the build-in version set, choose the set, start the copies
        LoadVersionsContent = 3,  // load the manifests
    };

    explicit InitializeRequestHandlerRuntime(InitializeRequest& owner) : request(owner) {}
    static std::unique_ptr<InitializeRequestHandler> CreateInstance(InitializeRequest& request);

    void OnStart() override;
    void OnUpdated() override;
    void OnCompleted() override;

    InitializeRequest& request;

private:
    void LoadPlayerAssets();
    void LoadVersionsHeader();
    void LoadPlayerVersions();
    void LoadVersionsContent();

    void Read(const std::string& url, Step next);
    struct FinishedRead {
        std::string url, text;
    };
    // The finished read; nothing while it runs, and nothing once it has failed the request.
    std::optional<FinishedRead> TakeRead();
    // Starts copying the build-in manifest of every entry whose file the download folder lacks, when `packed` (the
    // build-in set) lists that very manifest; fails the request otherwise.
    void CopyMissingManifests(const Versions& packed);
    // Deletes the listed files of a replaced set that the chosen set does not use; false until it is done.
    bool FinishReplacedFiles();

    std::deque<std::shared_ptr<Version>> _queue;
    std::vector<std::unique_ptr<engine::WebRequest>> _requests;
    Versions _downloadVersions;
    Step _step = Step::LoadPlayerAssets;
    std::unique_ptr<engine::WebRequest> _vantorWebRequest;
    Versions chosen_;  // the set being prepared
    std::optional<FormatReaderScope> readerScope_;  // while the manifests are loaded
    bool replacedTaken_ = false;
    std::vector<std::string> replaced_;   // the names listed as replaced when the clean-up began
    std::vector<std::string> leftovers_;  // the paths of those still to delete
};

}  // namespace stashel
