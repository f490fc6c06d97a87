/*
 * Runs one bytes load as a small state machine: OnStart picks the first step from where the
 * content is, each Update advances that step, and Succeed or Fail ends the request. A cached copy
 * passes the size check and is then read, while a fetched body is handed to the cache and given to
 * the request in the same pass, without being read back. The steps share _step, _savePath,
 * localFileSize and the web requests, so OnStart has to run before Update or WaitForCompletion.
 */
#include "stashel/remote/RemoteAssetRequestHandler.h"

#include "engine/Debug.h"
#include "stashel/download/Downloader.h"
#include "stashel/remote/RemoteAssetRequest.h"
#include "stashel/remote/RemoteCacheSteps.h"
#include "stashel/remote/SandboxStorage.h"

namespace stashel {
RemoteAssetRequestHandler::~RemoteAssetRequestHandler() { Dispose(); }

std::unique_ptr<RemoteAssetRequestHandler> RemoteAssetRequestHandler::CreateInstance(RemoteAssetRequest& request) {
    return std::make_unique<RemoteAssetRequestHandler>(request);
}

// The asset is put in place before End, so that it is there by the time the request counts as
// done.
void RemoteAssetRequestHandler::Succeed(std::string content) {
    _request.asset = std::make_shared<const std::string>(std::move(content));
    _request.End(Request::Result::Success);
}

void RemoteAssetRequestHandler::Fail(std::string message) {
    _request.End(Request::Result::Failed, std::move(message));
}

void RemoteAssetRequestHandler::OnStart() {
    engine::Debug::Log("OnStart");
    _retryTimes = 0;
    fetched_ = false;
    std::string why;
    const auto source = RemoteCacheSteps::Locate(_request.path, _request.isLocalUrl, _savePath, localFileSize, &why);
    if (!source) return Fail(why);
    if (*source == RemoteCacheSteps::Source::Fetch) return StartDownload();
    // Only Local and Cached reach this line; for Fetch, StartDownload has already set the step.
    _step = *source == RemoteCacheSteps::Source::Local ? Step::LoadLocal : Step::CheckResSize;
}

void RemoteAssetRequestHandler::Update() {
    switch (_step) {
        case Step::CheckResSize: return UpdateCheckResSize();
        case Step::Download: return UpdateDownload();
        case Step::LoadLocal: return UpdateLoadLocal();
        default: return Fail("step " + std::to_string(static_cast<int32_t>(_step)) + " is out of range");
    }
}

// Serves the first fetch, each retry, a stale copy and an unreadable one. It leaves _retryTimes
// alone; UpdateDownload does the counting.
void RemoteAssetRequestHandler::StartDownload() {
    if (RemoteContentWebRequest) RemoteContentWebRequest->Dispose();
    RemoteContentWebRequest = engine::WebRequest::Get(_request.path);
    RemoteContentWebRequest->SendWebRequest();
    _step = Step::Download;
    fetched_ = true;
}

void RemoteAssetRequestHandler::UpdateCheckResSize() {
    std::string why;
    const auto check =
        RemoteCacheSteps::CheckResSize(NeedCheckResSize, HeadWebRequest, _request.path, localFileSize, &why);
    if (!check) return Fail(why);
    // Waiting matches neither line: the step stays, and the next pass asks again.
    if (*check == RemoteCacheSteps::Check::Current) _step = Step::LoadLocal;
    if (*check == RemoteCacheSteps::Check::Stale) StartDownload();
}

void RemoteAssetRequestHandler::UpdateDownload() {
    engine::WebRequest* get = RemoteContentWebRequest.get();
    if (!get) {
        engine::Debug::LogError("RemoteContentWebRequest is Null");
        return Fail("_downloadAsync is Null");
    }
    _request.progress = get->downloadProgress();
    if (!get->isDone()) return;
    if (get->result() == engine::WebRequestResult::Success) {
        std::string body(get->downloadHandler()->data());
        if (body.empty()) return Fail("bytes null");
        // The save takes the body before Succeed moves it away; in the other order it would be
        // given a moved-from string.
        SandboxStorage::DownLoadFinish(body.size(), _savePath, body);
        return Succeed(std::move(body));
    }
    if (get->downloadHandler()->tooLarge) {
        // The same answer would be refused again: no retry.
        engine::Debug::LogError("RemoteAssetRequest refused " + _request.path + ": " + get->error());
        return Fail(get->error());
    }
    // With a MaxRetryTimes of 3, for example, a load sends up to four GETs: the first and three
    // retries.
    if (_retryTimes < Downloader::MaxRetryTimes) {
        StartDownload();
        ++_retryTimes;
        return;
    }
    engine::Debug::LogError("Load Asset Download Fail " + _request.path);
    Fail(get->error());
}

void RemoteAssetRequestHandler::UpdateLoadLocal() {
    if (!_request.isLocalUrl) {
        // The cached copy, read whole at once; one larger than any body taken from the network is damage.
        std::string why;
        auto read = RemoteCacheSteps::ReadCopy(_savePath, why);
        if (!read) return OnLocalLoadFail(why);
        return Succeed(std::move(*read));
    }
    // The first pass only sends the request; later passes poll it until it is done.
    if (!LocalContentWebRequest) {
        LocalContentWebRequest = engine::WebRequest::Get(_savePath);
        LocalContentWebRequest->SendWebRequest();
        return;
    }
    if (!LocalContentWebRequest->isDone()) return;
    if (LocalContentWebRequest->result() != engine::WebRequestResult::Success)
        return OnLocalLoadFail(LocalContentWebRequest->error());
    Succeed(std::string(LocalContentWebRequest->downloadHandler()->data()));
}

void RemoteAssetRequestHandler::OnLocalLoadFail(const std::string& msg) {
    if (_request.isLocalUrl || fetched_) return Fail(msg);
    // Deleted before the fetch, so that a fetch that fails does not leave the unreadable copy for
    // the next load to find.
    SandboxStorage::DeleteFile(_savePath);
    StartDownload();
}

// Alternates one Update with a wait for whatever that Update left running. For a stale copy: pass
// one sends the HEAD, pass two finds the lengths differ and sends the GET, pass three takes the
// body.
void RemoteAssetRequestHandler::WaitForCompletion() {
    while (!_request.isDone()) {
        Update();
        if (_request.isDone()) return;
        RemoteCacheSteps::WaitForRunning(
            {HeadWebRequest.get(), RemoteContentWebRequest.get(), LocalContentWebRequest.get()});
    }
}

void RemoteAssetRequestHandler::Dispose() {
    _retryTimes = 0;
    // Each pointer is emptied after its request is disposed, which is what makes a second call,
    // such as the destructor's, do nothing.
    for (auto* web : {&LocalContentWebRequest, &HeadWebRequest, &RemoteContentWebRequest}) {
        if (*web) (*web)->Dispose();
        web->reset();
    }
}

}  // namespace stashel
