#include "stashel/download/Downloader.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/Application.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"
#include "stashel/core/AssetSettings.h"
#include "stashel/download/DownloadAssetBundleRequestHandlerVTWR.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/download/DownloadContentRequestHandlerHWR.h"
#include "stashel/download/DownloadContentRequestHandlerVTWR.h"
#include "stashel/download/DownloadImageRequestHandlerVTWR.h"
#include "stashel/download/SharedPool.h"

namespace stashel {
namespace {

const engine::ComponentRegistration<Downloader> registration;

DownloaderState& lists() { return Downloader::State(); }

std::unique_ptr<DownloadContentRequestHandler> DefaultHandler(DownloadContentRequest& transfer) {
    return std::make_unique<DownloadContentRequestHandlerVTWR>(transfer);
}

// The file transfer of this very content that waits or runs, if any.
Downloader::Transfer ActiveFileTransfer(const std::shared_ptr<DownloadContent>& content) {
    auto isActive = [&](const Downloader::Transfer& t) {
        return t && t->content == content && t->status != DownloadRequest::Status::Completed &&
               (t->queued || t->listed) && !dynamic_cast<DownloadImageRequestHandlerVTWR*>(t->handler.get());
    };
    auto& l = lists();
    if (auto it = std::find_if(l.Progressing.begin(), l.Progressing.end(), isActive); it != l.Progressing.end())
        return *it;
    auto found = l.latest.find(content.get());
    if (found == l.latest.end()) return nullptr;
    Downloader::Transfer latest = found->second.lock();
    return isActive(latest) ? latest : nullptr;
}

}  // namespace

DownloaderState& Downloader::State() { return Runtime::Area<DownloaderState>(); }

void DownloaderState::Stop() {
    for (auto& batch : batchesProgressing) {
        batch->recyclable = false;
        batch->Cancel();
    }
    auto cancel = [](const std::shared_ptr<DownloadContentRequest>& transfer) {
        transfer->recyclable = false;
        transfer->Cancel();
    };
    for (auto& transfer : Progressing) cancel(transfer);
    for (auto& transfer : Queue) cancel(transfer);
}

size_t Downloader::UnusedCount() { return lists().Unused.size(); }

const engine::FieldTable* Downloader::Fields() const {
    static const engine::FieldTable table{{engine::MakeField("maxRequests", &Downloader::maxRequests),
                                           engine::MakeField("maxRetryTimes", &Downloader::maxRetryTimes),
                                           engine::MakeField("simulationMode", &Downloader::simulationMode),
                                           engine::MakeField("resumable", &Downloader::resumable),
                                           engine::MakeField("requestType", &Downloader::requestType)}};
    return &table;
}

void Downloader::Awake() {
    if (engine::Application::isEditor()) SimulationMode = simulationMode;
    MaxRequests = maxRequests;
}

void Downloader::Start() {
    MaxRetryTimes = maxRetryTimes;
    Resumable = resumable;
    // Server certificates of both clients are checked by the normal rules; nothing to switch off here.
    if (AssetSettings::IsWebGLPlatform()) requestType = RequestType::VantorWebRequest;
    if (requestType == RequestType::HttpWebRequest)
        CreateHandler = [](DownloadContentRequest& t) { return std::make_unique<DownloadContentRequestHandlerHWR>(t); };
    else
        CreateHandler = DefaultHandler;
}

void Downloader::Update() { UpdateAll(); }

void Downloader::OnDestroy() { CancelAll(); }

Downloader::Transfer Downloader::NewTransfer(const std::shared_ptr<DownloadContent>& content) {
    auto& pool = lists().Unused;
    Transfer transfer = pool.TakePooled();
    if (transfer)
        transfer->Reset();
    else
        transfer = pool.Share(std::make_unique<DownloadContentRequest>());
    transfer->content = content;
    return transfer;
}

Downloader::Transfer Downloader::DownloadAsync(const std::shared_ptr<DownloadContent>& content) {
    if (auto running = ActiveFileTransfer(content)) return running;
    if (!Resumable) content->Clear();
    Transfer transfer = NewTransfer(content);
    transfer->SendRequest();
    if (AssetSettings::IsWebGLPlatform())
        transfer->handler = std::make_unique<DownloadContentRequestHandlerVTWR>(*transfer);
    else
        transfer->handler = CreateHandler ? CreateHandler(*transfer) : DefaultHandler(*transfer);
    lists().latest[content.get()] = transfer;
    return transfer;
}

Downloader::Transfer Downloader::Get(const std::shared_ptr<DownloadContent>& content) {
    auto& running = Progressing();
    auto it = std::find_if(running.begin(), running.end(), [&](const Transfer& t) { return t->content == content; });
    if (it != running.end()) return *it;
    return DownloadAsync(content);
}

Downloader::Transfer Downloader::DownloadImageAsync(const std::shared_ptr<DownloadContent>& content) {
    if (!Resumable) content->Clear();
    Transfer transfer = NewTransfer(content);
    transfer->SendRequest();
    transfer->handler = std::make_unique<DownloadImageRequestHandlerVTWR>(*transfer);
    return transfer;
}

Downloader::Transfer Downloader::DownloadAssetBundleAsync(const std::shared_ptr<DownloadContent>& content,
                                                       const std::string& cacheFolder) {
    if (!Resumable) content->Clear();
    Transfer transfer = NewTransfer(content);
    transfer->SendRequest();
    transfer->handler = std::make_unique<DownloadAssetBundleRequestHandlerVTWR>(*transfer, cacheFolder);
    return transfer;
}

void Downloader::Enqueue(const Transfer& transfer) {
    if (transfer->queued) return;
    transfer->queued = true;
    Queue().push_back(transfer);
}

void Downloader::Pause() {
    if (Paused) return;
    for (auto& transfer : Progressing())
        if (transfer->status == DownloadRequest::Status::Progressing) transfer->Pause();
    Paused = true;
}

void Downloader::UnPause() {
    if (!Paused) return;
    for (auto& transfer : Progressing()) transfer->UnPause();  // only the paused ones
    Paused = false;
}

void Downloader::CancelAll() {
    auto& l = lists();
    auto running = std::exchange(l.Progressing, {});
    auto waiting = std::exchange(l.Queue, {});
    // What is cancelled here never returns to the pool.
    auto cancel = [](const Transfer& transfer) {
        transfer->recyclable = false;
        transfer->listed = transfer->queued = false;
        transfer->Cancel();
    };
    std::for_each(running.begin(), running.end(), cancel);
    std::for_each(waiting.begin(), waiting.end(), cancel);
    DownloadContentRequestBatch::CancelAll();
}

bool Downloader::IsDownloading() { return !Queue().empty() || !Progressing().empty(); }

void Downloader::UpdateAll() {
    if (Paused) return;
    auto& l = lists();
    while (!l.Queue.empty() && (MaxRequests == 0 || l.Progressing.size() < MaxRequests)) {
        Transfer transfer = std::move(l.Queue.front());
        l.Queue.pop_front();
        transfer->queued = false;
        if (transfer->status == DownloadRequest::Status::Wait) transfer->Start();
        if (!transfer->listed) {
            transfer->listed = true;
            l.Progressing.push_back(std::move(transfer));
        }
    }
    for (size_t i = 0; i < l.Progressing.size();) {
        Transfer transfer = l.Progressing[i];
        if (transfer->status == DownloadRequest::Status::Completed) {
            l.Progressing.erase(l.Progressing.begin() + static_cast<std::ptrdiff_t>(i));
            transfer->listed = false;
            Complete(transfer);
            continue;
        }
        if (transfer->status == DownloadRequest::Status::Wait && transfer->queued) {
            // Retried before it was collected: it runs again from the queue, listed once.
            l.Progressing.erase(l.Progressing.begin() + static_cast<std::ptrdiff_t>(i));
            transfer->listed = false;
            continue;
        }
        transfer->Update();
        ++i;
    }
    DownloadContentRequestBatch::UpdateAll();
}

void Downloader::Complete(const Transfer& transfer) {
    // The transfer's own completion; it returns to the pool once nobody holds it any more.
    transfer->Complete();
}

}  // namespace stashel
