#pragma once
// Fetches an image into memory through the engine's web request: the received bytes, and a decoded texture for an
// address ending in ".png", ".jpg" or ".jpeg". Nothing is written to the content's local file.
// Main thread only.
#include "stashel/download/DownloadObjectRequestHandlerVTWR.h"

namespace stashel {

class DownloadImageRequestHandlerVTWR : public DownloadObjectRequestHandlerVTWR {
public:
    using DownloadObjectRequestHandlerVTWR::DownloadObjectRequestHandlerVTWR;

protected:
    void GetContentRequest(std::optional<uint64_t> serverLength) override;
    void VerifyReceived(engine::DownloadHandler* received) override;
};

}  // namespace stashel
