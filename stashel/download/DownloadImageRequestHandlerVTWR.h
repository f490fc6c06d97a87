#pragma once
// Fetches an image into memory through the engine's web request: the received bytes, and a decoded texture for an
// address ending in ".png", ".jpg" or ".jpeg". Nothing is written to the content's local file.
// Main thread only.
#include "stashel/download/DownloadContentRequestHandlerVTWR.h"

namespace stashel {

class DownloadImageRequestHandlerVTWR : public DownloadContentRequestHandlerVTWR {
public:
    using DownloadContentRequestHandlerVTWR::DownloadContentRequestHandlerVTWR;

protected:
    void GetContentRequest(std::optional<uint64_t> serverLength) override;
    void OnContentDone() override;
    void OnWholeOnDisk() override;
    bool WritesFile() const override { return false; }
};

}  // namespace stashel
