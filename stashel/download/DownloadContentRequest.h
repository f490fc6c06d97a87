#pragma once
// The transfer of one DownloadContent through its strategy, and the check of what arrived: a transfer reports
// success only when the local file is the expected one (its MD5, or without a hash its size); a file that fails the
// check is deleted so that a retry fetches it again. Transfers live in shared pointers and return to the
// downloader's pool only when nobody holds them any more. Main thread only, but for what DownloadRequest shares with
// a worker-thread strategy.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "engine/bundle/AssetBundle.h"
#include "engine/net/DownloadHandler.h"
#include "engine/image/Texture2D.h"
#include "stashel/download/CompletionCallbacks.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequestHandler.h"
#include "stashel/download/DownloadRequest.h"

namespace stashel {

class DownloadContentRequest : public DownloadRequest, public std::enable_shared_from_this<DownloadContentRequest> {
public:
    DownloadContentRequest() = default;
    ~DownloadContentRequest() override;

    std::shared_ptr<DownloadContent> content;
    std::unique_ptr<DownloadContentRequestHandler> handler;
    CompletionCallbacks<DownloadContentRequest> completed;
    std::string bytes;                         // the received bytes of an image transfer
    std::shared_ptr<engine::Texture2D> texture;  // the decoded image of an image transfer
    engine::Ref<engine::AssetBundle> assetBundle;  // the bundle of a bundle-cache transfer
    // The failure of an image transfer refused the answer for its size (a body or image larger than allowed): a
    // retry would be refused again.
    bool tooLarge = false;

    // Queues the transfer in the downloader; nothing while it is already queued or running.
    void SendRequest();
    // Wait -> Progressing: a file of the expected size ends it at once ("Nothing to download."); otherwise the
    // strategy begins.
    void Start();
    void Update();
    // The downloader's completion: the content's byte count, then the callbacks.
    void Complete();
    // Runs the transfer to its end on the calling (main) thread, keeping every transfer moving.
    void WaitForCompletion();
    // Cancels and deletes the local file.
    void Clear();
    // Ended, and held by the downloader no more, so no completion is on its way: it was delivered already, or the
    // transfer was cancelled by Downloader::CancelAll, which delivers none.
    bool NoCompletionComing() const { return isDone() && !queued && !listed; }

    // The check of the received file, for the strategies (after they set `downloadedBytes` and the error). A
    // success carries `note` as its text.
    void VerifyContent(const std::string& note = {});
    // The same check with the file's MD5 computed on the player's background thread; PollVerification then ends
    // it. Nothing ever waits for that hash: a transfer reset, retried or recycled meanwhile just drops its result.
    void BeginVerifyContent(const std::string& note = {});
    // True while a check begun by BeginVerifyContent still runs.
    bool PollVerification();
    // The check when the strategy computed the file's MD5 while writing it; `length` is the file's length as the
    // strategy has just measured it (nothing: no file).
    void VerifyContentWithHash(const std::string& computed, std::optional<uint64_t> length);
    void VerifyImage(engine::DownloadHandler* received);
    // The check of a bundle-cache transfer: the bundle that the receiver opened; a body that does not open as a
    // bundle fails the transfer with the reason.
    void VerifyBundle(engine::DownloadHandler* received);
    // The same with a bundle that is at hand already (a cache entry).
    void VerifyBundle(engine::AssetBundle* bundle, const std::string& why);

    void Reset() override;
    void OnPause(bool paused) override;
    void OnCancel() override;
    // Resets and queues a transfer that has ended; nothing while it waits or runs.
    void Retry() override;

    // Whether a local file of `present` bytes is continued rather than fetched anew, for a file of `expected` bytes:
    // only a partial one (a longer file is not the expected one; an empty one has nothing to continue).
    static bool Continues(uint64_t present, uint64_t expected) { return present != 0 && present < expected; }

    // For the pool.
    bool Recyclable() const { return recyclable; }
    void Recycle();
    bool recyclable = true;

    // Whether the downloader lists it (for sharing and to keep it listed once).
    bool queued = false;
    bool listed = false;

private:
    // Deletes a file that failed the check; `why` becomes the failure.
    void Reject(std::string why);
    void Succeed(const std::string& note);
    // The decision once the file's MD5 is known.
    void Decide(const std::string& computed, const std::string& note);
    // The checks that need no MD5, for a file of `length` bytes (nothing: no file); true when they decided.
    bool DecideWithoutHash(const std::string& note, std::optional<uint64_t> length);
    struct PendingHash {
        std::atomic<bool> ready{false};  // `value` is written before ready is set
        std::string value;
    };
    std::shared_ptr<PendingHash> pendingHash_;
    std::string pendingNote_;
    // The name under which the record of plain-named files keeps this file; nothing for a file it does not keep.
    std::optional<std::string> RecordedName() const;
    // The hash the file was verified against, written before the outcome is published; recorded at completion.
    std::string verifiedHash_;
};

}  // namespace stashel
