#include "stashel/download/DownloadImageRequestHandlerVTWR.h"

namespace stashel {
namespace {

bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void DownloadImageRequestHandlerVTWR::GetContentRequest(std::optional<uint64_t>) {
    _content = engine::WebRequest::Get(_request.content->url);
    const std::string& url = _content->url();
    if (EndsWith(url, ".jpg") || EndsWith(url, ".jpeg") || EndsWith(url, ".png"))
        _content->SetDownloadHandler(std::make_unique<engine::DownloadHandlerTexture>(true));
    SendContentRequest();
}

void DownloadImageRequestHandlerVTWR::VerifyReceived(engine::DownloadHandler* received) {
    _request.VerifyImage(received);
}

}  // namespace stashel
