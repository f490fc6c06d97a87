#pragma once
// What the transfers through the engine's web request share whose body becomes a loaded object rather than the
// content's file (an image, a bundle): they write no file, a length request that finds the file whole on disk ends
// them at once with "Nothing to download.", and the body request, received whole by a download handler of their
// own, ends with the check of what it received. Main thread only.
#include "engine/net/DownloadHandler.h"
#include "stashel/download/DownloadContentRequestHandlerVTWR.h"

namespace stashel {

class DownloadObjectRequestHandlerVTWR : public DownloadContentRequestHandlerVTWR {
public:
    using DownloadContentRequestHandlerVTWR::DownloadContentRequestHandlerVTWR;

protected:
    // Sends the body request made in `_content` (with its download handler set), from the first byte.
    void SendContentRequest();
    // Checks what the body request received: the transfer's outcome.
    virtual void VerifyReceived(engine::DownloadHandler* received) = 0;

    void OnContentDone() final;
    void OnWholeOnDisk() final;
    bool WritesFile() const final { return false; }
};

}  // namespace stashel
