#include "stashel/download/DownloadImageRequestHandlerVTWR.h"

namespace stashel {
namespace {

bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void DownloadImageRequestHandlerVTWR::GetContentRequest(std::optional<uint64_t>) {
    DownloadContentRequest& t = _request;
    _content = engine::WebRequest::Get(t.content->url);
    t.downloadedBytes = 0;
    const std::string& url = _content->url();
    if (EndsWith(url, ".jpg") || EndsWith(url, ".jpeg") || EndsWith(url, ".png"))
        _content->SetDownloadHandler(std::make_unique<engine::DownloadHandlerTexture>(true));
    _content->SendWebRequest();
    _lastRequestDownloadedBytes = 0;
    _resumedFrom = 0;
    _step = Step::GetContent;
    t.BeganSample();
}

void DownloadImageRequestHandlerVTWR::OnContentDone() {
    DownloadContentRequest& t = _request;
    t.downloadedBytes = t.content->GetDownloadedBytes();
    t.SetError(_content->error());
    t.VerifyImage(_content->downloadHandler());
    _step = Step::Ended;
    Release();
}

void DownloadImageRequestHandlerVTWR::OnWholeOnDisk() {
    _request.Finish(DownloadRequest::Result::Success, "Nothing to download.");
    _step = Step::Ended;
}

}  // namespace stashel
