#include "stashel/download/DownloadObjectRequestHandlerVTWR.h"

namespace stashel {

void DownloadObjectRequestHandlerVTWR::SendContentRequest() {
    _request.downloadedBytes = 0;
    _content->SendWebRequest();
    _lastRequestDownloadedBytes = 0;
    _resumedFrom = 0;
    _step = Step::GetContent;
    _request.BeganSample();
}

void DownloadObjectRequestHandlerVTWR::OnContentDone() {
    DownloadContentRequest& t = _request;
    t.downloadedBytes = t.content->GetDownloadedBytes();
    t.SetError(_content->error());
    VerifyReceived(_content->downloadHandler());
    _step = Step::Ended;
    Release();
}

void DownloadObjectRequestHandlerVTWR::OnWholeOnDisk() {
    _request.Finish(DownloadRequest::Result::Success, "Nothing to download.");
    _step = Step::Ended;
}

}  // namespace stashel
