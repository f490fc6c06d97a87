/*
 * Turns libcurl's push-style callbacks into a blocking Open and Read. Both go through Drive, which
 * pumps the multi handle on the worker thread until OnData has stored a chunk or the transfer has
 * ended. One chunk is held at a time: while it is unread, OnData pauses the transfer, and the next
 * Drive that needs data resumes it. Cancel sets a shared flag and wakes whichever wait is in
 * progress, and Drive reports it as a failure.
 */
#include "engine/net/WorkerTransfer.h"

#include <algorithm>
#include <cstring>

#include "engine/net/Curl.h"

namespace engine {

using Clock = std::chrono::steady_clock;

// The transfer's curl state. A private multi handle drives the one easy handle so that Cancel can wake a blocking
// wait (curl_multi_wakeup) instead of waiting for a time-out.
struct WorkerTransfer::Curl {
    curl::Multi multi;
    curl::Easy easy;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string pending;  // received bytes not yet read; the transfer pauses while it holds any
    size_t pendingAt = 0;
    // Set by OnData when it refuses a chunk; Drive clears it before resuming.
    bool paused = false;
    bool ended = false;
    // Meaningful only once `ended` is true.
    CURLcode code = CURLE_OK;
    std::string statusLine;
    curl::StallWatch stall;
    Clock::duration stallTimeout{};
};

namespace {

size_t OnHeader(char* data, size_t, size_t size, void* user) {
    auto& c = *static_cast<WorkerTransfer::Curl*>(user);
    c.stall.Received(size, Clock::now());
    // A later response's status line replaces the earlier one, so the last answer's line remains.
    if (curl::IsStatusLine(data, size)) c.statusLine = curl::TrimLine(data, size);
    return size;
}

size_t OnData(char* data, size_t, size_t size, void* user) {
    auto& c = *static_cast<WorkerTransfer::Curl*>(user);
    if (c.pendingAt < c.pending.size()) {
        c.paused = true;
        // curl keeps the refused bytes and delivers them again after the resume, so nothing is
        // lost; `pending` must not be overwritten before Read has emptied it.
        return CURL_WRITEFUNC_PAUSE;
    }
    c.stall.Received(size, Clock::now());
    c.pending.assign(data, size);
    c.pendingAt = 0;
    return size;
}


}  // namespace

WorkerTransfer::WorkerTransfer() : curl_(std::make_unique<Curl>()) {
    curl::GlobalInit();
    curl_->multi.reset(curl_multi_init());
}

WorkerTransfer::~WorkerTransfer() {
    // The order matters: Cancel makes a blocked run return, Join waits for it, and only then may
    // Close free handles the worker was using.
    Cancel();
    Join();
    Close();
}

void WorkerTransfer::Start(std::function<void()> work) {
    // Waits for the previous run without cancelling it. The flag is cleared only after the join,
    // so an old run can't miss its cancel; assigning over a joinable std::thread would terminate
    // the program.
    Join();
    cancelled_.store(false, std::memory_order_release);
    thread_ = std::thread(std::move(work));
}

void WorkerTransfer::Join() {
    // A thread that joins itself throws, so a call from the work itself does nothing.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void WorkerTransfer::Cancel() {
    {
        // Holding the mutex keeps the store from falling between Sleep's check of the flag and its
        // wait, where the notification would be lost.
        std::lock_guard lock(sleepMutex_);
        cancelled_.store(true, std::memory_order_release);
    }
    sleepWake_.notify_all();
    // May be called from another thread; if no poll is running, the next one returns at once.
    curl_multi_wakeup(curl_->multi.get());
}

void WorkerTransfer::Close() {
    // The easy handle must leave the multi handle before it is freed.
    if (curl_->easy) curl_multi_remove_handle(curl_->multi.get(), curl_->easy.get());
    curl_->easy.reset();
    curl_->pending.clear();
    curl_->pendingAt = 0;
    curl_->paused = false;
    curl_->ended = false;
    curl_->code = CURLE_OK;
    curl_->statusLine.clear();
}

bool WorkerTransfer::Open(const TransferOptions& options) {
    Close();
    responseCode = 0;
    responseHeaders.clear();
    statusLine.clear();
    error.clear();
    Curl& c = *curl_;
    c.easy = curl::NewEasy(options.url, "http,https,ftp", c.errorBuffer, options.caFile);
    CURL* h = c.easy.get();
    const bool ftp = options.url.starts_with("ftp");
    if (options.offset > 0 && ftp) {
        // The cast matters: curl_easy_setopt is variadic and reads exactly a curl_off_t here.
        curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(options.offset));
    } else if (options.offset > 0) {
        // A plain range header: the answer (206 or a whole 200) is judged by the caller, not refused by curl.
        std::string range = std::to_string(options.offset) + "-";
        // An offset of 1000 gives "1000-", from that byte to the end. curl copies the string, so
        // the local may go.
        curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
    }
    if (ftp && !options.username.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, options.username.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, options.password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &c);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &c);
    c.stallTimeout = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.stallTimeoutSeconds));
    c.stall.Restart(Clock::now());
    curl_multi_add_handle(c.multi.get(), h);

    // Returns at the first body bytes, or at the end for an empty body; by then the response head
    // is complete.
    if (!Drive([&c] { return c.pendingAt < c.pending.size(); })) return false;
    responseCode = curl::ResponseCode(h);
    statusLine = c.statusLine;
    if (!ftp) responseHeaders = curl::ResponseHeaders(h);
    // A body that began before the connection dropped is read first; Read reports the failure after it.
    if (c.ended && c.code != CURLE_OK && c.pendingAt >= c.pending.size()) {
        error = curl::ErrorText(c.code, c.errorBuffer);
        return false;
    }
    // An error status fails even when body bytes are waiting.
    if (!ftp && responseCode >= 400) {
        error = "The remote server returned an error: " + (statusLine.empty() ? std::to_string(responseCode) : statusLine);
        return false;
    }
    return true;
}

long long WorkerTransfer::Read(char* buffer, size_t size) {
    Curl& c = *curl_;
    if (!c.easy) return 0;
    // A cancel gives -1 even if unread bytes remain, since Drive checks the flag last.
    if (!Drive([&c] { return c.pendingAt < c.pending.size(); })) return -1;
    if (c.pendingAt >= c.pending.size()) {
        if (c.code == CURLE_OK) return 0;
        error = curl::ErrorText(c.code, c.errorBuffer);
        return -1;
    }
    // With 16000 bytes pending and a 10000-byte buffer, this call returns 10000 and the next 6000;
    // only the read after that resumes the transfer. `size` must be above 0, as 0 returned means
    // the end.
    size_t n = std::min(size, c.pending.size() - c.pendingAt);
    std::memcpy(buffer, c.pending.data() + c.pendingAt, n);
    c.pendingAt += n;
    return static_cast<long long>(n);
}

// Runs the transfer until `until` holds or it has ended; false on a cancel or a stall.
bool WorkerTransfer::Drive(const std::function<bool()>& until) {
    Curl& c = *curl_;
    while (!until() && !c.ended) {
        if (cancelled()) {
            error = "Transfer cancelled";
            return false;
        }
        if (c.paused) {
            // Cleared first because curl_easy_pause may call OnData itself, which can pause again
            // or fill `pending`; hence the `continue` to recheck. The stall clock restarts because
            // the time the reader took between reads is not the server's silence.
            c.paused = false;
            c.stall.Restart(Clock::now());
            curl_easy_pause(c.easy.get(), CURLPAUSE_CONT);
            continue;
        }
        auto idle = Clock::now() - c.stall.since();
        if (idle > c.stallTimeout) {
            error = c.stall.Text(c.stallTimeout);
            return false;
        }
        // The added 1 makes up for the truncated fraction, so the poll never gets 0 and spins.
        // With a 20 s limit, 19.4 s idle gives 601 ms; 5 s idle gives 15001, capped to 1000.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.stallTimeout - idle).count() + 1;
        int alive = 0;
        curl_multi_perform(c.multi.get(), &alive);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(c.multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            c.ended = true;
            c.code = message->data.result;
        }
        // Without this check a finished transfer or a fresh chunk would sit through a poll.
        if (until() || c.ended) break;
        curl_multi_poll(c.multi.get(), nullptr, 0, static_cast<int>(std::min<long long>(left, 1000)), nullptr);
    }
    if (cancelled()) {
        error = "Transfer cancelled";
        return false;
    }
    return true;
}

void WorkerTransfer::Sleep(double seconds) {
    std::unique_lock lock(sleepMutex_);
    // Returns immediately if the run is already cancelled.
    sleepWake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return cancelled(); });
    curl_->stall.Restart(Clock::now());  // a pause is not a stall
}

}  // namespace engine
