#include "engine/FileSink.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace engine {

struct FileSink::State {
    fs::path path;
    bool append = false;
    bool computeMd5 = false;

    // Shared with the caller: guarded by `queueMutex`.
    mutable std::mutex queueMutex;
    std::deque<std::string> chunks;
    size_t queuedBytes = 0;
    bool finishing = false;
    bool abandoned = false;
    bool finished = false;
    bool scheduled = false;  // waiting in a writer's list
    std::string error;
    std::optional<std::string> md5;

    // The writer's own; `ioMutex` is held while a chunk is written, so Abandon can wait for it.
    std::mutex ioMutex;
    int fd = -1;
    bool opened = false;
    EVP_MD_CTX* digest = nullptr;

    ~State() {
        if (fd >= 0) ::close(fd);
        if (digest) EVP_MD_CTX_free(digest);
    }
};

namespace {

std::string Hex(const unsigned char* bytes, unsigned length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text;
}

// Opens the file on first work; false, with the error, when it cannot.
bool OpenFile(FileSink::State& s, std::string& error) {
    if (s.opened) return s.fd >= 0;
    s.opened = true;
    std::error_code ec;
    if (s.path.has_parent_path()) fs::create_directories(s.path.parent_path(), ec);
    s.fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (s.append ? O_APPEND : O_TRUNC), 0644);
    if (s.fd < 0) {
        error = "Cannot open " + s.path.string() + ": " + std::strerror(errno);
        return false;
    }
    if (s.computeMd5 && !s.append) {
        s.digest = EVP_MD_CTX_new();
        EVP_DigestInit_ex(s.digest, EVP_md5(), nullptr);
    }
    return true;
}

bool WriteAll(FileSink::State& s, const std::string& chunk, std::string& error) {
    if (s.digest) EVP_DigestUpdate(s.digest, chunk.data(), chunk.size());
    const char* data = chunk.data();
    size_t left = chunk.size();
    while (left > 0) {
        ssize_t n = ::write(s.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "Cannot write " + s.path.string() + ": " + std::strerror(errno);
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Background writers. Each file stays with one writer, so its chunks are written in order; two writers let two files
// be written (and hashed) at once.
class Writers {
public:
    static Writers& Get() {
        static Writers writers;
        return writers;
    }

    void Schedule(const std::shared_ptr<FileSink::State>& state) {
        Lane& lane = lanes_[next_++ % kLanes];
        {
            std::lock_guard lock(lane.mutex);
            lane.work.push_back(state);
        }
        lane.wake.notify_one();
    }

    // Sinks let go during the process's exit find no writers any more.
    static inline bool ended = false;

    ~Writers() {
        ended = true;
        for (auto& lane : lanes_) {
            {
                std::lock_guard lock(lane.mutex);
                lane.stop = true;
            }
            lane.wake.notify_one();
        }
        for (auto& lane : lanes_)
            if (lane.thread.joinable()) lane.thread.join();
    }

private:
    static constexpr size_t kLanes = 2;
    struct Lane {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::shared_ptr<FileSink::State>> work;
        bool stop = false;
        std::thread thread;
    };

    Writers() {
        for (auto& lane : lanes_) lane.thread = std::thread([this, &lane] { Run(lane); });
    }

    void Run(Lane& lane) {
        for (;;) {
            std::shared_ptr<FileSink::State> state;
            {
                std::unique_lock lock(lane.mutex);
                lane.wake.wait(lock, [&] { return lane.stop || !lane.work.empty(); });
                if (lane.stop) return;
                state = std::move(lane.work.front());
                lane.work.pop_front();
            }
            Work(*state);
        }
    }

    // Writes what the file has queued, then closes it when it is finishing; loops until nothing is left.
    static void Work(FileSink::State& s) {
        std::unique_lock io(s.ioMutex);
        for (;;) {
            std::string chunk;
            bool finishing = false;
            {
                std::lock_guard lock(s.queueMutex);
                if (s.abandoned || s.finished) {
                    s.scheduled = false;
                    return;
                }
                if (s.chunks.empty()) {
                    finishing = s.finishing;
                    if (!finishing) {
                        s.scheduled = false;
                        return;
                    }
                } else {
                    chunk = std::move(s.chunks.front());
                    s.chunks.pop_front();
                }
            }
            std::string error;
            bool ok = OpenFile(s, error) && (chunk.empty() || WriteAll(s, chunk, error));
            std::lock_guard lock(s.queueMutex);
            s.queuedBytes -= chunk.size();
            if (!ok || finishing) {
                if (ok && ::close(s.fd) != 0) {
                    error = "Cannot write " + s.path.string() + ": " + std::strerror(errno);
                    ok = false;
                }
                s.fd = -1;
                if (ok && s.digest) {
                    unsigned char value[EVP_MAX_MD_SIZE];
                    unsigned length = 0;
                    EVP_DigestFinal_ex(s.digest, value, &length);
                    s.md5 = Hex(value, length);
                }
                s.error = error;
                s.finished = true;
                s.chunks.clear();
                s.queuedBytes = 0;
                s.scheduled = false;
                return;
            }
        }
    }

    Lane lanes_[kLanes];
    size_t next_ = 0;
};

void Kick(const std::shared_ptr<FileSink::State>& state) {
    // Called with the queue lock held.
    if (state->scheduled || Writers::ended) return;
    state->scheduled = true;
    Writers::Get().Schedule(state);
}

}  // namespace

FileSink::FileSink(fs::path path, bool append, bool computeMd5) : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
    state_->append = append;
    state_->computeMd5 = computeMd5;
}

FileSink::~FileSink() { Abandon(); }

void FileSink::Write(const char* data, size_t size) {
    if (size == 0) return;
    std::lock_guard lock(state_->queueMutex);
    if (state_->abandoned || state_->finishing) return;
    state_->chunks.emplace_back(data, size);
    state_->queuedBytes += size;
    Kick(state_);
}

void FileSink::Finish() {
    std::lock_guard lock(state_->queueMutex);
    if (state_->abandoned || state_->finishing) return;
    state_->finishing = true;
    Kick(state_);
}

void FileSink::Abandon() {
    {
        std::lock_guard lock(state_->queueMutex);
        if (state_->finished || state_->abandoned) return;
        state_->abandoned = true;
        state_->chunks.clear();
        state_->queuedBytes = 0;
    }
    // Wait for a chunk being written, then close: the file now holds exactly what was written.
    std::lock_guard io(state_->ioMutex);
    if (state_->fd >= 0) ::close(state_->fd);
    state_->fd = -1;
    std::lock_guard lock(state_->queueMutex);
    state_->finished = true;
}

bool FileSink::finished() const {
    std::lock_guard lock(state_->queueMutex);
    return state_->finished;
}

size_t FileSink::queuedBytes() const {
    std::lock_guard lock(state_->queueMutex);
    return state_->queuedBytes;
}

std::string FileSink::error() const {
    std::lock_guard lock(state_->queueMutex);
    return state_->error;
}

std::optional<std::string> FileSink::md5() const {
    std::lock_guard lock(state_->queueMutex);
    return state_->error.empty() ? state_->md5 : std::nullopt;
}

}  // namespace engine
