#include "engine/FileSink.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "engine/DataFolders.h"
#include "engine/Files.h"

namespace fs = std::filesystem;

namespace engine {

struct FileSink::State {
    fs::path path;
    std::optional<uint64_t> keep;
    bool computeMd5 = false;
    size_t lane = 0;

    // Shared with the caller: guarded by `queueMutex`.
    mutable std::mutex queueMutex;
    std::deque<std::string> chunks;
    size_t queuedBytes = 0;  // bytes in `chunks`
    bool finishing = false;
    bool finished = false;
    bool scheduled = false;  // waiting in or worked on by its writer
    std::string error;
    std::optional<std::string> md5;

    // The writer's own.
    int fd = -1;
    bool opened = false;
    EVP_MD_CTX* digest = nullptr;

    ~State() {
        if (fd >= 0) ::close(fd);
        if (digest) EVP_MD_CTX_free(digest);
    }
};

namespace {

using State = FileSink::State;

// Hashes the bytes that the file keeps, read back from it.
bool HashKept(State& s, uint64_t keep, std::string& error) {
    std::vector<char> buffer(1 << 20);
    for (uint64_t at = 0; at < keep;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), keep - at));
        ssize_t n = ::pread(s.fd, buffer.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "Cannot read " + s.path.string() + ": " + (n < 0 ? std::strerror(errno) : "it is shorter");
            return false;
        }
        EVP_DigestUpdate(s.digest, buffer.data(), static_cast<size_t>(n));
        at += static_cast<uint64_t>(n);
    }
    return true;
}

// Opens the file on first work; false, with the error, when it cannot.
bool OpenFile(State& s, std::string& error) {
    if (s.opened) return s.fd >= 0;
    s.opened = true;
    s.fd = DataFolders::OpenForWriting(s.path, s.keep.has_value(), &error);
    if (s.fd < 0) return false;
    if (s.computeMd5) {
        s.digest = EVP_MD_CTX_new();
        EVP_DigestInit_ex(s.digest, EVP_md5(), nullptr);
    }
    if (!s.keep) return true;
    struct stat info {};
    if (::fstat(s.fd, &info) != 0 || static_cast<uint64_t>(info.st_size) < *s.keep) {
        error = "Cannot continue " + s.path.string() + ": it holds fewer than " + std::to_string(*s.keep) + " bytes";
        return false;
    }
    // Anything after the kept bytes (written by an earlier transfer after they were counted) is cut.
    if (::ftruncate(s.fd, static_cast<off_t>(*s.keep)) != 0 || ::lseek(s.fd, 0, SEEK_END) < 0) {
        error = WriteErrorText(s.path, errno);
        return false;
    }
    return !s.digest || HashKept(s, *s.keep, error);
}

bool WriteAll(State& s, const std::string& chunk, std::string& error) {
    if (s.digest) EVP_DigestUpdate(s.digest, chunk.data(), chunk.size());
    const char* data = chunk.data();
    size_t left = chunk.size();
    while (left > 0) {
        ssize_t n = ::write(s.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = WriteErrorText(s.path, errno);
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Closes the file and publishes the outcome (called with the queue lock held).
void Close(State& s, bool ok, std::string error) {
    if (s.fd >= 0 && ::close(s.fd) != 0 && ok) {
        error = WriteErrorText(s.path, errno);
        ok = false;
    }
    s.fd = -1;
    if (!error.empty()) s.error = std::move(error);  // a failure noted earlier (a lack of memory) stays otherwise
    if (ok && s.error.empty() && s.digest) {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(s.digest, value, &length);
        s.md5 = ToHex(value, length);
    }
    s.finished = true;
    s.chunks.clear();
    s.queuedBytes = 0;
}

// Writes what the file has queued, then closes it when it is finishing; returns when nothing is left for now.
void Work(State& s) {
    for (;;) {
        std::string chunk;
        bool finishing = false;
        {
            std::lock_guard lock(s.queueMutex);
            if (s.finished) {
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
        s.queuedBytes -= chunk.size();  // taken off the queue above, so the count holds it
        if (!ok || finishing) {
            Close(s, ok, std::move(error));
            s.scheduled = false;
            return;
        }
    }
}

// Hands the state to its writer unless it is there already (called with the queue lock held).
void Kick(const std::shared_ptr<FileWriters>& writers, const std::shared_ptr<State>& state) {
    if (state->scheduled) return;
    state->scheduled = true;
    writers->Schedule(state);
}

}  // namespace

FileWriters::FileWriters() {
    for (auto& lane : lanes_) lane.thread = std::thread([this, &lane] { Run(lane); });
}

FileWriters::~FileWriters() {
    for (auto& lane : lanes_) {
        {
            std::lock_guard lock(lane.mutex);
            lane.stop = true;
        }
        lane.wake.notify_one();
    }
    for (auto& lane : lanes_) lane.thread.join();
}

void FileWriters::Schedule(const std::shared_ptr<FileSink::State>& state) {
    Lane& lane = lanes_[state->lane % kLanes];
    {
        std::lock_guard lock(lane.mutex);
        lane.work.push_back(state);
    }
    lane.wake.notify_one();
}

void FileWriters::Run(Lane& lane) {
    for (;;) {
        std::shared_ptr<FileSink::State> state;
        {
            std::unique_lock lock(lane.mutex);
            lane.wake.wait(lock, [&] { return lane.stop || !lane.work.empty(); });
            if (lane.work.empty()) return;  // stopping, and everything queued is written
            state = std::move(lane.work.front());
            lane.work.pop_front();
        }
        Work(*state);
    }
}

FileSink::FileSink(std::shared_ptr<FileWriters> writers, fs::path path, std::optional<uint64_t> keep,
                   bool computeMd5)
    : state_(std::make_shared<State>()), writers_(std::move(writers)) {
    state_->path = std::move(path);
    state_->keep = keep;
    state_->computeMd5 = computeMd5;
    state_->lane = std::hash<std::string>{}(state_->path.string());
}

FileSink::~FileSink() { Finish(); }

void FileSink::Write(const char* data, size_t size) {
    if (size == 0) return;
    std::lock_guard lock(state_->queueMutex);
    if (state_->finishing || state_->finished) return;
    try {
        state_->chunks.emplace_back(data, size);
    } catch (const std::bad_alloc&) {
        // Nothing more is taken; what is queued is still written, and the file reports the lack of memory.
        state_->error = std::string(kOutOfStorage) + " Cannot keep received bytes for " + state_->path.string();
        state_->finishing = true;
        Kick(writers_, state_);
        return;
    }
    state_->queuedBytes += size;
    Kick(writers_, state_);
}

void FileSink::Finish() {
    std::lock_guard lock(state_->queueMutex);
    if (state_->finishing || state_->finished) return;
    state_->finishing = true;
    Kick(writers_, state_);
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
