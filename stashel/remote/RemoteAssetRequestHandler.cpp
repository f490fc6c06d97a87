#include "stashel/remote/RemoteAssetRequestHandler.h"

#include "engine/Debug.h"
#include "engine/io/Files.h"
#include "engine/net/HttpHeaders.h"
#include "stashel/download/Downloader.h"
#include "stashel/remote/RemoteAddress.h"
#include "stashel/remote/RemoteAssetRequest.h"
#include "stashel/remote/SandboxStorage.h"

namespace stashel {
RemoteAssetRequestHandler::~RemoteAssetRequestHandler() { Dispose(); }

std::unique_ptr<RemoteAssetRequestHandler> RemoteAssetRequestHandler::CreateInstance(RemoteAssetRequest& request) {
    return std::make_unique<RemoteAssetRequestHandler>(request);
}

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
    if (_request.isLocalUrl) {
        std::string why;
        auto absolute = RemoteAddress::Absolute(_request.path, &why);
        if (!absolute) return Fail(why);
        _savePath = std::move(*absolute);
        _step = Step::LoadLocal;
        return;
    }
    _savePath = SandboxStorage::GetCacheFilePath(_request.path);
    if (auto length = engine::FileLength(_savePath)) {
        localFileSize = *length;
        _step = Step::CheckResSize;
        return;
    }
    StartDownload();
}

void RemoteAssetRequestHandler::Update() {
    switch (_step) {
        case Step::CheckResSize: return UpdateCheckResSize();
        case Step::Download: return UpdateDownload();
        case Step::LoadLocal: return UpdateLoadLocal();
        default: return Fail("step " + std::to_string(static_cast<int32_t>(_step)) + " is out of range");
    }
}

void RemoteAssetRequestHandler::StartDownload() {
    if (RemoteContentWebRequest) RemoteContentWebRequest->Dispose();
    RemoteContentWebRequest = engine::WebRequest::Get(_request.path);
    RemoteContentWebRequest->SendWebRequest();
    _step = Step::Download;
    fetched_ = true;
}

void RemoteAssetRequestHandler::UpdateCheckResSize() {
    if (!NeedCheckResSize) {
        _step = Step::LoadLocal;
        return;
    }
    if (!HeadWebRequest) {
        HeadWebRequest = engine::WebRequest::Head(_request.path);
        HeadWebRequest->SendWebRequest();
        return;
    }
    if (!HeadWebRequest->isDone()) return;
    if (HeadWebRequest->result() != engine::WebRequestResult::Success) return Fail(HeadWebRequest->error());
    auto field = HeadWebRequest->GetResponseHeader("Content-Length");
    std::optional<uint64_t> length = field ? engine::ParseUInt64(*field) : std::nullopt;
    if (length && *length == localFileSize)
        _step = Step::LoadLocal;
    else
        StartDownload();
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
        SandboxStorage::DownLoadFinish(body.size(), _savePath, body);
        return Succeed(std::move(body));
    }
    if (get->downloadHandler()->tooLarge) {
        // The same answer would be refused again: no retry.
        engine::Debug::LogError("RemoteAssetRequest refused " + _request.path + ": " + get->error());
        return Fail(get->error());
    }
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
        // The cached copy, read whole at once.
        auto read = engine::ReadFile(_savePath);
        if (!read) return OnLocalLoadFail("Could not read " + _savePath);
        return Succeed(std::move(*read));
    }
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
    SandboxStorage::DeleteFile(_savePath);
    StartDownload();
}

void RemoteAssetRequestHandler::WaitForCompletion() {
    while (!_request.isDone()) {
        Update();
        if (_request.isDone()) return;
        for (engine::WebRequest* web :
             {HeadWebRequest.get(), RemoteContentWebRequest.get(), LocalContentWebRequest.get()})
            if (web && !web->isDone()) web->WaitForCompletion();
    }
}

void RemoteAssetRequestHandler::Dispose() {
    _retryTimes = 0;
    for (auto* web : {&LocalContentWebRequest, &HeadWebRequest, &RemoteContentWebRequest}) {
        if (*web) (*web)->Dispose();
        web->reset();
    }
}

}  // namespace stashel
