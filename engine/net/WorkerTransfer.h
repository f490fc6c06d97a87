#pragma once
// A download on a background thread of its own: libcurl reading an http, https or ftp address, continued from a
// byte offset (an HTTP range or an FTP restart offset), pulled chunk by chunk by the work that runs on the thread.
// Cancel ends a blocking connect or read at once, from any thread; the thread is joined before the object goes and
// before a new run starts, so no thread is ever left behind.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/net/HttpHeaders.h"
#include "engine/net/NetworkSettings.h"

namespace engine {

// What one run transfers. The caller fills it on its own thread (the settings it reads are the main thread's).
struct TransferOptions {
    std::string url;
    uint64_t offset = 0;  // continue from this byte; 0: the whole file
    std::string username, password;  // FTP log-in; anonymous when `username` is empty
    std::string caFile;               // certificate authorities; the system's when empty
    // A transfer that receives nothing for this long fails; the engine's setting when the options are made.
    double stallTimeoutSeconds = NetworkSettings::stallTimeoutSeconds;
};

class WorkerTransfer {
public:
    WorkerTransfer();
    ~WorkerTransfer();
    WorkerTransfer(const WorkerTransfer&) = delete;
    WorkerTransfer& operator=(const WorkerTransfer&) = delete;

    // Runs `work` on a new background thread, after joining the previous run.
    void Start(std::function<void()> work);
    void Join();
    // Any thread: stops the current run; a blocking Open, Read or Sleep of it fails at once.
    void Cancel();
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // The calls below are for the work on the worker thread.
    // Connects and waits for the answer. False: `error` says why; an HTTP error status is in `responseCode`. Body
    // bytes that arrived before the connection failed are still read first; the failure comes with the next Read.
    bool Open(const TransferOptions& options);
    // Up to `size` bytes of the body into `buffer`; 0 at its end; -1 on a failure (`error`).
    long long Read(char* buffer, size_t size);
    // Waits without reading (a paused transfer); ends early on Cancel.
    void Sleep(double seconds);
    // Closes the connection (also done by the next Open and on destruction).
    void Close();

    long responseCode = 0;
    HttpHeaders responseHeaders;
    std::string statusLine;
    std::string error;

    struct Curl;

private:
    bool Drive(const std::function<bool()>& until);

    std::unique_ptr<Curl> curl_;
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    std::mutex sleepMutex_;
    std::condition_variable sleepWake_;
};

}  // namespace engine
